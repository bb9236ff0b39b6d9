/*
 * File operations that report failure by throwing Failure, or DiskFull when a disk or quota ran
 * out of room. Writes go to a new temporary beside the target, which gets its mode and is then
 * renamed over the target; on any error the temporary is unlinked. Reads open only regular files,
 * never through a last link. Tree deletion goes by name without following links. startHidden forks
 * a child with quiet standard streams, and the child reports a failed exec back through a
 * close-on-exec pipe.
 */
#include "platform/system/fileops.h"

#include "platform/system/filefacts.h"

#include "platform/value/failure.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// The process environment, handed unchanged to execve by startHidden.
extern char** environ;

namespace platform::fileops {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// error defaults to errno at the call, so fail must run before anything else can change errno.
[[noreturn]] void fail(const QString& what, const QString& path, int error = errno) {
    throw Failure(
        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(strerror(error))));
}

// A lone "/" is kept: "a/b//" becomes "a/b", and "/" stays "/".
QString withoutTrailingSeparator(QString p) {
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// EDQUOT is what lets DiskFull tell a used-up quota from a full disk.
bool noRoom(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// A write that failed: DiskFull when there was no room in the folder.
[[noreturn]] void failWrite(const QString& target, int error) {
    const QString folder = QFileInfo(target).absolutePath();
    const QString message =
        QStringLiteral("Cannot write %1: %2").arg(target, QString::fromLocal8Bit(strerror(error)));
    if (noRoom(error))
        throw DiskFull(message, folder, error == EDQUOT);
    throw Failure(message);
}

// Writes all bytes; 0, or the error that stopped it.
int writeAll(int fd, const char* data, qint64 size) {
    // A short write goes on from where it stopped and EINTR retries it; a write of zero bytes
    // becomes EIO, so the loop cannot spin.
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            return EIO;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

// A new file of our own beside the target, ".NAME-XXXXXX"; its path in
// `temporary`. Nothing that lies there is ever opened.
int newTemporary(const QString& target, QByteArray* temporary) {
    // For /d/a.txt the template is /d/.a.txt-XXXXXX; mkostemp fills in the X's and creates the
    // file exclusively, so an existing name there is never opened.
    const QFileInfo ti(target);
    *temporary = native(ti.absolutePath() + QStringLiteral("/.") + ti.fileName()) +
                 QByteArrayLiteral("-XXXXXX");
    const int fd = ::mkostemp(temporary->data(), O_CLOEXEC);
    if (fd < 0)
        failWrite(target, errno);
    return fd;
}

// Ends a write through a temporary: renamed onto the target when all went
// well (error 0), else taken away and the write failed.
void finishTemporary(int fd, const QByteArray& temporary, const QString& target, int error) {
    // A close error counts only when nothing failed before it.
    if (::close(fd) != 0 && !error)
        error = errno;
    // rename replaces the target in one step, so readers see either the old content or the new,
    // never a partial file.
    if (!error && ::rename(temporary.constData(), native(target).constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.constData());
        failWrite(target, error);
    }
}

} // namespace

DiskFull::DiskFull(const QString& message, const QString& folder, bool quota)
    : Failure(message), m_folder(folder), m_quota(quota) {}

QString DiskFull::line() const {
    return m_quota ? QStringLiteral("your quota on the disk of %1 is used up").arg(disk())
                   : diskFullLine(m_folder);
}

QString DiskFull::disk() const {
    return mountPointOf(m_folder);
}

// Climbs to the nearest existing ancestor, then upward while the parent stays on the same device.
// For /home/u/new/x, with new absent and /home on its own device, the result is /home.
QString mountPointOf(const QString& path) {
    QString at = withoutTrailingSeparator(QFileInfo(path).absoluteFilePath());
    FileFacts facts = fileFactsLedTo(at);
    while (!facts.exists() && at != QLatin1String("/")) {
        at = QFileInfo(at).path();
        facts = fileFactsLedTo(at);
    }
    for (;;) {
        const QString up = QFileInfo(at).path();
        // up equals at only at "/", which ends the climb there.
        if (up == at || fileFactsLedTo(up).device != facts.device || !fileFactsLedTo(up).exists())
            return at;
        at = up;
    }
}

QString diskFullLine(const QString& folder) {
    return QStringLiteral("the disk of %1 is full").arg(mountPointOf(folder));
}

// Matches names made by newTemporary: for a.txt, ".a.txt-Ab3x9Z" matches, while ".a.txt-tmp" does
// not, because the suffix must be exactly six ASCII letters or digits.
bool isTemporaryOf(const QString& target, const QString& entryName) {
    const QString prefix = QStringLiteral(".") + QFileInfo(target).fileName() + QLatin1Char('-');
    if (entryName.size() != prefix.size() + 6 || !entryName.startsWith(prefix))
        return false;
    for (QChar c : entryName.mid(prefix.size()))
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return false;
    return true;
}

bool fileExists(const QString& path) {
    QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

bool folderExists(const QString& path) {
    return QFileInfo(path).isDir();
}

// Trailing slashes are dropped first, because a path ending in a slash resolves through the link
// and would never be seen as one.
bool isSymLink(const QString& path) {
    return fileFacts(withoutTrailingSeparator(path)).link();
}

// The mode 0755 is further narrowed by the umask; an empty path fails as ENOENT without a system
// call.
void makeFolder(const QString& path) {
    if (path.isEmpty())
        fail(QStringLiteral("Cannot make the folder"), path, ENOENT);
    if (::mkdir(native(path).constData(), 0755) == 0)
        return;
    const int error = errno;
    // A disk with no room for one more folder is named as full, as for a
    // file: the folder is not to blame.
    if (noRoom(error))
        throw DiskFull(QStringLiteral("Cannot make the folder %1: %2")
                           .arg(path, QString::fromLocal8Bit(strerror(error))),
                       QFileInfo(withoutTrailingSeparator(path)).absolutePath(), error == EDQUOT);
    fail(QStringLiteral("Cannot make the folder"), path, error);
}

void removeEmptyFolder(const QString& path) {
    if (path.isEmpty() || ::rmdir(native(path).constData()) != 0)
        fail(QStringLiteral("Cannot remove the folder"), path);
}

// A link at the path is refused like any other non-regular thing. A failed look or open throws
// with its errno, and any other refusal throws as not a regular file. The caller must close the
// descriptor returned.
int openToRead(const QString& path, FileFacts* facts) {
    const OpenedFile opened = openRegularFile(path, FileCheck::NoFollow);
    if (opened.refusal == OpenRefusal::CannotOpen)
        fail(QStringLiteral("Cannot read"), path, opened.error);
    if (!opened.ok())
        throw Failure(QStringLiteral("%1 is not a regular file").arg(path));
    if (facts)
        *facts = opened.facts;
    return opened.fd;
}

// The size at open gives an early refusal and the first capacity, but the loop checks the limit
// again. With a limit of 100, a file of 80 bytes that grows to 120 fails once the data passes 100.
QByteArray readWholeFile(const QString& path, qint64 limit, FileFacts* facts) {
    FileFacts st;
    const int fd = openToRead(path, &st);
    if (facts)
        *facts = st;
    if (st.size > limit) {
        ::close(fd);
        throw Failure(
            QStringLiteral("%1 is larger than %2 bytes").arg(path, QString::number(limit)));
    }
    // Room for what the file holds now; a file that grows meanwhile is read
    // on in pieces up to the limit, never asked for whole in advance.
    QByteArray data;
    data.reserve(qsizetype(st.size) + 1);
    char piece[65536];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n > 0) {
            data.append(piece, qsizetype(n));
            if (data.size() > limit) {
                error = EFBIG;
                break;
            }
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    ::close(fd);
    if (error == EFBIG)
        throw Failure(
            QStringLiteral("%1 is larger than %2 bytes").arg(path, QString::number(limit)));
    if (error)
        fail(QStringLiteral("Cannot read"), path, error);
    return data;
}

// Goes through a temporary beside the target, so a failed copy leaves the target as it was.
void copyFile(const QString& source, const QString& target) {
    FileFacts st;
    const int in = openToRead(source, &st);
    if (QFileInfo(target).isDir()) {
        ::close(in);
        fail(QStringLiteral("Cannot replace the folder"), target, EISDIR);
    }
    QByteArray temporary;
    int out = -1;
    // newTemporary throws on failure, so the source descriptor is closed here before the exception
    // is passed on.
    try {
        out = newTemporary(target, &temporary);
    } catch (...) {
        ::close(in);
        throw;
    }
    char buffer[65536];
    int error = 0, readError = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n > 0) {
            if ((error = writeAll(out, buffer, n)) != 0)
                break;
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            readError = errno;
            break;
        }
    }
    ::close(in);
    // A read error is reported against the source and bypasses finishTemporary, which reports
    // against the target.
    if (readError) {
        ::close(out);
        ::unlink(temporary.constData());
        fail(QStringLiteral("Cannot copy"), source, readError);
    }
    // The set-user-ID and set-group-ID bits of the source are dropped from the copy's mode.
    if (!error && ::fchmod(out, st.mode & ~(S_ISUID | S_ISGID)) != 0)
        error = errno;
    finishTemporary(out, temporary, target, error);
}

void writeFile(const QString& target, const QByteArray& data,
               QFileDevice::Permissions permissions) {
    if (QFileInfo(target).isDir())
        fail(QStringLiteral("Cannot replace the folder"), target, EISDIR);
    QByteArray temporary;
    const int out = newTemporary(target, &temporary);
    int error = writeAll(out, data.constData(), data.size());
    mode_t mode = 0;
    // Only these nine flags set bits; any other flag in permissions has no effect on the mode.
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH}};
    for (const auto& [permission, bit] : bits)
        if (permissions & permission)
            mode |= bit;
    // fsync before the rename gets the content to disk before the name leads to it.
    if (!error && (::fchmod(out, mode) != 0 || ::fsync(out) != 0))
        error = errno;
    finishTemporary(out, temporary, target, error);
}

// Symbolic links are skipped at every level. A destination ending in a slash gets a folder of the
// source's name, so ("a/b", "c/") fills c/b. An existing destination is merged into, and its files
// of the same name are replaced.
void copyFolder(const QString& source, const QString& destination) {
    QString src = withoutTrailingSeparator(source);
    if (!folderExists(src) || isSymLink(src))
        fail(QStringLiteral("Cannot read the folder"), source, ENOENT);
    QString dst = destination.endsWith(QLatin1Char('/')) ? destination + QFileInfo(src).fileName()
                                                         : destination;
    if (!folderExists(dst))
        makeFolder(dst);
    QDir dir(src);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
        QString to = dst + QLatin1Char('/') + e.fileName();
        if (e.isSymLink())
            continue;
        if (e.isDir())
            copyFolder(e.filePath(), to);
        else
            copyFile(e.filePath(), to);
    }
}

void renameFile(const QString& from, const QString& to) {
    // The look does not follow links, so even a dangling link at the target counts as taken.
    if (fileFacts(to).exists())
        fail(QStringLiteral("Cannot rename onto"), to, EEXIST);
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        fail(QStringLiteral("Cannot rename"), from);
}

// A link to a folder is deleted as a link, while a real folder is refused with EISDIR.
void deleteFile(const QString& path) {
    const FileFacts facts = fileFacts(path);
    if (!facts.exists())
        fail(QStringLiteral("Cannot delete the file"), path, ENOENT);
    if (facts.folder())
        fail(QStringLiteral("Cannot delete the file"), path, EISDIR);
    if (::unlink(native(path).constData()) != 0)
        fail(QStringLiteral("Cannot delete the file"), path);
}

// A folder that cannot be opened gives an empty list, not an error.
QList<QByteArray> entryNames(const QByteArray& folder) {
    QList<QByteArray> names;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d))
            if (qstrcmp(e->d_name, ".") && qstrcmp(e->d_name, ".."))
                names << QByteArray(e->d_name);
        ::closedir(d);
    }
    return names;
}

// The look does not follow links, so a link, even one to a folder, is unlinked and never descended
// into.
static void deleteTree(const QByteArray& path) {
    const FileFacts facts = fileFactsAt(AT_FDCWD, path.constData());
    if (!facts.exists())
        fail(QStringLiteral("Cannot delete"), QFile::decodeName(path), facts.error);
    if (!facts.folder()) {
        if (::unlink(path.constData()) != 0)
            fail(QStringLiteral("Cannot delete"), QFile::decodeName(path));
        return;
    }
    // A read-only folder must be made writable before its entries can go.
    if ((facts.mode & S_IRWXU) != S_IRWXU)
        ::chmod(path.constData(), facts.mode | S_IRWXU);
    for (const QByteArray& name : entryNames(path))
        deleteTree(path + '/' + name);
    if (::rmdir(path.constData()) != 0)
        fail(QStringLiteral("Cannot delete the folder"), QFile::decodeName(path));
}

// A link named as the folder is removed itself and leaves its target alone; a real folder goes
// with everything in it.
void deleteFolder(const QString& path) {
    QString p = withoutTrailingSeparator(path);
    const FileFacts facts = p.isEmpty() ? FileFacts() : fileFacts(p);
    if (!facts.exists())
        fail(QStringLiteral("Cannot delete the folder"), path, ENOENT);
    if (facts.link()) {
        if (::unlink(native(p).constData()) != 0)
            fail(QStringLiteral("Cannot delete"), p);
        return;
    }
    if (!facts.folder())
        fail(QStringLiteral("Cannot delete the folder"), path, ENOTDIR);
    deleteTree(native(p));
}

// Names are sorted by their bytes, so the first match does not depend on the order the folder
// lists them. Hidden names and anything not a regular file, links included, are skipped, and case
// is ignored, so *.CSV matches data.csv. The result is empty when nothing matches.
QString firstMatch(const QString& folder, const QString& pattern) {
    QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                          QRegularExpression::CaseInsensitiveOption);
    const QByteArray dir = native(folder);
    QList<QByteArray> names = entryNames(dir);
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        if (name.startsWith('.') ||
            !fileFactsAt(AT_FDCWD, (dir + '/' + name).constData()).regular())
            continue;
        const QString text = QFile::decodeName(name);
        if (re.match(text).hasMatch())
            return text;
    }
    return QString();
}

// program is run as given, with no shell and no search of PATH. Input and output go to /dev/null,
// and errors go to errorOutput when it is not negative. The result is the child's pid; a failed
// fork, pipe or exec throws.
pid_t startHidden(const QString& program, const QStringList& arguments, int errorOutput) {
    QList<QByteArray> args;
    args << native(program);
    for (const QString& a : arguments)
        args << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child tells why it could not start through a pipe that its start
    // closes; it dies with this program (the thread that starts it).
    int report[2];
    // A successful exec closes the write end, so the parent's read then returns 0.
    if (::pipe2(report, O_CLOEXEC) != 0)
        fail(QStringLiteral("Cannot start"), program);
    // Taken before fork so the child can tell whether its parent had already gone before the death
    // signal was armed.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        int error = 0;
        // If the parent ended before prctl took effect, getppid no longer matches, and the child
        // gives up rather than outlive it.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(errorOutput >= 0 ? errorOutput : out, 2) < 0)
            error = errno;
        // Nothing else of the starter's stays open here, not even until the
        // start: a lock it holds goes with it, whenever it ends.
        ::close_range(3, unsigned(report[1]) - 1, 0);
        ::close_range(unsigned(report[1]) + 1, ~0U, 0);
        // The report pipe's write end survives the close_range calls, so it can still carry an
        // error after a failed exec.
        if (!error) {
            ::execve(argv[0], argv.data(), environ);
            error = errno;
        }
        while (::write(report[1], &error, sizeof error) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        fail(QStringLiteral("Cannot start"), program, error);
    }
    // The write end is closed here, so the read returns 0 once the exec succeeds or the child
    // ends, or it returns the child's whole errno.
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // The failed child is reaped before the throw, so it does not stay behind as a zombie.
    if (n == ssize_t(sizeof error)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        fail(QStringLiteral("Cannot start"), program, error);
    }
    return pid;
}

// A pid that is not above zero, or one that kill cannot reach, is left alone; otherwise the child
// is killed and reaped.
void stopHidden(pid_t pid) {
    if (pid <= 0 || ::kill(pid, SIGKILL) != 0)
        return;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace platform::fileops
