#pragma once

// Holds on a database file: the locks SQLite takes, taken through its own
// file layer; the look for another program's lock or open descriptor; the
// hold of a file about to be replaced or deleted. Not part of the folder's
// interface.

#include "platform/db/heldfolder.h"
#include "platform/value/failure.h"

#include <QString>

#include <sqlite3.h>

#include <chrono>

#include <sys/types.h>

namespace platform::sqlite {

using Clock = std::chrono::steady_clock;

// The moment a wait for another program's hold ends, as SQLite's own.
Clock::time_point busyDeadline();
// A pause between two tries to take what another program holds.
void pauseBeforeRetry();

// Takes (F_RDLCK) or ends (F_UNLCK) a lock on bytes of `fd`, without
// waiting; false when another process holds them.
bool lockBytes(int fd, short type, off_t start, off_t length);
// Whether another process holds a lock on any of those bytes now.
bool lockedBytes(int fd, off_t start, off_t length);

// The bytes of a database file that SQLite's locks take: the pending byte,
// the reserved byte, and the range of the shared lock.
constexpr off_t PendingByte = 0x40000000;
constexpr off_t ReservedByte = PendingByte + 1;
constexpr off_t SharedFirst = PendingByte + 2;
constexpr off_t SharedSize = 510;
// The bytes of the shared memory beside a log that SQLite locks: the
// writer's, the checkpoint's, recovery's, the readers' (five), and one every
// handle holds while it has the log open.
constexpr off_t LogLocksFirst = 120;
constexpr off_t LogLocks = 9;
// The readers' bytes. The first is taken exclusively by a program copying
// the log back into the database, the others by one starting the log
// afresh: held shared, neither can happen while a copy is taken.
constexpr off_t ReadLocksFirst = 123;
constexpr off_t ReadLocks = 5;

// Whether a lock that failed with `error` failed for another process's.
bool heldElsewhere(int error);
// A lock that failed for another reason (errno): a medium that knows no
// locks, say. Nothing may go on as if it were held.
Failure cannotLock(const QString& file);

// A lock on a database file taken through SQLite's own file layer, which
// shares it with every handle of this process on the file (a lock taken on
// a descriptor of our own would merge with theirs, and its end end theirs),
// on a handle that never reads the file: SQLite neither undoes a journal
// nor opens a log on the way.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the file with `flags`; false when it cannot be (or, to write,
    // only for reading), the guard's refusal thrown.
    bool open(const HeldName& name, int flags);
    // Takes the lock up to `level` as SQLite does, waiting like every other
    // wait for another program; false when it cannot be taken at all (a
    // medium that knows no locks).
    bool take(int level) { return take(level, busyDeadline()); }
    bool take(int level, Clock::time_point deadline);
    // Lets go of the lock, keeping the file open.
    void unlock();
    void release();

private:
    QString m_shown;
    sqlite3* m_db = nullptr;
    sqlite3_file* m_file = nullptr;
};

// Whether a process other than this one has the file of that name open (a
// last link followed, to the file it led to when resolved, only when
// asked): a program connected to it, even one that has not read a byte of
// it yet and so holds no lock.
bool openedElsewhere(const HeldName& name, bool followLink = false);

// Waits, as every hold waits, until no other process has open the file
// that the name shows now, through a link too (a program connected through
// a link has the file it leads to); "in use" after the wait. Looked at
// right before the name stops showing that file, whatever was held before:
// a program may have connected to it while the file was held, copied or
// made whole, and would be left on a file no name shows, its next commit
// writing a log beside whatever has the name then.
void waitUntilClosedElsewhere(const HeldName& name);

// Whether another process holds the database file now: a lock on its
// bytes, or on those of its log's shared memory (which every handle that
// has the log open keeps). Looked at through descriptors opened for reading
// only, beside the name itself; a lock of this process does not show.
bool heldByAnother(const HeldName& name);

// A database file about to be replaced or deleted, made ours for that time
// without a byte of it written: no other process has it open, and it holds
// the exclusive lock that SQLite itself takes to write a file out, with the
// same wait as every other. Another program's handle holds a lock that
// meets it in every journal mode (in write-ahead-log mode one that has the
// file open holds its shared lock for as long); one that is connected but
// has not read yet holds none, and shows by its descriptor alone. Once the
// lock is ours no program comes in until the file is gone. A name that is
// no regular file of a single name is not opened for writing: a symbolic
// link goes as a link, leaving the file it leads to as it was; a name of a
// file that has others goes as a name alone, once no other program holds
// or has open the file (so no log or shared memory goes from under one),
// and the file stays as its other names show it. So does a file that the
// lock cannot be taken on (one this user may not write, a medium without
// locks). The file a link leads to is waited for like any other, since a
// program connected through the link is left on it when the name goes.
class HeldFile {
public:
    explicit HeldFile(const HeldName& name);
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    FileLock m_lock;
};

} // namespace platform::sqlite
