#include "platform/db/filekinds.h"

#include <QFile>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::sqlite {

namespace {

bool endsWith(const char* text, const char* end) {
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(end);
    return n >= m && std::memcmp(text + n - m, end, m) == 0;
}

// This user's, or that of the database file (the file a link leads to).
bool ownedAsDatabase(uid_t owner, const QString& database) {
    if (owner == ::geteuid())
        return true;
    struct stat st {};
    return ::stat(QFile::encodeName(database).constData(), &st) == 0 && st.st_uid == owner;
}

} // namespace

Kind kindOfStat(const struct stat& st) {
    switch (st.st_mode & S_IFMT) {
    case S_IFREG:
        return st.st_nlink > 1 ? Kind::HardLink : Kind::Plain;
    case S_IFLNK:
        return Kind::SymbolicLink;
    case S_IFDIR:
        return Kind::Folder;
    case S_IFIFO:
        return Kind::Pipe;
    case S_IFCHR:
    case S_IFBLK:
        return Kind::Device;
    case S_IFSOCK:
        return Kind::Socket;
    default:
        return Kind::Unknown;
    }
}

Kind kindOf(const QString& path, uid_t* owner) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::Missing; // or out of reach: SQLite cannot open it either
    if (owner)
        *owner = st.st_uid;
    return kindOfStat(st);
}

Kind kindLedTo(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::Missing;
    return kindOfStat(st);
}

Kind sideFileKind(const struct stat& st, const QString& database) {
    const Kind kind = kindOfStat(st);
    if (kind == Kind::Plain && !ownedAsDatabase(st.st_uid, database))
        return Kind::Foreign;
    return kind;
}

Kind sideFileKind(const QString& side, const QString& database) {
    struct stat st {};
    if (::lstat(QFile::encodeName(side).constData(), &st) != 0)
        return Kind::Missing;
    return sideFileKind(st, database);
}

QString kindWords(Kind kind) {
    switch (kind) {
    case Kind::Missing:
        return QStringLiteral("missing");
    case Kind::Plain:
        return QStringLiteral("a plain file");
    case Kind::HardLink:
        return QStringLiteral("one name of a file that has others (a hard link)");
    case Kind::SymbolicLink:
        return QStringLiteral("a symbolic link");
    case Kind::Folder:
        return QStringLiteral("a folder");
    case Kind::Pipe:
        return QStringLiteral("a named pipe");
    case Kind::Device:
        return QStringLiteral("a device");
    case Kind::Socket:
        return QStringLiteral("a socket");
    case Kind::Foreign:
        return QStringLiteral("a file of another user");
    case Kind::Unknown:
        break;
    }
    return QStringLiteral("of a kind the program does not know");
}

bool isSideFileName(const char* path) {
    for (const char* suffix : SideSuffixes)
        if (endsWith(path, suffix))
            return true;
    return false;
}

QString databaseOfSideFile(const char* side) {
    QString path = QFile::decodeName(side);
    for (const char* suffix : SideSuffixes) {
        if (endsWith(side, suffix)) {
            path.chop(int(std::strlen(suffix)));
            break;
        }
    }
    return path;
}

} // namespace platform::sqlite
