#include "platform/db/sidefiles.h"

#include "platform/db/failures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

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

// ---- The descriptors of this process ----------------------------------------

// Closing any descriptor of a file ends every record lock this process
// holds on it, those of SQLite's handles included. SQLite counts its own
// descriptors per file and puts off closing one while a lock is held; the
// program's own looks at a file (its header, its journal, a copy) do the
// same here: a descriptor of a file that an SQLite handle of this process
// has open is kept (and handed out again for the next look) until SQLite
// closes its last descriptor of that file.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileKey&) const = default;
};

FileKey keyOf(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

using CloseCall = int (*)(int);
CloseCall systemClose = ::close;

std::mutex descriptorsLock;
std::map<int, FileKey> sqliteDescriptors; // SQLite's open descriptors
std::map<FileKey, int> sqliteOpen;        // how many of them per file
std::map<FileKey, std::vector<int>> kept; // ours, free for the next look

// Notes a descriptor SQLite opened (descriptorsLock held).
void noteOpened(int fd, const struct stat& st) {
    sqliteDescriptors[fd] = keyOf(st);
    ++sqliteOpen[keyOf(st)];
}

// Closes one of our descriptors, or keeps it while SQLite has the file
// open (descriptorsLock held).
void closeOrKeep(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        const auto open = sqliteOpen.find(keyOf(st));
        if (open != sqliteOpen.end() && open->second > 0) {
            kept[keyOf(st)].push_back(fd);
            return;
        }
    }
    systemClose(fd);
}

// SQLite's close: once its last descriptor of a file goes, ours go too.
int guardedClose(int fd) {
    std::vector<int> free;
    {
        const std::lock_guard<std::mutex> lock(descriptorsLock);
        const auto found = sqliteDescriptors.find(fd);
        if (found != sqliteDescriptors.end()) {
            const FileKey key = found->second;
            sqliteDescriptors.erase(found);
            if (--sqliteOpen[key] <= 0) {
                sqliteOpen.erase(key);
                const auto ours = kept.find(key);
                if (ours != kept.end()) {
                    free = std::move(ours->second);
                    kept.erase(ours);
                }
            }
        }
        // Under the lock: the number is free again once closed.
        const int rc = systemClose(fd);
        const int error = errno;
        for (const int other : free)
            systemClose(other);
        errno = error;
        return rc;
    }
}

// A descriptor kept for that file, taken for a look (-1 when none).
int takeKept(const struct stat& st) {
    const std::lock_guard<std::mutex> lock(descriptorsLock);
    const auto ours = kept.find(keyOf(st));
    if (ours == kept.end() || ours->second.empty())
        return -1;
    const int fd = ours->second.back();
    ours->second.pop_back();
    return fd;
}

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

quint32 littleEndian32(const unsigned char* bytes) {
    return quint32(bytes[3]) << 24 | quint32(bytes[2]) << 16 | quint32(bytes[1]) << 8 |
           quint32(bytes[0]);
}

// A power of two within [low, high].
bool powerOfTwoWithin(quint32 value, quint32 low, quint32 high) {
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

// The eight bytes every rollback journal header starts with.
constexpr unsigned char JournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

// What a journal may hold beyond twice its database file: its headers.
constexpr qint64 JournalMargin = qint64(4) << 20;

qint64 twiceTheDatabase(qint64 databaseSize) {
    return 2 * databaseSize + databaseSize / 16; // with what every page adds
}

// The size of the database file a side file lies beside, links followed;
// 0 when there is none.
qint64 databaseSizeOf(const QString& database) {
    struct stat st {};
    return ::stat(QFile::encodeName(database).constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

// ---- What the guard refused ----------------------------------------------------

struct Refusal {
    enum class Why { KindOfName, SuperJournal, Oversized };
    bool set = false;
    Why why = Why::KindOfName;
    Kind kind = Kind::Unknown;
    QString path;
};

thread_local Refusal lastRefusal;
// The journal SQLite opened last on this thread: the one that names a
// super-journal when SQLite asks for that.
thread_local std::string lastJournal;

void refuse(const char* path, Kind kind, Refusal::Why why = Refusal::Why::KindOfName) {
    lastRefusal.set = true;
    lastRefusal.why = why;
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

// The file the guard's VFS is opening on this thread: the database file,
// its journal or its log.
thread_local const char* opening = nullptr;

bool isDatabaseOpened(const std::string& name);

// Whether a file SQLite opens is one the guard judges: a file its VFS
// opens by name, or one beside a database it opened (the log's shared
// memory is opened without asking the VFS). Anything else SQLite reads
// (its source of random numbers, a folder it syncs) is none of the
// database's files.
bool judged(const char* path) {
    if (!path)
        return false;
    if (opening && std::strcmp(opening, path) == 0)
        return true;
    for (const char* suffix : SideSuffixes) {
        if (endsWith(path, suffix)) {
            const std::string name(path);
            return isDatabaseOpened(name.substr(0, name.size() - std::strlen(suffix)));
        }
    }
    return false;
}

// Every file SQLite opens in this process goes through here. A file of a
// database opened through the guard is opened never through a last link,
// never waiting on a named pipe or a device, and only when it is what it
// should be. This closes the moment between a check of the name and
// SQLite's open, and covers the shared memory file that SQLite opens
// without asking the VFS. Every descriptor is counted (see guardedClose).
int guardedOpen(const char* path, int flags, int mode) {
    const bool judge = judged(path);
    const int fd =
        systemOpen(path, judge ? flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC : flags, mode);
    if (fd < 0) {
        const int error = errno;
        if (judge && error == ELOOP)
            refuse(path, Kind::SymbolicLink);
        errno = error; // SQLite reads it
        return fd;
    }
    struct stat st {};
    const std::lock_guard<std::mutex> lock(descriptorsLock);
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        closeOrKeep(fd);
        errno = error;
        return -1;
    }
    if (judge) {
        const bool readOnly = (flags & O_ACCMODE) == O_RDONLY && !(flags & O_CREAT);
        Kind kind = kindOfStat(st);
        const bool sideFile = isSideFileName(path);
        if (sideFile && kind == Kind::Plain && !ownedAsDatabase(st.st_uid, stemOf(path)))
            kind = Kind::Foreign;
        // A folder opened for reading is the folder of a file whose
        // deletion SQLite makes last (a folder named as a side file was
        // refused by name, and reading one fails on its own).
        if (!acceptable(kind, sideFile, readOnly)) {
            closeOrKeep(fd);
            refuse(path, kind);
            errno = ENXIO;
            return -1;
        }
        if (!(flags & O_NONBLOCK))
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    noteOpened(fd, st);
    return fd;
}

// ---- The VFS ------------------------------------------------------------------

sqlite3_vfs* base = nullptr;
sqlite3_vfs guard;

// The databases opened through the guard: only their journals and logs
// may be deleted. (A handful per run; never forgotten.)
std::mutex databasesLock;
std::set<std::string> databases;

bool isDatabaseOpened(const std::string& name) {
    const std::lock_guard<std::mutex> lock(databasesLock);
    return databases.count(name) != 0;
}

bool mayDelete(const char* path) {
    if (!path)
        return false;
    const std::string name(path);
    for (const char* suffix : {"-journal", "-wal"}) {
        if (endsWith(path, suffix))
            return isDatabaseOpened(name.substr(0, name.size() - std::strlen(suffix)));
    }
    return false;
}

// Why a journal that SQLite opened may not be undone: it names a
// super-journal, or holds more than one of its database could.
std::optional<Refusal::Why> journalRefused(sqlite3_file* file, const char* name) {
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return std::nullopt;
    const auto readAt = [file](char* buffer, int count, qint64 offset) {
        return file->pMethods->xRead(file, buffer, count, offset) == SQLITE_OK;
    };
    if (superJournalNamed(size, readAt))
        return Refusal::Why::SuperJournal;
    const qint64 database = databaseSizeOf(stemOf(name));
    if (database > 0 && !journalExtent(size, readAt, database))
        return Refusal::Why::Oversized;
    return std::nullopt;
}

int guardOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    file->pMethods = nullptr;
    // The program never writes over several databases at once: a
    // super-journal is never its own.
    if (flags & SQLITE_OPEN_SUPER_JOURNAL) {
        refuse(lastJournal.c_str(), Kind::Unknown, Refusal::Why::SuperJournal);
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
    opening = name;
    const int rc = base->xOpen(base, name, file, flags, outFlags);
    opening = nullptr;
    if (rc != SQLITE_OK)
        return rc;
    if ((flags & SQLITE_OPEN_MAIN_DB) && name) {
        const std::lock_guard<std::mutex> lock(databasesLock);
        databases.insert(name);
    }
    // The journal that SQLite is about to undo is the one read here: a
    // journal that changed since it was checked is caught all the same.
    if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
        if (const std::optional<Refusal::Why> why = journalRefused(file, name)) {
            file->pMethods->xClose(file);
            file->pMethods = nullptr;
            refuse(name, Kind::Unknown, *why);
            return SQLITE_CANTOPEN;
        }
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
    const auto close = reinterpret_cast<CloseCall>(base->xGetSystemCall(base, "close"));
    if (!systemOpen || !close)
        throw Failure(QStringLiteral("SQLite's file layer cannot be guarded"));
    systemClose = close;
    if (base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(guardedOpen)) !=
            SQLITE_OK ||
        base->xSetSystemCall(base, "close", reinterpret_cast<sqlite3_syscall_ptr>(guardedClose)) !=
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

Kind kindLedTo(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::Missing;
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
    // A descriptor kept for the file the name shows now is used again: a
    // new one could never be closed while SQLite has the file open.
    // Nor is a name that is no regular file opened at all: a device's
    // open may act, a pipe's writer would see a reader come.
    struct stat named {};
    if ((followLink ? ::stat(name.constData(), &named) : ::lstat(name.constData(), &named)) == 0) {
        if (!S_ISREG(named.st_mode)) {
            *kind = kindOfStat(named);
            return -1;
        }
        const int fd = takeKept(named);
        if (fd >= 0) {
            *kind = kindOfStat(named);
            if (*kind == Kind::Plain || (*kind == Kind::HardLink && !oneName))
                return fd;
            letGo(fd);
            return -1;
        }
    }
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
    letGo(fd);
    return -1;
}

bool openedBySqlite(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    const std::lock_guard<std::mutex> lock(descriptorsLock);
    const auto open = sqliteOpen.find(keyOf(st));
    return open != sqliteOpen.end() && open->second > 0;
}

void letGo(int fd) {
    if (fd < 0)
        return;
    const int error = errno;
    const std::lock_guard<std::mutex> lock(descriptorsLock);
    closeOrKeep(fd);
    errno = error;
}

int openSideForReading(const QString& side, const QString& database, Kind* kind) {
    const int fd = openForReading(side, false, true, kind);
    if (fd < 0)
        return fd;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && ownedAsDatabase(st.st_uid, database))
        return fd;
    letGo(fd);
    *kind = Kind::Foreign;
    return -1;
}

std::optional<QByteArray> superJournalNamed(qint64 size,
                                            const std::function<bool(char*, int, qint64)>& readAt) {
    // The record at the end: the name, its length, its checksum, and the
    // eight bytes every journal starts with.
    if (size < 16)
        return std::nullopt;
    unsigned char end[16];
    if (!readAt(reinterpret_cast<char*>(end), 16, size - 16) ||
        std::memcmp(end + 8, JournalMagic, 8) != 0)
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

std::optional<qint64> journalExtent(qint64 size,
                                    const std::function<bool(char*, int, qint64)>& readAt,
                                    qint64 databaseSize) {
    // The first header: magic, record count, checksum seed, the database's
    // pages before the write, sector size, page size. SQLite undoes nothing
    // of a journal whose first header is not whole.
    unsigned char header[28];
    if (size < qint64(sizeof header) ||
        !readAt(reinterpret_cast<char*>(header), int(sizeof header), 0) ||
        std::memcmp(header, JournalMagic, 8) != 0)
        return 0;
    const quint32 sector = bigEndian32(header + 20);
    quint32 pageSize = bigEndian32(header + 24);
    if (pageSize == 0)
        pageSize = 65536; // written before journals said it: the largest
    if (!powerOfTwoWithin(sector, 32, 65536) || !powerOfTwoWithin(pageSize, 512, 65536))
        return 0;
    const qint64 limit = twiceTheDatabase(databaseSize) + JournalMargin;
    if (qint64(bigEndian32(header + 16)) * pageSize > limit)
        return std::nullopt;
    // Each header is followed by its records (a page number, the page, a
    // checksum); the next header starts at the next sector. A count of all
    // ones means: records up to the end of the file.
    const qint64 record = qint64(pageSize) + 8;
    qint64 extent = 0;
    for (qint64 offset = 0; offset + sector <= size;) {
        if (offset > 0) {
            unsigned char next[12];
            if (!readAt(reinterpret_cast<char*>(next), 12, offset) ||
                std::memcmp(next, JournalMagic, 8) != 0)
                break;
            std::memcpy(header + 8, next + 8, 4);
        }
        const quint32 count = bigEndian32(header + 8);
        const qint64 records =
            count == 0xffffffffu ? (size - offset - sector) / record : qint64(count);
        const qint64 end = offset + sector + records * record;
        extent = qMax(extent, qMin(end, size));
        if (extent > limit)
            return std::nullopt;
        if (end >= size)
            break;
        offset = (end + sector - 1) / sector * sector;
    }
    return extent;
}

std::optional<qint64> logExtent(qint64 size, const std::function<bool(char*, int, qint64)>& readAt,
                                qint64 room) {
    // The header: magic (its last bit the byte order of the checksums),
    // format, page size, checkpoint, two salts, its checksum.
    unsigned char header[32];
    if (size < qint64(sizeof header) ||
        !readAt(reinterpret_cast<char*>(header), int(sizeof header), 0))
        return 0;
    const quint32 magic = bigEndian32(header);
    const quint32 pageSize = bigEndian32(header + 8);
    if ((magic & ~1u) != 0x377f0682u || bigEndian32(header + 4) != 3007000u ||
        !powerOfTwoWithin(pageSize, 512, 65536))
        return 0;
    const bool bigEndian = magic & 1u;
    quint32 sum1 = 0;
    quint32 sum2 = 0;
    for (int i = 0; i < 24; i += 8) {
        sum1 += (bigEndian ? bigEndian32(header + i) : littleEndian32(header + i)) + sum2;
        sum2 += (bigEndian ? bigEndian32(header + i + 4) : littleEndian32(header + i + 4)) + sum1;
    }
    if (sum1 != bigEndian32(header + 24) || sum2 != bigEndian32(header + 28))
        return 0;
    // The frames: a page number, the database's pages after a commit (0
    // within one), the salts, a checksum; then the page.
    const qint64 frame = qint64(pageSize) + 24;
    qint64 extent = 0;
    for (qint64 offset = sizeof header; offset + frame <= size; offset += frame) {
        if (offset + frame > room)
            return std::nullopt;
        unsigned char head[24];
        if (!readAt(reinterpret_cast<char*>(head), 24, offset) || bigEndian32(head) == 0 ||
            std::memcmp(head + 8, header + 16, 8) != 0)
            break;
        if (bigEndian32(head + 4) != 0)
            extent = offset + frame;
    }
    return extent;
}

namespace {

std::function<bool(char*, int, qint64)> readAt(int fd) {
    return [fd](char* buffer, int count, qint64 offset) {
        return ::pread(fd, buffer, size_t(count), off_t(offset)) == count;
    };
}

} // namespace

qint64 journalExtent(int fd, const QString& name, qint64 databaseSize) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return 0;
    const std::optional<qint64> extent =
        journalExtent(qint64(st.st_size), readAt(fd), databaseSize);
    if (!extent)
        throw OversizedSideFile(name);
    return *extent;
}

std::optional<qint64> logExtent(int fd, qint64 room) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return 0;
    return logExtent(qint64(st.st_size), readAt(fd), room);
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
            if (kind != Kind::Missing)
                throw NotAPlainFile(side, kindWords(kind));
            if (errno == ENOENT)
                continue; // gone meanwhile
            // What it holds cannot be told, nor undone.
            throw UnfinishedChanges(database,
                                    QStringLiteral("%1 cannot be read: %2")
                                        .arg(side, QString::fromLocal8Bit(std::strerror(errno))));
        }
        const bool namesOther = superJournalNamed(fd).has_value();
        // A journal beside no database is undone by nobody.
        const qint64 databaseSize = databaseSizeOf(database);
        try {
            if (!namesOther && databaseSize > 0)
                journalExtent(fd, side, databaseSize);
        } catch (...) {
            letGo(fd);
            throw;
        }
        letGo(fd);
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
    switch (refusal.why) {
    case Refusal::Why::SuperJournal:
        throw OtherProgramsChanges(refusal.path);
    case Refusal::Why::Oversized:
        throw OversizedSideFile(refusal.path);
    case Refusal::Why::KindOfName:
        break;
    }
    throw NotAPlainFile(refusal.path, kindWords(refusal.kind));
}

void clearRefusal() {
    lastRefusal = Refusal();
}

} // namespace platform::sqlite
