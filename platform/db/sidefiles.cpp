#include "platform/db/sidefiles.h"

#include "platform/db/failures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sqlite {

namespace {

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

constexpr const char* SideSuffixes[] = {"-journal", "-wal", "-shm"};

bool endsWith(const char* text, const char* end) {
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(end);
    return n >= m && std::memcmp(text + n - m, end, m) == 0;
}

bool isSideFileName(const char* path) {
    for (const char* suffix : SideSuffixes)
        if (endsWith(path, suffix))
            return true;
    return false;
}

// The database a side file belongs to.
QString stemOf(const char* side) {
    QString path = QFile::decodeName(side);
    for (const char* suffix : SideSuffixes) {
        if (endsWith(side, suffix)) {
            path.chop(int(std::strlen(suffix)));
            break;
        }
    }
    return path;
}

quint32 bigEndian32(const unsigned char* bytes) {
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 |
           quint32(bytes[3]);
}

// ---- What the guard refused ----------------------------------------------------

struct Refusal {
    bool set = false;
    bool superJournal = false; // else a name of the wrong kind
    Kind kind = Kind::Unknown;
    QString path;
};

thread_local Refusal lastRefusal;
// The journal SQLite opened last on this thread: the one that names a
// super-journal when SQLite asks for that.
thread_local std::string lastJournal;

void refuse(const char* path, Kind kind, bool superJournal = false) {
    lastRefusal.set = true;
    lastRefusal.superJournal = superJournal;
    lastRefusal.kind = kind;
    lastRefusal.path = QFile::decodeName(path ? path : "");
}

// Whether a file SQLite opens may be used as what it is: a regular file
// (with one name when it lies beside a database), or a folder opened for
// reading only (SQLite opens the folder of a journal to make its deletion
// last).
bool acceptable(Kind kind, bool sideFile, bool folderAllowed) {
    if (kind == Kind::Plain)
        return true;
    if (kind == Kind::HardLink)
        return !sideFile;
    return kind == Kind::Folder && folderAllowed;
}

// ---- The system call under SQLite's own opens ----------------------------------

using OpenCall = int (*)(const char*, int, int);
OpenCall systemOpen = nullptr;

// Every file SQLite opens in this process goes through here: never through
// a last link, never waiting on a named pipe or a device, and only when it
// is what it should be. This closes the moment between a check of the name
// and SQLite's open, and covers the shared memory file that SQLite opens
// without asking the VFS.
int guardedOpen(const char* path, int flags, int mode) {
    const int fd = systemOpen(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            refuse(path, Kind::SymbolicLink);
        errno = error; // SQLite reads it
        return fd;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    const bool readOnly = (flags & O_ACCMODE) == O_RDONLY && !(flags & O_CREAT);
    Kind kind = kindOfStat(st);
    const bool sideFile = isSideFileName(path);
    if (sideFile && kind == Kind::Plain && !ownedAsDatabase(st.st_uid, stemOf(path)))
        kind = Kind::Foreign;
    // A folder opened for reading is the folder of a file whose deletion
    // SQLite makes last (a folder named as a side file was refused by
    // name, and reading one fails on its own).
    if (!acceptable(kind, sideFile, readOnly)) {
        ::close(fd);
        refuse(path, kind);
        errno = ENXIO;
        return -1;
    }
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// ---- The VFS ------------------------------------------------------------------

sqlite3_vfs* base = nullptr;
sqlite3_vfs guard;

// The databases opened through the guard: only their journals and logs
// may be deleted. (A handful per run; never forgotten.)
std::mutex databasesLock;
std::set<std::string> databases;

bool mayDelete(const char* path) {
    if (!path)
        return false;
    const std::string name(path);
    for (const char* suffix : {"-journal", "-wal"}) {
        if (!endsWith(path, suffix))
            continue;
        const std::lock_guard<std::mutex> lock(databasesLock);
        return databases.count(name.substr(0, name.size() - std::strlen(suffix))) != 0;
    }
    return false;
}

std::optional<QByteArray> superJournalOfFile(sqlite3_file* file) {
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return std::nullopt;
    return superJournalNamed(size, [file](char* buffer, int count, qint64 offset) {
        return file->pMethods->xRead(file, buffer, count, offset) == SQLITE_OK;
    });
}

int guardOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    file->pMethods = nullptr;
    // The program never writes over several databases at once: a
    // super-journal is never its own.
    if (flags & SQLITE_OPEN_SUPER_JOURNAL) {
        refuse(lastJournal.c_str(), Kind::Unknown, true);
        return SQLITE_CANTOPEN;
    }
    if ((flags & SQLITE_OPEN_MAIN_JOURNAL) && name)
        lastJournal = name;
    if (name) {
        const bool sideFile = (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) != 0;
        uid_t owner = 0;
        Kind kind = kindOf(QFile::decodeName(name), &owner);
        if (sideFile && kind == Kind::Plain && !ownedAsDatabase(owner, stemOf(name)))
            kind = Kind::Foreign;
        if (kind != Kind::Missing && !acceptable(kind, sideFile, false)) {
            refuse(name, kind);
            return SQLITE_CANTOPEN;
        }
    }
    const int rc = base->xOpen(base, name, file, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    if ((flags & SQLITE_OPEN_MAIN_DB) && name) {
        const std::lock_guard<std::mutex> lock(databasesLock);
        databases.insert(name);
    }
    // The journal that SQLite is about to undo is the one read here: a
    // journal that changed since it was checked is caught all the same.
    if ((flags & SQLITE_OPEN_MAIN_JOURNAL) && superJournalOfFile(file)) {
        file->pMethods->xClose(file);
        file->pMethods = nullptr;
        refuse(name, Kind::Unknown, true);
        return SQLITE_CANTOPEN;
    }
    return rc;
}

int guardDelete(sqlite3_vfs*, const char* name, int syncDir) {
    if (!mayDelete(name))
        return SQLITE_IOERR_DELETE;
    return base->xDelete(base, name, syncDir);
}

int guardAccess(sqlite3_vfs*, const char* name, int flags, int* result) {
    return base->xAccess(base, name, flags, result);
}

int guardFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return base->xFullPathname(base, name, size, out);
}

void* guardDlOpen(sqlite3_vfs*, const char* name) {
    return base->xDlOpen(base, name);
}

void guardDlError(sqlite3_vfs*, int size, char* message) {
    base->xDlError(base, size, message);
}

void (*guardDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return base->xDlSym(base, handle, symbol);
}

void guardDlClose(sqlite3_vfs*, void* handle) {
    base->xDlClose(base, handle);
}

int guardRandomness(sqlite3_vfs*, int size, char* out) {
    return base->xRandomness(base, size, out);
}

int guardSleep(sqlite3_vfs*, int microseconds) {
    return base->xSleep(base, microseconds);
}

int guardCurrentTime(sqlite3_vfs*, double* now) {
    return base->xCurrentTime(base, now);
}

int guardGetLastError(sqlite3_vfs*, int size, char* out) {
    return base->xGetLastError ? base->xGetLastError(base, size, out) : 0;
}

int guardCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
    return base->xCurrentTimeInt64(base, now);
}

int guardSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
    return base->xSetSystemCall(base, name, call);
}

sqlite3_syscall_ptr guardGetSystemCall(sqlite3_vfs*, const char* name) {
    return base->xGetSystemCall(base, name);
}

const char* guardNextSystemCall(sqlite3_vfs*, const char* name) {
    return base->xNextSystemCall(base, name);
}

constexpr const char* GuardName = "valdrix-guard";

void install() {
    base = sqlite3_vfs_find("unix");
    if (!base || base->iVersion < 3)
        throw Failure(QStringLiteral("SQLite has no file layer for this system"));
    guard = *base;
    guard.pNext = nullptr;
    guard.zName = GuardName;
    guard.pAppData = nullptr;
    guard.xOpen = guardOpen;
    guard.xDelete = guardDelete;
    guard.xAccess = guardAccess;
    guard.xFullPathname = guardFullPathname;
    guard.xDlOpen = guardDlOpen;
    guard.xDlError = guardDlError;
    guard.xDlSym = guardDlSym;
    guard.xDlClose = guardDlClose;
    guard.xRandomness = guardRandomness;
    guard.xSleep = guardSleep;
    guard.xCurrentTime = guardCurrentTime;
    guard.xGetLastError = guardGetLastError;
    guard.xCurrentTimeInt64 = guardCurrentTimeInt64;
    guard.xSetSystemCall = guardSetSystemCall;
    guard.xGetSystemCall = guardGetSystemCall;
    guard.xNextSystemCall = guardNextSystemCall;
    // The unix layer's table of system calls is shared by every handle of
    // the process: its open() becomes ours once, before any handle of ours.
    systemOpen = reinterpret_cast<OpenCall>(base->xGetSystemCall(base, "open"));
    if (!systemOpen ||
        base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(guardedOpen)) !=
            SQLITE_OK)
        throw Failure(QStringLiteral("SQLite's file layer cannot be guarded"));
    if (sqlite3_vfs_register(&guard, 0) != SQLITE_OK)
        throw Failure(QStringLiteral("SQLite's file layer cannot be guarded"));
}

} // namespace

Kind kindOf(const QString& path, uid_t* owner) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::Missing; // or out of reach: SQLite cannot open it either
    if (owner)
        *owner = st.st_uid;
    return kindOfStat(st);
}

bool ownedAsDatabase(uid_t owner, const QString& database) {
    if (owner == ::geteuid())
        return true;
    struct stat st {};
    return ::stat(QFile::encodeName(database).constData(), &st) == 0 && st.st_uid == owner;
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

int openForReading(const QString& path, bool followLink, bool oneName, Kind* kind) {
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        *kind = errno == ELOOP ? Kind::SymbolicLink : Kind::Missing;
        return -1; // errno as open() left it
    }
    struct stat st {};
    *kind = ::fstat(fd, &st) == 0 ? kindOfStat(st) : Kind::Unknown;
    if (*kind == Kind::Plain || (*kind == Kind::HardLink && !oneName))
        return fd;
    ::close(fd);
    return -1;
}

int openSideForReading(const QString& side, const QString& database, Kind* kind) {
    const int fd = openForReading(side, false, true, kind);
    if (fd < 0)
        return fd;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && ownedAsDatabase(st.st_uid, database))
        return fd;
    ::close(fd);
    *kind = Kind::Foreign;
    return -1;
}

std::optional<QByteArray> superJournalNamed(qint64 size,
                                            const std::function<bool(char*, int, qint64)>& readAt) {
    // The record at the end: the name, its length, its checksum, and the
    // eight bytes every journal starts with.
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    if (size < 16)
        return std::nullopt;
    unsigned char end[16];
    if (!readAt(reinterpret_cast<char*>(end), 16, size - 16) || std::memcmp(end + 8, magic, 8) != 0)
        return std::nullopt;
    const quint32 length = bigEndian32(end);
    if (length == 0 || qint64(length) > size - 16)
        return std::nullopt;
    // Enough of the name for a message; the record counts either way.
    QByteArray name(int(qMin<quint32>(length, 4096)), '\0');
    if (!readAt(name.data(), int(name.size()), size - 16 - qint64(length)))
        name.clear();
    return name;
}

std::optional<QByteArray> superJournalNamed(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return superJournalNamed(st.st_size, [fd](char* buffer, int count, qint64 offset) {
        return ::pread(fd, buffer, size_t(count), off_t(offset)) == count;
    });
}

QStringList sideFilesOf(const QString& database) {
    const QFileInfo info(database);
    QStringList bases;
    const QString resolved = info.canonicalFilePath();
    if (!resolved.isEmpty())
        bases << resolved;
    const QString literal = QDir::cleanPath(info.absoluteFilePath());
    if (literal != resolved)
        bases << literal;
    QStringList out;
    for (const QString& name : std::as_const(bases))
        for (const char* suffix : SideSuffixes)
            out << name + QLatin1String(suffix);
    return out;
}

void checkSideFiles(const QString& database) {
    for (const QString& side : sideFilesOf(database)) {
        uid_t owner = 0;
        Kind kind = kindOf(side, &owner);
        if (kind == Kind::Missing)
            continue;
        if (kind == Kind::Plain && !ownedAsDatabase(owner, database))
            kind = Kind::Foreign;
        if (kind != Kind::Plain)
            throw NotAPlainFile(side, kindWords(kind));
        if (!side.endsWith(QLatin1String("-journal")))
            continue;
        const int fd = openSideForReading(side, database, &kind);
        if (fd < 0) {
            if (kind == Kind::Missing)
                continue; // gone meanwhile, or out of reach: SQLite says so
            throw NotAPlainFile(side, kindWords(kind));
        }
        const bool namesOther = superJournalNamed(fd).has_value();
        ::close(fd);
        if (namesOther)
            throw OtherProgramsChanges(side);
    }
}

const char* guardedVfs() {
    static std::once_flag once;
    std::call_once(once, install);
    return GuardName;
}

void throwRefusal() {
    if (!lastRefusal.set)
        return;
    const Refusal refusal = lastRefusal;
    clearRefusal();
    if (refusal.superJournal)
        throw OtherProgramsChanges(refusal.path);
    throw NotAPlainFile(refusal.path, kindWords(refusal.kind));
}

void clearRefusal() {
    lastRefusal = Refusal();
}

} // namespace platform::sqlite
