/*
 * Builds the ordered step lists that the wizard runs one at a time through RunPlanStep: copying
 * the payload into the install and system folders, assembling the restore set up to the start of
 * the cabinet maker, and removing the payload's known entries. Each step is a closure over copied
 * paths, so it runs the same way whenever it is called. The restore steps pass state through the
 * plan's members (m_restoreOk, m_directiveError, m_packed, m_makecab, m_makecabStarted), so they
 * must run in their listed order. After the maker ends, takeCabinet reads that state and either
 * records the cabinet or gives a cause, using ToolMessages to read back the maker's own error
 * output.
 */
#include "install/common/installplan.h"

#include "install/cabtools/directive.h"
#include "install/common/installpaths.h"
#include "install/common/module1.h"
#include "install/common/programfolder.h"
#include "platform/system/fileops.h"
#include "platform/system/locations.h"
#include "platform/system/shortcut.h"
#include "platform/value/failure.h"

#include <QFile>

#include <sys/mman.h>
#include <unistd.h>

namespace install {

using platform::joinPath;
namespace fo = platform::fileops;

// A step without a run counts as done. Any exception makes it false, but a line is added only when
// the step has failure text; a full disk adds the folder line in brackets.
bool RunPlanStep(const PlanStep& step, QStringList& failures) {
    try {
        if (step.run)
            step.run();
        return true;
    } catch (const fo::DiskFull& full) {
        if (!step.failure.isEmpty())
            failures << QStringLiteral("%1 (%2)").arg(step.failure,
                                                      fo::diskFullLine(full.folder()));
    } catch (...) {
        if (!step.failure.isEmpty())
            failures << step.failure;
    }
    return false;
}

// memfd_create makes an anonymous file with no path; when it fails, m_fd stays negative and fd()
// gives -1 to the tool.
ToolMessages::ToolMessages() : m_fd(::memfd_create("tool-messages", MFD_CLOEXEC)) {}

ToolMessages::~ToolMessages() {
    if (m_fd >= 0)
        ::close(m_fd);
}

QString ToolMessages::firstLine() const {
    if (m_fd < 0)
        return QString();
    char text[4096];
    // pread reads from offset 0 no matter where the tool's writes left the shared offset, and it
    // takes at most the first 4096 bytes.
    const ssize_t n = ::pread(m_fd, text, sizeof text, 0);
    // An empty result covers no file, a read error and a tool that wrote nothing.
    if (n <= 0)
        return QString();
    return QString::fromLocal8Bit(text, int(n)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// The three folder globals are copied here, so later changes to InstallDir, SystemFolder or
// RestoreFolder are not seen by this plan.
InstallPlan::InstallPlan(const QString& payload)
    : m_payload(payload), m_installDir(InstallDir), m_systemFolder(SystemFolder),
      m_restoreFolder(RestoreFolder) {}

InstallPlan::~InstallPlan() = default;

QStringList InstallPlan::CabinetFiles() {
    QStringList files = ProgramFolderTopFiles();
    files << QLatin1String(kCabinetProgramFile) << ComponentFiles()
          << QStringLiteral("msv/") + kRuntimeLibrary;
    for (const QString& folder : ProgramFolderSubfolders())
        for (const QString& f : ProgramFolderFilesIn(folder))
            files << folder + QLatin1Char('/') + f;
    return files;
}

QList<PlanStep> InstallPlan::copySteps() const {
    const QString p = m_payload, installDir = m_installDir, system = m_systemFolder;
    QList<PlanStep> steps;
    auto add = [&](const QString& name, const QString& folder, std::function<void()> run) {
        // The bar grows with the step's position: with two top files, the program is the third
        // step and gets 690. Each step's failure line is its own name.
        steps.append({name, folder, 230 * int(steps.size() + 1), name, std::move(run)});
    };
    auto file = [&](const QString& name, const QString& folder) {
        // Captures the payload, the name and the folder by value, so the closure can run after
        // copySteps returns.
        return [=] { fo::copyFile(joinPath(p, name), joinPath(folder, name)); };
    };
    for (const QString& f : ProgramFolderTopFiles())
        add(f, installDir, file(f, installDir));
    add(QLatin1String(kProgramFile), installDir, file(QLatin1String(kProgramFile), installDir));
    for (const QString& folder : ProgramFolderSubfolders())
        add(folder, installDir, [=] {
            const QString target = joinPath(installDir, folder);
            if (!fo::folderExists(target))
                fo::makeFolder(target);
            for (const QString& f : ProgramFolderFilesIn(folder))
                fo::copyFile(joinPath(p, folder + QLatin1Char('/') + f), joinPath(target, f));
        });
    for (const QString& c : ComponentFiles())
        add(c, system, file(c, system));
    // Read from the payload's msv/ subfolder but written directly into the system folder.
    add(QLatin1String(kRuntimeLibrary), system, [=] {
        fo::copyFile(joinPath(p, QStringLiteral("msv/") + kRuntimeLibrary),
                     joinPath(system, QLatin1String(kRuntimeLibrary)));
    });
    add(QStringLiteral("uninstallvdx3.exe"), system,
        file(QStringLiteral("uninstallvdx3.exe"), system));
    return steps;
}

QStringList InstallPlan::directiveLines() const {
    const QString restore = m_restoreFolder + QLatin1Char('/');
    QStringList files;
    for (const QString& f : CabinetFiles())
        files << joinPath(m_payload, f);
    // Every path is quoted, so that none can pass for a directive; a control
    // character would end the line, and no path holding one is written.
    for (const QString& path : QStringList(restore) + files) {
        // The restore folder, with its trailing slash, is checked along with every payload path.
        // The first path that holds a control character throws and no lines are returned.
        const QString c = ControlCharacterIn(path);
        if (!c.isEmpty())
            throw platform::Failure(QStringLiteral("%1 holds %2").arg(path, c));
    }
    // Twelve fixed lines come first, then one quoted line for each cabinet file.
    QStringList lines{QStringLiteral(".OPTION EXPLICIT"),
                      QStringLiteral(".Set Cabinet=off"),
                      QStringLiteral(".Set Compress=off"),
                      QStringLiteral(".Set MaxDiskSize=CDROM"),
                      QStringLiteral(".Set ReservePerCabinetSize=6144"),
                      QStringLiteral(".Set DiskDirectoryTemplate=") + cabtools::quoted(restore),
                      QStringLiteral(".Set CompressionType=MSZIP"),
                      QStringLiteral(".Set CompressionLevel=7"),
                      QStringLiteral(".Set CompressionMemory=21"),
                      QStringLiteral(".Set CabinetNameTemplate=") + QStringLiteral("rip.cab"),
                      QStringLiteral(".Set Cabinet=on"),
                      QStringLiteral(".Set Compress=on")};
    for (const QString& f : files)
        lines << cabtools::quoted(f);
    return lines;
}

QList<PlanStep> InstallPlan::restoreSetSteps() {
    const QString p = m_payload, restore = m_restoreFolder;
    const QString program = joinPath(p, QLatin1String(kProgramFile));
    const QString packedProgram = joinPath(p, QLatin1String(kCabinetProgramFile));
    QList<PlanStep> steps;
    auto add = [&](const QString& failure, std::function<void()> run) {
        steps.append({QString(), QString(), 0, failure, std::move(run)});
    };
    // The cabinet holds the program under another name: a second name for
    // it, never a rename, so that a setup killed at any instant leaves the
    // payload whole for the next one. A name left by an earlier, cut-short
    // setup must not go into the cabinet in place of this program.
    add(QString(), [=, this] {
        // The old packed name is removed only when the program itself is present; if the program
        // is missing, whatever is at that name stays. A symbolic link at the packed name is
        // removed as well.
        if (fo::fileExists(program) &&
            (fo::fileExists(packedProgram) || fo::isSymLink(packedProgram)))
            fo::deleteFile(packedProgram);
    });
    add(QString(), [=, this] {
        // A hard link gives the program its second name without copying it; if linking fails, a
        // full copy takes its place.
        if (::link(QFile::encodeName(program).constData(),
                   QFile::encodeName(packedProgram).constData()) != 0)
            fo::copyFile(program, packedProgram);
    });
    // What goes into the restore set (the cabinet's files and the
    // extractor), as the repair will check it.
    add(QString(), [=, this] {
        // Cleared so that a rerun does not keep fingerprints from an earlier run. Keys are bare
        // file names, so a later file with the same name replaces an earlier entry.
        m_packed.clear();
        const QStringList restoreSet = CabinetFiles() << QStringLiteral("expand.exe");
        for (const QString& f : restoreSet) {
            const PackedFile packed = Fingerprint(joinPath(p, f));
            // A negative size means Fingerprint got nothing for that file, and such files are left
            // out.
            if (packed.size >= 0)
                m_packed.insert(f.section(QLatin1Char('/'), -1), packed);
        }
    });
    add(QString(), [=, this] {
        // Reset before the folder is made, so if makeFolder throws, every later step that checks
        // m_restoreOk does nothing.
        m_restoreOk = false;
        fo::makeFolder(restore);
    });
    // Only into a folder of our own: through a link the restore set would
    // overwrite another folder's files.
    add(NotOwnFolder(QStringLiteral("restore folder"), restore), [=, this] {
        // This step's failure text is built when the plan is built; its run only decides the flag
        // that later steps and restoreFolderOk read.
        m_restoreOk = IsOwnFolder(restore);
        if (!m_restoreOk)
            throw platform::Failure(restore);
    });
    // Written beside its place and renamed onto it: what lies there (a named
    // pipe among them) is never opened.
    add(QString(), [=, this] {
        // The error is kept for the maker step and for takeCabinet, then rethrown so that
        // RunPlanStep counts the step as failed. The step has no failure text, so no line is
        // listed.
        m_directiveError.clear();
        try {
            QByteArray text;
            for (const QString& l : directiveLines())
                text += l.toLocal8Bit() + "\r\n";
            fo::writeFile(joinPath(p, QStringLiteral("rip.ddf")), text,
                          QFile::ReadOwner | QFile::WriteOwner);
        } catch (const platform::Failure& f) {
            m_directiveError = f.message();
            throw;
        }
    });
    add(QStringLiteral("expand.exe"), [=, this] {
        if (m_restoreOk)
            fo::copyFile(joinPath(p, QStringLiteral("expand.exe")),
                         joinPath(restore, QStringLiteral("expand.exe")));
    });
    // The old cabinet must not pass for the new one.
    add(QString(), [=, this] {
        if (m_restoreOk)
            fo::deleteFile(joinPath(restore, QStringLiteral("rip.cab")));
    });
    add(QString(), [=, this] {
        // Reset first so that takeCabinet can tell a maker that never started from one that ran.
        m_makecab = 0;
        m_makecabStarted = false;
        if (!m_restoreOk || !m_directiveError.isEmpty())
            return;
        // Each start gets a fresh message file, and its descriptor becomes the maker's error
        // output.
        m_makecabErrors = std::make_unique<ToolMessages>();
        m_makecab = fo::startHidden(joinPath(p, QStringLiteral("makecab.exe")),
                                    {QStringLiteral("/f"), joinPath(p, QStringLiteral("rip.ddf"))},
                                    m_makecabErrors->fd());
        // Set only once startHidden has returned without throwing.
        m_makecabStarted = true;
    });
    return steps;
}

bool InstallPlan::takeCabinet(bool timedOut, QString* cause) {
    const PackedFile made = Fingerprint(joinPath(m_restoreFolder, QStringLiteral("rip.cab")));
    // Success needs both an owned restore folder and a rip.cab that Fingerprint can read.
    if (m_restoreOk && made.size >= 0) {
        m_packed.insert(QStringLiteral("rip.cab"), made);
        m_makecabErrors.reset();
        return true;
    }
    const QString maker = joinPath(m_payload, QStringLiteral("makecab.exe"));
    // The checks run in this order: a directive-file error beats "not started", which beats a
    // timeout, which beats the maker's first line. A failed directive file also stops the maker
    // from starting, so its error is the one reported.
    if (!m_directiveError.isEmpty())
        *cause = m_directiveError;
    else if (!m_makecabStarted)
        *cause = QStringLiteral("%1 could not be started").arg(maker);
    else if (timedOut)
        *cause = QStringLiteral("%1 did not end within ten minutes and was stopped").arg(maker);
    else {
        // The cabinet maker's own word, its first line.
        const QString first = m_makecabErrors ? m_makecabErrors->firstLine() : QString();
        *cause =
            !first.isEmpty() ? first : QStringLiteral("%1 ended without writing it").arg(maker);
    }
    // The message file is released on both outcomes, so a second takeCabinet has no maker output
    // left to report.
    m_makecabErrors.reset();
    return false;
}

QList<PlanStep> InstallPlan::payloadCleanupSteps() const {
    const QString p = m_payload;
    QList<PlanStep> steps;
    // Folder steps come first and carry no name or failure text, so a failed deletion is never
    // listed.
    const QStringList folders = ProgramFolderSubfolders() << QStringLiteral("msv");
    for (const QString& folder : folders)
        steps.append(
            {QString(), QString(), 0, QString(), [=] { fo::deleteFolder(joinPath(p, folder)); }});
    QStringList known = ProgramFolderTopFiles();
    known << QLatin1String(kProgramFile) << QLatin1String(kCabinetProgramFile) << ComponentFiles()
          << QStringLiteral("uninstallvdx3.exe") << QStringLiteral("makecab.exe")
          << QStringLiteral("rip.ddf") << QStringLiteral("expand.exe");
    // Named, so that the wizard can keep one.
    for (const QString& name : known)
        steps.append({name, QString(), 0, QString(), [=] { fo::deleteFile(joinPath(p, name)); }});
    return steps;
}

} // namespace install
