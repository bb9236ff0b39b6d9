#pragma once

#include "install/common/installplan.h"
#include "install/common/programfolder.h"
#include "install/common/record.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace install {

// What the repair's extraction came to, as the restore meets it.
struct Extraction {
    bool workOk = false;           // the working folder is ours, made for this repair
    bool started = false;          // the extractor was started
    bool extractorRefused = false; // not the extractor setup recorded: not run
    bool cabinetOk = false;        // the cabinet is a regular file
    bool timedOut = false;         // stopped at its deadline
    int exitCode = -1;             // its status; -1 when not known
    QString said;                  // the first line it wrote of a failure
};

// The extractor's statuses beyond 0 (all written) and 1 (the cabinet or a
// member is damaged): no room left in the destination's disk, or another
// failure to write there.
inline constexpr int kExpandNoRoom = 3;
inline constexpr int kExpandCannotWrite = 4;
// It ran out of memory: the cabinet is not to blame, a later run may do.
inline constexpr int kExpandNoMemory = 5;

// Makes a folder: "" when made, else why not in words ("the disk of ...
// is full", "Permission denied", "Read-only file system"). A full disk's
// mount point also goes into `fullDisks`, once.
QString MakeFolderCause(const QString& folder, QStringList& fullDisks);

// The repair's restore: every file of the restore set copied back from the
// working folder to its place, only when it came out whole and as setup
// packed it (a file in place is never replaced by a worse one), with the
// lines that say what could not be restored and why. It works on
// InstallDir, SystemFolder and the restore folder as they are when it is
// made; the uninstaller steps through it, one bar step a file.
class RestorePlan {
public:
    // `dirFound`: the install folder was there at the scan.
    RestorePlan(const Extraction& extraction, bool dirFound);

    // Makes the install folder when it was missing (and may be made).
    void prepare();
    // The files, in copy order; restore(i) copies the i-th.
    const QList<RestoredFile>& files() const { return m_files; }
    void restore(qsizetype i);

    // Whether the install folder may be written (the one install-folder
    // rule), and whether the program stands in it now as a regular file.
    bool installOk() const { return m_installOk; }
    bool programThere() const;
    // The lines of what could not be restored: the causes first, then the
    // files that are not in place as setup packed them, the program leading
    // them.
    QStringList failures() const;
    // A full disk stopped it (the lines name it): room made there, the
    // repair completes it.
    bool diskFull() const;
    // The extractor was stopped (a signal: the user, a crash, the system out
    // of memory) or ran out of memory: the cabinet is not to blame, and the
    // repair run again may complete it.
    bool extractorStopped() const;

    QString workFolder() const;

private:
    QString targetFolder(const RestoredFile& r) const;
    // Makes a folder of the install; why not goes into the failures.
    void makeFolder(const QString& folder);

    Extraction m_extraction;
    bool m_dirFound;
    bool m_installOk;
    bool m_workOk;
    QString m_restoreFolder;
    QList<RestoredFile> m_files;
    QMap<QString, PackedFile> m_packed;
    bool m_damaged;
    QStringList m_folderMade;
    QStringList m_notRestored;
    QStringList m_folderCauses; // folders of the install that could not be made
    QStringList m_fullDisks;    // the mount points of full disks met
};

// The restore folder where setup recorded it; its working folder.
QString RestoreFolderPath();
QString WorkFolderPath();

// What a copy into the system folder that was cut short (setup's or the
// repair's) left there: the temporaries ".NAME-XXXXXX" of the files setup
// puts there, regular files of ours. The system folder is ours: they are
// ours by their place and name.
QStringList SystemTemporaries();
// The same, left by a write of the repair or setup cut short in the install
// folder and its sub-folders (ours by their place), and beside the
// shortcuts (only those holding setup's mark).
QStringList InstallTemporaries();

// Takes away what the repair and its extractor leave in the working folder
// (members under their names, the extractor's scratch folder), then the
// folder when nothing else is in it; a link in its place goes itself.
// True when it is gone.
bool ClearWorkFolder(const QString& work);

} // namespace install
