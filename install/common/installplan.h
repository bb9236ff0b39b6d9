#pragma once

#include "install/common/record.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <sys/types.h>

namespace install {

// What a started tool writes of its failures (its error output), kept in a
// file in memory that no one else can reach and that leaves nothing behind.
class ToolMessages {
public:
    ToolMessages();
    ~ToolMessages();
    ToolMessages(const ToolMessages&) = delete;
    ToolMessages& operator=(const ToolMessages&) = delete;
    // The descriptor to give the tool; -1 when none could be made.
    int fd() const { return m_fd; }
    // The first line it wrote.
    QString firstLine() const;

private:
    int m_fd = -1;
};

// One step of a plan: what the progress page shows while it runs, and the
// work. A step that fails is passed over; its line lists it.
struct PlanStep {
    QString name;              // the file label; a null text leaves it as it is
    QString destination;       // the destination label; a null text leaves it
    int bar = 0;               // the bar's width while it runs; 0 leaves it
    QString failure;           // the line that lists the step when it fails; "" none
    std::function<void()> run; // throws platform::Failure
};
// Runs a step; when it fails, adds its line to `failures` (with the disk
// named when that was full). Gives whether it ran to its end.
bool RunPlanStep(const PlanStep& step, QStringList& failures);

// What setup's installation does with the payload folder, as the wizard
// steps through it: the copies into the install and system folders, then
// the restore set up to the start of the cabinet maker, and at the end the
// payload's known entries taken away. It works on InstallDir, SystemFolder
// and RestoreFolder as they are when it is made, and keeps what its steps
// learn for the later ones and for FinishInstall.
class InstallPlan {
public:
    // `payload`: the payload folder.
    explicit InstallPlan(const QString& payload);
    ~InstallPlan();

    // The copy steps, numbered from 1 with the bar at 230 each: the program
    // folder's top files, the program, its sub-folders, the components, the
    // runtime library and the uninstaller.
    QList<PlanStep> copySteps() const;
    // The restore set: the program renamed for the cabinet, what will be
    // packed fingerprinted, the restore folder made (only a folder of ours
    // is used), the directive file, the extractor, the cabinet maker
    // started.
    QList<PlanStep> restoreSetSteps();
    // The cabinet the maker wrote, fingerprinted into what is packed; false
    // (and why in `cause`) when there is none. `timedOut`: it was stopped.
    bool takeCabinet(bool timedOut, QString* cause);
    // The payload's entries that setup knows, taken away (each step named
    // by its entry); the folder and anything else in it stay.
    QList<PlanStep> payloadCleanupSteps() const;

    // The directive file's 34 lines (each path quoted).
    QStringList directiveLines() const;
    // The files of the restore cabinet, as the payload holds them.
    static QStringList CabinetFiles();

    pid_t makecab() const { return m_makecab; }
    bool restoreFolderOk() const { return m_restoreOk; }
    // What the restore set holds, by name in the cabinet, for the record.
    const QMap<QString, PackedFile>& packed() const { return m_packed; }

private:
    QString m_payload;
    QString m_installDir;
    QString m_systemFolder;
    QString m_restoreFolder;
    pid_t m_makecab = 0;
    bool m_makecabStarted = false;
    bool m_restoreOk = false;
    QString m_directiveError;
    QMap<QString, PackedFile> m_packed;
    std::unique_ptr<ToolMessages> m_makecabErrors;
};

} // namespace install
