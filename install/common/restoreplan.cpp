#include "install/common/restoreplan.h"

#include "install/common/installpaths.h"
#include "install/common/module1.h"
#include "platform/system/filefacts.h"
#include "platform/system/fileops.h"
#include "platform/system/locations.h"
#include "platform/value/failure.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace install {

using platform::joinPath;
using platform::skip;
namespace fo = platform::fileops;

namespace {

const QString kRestoreFiles = QStringLiteral("the restore files (rip.cab)");

// The largest file the restore set holds, read whole.
constexpr qint64 kLargestFile = qint64(1) << 30;

bool isNumber(const QByteArray& name) {
    bool number = false;
    name.toULongLong(&number);
    return number && !name.isEmpty() && name.front() != '+' && name.front() != '-';
}

// The entries of a folder as bytes, and each one's facts (not followed).
QList<std::pair<QByteArray, platform::FileFacts>> entriesOf(const QByteArray& folder) {
    QList<std::pair<QByteArray, platform::FileFacts>> entries;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d)) {
            if (!qstrcmp(e->d_name, ".") || !qstrcmp(e->d_name, ".."))
                continue;
            const platform::FileFacts facts = platform::fileFactsAt(::dirfd(d), e->d_name);
            if (facts.exists())
                entries.append({QByteArray(e->d_name), facts});
        }
        ::closedir(d);
    }
    return entries;
}

bool ownRegular(const platform::FileFacts& facts) {
    return facts.regular() && facts.ownedByUs();
}

// Whether an entry of the working folder is what the repair and its
// extractor leave there: a member as the extractor writes it (a regular file
// of ours named as a member of the restore set: the extractor writes those
// names, over whatever is there), or its scratch folder (".expand-XXXXXX"
// of ours, holding only regular files named by numbers).
bool isRepairLeftover(const QByteArray& folder, const QByteArray& name,
                      const platform::FileFacts& st) {
    static const QList<QByteArray> members = [] {
        QList<QByteArray> names;
        for (const RestoredFile& r : RestoredFiles())
            names << QFile::encodeName(r.source);
        return names;
    }();
    if (ownRegular(st))
        return members.contains(name);
    if (!st.folder() || !st.ownedByUs() || !name.startsWith(".expand-") || name.size() != 14)
        return false;
    for (const auto& [inner, facts] : entriesOf(folder + '/' + name))
        if (!ownRegular(facts) || !isNumber(inner))
            return false;
    return true;
}

bool present(const QString& path) {
    return !path.isEmpty() && (QFileInfo::exists(path) || fo::isSymLink(path));
}

} // namespace

QString RestoreFolderPath() {
    return RestoreFolder.isEmpty() ? joinPath(SystemFolder, QStringLiteral("ripvdx3"))
                                   : RestoreFolder;
}

QString WorkFolderPath() {
    return joinPath(RestoreFolderPath(), QStringLiteral("move"));
}

namespace {

// The temporaries of the files `names` in a folder of ours: regular files
// of ours with one name (a second name would be another file's). In a folder
// of the user's (`marked`), only those that hold setup's mark, or nothing
// yet (killed before its first write).
QStringList temporariesIn(const QString& place, const QStringList& names, bool marked = false) {
    QStringList found;
    if (place.isEmpty() || !IsOwnFolder(place))
        return found;
    for (const auto& [entry, st] : entriesOf(QFile::encodeName(place))) {
        const QString name = QFile::decodeName(entry);
        if (!st.singleName() || !st.ownedByUs())
            continue;
        for (const QString& target : names)
            if (fo::isTemporaryOf(joinPath(place, target), name)) {
                QByteArray text;
                if (!marked ||
                    (skip([&] { text = fo::readWholeFile(joinPath(place, name), 1 << 16); }) &&
                     (text.isEmpty() || text.contains("\nX-Valdrix-Setup="))))
                    found << joinPath(place, name);
                break;
            }
    }
    return found;
}

} // namespace

QStringList SystemTemporaries() {
    QStringList names{QStringLiteral("uninstallvdx3.exe")};
    for (const RestoredFile& r : RestoredFiles())
        if (r.place == 'S')
            names << r.target;
    return temporariesIn(SystemFolder, names);
}

QStringList InstallTemporaries() {
    QStringList found;
    if (IsValidatedInstallFolder(InstallDir)) {
        QMap<QString, QStringList> folders;
        for (const RestoredFile& r : RestoredFiles())
            if (r.place != 'S')
                folders[r.place == 'I' ? InstallDir : joinPath(InstallDir, r.folder)] << r.target;
        for (auto it = folders.begin(); it != folders.end(); ++it)
            found += temporariesIn(it.key(), it.value());
    }
    if (DesktopPlaceRefusal().isEmpty())
        found += temporariesIn(DesktopFolder, {kDesktopShortcut}, true);
    if (MenuPlaceRefusal().isEmpty())
        found +=
            temporariesIn(MenuFolderPath(),
                          {kProgramMenuShortcut, kGuideMenuShortcut, kUninstallMenuShortcut}, true);
    return found;
}

bool ClearWorkFolder(const QString& work) {
    if (fo::isSymLink(work))
        skip([&] { fo::deleteFile(work); });
    if (!present(work))
        return true;
    if (!IsOwnFolder(work))
        return false;
    const QByteArray folder = QFile::encodeName(work);
    for (const auto& [name, st] : entriesOf(folder))
        if (isRepairLeftover(folder, name, st)) {
            const QString entry = QFile::decodeName(folder + '/' + name);
            skip([&] { st.folder() ? fo::deleteFolder(entry) : fo::deleteFile(entry); });
        }
    return ::rmdir(folder.constData()) == 0;
}

RestorePlan::RestorePlan(const Extraction& extraction, bool dirFound)
    : m_extraction(extraction), m_dirFound(dirFound),
      m_installOk(IsValidatedInstallFolder(InstallDir)), m_restoreFolder(RestoreFolderPath()),
      m_files(RestoredFiles()), m_packed(RecordedPackedFiles()),
      m_damaged(extraction.exitCode != 0) {
    // Still the folders of our own that the extraction filled.
    m_workOk = extraction.workOk && IsOwnFolder(m_restoreFolder) && IsOwnFolder(workFolder());
}

QString RestorePlan::workFolder() const {
    return joinPath(m_restoreFolder, QStringLiteral("move"));
}

QString MakeFolderCause(const QString& folder, QStringList& fullDisks) {
    try {
        fo::makeFolder(folder);
        return QString();
    } catch (const fo::DiskFull& full) {
        if (!fullDisks.contains(full.disk()))
            fullDisks << full.disk();
        return full.line();
    } catch (const platform::Failure& f) {
        // Its system's own word: "Permission denied", "Read-only file system".
        return f.message().section(QStringLiteral(": "), -1);
    }
}

void RestorePlan::makeFolder(const QString& folder) {
    const QString cause = MakeFolderCause(folder, m_fullDisks);
    // A full disk is named once among the causes.
    if (!cause.isEmpty() && !cause.contains(QLatin1String("the disk of ")))
        m_folderCauses << QStringLiteral("the folder %1 (not made: %2)").arg(folder, cause);
}

void RestorePlan::prepare() {
    if (m_installOk && !m_dirFound)
        makeFolder(InstallDir);
}

QString RestorePlan::targetFolder(const RestoredFile& r) const {
    return r.place == 'S'   ? SystemFolder
           : r.place == 'I' ? InstallDir
                            : joinPath(InstallDir, r.folder);
}

void RestorePlan::restore(qsizetype i) {
    const RestoredFile& r = m_files.at(i);
    const QString folder = targetFolder(r);
    // A sub-folder of the install folder is made when it is missing, and
    // never written through a link in its place.
    if (r.place == 'G' && m_installOk && !m_folderMade.contains(r.folder)) {
        m_folderMade << r.folder;
        if (!fo::folderExists(folder) && !fo::isSymLink(folder))
            makeFolder(folder);
    }
    // The member is read once, a regular file of ours: what is checked is what
    // is copied, even if its file is replaced meanwhile. An earlier setup
    // recorded no sums, and then only a whole extraction is taken.
    const auto facts = m_packed.find(r.source);
    QByteArray data;
    platform::FileFacts st;
    const bool read =
        m_workOk && m_extraction.started && skip([&] {
            data = fo::readWholeFile(joinPath(workFolder(), r.source), kLargestFile, &st);
        }) &&
        st.ownedByUs();
    const bool whole =
        read && (facts != m_packed.end()
                     ? qint64(data.size()) == facts->size &&
                           QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex() ==
                               facts->sha256
                     : m_extraction.exitCode == 0);
    m_damaged |= !whole;
    const bool program = facts != m_packed.end() ? facts->executable : (st.mode & S_IXUSR) != 0;
    bool copied = false;
    if (whole && (r.place == 'S' || (m_installOk && !(r.place == 'G' && fo::isSymLink(folder))))) {
        try {
            fo::writeFile(joinPath(folder, r.target), data,
                          program ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther
                                  : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther);
            copied = true;
        } catch (const fo::DiskFull& full) {
            const QString disk = full.disk();
            if (!m_fullDisks.contains(disk))
                m_fullDisks << disk;
        } catch (...) {
        }
    }
    // A file in place that is as setup packed it needs nothing; the program
    // leads the files that could not be restored.
    const bool intact = !copied && facts != m_packed.end() &&
                        Fingerprint(joinPath(folder, r.target)).sameContent(*facts);
    if (!copied && !intact && (r.place == 'S' || m_installOk)) {
        if (r.target == QLatin1String(kProgramFile))
            m_notRestored.prepend(r.target);
        else
            m_notRestored << r.target;
    }
}

bool RestorePlan::diskFull() const {
    return !m_fullDisks.isEmpty() ||
           (m_workOk && m_extraction.started && m_extraction.exitCode == kExpandNoRoom);
}

bool RestorePlan::extractorStopped() const {
    const Extraction& e = m_extraction;
    return m_workOk && e.started && !e.timedOut &&
           (e.exitCode < 0 || e.exitCode == kExpandNoMemory);
}

bool RestorePlan::programThere() const {
    const QString program = joinPath(InstallDir, QLatin1String(kProgramFile));
    return m_installOk && fo::fileExists(program) && !fo::isSymLink(program);
}

QStringList RestorePlan::failures() const {
    QStringList causes;
    if (!m_installOk)
        causes << QStringLiteral("the install folder %1 (not restored: %2)")
                      .arg(InstallDir, InstallDir.isEmpty()
                                           ? QStringLiteral("the install record names none")
                                           : InstallFolderRefusal(InstallDir));
    const Extraction& e = m_extraction;
    const QString extractor = joinPath(m_restoreFolder, QStringLiteral("expand.exe"));
    const QString cabinet = joinPath(m_restoreFolder, QStringLiteral("rip.cab"));
    if (!m_workOk) {
    } else if (e.extractorRefused) {
        causes << QStringLiteral("the extractor %1 (not the one setup put there: not run)")
                      .arg(extractor);
    } else if (!e.cabinetOk && !present(cabinet)) {
        causes << kRestoreFiles;
    } else if (!e.cabinetOk) {
        causes << kRestoreFiles + QStringLiteral(": %1 is not a plain file").arg(cabinet);
    } else if (!e.started) {
        causes << QStringLiteral("the extractor %1 (missing or not executable)").arg(extractor);
    } else if (e.timedOut) {
        causes << kRestoreFiles +
                      QStringLiteral(": %1 did not end within ten minutes and was stopped")
                          .arg(extractor);
    } else if (e.exitCode == kExpandNoRoom) {
        // The cabinet is not to blame when its files could not be written.
        causes << kRestoreFiles + QStringLiteral(", not unpacked: ") +
                      fo::diskFullLine(workFolder());
    } else if (e.exitCode == kExpandCannotWrite) {
        causes << kRestoreFiles +
                      QStringLiteral(", not unpacked into %1: %2")
                          .arg(workFolder(),
                               e.said.isEmpty() ? QStringLiteral("it cannot be written") : e.said);
    } else if (e.exitCode == kExpandNoMemory) {
        causes << kRestoreFiles +
                      QStringLiteral(", not all unpacked: the extractor %1 ran out of memory")
                          .arg(extractor);
    } else if (e.exitCode < 0) {
        // A signal ended it (the user, a crash, the system short of
        // memory): the cabinet was not found wanting.
        causes << kRestoreFiles +
                      QStringLiteral(", not all unpacked: the extractor %1 was stopped before it "
                                     "ended")
                          .arg(extractor);
    } else if (m_damaged) {
        causes << kRestoreFiles + QStringLiteral(": %1 is damaged").arg(cabinet);
    }
    causes += m_folderCauses;
    for (const QString& disk : m_fullDisks)
        causes << QStringLiteral("the disk of %1 is full").arg(disk);
    return causes + m_notRestored;
}

} // namespace install
