#include "platform/db/guardvfs.h"

#include "platform/db/descriptors.h"
#include "platform/db/failures.h"
#include "platform/db/filekinds.h"
#include "platform/db/formats.h"
#include "platform/db/heldfolder.h"

#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sqlite {

namespace {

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
    lastRefusal.path = shownName(path);
}

// What a file SQLite opens is, judged as what it is opened as: a side file
// by the one rule for side files, the database itself as a regular file
// (one name or more).
Kind judgedKind(const FileFacts& facts, const char* path, bool sideFile) {
    return sideFile ? sideFileKind(facts, databaseOfSideFile(path)) : kindOf(facts);
}

// Whether a file SQLite opens may be used as what it is: a side file only
// as sideFileKind() admits it; the database as a regular file, or a folder
// opened for reading only (SQLite opens the folder of a journal to make
// its deletion last).
bool acceptable(Kind kind, bool sideFile, bool folderAllowed) {
    if (kind == Kind::SingleName)
        return true;
    if (sideFile)
        return false;
    return kind == Kind::HardLink || (kind == Kind::Folder && folderAllowed);
}

// ---- The system call under SQLite's own opens ----------------------------------

using OpenCall = int (*)(const char*, int, int);
OpenCall systemOpen = nullptr;

// The file the guard's VFS is opening on this thread (the database file,
// its journal or its log), and whether SQLite opens it as a file beside a
// database: that is told by how SQLite opens it, never by its name (a
// database may be named "x-wal").
thread_local const char* opening = nullptr;
thread_local bool openingSideFile = false;

bool isDatabaseOpened(const std::string& name);

// The database a side file's name belongs to, byte for byte (a name need
// not be valid text); empty when the name has none of those suffixes.
std::string rawDatabaseOf(const char* path, std::initializer_list<const char*> suffixes) {
    const std::string name(path);
    for (const char* suffix : suffixes) {
        const size_t length = std::strlen(suffix);
        if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0)
            return name.substr(0, name.size() - length);
    }
    return {};
}

// What a file SQLite opens is to the guard: none of a database's files
// (its source of random numbers, a folder it syncs), the database itself,
// or a file beside one, as the VFS is opening it; or the log's shared
// memory, which SQLite opens past the VFS, beside a database it opened.
enum class Role { None, Database, SideFile };

Role roleOf(const char* path) {
    if (!path)
        return Role::None;
    if (opening && std::strcmp(opening, path) == 0)
        return openingSideFile ? Role::SideFile : Role::Database;
    const std::string database = rawDatabaseOf(path, {"-shm"});
    return !database.empty() && isDatabaseOpened(database) ? Role::SideFile : Role::None;
}

// Every file SQLite opens in this process goes through here. A file of a
// database opened through the guard is opened never through a last link,
// never waiting on a named pipe or a device, and only when it is what it
// should be. This closes the moment between a check of the name and
// SQLite's open, and covers the shared memory file that SQLite opens
// without asking the VFS. Every descriptor is counted (see descriptors.h).
int guardedOpen(const char* path, int flags, int mode) {
    const Role role = roleOf(path);
    const bool judge = role != Role::None;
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
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        letGo(fd);
        errno = error;
        return -1;
    }
    const FileFacts facts = fileFacts(st);
    if (judge) {
        const bool readOnly = (flags & O_ACCMODE) == O_RDONLY && !(flags & O_CREAT);
        const bool sideFile = role == Role::SideFile;
        const Kind kind = judgedKind(facts, path, sideFile);
        // A folder opened for reading is the folder of a file whose
        // deletion SQLite makes last (a folder named as a side file was
        // refused by name, and reading one fails on its own).
        if (!acceptable(kind, sideFile, readOnly)) {
            letGo(fd);
            refuse(path, kind);
            errno = ENXIO;
            return -1;
        }
        if (!(flags & O_NONBLOCK))
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    ledger::noteSqliteOpen(fd, st);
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
    const std::string database = rawDatabaseOf(path, {"-journal", "-wal"});
    return !database.empty() && isDatabaseOpened(database);
}

// Why a journal that SQLite opened may not be undone: it names a
// super-journal, or holds more than one of its database could.
std::optional<Refusal::Why> journalRefused(sqlite3_file* file, const char* name) {
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return std::nullopt;
    const ReadAt readAt = [file](char* buffer, int count, qint64 offset) {
        return file->pMethods->xRead(file, buffer, count, offset) == SQLITE_OK;
    };
    if (superJournalNamed(size, readAt))
        return Refusal::Why::SuperJournal;
    // The database file a side file lies beside, by its bytes, links followed
    // (0 when none).
    const qint64 database = fileFactsLedToAt(AT_FDCWD, databaseOfSideFile(name).constData()).size;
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
    // How SQLite opens the file says what it is; its name does not.
    const bool sideFile = (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) != 0;
    if (name) {
        if (const FileFacts facts = fileFactsAt(AT_FDCWD, name); facts.exists()) {
            const Kind kind = judgedKind(facts, name, sideFile);
            if (!acceptable(kind, sideFile, false)) {
                refuse(name, kind);
                return SQLITE_CANTOPEN;
            }
        }
    }
    opening = name;
    openingSideFile = sideFile;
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

// A name in a held folder (heldfolder.h) stays as it is: the unix layer
// would follow the links in it by their text, /proc/self/fd's among them,
// and so look the folder up again.
int guardFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    static constexpr char held[] = "/proc/self/fd/";
    if (name && std::strncmp(name, held, sizeof held - 1) == 0) {
        const size_t length = std::strlen(name);
        if (length + 1 > size_t(size))
            return SQLITE_CANTOPEN;
        std::memcpy(out, name, length + 1);
        return SQLITE_OK;
    }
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
    const auto close = reinterpret_cast<ledger::CloseCall>(base->xGetSystemCall(base, "close"));
    if (!systemOpen || !close)
        throw Failure(QStringLiteral("SQLite's file layer cannot be guarded"));
    ledger::setSystemClose(close);
    if (base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(guardedOpen)) !=
            SQLITE_OK ||
        base->xSetSystemCall(
            base, "close", reinterpret_cast<sqlite3_syscall_ptr>(ledger::sqliteClose)) != SQLITE_OK)
        throw Failure(QStringLiteral("SQLite's file layer cannot be guarded"));
    if (sqlite3_vfs_register(&guard, 0) != SQLITE_OK)
        throw Failure(QStringLiteral("SQLite's file layer cannot be guarded"));
}

} // namespace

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
