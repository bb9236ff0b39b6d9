#include "platform/system/fileops.h"

#include "platform/value/failure.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace platform::fileops {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

bool lstatOf(const QString& path, struct stat* st) {
    return ::lstat(native(path).constData(), st) == 0;
}

[[noreturn]] void fail(const QString& what, const QString& path, int error = errno) {
    throw Failure(
        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(strerror(error))));
}

QString withoutTrailingSeparator(QString p) {
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

} // namespace

bool fileExists(const QString& path) {
    QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

bool folderExists(const QString& path) {
    return QFileInfo(path).isDir();
}

bool isSymLink(const QString& path) {
    struct stat st;
    return lstatOf(withoutTrailingSeparator(path), &st) && S_ISLNK(st.st_mode);
}

void makeFolder(const QString& path) {
    if (path.isEmpty() || ::mkdir(native(path).constData(), 0755) != 0)
        fail(QStringLiteral("Cannot make the folder"), path);
}

void removeEmptyFolder(const QString& path) {
    if (path.isEmpty() || ::rmdir(native(path).constData()) != 0)
        fail(QStringLiteral("Cannot remove the folder"), path);
}

int openPlainFile(const QString& path) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ELOOP)
        fail(QStringLiteral("Cannot read"), path);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        throw Failure(QStringLiteral("%1 is not a regular file").arg(path));
    }
    // Reads wait for the disk again, as for any file.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

QByteArray readPlainFile(const QString& path, qint64 limit) {
    QFile in;
    if (!in.open(openPlainFile(path), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        fail(QStringLiteral("Cannot read"), path);
    if (in.size() > limit)
        throw Failure(
            QStringLiteral("%1 is larger than %2 bytes").arg(path, QString::number(limit)));
    const QByteArray data = in.read(limit + 1);
    if (in.error() != QFileDevice::NoError || data.size() > limit)
        fail(QStringLiteral("Cannot read"), path, data.size() > limit ? EFBIG : EIO);
    return data;
}

void copyFile(const QString& source, const QString& target) {
    QFile in;
    if (!in.open(openPlainFile(source), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        fail(QStringLiteral("Cannot read"), source);
    QFileInfo ti(target);
    if (ti.isDir())
        fail(QStringLiteral("Cannot replace the folder"), target, EISDIR);
    QTemporaryFile out(ti.absolutePath() + QStringLiteral("/.copy-XXXXXX"));
    if (!out.open())
        fail(QStringLiteral("Cannot write in"), ti.absolutePath());
    char buffer[65536];
    qint64 n;
    while ((n = in.read(buffer, sizeof buffer)) > 0)
        if (out.write(buffer, n) != n)
            fail(QStringLiteral("Cannot write"), target);
    if (n < 0 || !out.flush())
        fail(QStringLiteral("Cannot copy"), source);
    struct stat st;
    if (::fstat(in.handle(), &st) == 0)
        ::fchmod(out.handle(), st.st_mode & 07777 & ~(S_ISUID | S_ISGID));
    if (::rename(native(out.fileName()).constData(), native(target).constData()) != 0)
        fail(QStringLiteral("Cannot replace"), target);
    out.setAutoRemove(false);
}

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
    struct stat st;
    if (lstatOf(to, &st))
        fail(QStringLiteral("Cannot rename onto"), to, EEXIST);
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        fail(QStringLiteral("Cannot rename"), from);
}

void deleteFile(const QString& path) {
    struct stat st;
    if (!lstatOf(path, &st))
        fail(QStringLiteral("Cannot delete the file"), path, ENOENT);
    if (S_ISDIR(st.st_mode))
        fail(QStringLiteral("Cannot delete the file"), path, EISDIR);
    if (::unlink(native(path).constData()) != 0)
        fail(QStringLiteral("Cannot delete the file"), path);
}

// The names in a folder as bytes: a name that is not UTF-8 text is still
// one of its entries.
static QList<QByteArray> entryNames(const QByteArray& folder) {
    QList<QByteArray> names;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d))
            if (qstrcmp(e->d_name, ".") && qstrcmp(e->d_name, ".."))
                names << QByteArray(e->d_name);
        ::closedir(d);
    }
    return names;
}

static void deleteTree(const QByteArray& path) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        fail(QStringLiteral("Cannot delete"), QFile::decodeName(path));
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.constData()) != 0)
            fail(QStringLiteral("Cannot delete"), QFile::decodeName(path));
        return;
    }
    // A read-only folder must be made writable before its entries can go.
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(path.constData(), st.st_mode | S_IRWXU);
    for (const QByteArray& name : entryNames(path))
        deleteTree(path + '/' + name);
    if (::rmdir(path.constData()) != 0)
        fail(QStringLiteral("Cannot delete the folder"), QFile::decodeName(path));
}

void deleteFolder(const QString& path) {
    QString p = withoutTrailingSeparator(path);
    struct stat st;
    if (p.isEmpty() || !lstatOf(p, &st))
        fail(QStringLiteral("Cannot delete the folder"), path, ENOENT);
    if (S_ISLNK(st.st_mode)) {
        if (::unlink(native(p).constData()) != 0)
            fail(QStringLiteral("Cannot delete"), p);
        return;
    }
    if (!S_ISDIR(st.st_mode))
        fail(QStringLiteral("Cannot delete the folder"), path, ENOTDIR);
    deleteTree(native(p));
}

QString firstMatch(const QString& folder, const QString& pattern) {
    QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                          QRegularExpression::CaseInsensitiveOption);
    const QByteArray dir = native(folder);
    QList<QByteArray> names = entryNames(dir);
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        struct stat st;
        if (name.startsWith('.') || ::lstat((dir + '/' + name).constData(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        const QString text = QFile::decodeName(name);
        if (re.match(text).hasMatch())
            return text;
    }
    return QString();
}

pid_t startHidden(const QString& program, const QStringList& arguments, int errorOutput) {
    QList<QByteArray> args;
    args << native(program);
    for (const QString& a : arguments)
        args << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errorOutput >= 0)
        posix_spawn_file_actions_adddup2(&actions, errorOutput, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int r = posix_spawn(&pid, args.first().constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0)
        fail(QStringLiteral("Cannot start"), program, r);
    return pid;
}

void stopHidden(pid_t pid) {
    if (pid <= 0 || ::kill(pid, SIGKILL) != 0)
        return;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace platform::fileops
