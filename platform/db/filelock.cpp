/*
 * Decides whether another process holds or has open a database file, and holds a file for
 * replacing or deleting. lockBytes and lockedBytes probe byte locks with fcntl, and FileLock
 * climbs SQLite's lock levels through the methods of its own file. HeldFile tries the exclusive
 * lock and then checks for other openers. When it cannot lock, it falls back to probing the locks
 * and descriptors of other processes. Every wait ends at busyDeadline() and pauses 20 ms between
 * tries.
 */
#include "platform/db/filelock.h"

#include "platform/db/database.h"
#include "platform/db/openers.h"
#include "platform/db/sqlite_p.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>

namespace platform::sqlite {

Clock::time_point busyDeadline() {
    return Clock::now() + std::chrono::milliseconds(BusyTimeoutMs);
}

void pauseBeforeRetry() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool lockBytes(int fd, short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    // F_SETLK never waits; a lock held by another process makes it fail with EAGAIN or EACCES, the
    // errors heldElsewhere() accepts.
    return ::fcntl(fd, F_SETLK, &lock) == 0;
}

bool lockedBytes(int fd, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    // F_GETLK with a write lock reports any lock that would conflict, so a read lock of another
    // process shows as well, and locks of this process never do. A failing call counts as not
    // locked.
    return ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool heldElsewhere(int error) {
    return error == EAGAIN || error == EACCES;
}

Failure cannotLock(const QString& file) {
    // Reads errno here, so it must come right after the call that failed.
    return Failure(QStringLiteral("The file %1 cannot be locked: %2")
                       .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
}

bool FileLock::open(const HeldName& name, int flags) {
    m_shown = name.shown();
    QString detail;
    m_db = openGuarded(name.sqliteName(), flags, &detail);
    if (!m_db) {
        throwRefusal();
        return false;
    }
    // A handle asked for read-write that SQLite opened read-only counts as a failure, and so does
    // a missing file pointer or methods table.
    if (((flags & SQLITE_OPEN_READWRITE) && sqlite3_db_readonly(m_db, "main") != 0) ||
        sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &m_file) != SQLITE_OK ||
        !m_file || !m_file->pMethods) {
        release();
        return false;
    }
    return true;
}

bool FileLock::take(int level, Clock::time_point deadline) {
    for (;;) {
        int rc = SQLITE_OK;
        // Climbs one level at a time, as SQLite requires, and stops at the first failure: for
        // RESERVED, SHARED is taken and then RESERVED.
        for (const int step : {SQLITE_LOCK_SHARED, SQLITE_LOCK_RESERVED, SQLITE_LOCK_EXCLUSIVE}) {
            if (step <= level && rc == SQLITE_OK)
                rc = m_file->pMethods->xLock(m_file, step);
        }
        if (rc == SQLITE_OK)
            return true;
        // Drops to no lock on any failure, so a partial lock is not held across the pause.
        m_file->pMethods->xUnlock(m_file, SQLITE_LOCK_NONE);
        // The mask turns extended busy codes into SQLITE_BUSY; any other failure returns false
        // without waiting.
        if ((rc & 0xff) != SQLITE_BUSY)
            return false;
        if (Clock::now() >= deadline) {
            // Closes the handle before throwing, so the caller is left with no lock.
            release();
            throw inUse(m_shown);
        }
        pauseBeforeRetry();
    }
}

void FileLock::unlock() {
    if (m_file && m_file->pMethods)
        m_file->pMethods->xUnlock(m_file, SQLITE_LOCK_NONE);
}

void FileLock::release() {
    unlock();
    m_file = nullptr;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool openedElsewhere(const HeldName& name, bool followLink) {
    const HeldName& file = followLink ? name.ledTo() : name;
    return file.held() && openInAnotherProcess(file.folder(), file.leaf().constData(), false);
}

void waitUntilClosedElsewhere(const HeldName& name) {
    const Clock::time_point deadline = busyDeadline();
    while (openedElsewhere(name, true)) {
        if (Clock::now() >= deadline)
            throw inUse(name.shown());
        pauseBeforeRetry();
    }
}

bool heldByAnother(const HeldName& name) {
    Kind kind = Kind::Missing;
    // Descriptor lets go through letGo(), so a lock that a handle of this process holds on the
    // file survives the probe.
    const Descriptor file(openForReading(name, false, false, &kind));
    if (file.get() >= 0 &&
        lockedBytes(file.get(), PendingByte, SharedFirst + SharedSize - PendingByte))
        return true;
    const Descriptor memory(openForReading(name.withSuffix("-shm"), false, true, &kind));
    // The shared memory is opened only as a regular file of one name; any other kind gives -1 and
    // counts as not held.
    return memory.get() >= 0 && lockedBytes(memory.get(), LogLocksFirst, LogLocks);
}

HeldFile::HeldFile(const HeldName& name) {
    const Kind kind = kindOf(name.factsNow());
    if (kind == Kind::Missing)
        return;
    if (kind == Kind::SymbolicLink) {
        // No lock is taken through a link; only the file it leads to is waited for.
        waitUntilClosedElsewhere(name);
        return;
    }
    const Clock::time_point deadline = busyDeadline();
    // Only a regular file of one name is opened read-write; any other kind relies on the probes
    // alone.
    bool lockable = kind == Kind::SingleName && m_lock.open(name, SQLITE_OPEN_READWRITE);
    for (;;) {
        if (lockable) {
            // A lock that cannot be taken at all switches to the probes at once, with no pause.
            // take() itself throws when the deadline passes.
            if (!m_lock.take(SQLITE_LOCK_EXCLUSIVE, deadline)) {
                m_lock.release();
                lockable = false;
                continue;
            }
            // One that opens it meanwhile waits for the lock, but keeps
            // the file: the lock is let go while it is waited for.
            if (!openedElsewhere(name))
                return;
            m_lock.unlock();
        } else if (!heldByAnother(name) && !openedElsewhere(name)) {
            return;
        }
        if (Clock::now() >= deadline)
            throw inUse(name.shown());
        pauseBeforeRetry();
    }
}

} // namespace platform::sqlite

namespace platform {

bool databaseFileInUse(const HeldName& name) {
    // A name that is not a single-name regular file counts as in use whenever it exists at all.
    if (const FileFacts facts = name.factsNow(); !facts.singleName())
        return facts.exists();
    return sqlite::heldByAnother(name) || sqlite::openedElsewhere(name);
}

bool databaseFileInUse(const QString& path) {
    return databaseFileInUse(HeldName::resolve(path));
}

} // namespace platform
