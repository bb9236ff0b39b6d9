#include "platform/db/database.h"

#include "platform/db/openers.h"
#include "platform/db/sqlite_p.h"
#include "platform/system/filefacts.h"
#include "platform/value/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

using sqlite::Kind;
using sqlite::quoted;
using sqlite::Statement;

namespace {

using Clock = std::chrono::steady_clock;

// The moment a wait for another program's hold ends, as SQLite's own.
Clock::time_point busyDeadline() {
    return Clock::now() + std::chrono::milliseconds(sqlite::BusyTimeoutMs);
}

// A pause between two tries to take what another program holds.
void pauseBeforeRetry() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Makes the file `path`, never one that is there already, with what `fill`
// writes into the descriptor it is given: so that the file never shows
// under its name without it (a kill leaves it whole or leaves nothing), it
// is written unnamed in its folder and given the name once whole. A file
// system without unnamed files gets it under its name, written at once.
// False, errno set, when it cannot be made; what `fill` throws passes.
bool makeWhole(const QString& path, mode_t mode, const std::function<void(int)>& fill) {
    const QByteArray name = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int unnamed = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (unnamed >= 0) {
        try {
            fill(unnamed);
        } catch (...) {
            ::close(unnamed);
            throw;
        }
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(unnamed);
        const int rc =
            ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW);
        const int error = errno;
        ::close(unnamed);
        errno = error;
        if (rc == 0 || error == EEXIST)
            return rc == 0;
        // No way to name it here (no /proc): made under its name instead.
    }
    const int named =
        ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (named < 0)
        return false;
    try {
        fill(named);
    } catch (...) {
        ::close(named);
        ::unlink(name.constData());
        throw;
    }
    ::close(named);
    return true;
}

// Writes all of `bytes` at `offset`; false, errno set, when it cannot.
bool writeAll(int fd, const char* bytes, qint64 count, qint64 offset) {
    for (qint64 done = 0; done < count;) {
        const ssize_t put = ::pwrite(fd, bytes + done, size_t(count - done), off_t(offset + done));
        if (put < 0)
            return false;
        done += put;
    }
    return true;
}

// An empty database carrying the mark of the program's temporaries, as
// SQLite writes one.
QByteArray emptyMarkedDatabase() {
    sqlite3* db = nullptr;
    QByteArray bytes;
    const QByteArray mark = "PRAGMA application_id=" + QByteArray::number(TemporaryMark);
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db, mark.constData(), nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_int64 size = 0;
        if (unsigned char* image = sqlite3_serialize(db, "main", &size, 0)) {
            bytes = QByteArray(reinterpret_cast<const char*>(image), int(size));
            sqlite3_free(image);
        }
    }
    sqlite3_close(db);
    return bytes;
}

// An SQLite handle on a file we have just made, closed on every way out; a
// file not kept is removed.
class NewFile {
public:
    explicit NewFile(const QString& path) : m_path(path) {
        if (path.isEmpty())
            throw Failure(QStringLiteral("No database file given"));
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            throw Failure(QStringLiteral("The file %1 exists already").arg(path));
        // What an earlier file of the name left is its own, or nothing is made.
        sqlite::checkSideFiles(path);
        // Making the file ourselves ensures we never write into a file that
        // appeared in the meantime; it shows the mark of the program's
        // temporaries from the moment it has its name.
        const QByteArray empty = emptyMarkedDatabase();
        bool written = !empty.isEmpty();
        if (!makeWhole(path, 0666, [&](int fd) {
                written = written && writeAll(fd, empty.constData(), empty.size(), 0);
            }))
            throw Failure(QStringLiteral("The file %1 cannot be made: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        m_made = true;
        if (!written) {
            discard();
            throw Failure(QStringLiteral("The file %1 cannot be made").arg(path));
        }
        // URIs let a source be attached for reading only.
        QString detail;
        m_db = sqlite::openGuarded(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, &detail);
        if (!m_db) {
            // A throwing constructor gets no destructor: undo here.
            discard();
            sqlite::throwRefusal();
            throw Failure(QStringLiteral("The database %1 cannot be made: %2").arg(path, detail));
        }
        // Its first bytes say it is ours until it is whole: a run after a
        // crash may then remove it.
        try {
            exec(QStringLiteral("PRAGMA application_id=%1").arg(TemporaryMark));
        } catch (...) {
            discard();
            throw;
        }
    }

    ~NewFile() { discard(); }

    sqlite3* db() const { return m_db; }

    void exec(const QString& sql) {
        char* error = nullptr;
        sqlite::clearRefusal();
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString detail = QString::fromUtf8(error ? error : "");
            sqlite3_free(error);
            throw Failure(
                QStringLiteral("The database %1 cannot be written: %2").arg(m_path, detail));
        }
    }

    // Runs a step that reads the attached source; a failure names the source
    // as held by another program or as no valid database, unless the new
    // file could not be written.
    template <class Step> auto onSource(Step&& step) {
        try {
            return step();
        } catch (const FileInUse&) {
            throw sqlite::inUse(m_source);
        } catch (const FileStateFailure&) {
            throw;
        } catch (const Failure& failure) {
            const int code = sqlite3_extended_errcode(m_db);
            if ((code & 0xff) == SQLITE_FULL || (code & 0xff) == SQLITE_IOERR)
                throw Failure(QStringLiteral("The database %1 cannot be written: %2")
                                  .arg(m_path, failure.message()));
            // A journal that appeared after the source was looked at: it is
            // not undone in place.
            if (code == SQLITE_READONLY_ROLLBACK)
                throw UnfinishedChanges(m_source, failure.message());
            if (failure.message().startsWith(QStringLiteral("The file ") + m_source))
                throw;
            throw sqlite::notValid(m_source, failure.message());
        }
    }

    // Attaches the database file `file` as "src", for reading only; the
    // messages name it `source`.
    void attach(const QString& file, const QString& source) {
        m_source = source;
        const QString uri =
            QStringLiteral("file:") +
            QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(file).absoluteFilePath(), "/")) +
            QStringLiteral("?mode=ro");
        onSource([&] {
            Statement attach(m_db, QStringLiteral("ATTACH ? AS src"));
            attach.bind(1, uri);
            attach.run();
        });
    }

    void detach() { exec(QStringLiteral("DETACH src")); }

    // The file is whole: it stays, carrying the mark of the program's
    // temporaries only when `mark` is Mark::Keep.
    void keep(Mark mark = Mark::Clear) {
        if (mark == Mark::Clear)
            exec(QStringLiteral("PRAGMA application_id=0"));
        if (sqlite3_close(m_db) != SQLITE_OK)
            sqlite::fail(m_db, QStringLiteral("The database %1 cannot be closed").arg(m_path));
        m_db = nullptr;
        m_kept = true;
    }

private:
    void discard() {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (m_made && !m_kept) {
            QFile::remove(m_path);
            QFile::remove(m_path + QStringLiteral("-journal"));
        }
    }

    QString m_path;
    QString m_source;
    sqlite3* m_db = nullptr;
    bool m_made = false;
    bool m_kept = false;
};

QString createTableSql(const TableDefinition& table) {
    if (table.name.isEmpty() || table.columns.isEmpty())
        throw Failure(QStringLiteral("A table needs a name and at least one column"));
    QStringList columns;
    for (const QString& column : table.columns)
        columns << quoted(column) + QStringLiteral(" TEXT DEFAULT '0'");
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(quoted(table.name), columns.join(QLatin1Char(',')));
}

// A descriptor let go on every way out (sqlite::letGo(): never closed
// from under a lock of this process's handles).
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { sqlite::letGo(m_fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Takes (F_RDLCK) or ends (F_UNLCK) a lock on bytes of `fd`, without
// waiting; false when another process holds them.
bool lockBytes(int fd, short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_SETLK, &lock) == 0;
}

// Whether another process holds a lock on any of those bytes now.
bool lockedBytes(int fd, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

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
bool heldElsewhere(int error) {
    return error == EAGAIN || error == EACCES;
}

// A lock that failed for another reason (errno): a medium that knows no
// locks, say. Nothing may go on as if it were held.
Failure cannotLock(const QString& file) {
    return Failure(QStringLiteral("The file %1 cannot be locked: %2")
                       .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
}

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
    bool open(const QString& path, int flags) {
        m_path = path;
        QString detail;
        m_db = sqlite::openGuarded(path, flags, &detail);
        if (!m_db) {
            sqlite::throwRefusal();
            return false;
        }
        if (((flags & SQLITE_OPEN_READWRITE) && sqlite3_db_readonly(m_db, "main") != 0) ||
            sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &m_file) != SQLITE_OK ||
            !m_file || !m_file->pMethods) {
            release();
            return false;
        }
        return true;
    }

    // Takes the lock up to `level` as SQLite does, waiting like every other
    // wait for another program; false when it cannot be taken at all (a
    // medium that knows no locks).
    bool take(int level) { return take(level, busyDeadline()); }
    bool take(int level, Clock::time_point deadline) {
        for (;;) {
            int rc = SQLITE_OK;
            for (const int step :
                 {SQLITE_LOCK_SHARED, SQLITE_LOCK_RESERVED, SQLITE_LOCK_EXCLUSIVE}) {
                if (step <= level && rc == SQLITE_OK)
                    rc = m_file->pMethods->xLock(m_file, step);
            }
            if (rc == SQLITE_OK)
                return true;
            m_file->pMethods->xUnlock(m_file, SQLITE_LOCK_NONE);
            if ((rc & 0xff) != SQLITE_BUSY)
                return false;
            if (Clock::now() >= deadline) {
                release();
                throw sqlite::inUse(m_path);
            }
            pauseBeforeRetry();
        }
    }

    // Lets go of the lock, keeping the file open.
    void unlock() {
        if (m_file && m_file->pMethods)
            m_file->pMethods->xUnlock(m_file, SQLITE_LOCK_NONE);
    }

    void release() {
        unlock();
        m_file = nullptr;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

private:
    QString m_path;
    sqlite3* m_db = nullptr;
    sqlite3_file* m_file = nullptr;
};

// How long a private copy may take: half a minute, and more for a large
// one at the pace of the slowest medium worth waiting for.
Clock::time_point copyDeadline(qint64 bytes) {
    constexpr qint64 SlowestBytesPerSecond = qint64(4) << 20;
    return Clock::now() + std::chrono::seconds(30 + bytes / SlowestBytesPerSecond);
}

// Where a database header keeps the application's mark.
constexpr off_t MarkOffset = 68;

// Gives a copy of a database, open as `fd`, the mark of the program's
// temporaries.
void markTemporary(int fd) {
    static const char header[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                    'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char start[16] = {};
    const char mark[4] = {char((TemporaryMark >> 24) & 0xff), char((TemporaryMark >> 16) & 0xff),
                          char((TemporaryMark >> 8) & 0xff), char(TemporaryMark & 0xff)};
    if (::pread(fd, start, 16, 0) == 16 && std::memcmp(start, header, 16) == 0)
        (void)!writeAll(fd, mark, 4, MarkOffset);
}

// A file made whole from the bytes of another: its first `length` bytes,
// read once (the file may grow meanwhile), holes left as holes, by the
// deadline. Fails naming the source and the folder the copy is made in,
// never the copy's own name.
class CopyOut {
public:
    CopyOut(const QString& source, const QString& folder, Clock::time_point deadline)
        : m_source(source), m_folder(folder), m_deadline(deadline) {}

    // Makes `to` (never an existing file) from `from`, noting it in `made`
    // once it is made; a copy of a database carries the mark of the
    // program's temporaries when `mark` is set, from the moment it has its
    // name.
    void copy(int from, qint64 length, const QString& to, QStringList* made,
              bool mark = false) const {
        if (!makeWhole(to, 0600, [&](int out) {
                fill(from, length, out);
                if (mark)
                    markTemporary(out);
            }))
            throw failed(errno);
        *made << to;
    }

private:
    void fill(int from, qint64 length, int out) const {
        std::vector<char> buffer(1 << 16);
        for (qint64 offset = 0; offset < length;) {
            // Only what holds data is read and written.
            off_t data = ::lseek(from, off_t(offset), SEEK_DATA);
            off_t hole = data >= 0 ? ::lseek(from, data, SEEK_HOLE) : -1;
            if (data < 0 && errno == ENXIO)
                break; // holes to the end
            if (data < 0 || hole < 0) {
                data = off_t(offset); // a file system that cannot tell
                hole = off_t(length);
            }
            const qint64 end = qMin<qint64>(hole, length);
            for (qint64 at = data; at < end;) {
                if (Clock::now() >= m_deadline)
                    throw Failure(QStringLiteral("The database %1 could not be copied in time: "
                                                 "its medium reads too slowly")
                                      .arg(m_source));
                const ssize_t got =
                    ::pread(from, buffer.data(),
                            size_t(qMin<qint64>(qint64(buffer.size()), end - at)), off_t(at));
                if (got < 0)
                    throw failed(errno);
                if (got == 0)
                    break; // shorter now than it was
                if (!writeAll(out, buffer.data(), got, at))
                    throw failed(errno);
                at += got;
            }
            offset = qMax<qint64>(end, offset + 1);
        }
        if (::ftruncate(out, off_t(length)) != 0)
            throw failed(errno);
    }

    Failure failed(int error) const {
        return Failure(QStringLiteral("The database %1 cannot be copied into the folder %2: %3")
                           .arg(m_source, m_folder, QString::fromLocal8Bit(std::strerror(error))));
    }

    QString m_source;
    QString m_folder;
    Clock::time_point m_deadline;
};

// The bytes this user may still write in a folder (as good as no limit
// when the medium does not say).
qint64 roomIn(const QString& folder) {
    struct statvfs medium {};
    if (::statvfs(QFile::encodeName(folder).constData(), &medium) != 0)
        return std::numeric_limits<qint64>::max() / 2;
    return qint64(medium.f_bavail) * qint64(medium.f_frsize);
}

// Whether the header of a database file says write-ahead-log mode.
bool walHeader(int fd) {
    unsigned char versions[2] = {};
    return ::pread(fd, versions, 2, 18) == 2 && (versions[0] == 2 || versions[1] == 2);
}

// What lies beside a log, seen at one moment: whether its shared memory is
// there (and which file it is) and the log's header (its salts change when
// a program starts it afresh). A copy is whole only when nothing of it
// changed while it was taken.
struct LogState {
    bool memory = false;
    ino_t memoryFile = 0;
    QByteArray header;

    bool operator==(const LogState&) const = default;
};

LogState logState(const QString& file) {
    LogState state;
    if (const FileFacts memory = fileFacts(file + QStringLiteral("-shm")); memory.exists()) {
        state.memory = true;
        state.memoryFile = memory.inode;
    }
    Kind kind = Kind::Missing;
    const Descriptor log(sqlite::openForReading(file + QStringLiteral("-wal"), false, true, &kind));
    if (log.get() >= 0) {
        state.header.resize(32);
        const ssize_t got = ::pread(log.get(), state.header.data(), 32, 0);
        state.header.resize(int(qMax<ssize_t>(got, 0)));
    }
    return state;
}

} // namespace

namespace sqlite::testing {
std::function<void()> whileCopyingSource;
} // namespace sqlite::testing

namespace {

// A database to be read as a whole. Where a write left a journal or a log
// beside it (or its header asks for one), it and what SQLite would read of
// that file are copied together under its shared lock, and made whole in
// the copy: a reader never writes a file or anything beside it (a file on a
// medium of another may be read-only, or theirs, and what a journal names
// is never to be opened). The copy, beside the new file, goes at the end.
class WholeCopy {
public:
    // Whose the source's shared lock is: taken here, or held by the caller
    // already (a lock at least as strong, or no other program's on it).
    enum class Lock { Take, HeldByCaller };

    WholeCopy(const QString& source, const QString& copy, Lock lock = Lock::Take)
        : m_source(source), m_copy(copy), m_lock(lock) {
        try {
            make();
        } catch (...) {
            removeCopy();
            throw;
        }
    }
    ~WholeCopy() { removeCopy(); }
    WholeCopy(const WholeCopy&) = delete;
    WholeCopy& operator=(const WholeCopy&) = delete;

    // The file to read: the copy when one was made, else the source.
    QString path() const { return m_made.isEmpty() ? m_source : m_copy; }

    // Whether a copy was made.
    bool copied() const { return !m_made.isEmpty(); }

    // The copy stays, now the caller's (carrying the mark of the
    // program's temporaries).
    QString keep() {
        m_made.clear();
        return m_copy;
    }

private:
    void make() {
        const QString file = sqlite::pathLedTo(m_source);
        Kind kind = Kind::Missing;
        const Descriptor database(sqlite::openForReading(file, false, false, &kind));
        if (database.get() < 0)
            throw Failure(QStringLiteral("The database file %1 cannot be read").arg(m_source));
        if (sqlite::kindOf(file + QStringLiteral("-journal")) == Kind::Missing &&
            sqlite::kindOf(file + QStringLiteral("-wal")) == Kind::Missing &&
            !walHeader(database.get()))
            return;
        // The shared lock keeps a program from writing the file out, or
        // undoing the journal, while it is copied; a write that has not
        // reached the file is undone in the copy like a journal left behind.
        FileLock shared;
        if (m_lock == Lock::Take &&
            (!shared.open(file, SQLITE_OPEN_READONLY) || !shared.take(SQLITE_LOCK_SHARED)))
            throw Failure(QStringLiteral("The file %1 cannot be locked").arg(m_source));
        // A program that starts on the log meanwhile is waited for, as for
        // every other hold; the copy is taken again once it let go.
        const Clock::time_point deadline = busyDeadline();
        while (!take(database.get(), file)) {
            removeCopy();
            if (Clock::now() >= deadline)
                throw sqlite::inUse(m_source);
            pauseBeforeRetry();
        }
        undoInCopy();
    }

    // Copies the file, and what SQLite would read of its journal or log;
    // false when a program worked on the log meanwhile.
    bool take(int database, const QString& file) {
        const QString journal = file + QStringLiteral("-journal");
        const QString log = file + QStringLiteral("-wal");
        // The log's shared memory: its readers' bytes held while the copy is
        // taken, so that no program copies the log back into the file or
        // starts it afresh. A program doing either now is waited for; a
        // lock that cannot be taken at all ends the copy.
        const QString memoryName = file + QStringLiteral("-shm");
        // Where a handle of this process has it open, those bytes are its
        // own (ours would merge with them): a change of the log is found
        // by its header alone.
        const Descriptor memory(openSide(memoryName, file));
        if (memory.get() >= 0 && !sqlite::openedBySqlite(memory.get()) &&
            !lockBytes(memory.get(), F_RDLCK, ReadLocksFirst, ReadLocks)) {
            if (heldElsewhere(errno))
                return false;
            throw cannotLock(memoryName);
        }
        const LogState before = logState(file);

        const FileFacts databaseFacts = fileFacts(database);
        if (!databaseFacts.exists())
            throw Failure(QStringLiteral("The database file %1 cannot be read").arg(m_source));
        const qint64 databaseSize = databaseFacts.size;
        // A journal is undone only when SQLite would undo it: one that
        // starts with a header, of a write that nobody is still making.
        const Descriptor journalFile(openSide(journal, file));
        qint64 journalBytes = 0;
        if (journalFile.get() >= 0) {
            if (sqlite::superJournalNamed(journalFile.get()))
                throw OtherProgramsChanges(journal);
            journalBytes = sqlite::journalExtent(journalFile.get(), journal, databaseSize);
            if (lockedBytes(database, ReservedByte, 1))
                journalBytes = 0;
        }
        // A log grows without bound while no program copies it back: what
        // the copy takes must fit into the room its folder has.
        const QString folder = QFileInfo(m_copy).absolutePath();
        const qint64 room =
            roomIn(folder) - qMin<qint64>(databaseSize, databaseFacts.allocated) - journalBytes;
        const Descriptor logFile(openSide(log, file));
        const std::optional<qint64> logBytes =
            logFile.get() >= 0 ? sqlite::logExtent(logFile.get(), room) : 0;
        if (room < 0 || !logBytes)
            throw Failure(QStringLiteral("The database %1 cannot be copied into the folder %2: "
                                         "there is not enough free space there")
                              .arg(m_source, folder));

        const CopyOut out(m_source, folder, copyDeadline(databaseSize + journalBytes + *logBytes));
        out.copy(database, databaseSize, m_copy, &m_made, true);
        if (sqlite::testing::whileCopyingSource)
            sqlite::testing::whileCopyingSource();
        if (journalBytes > 0)
            out.copy(journalFile.get(), journalBytes, m_copy + QStringLiteral("-journal"), &m_made);
        if (*logBytes > 0)
            out.copy(logFile.get(), *logBytes, m_copy + QStringLiteral("-wal"), &m_made);
        return logState(file) == before;
    }

    // A side file of `database` opened for reading: -1 when there is none,
    // NotAPlainFile when it is no regular file of a single name owned as the
    // database, UnfinishedChanges when it cannot be read (the copy would be
    // half made without it).
    int openSide(const QString& name, const QString& database) const {
        Kind kind = Kind::Missing;
        const int fd = sqlite::openSideForReading(name, database, &kind);
        if (fd >= 0)
            return fd;
        if (kind != Kind::Missing)
            throw NotAPlainFile(name, sqlite::kindWords(kind));
        const int error = errno;
        if (error != ENOENT)
            throw UnfinishedChanges(m_source,
                                    QStringLiteral("%1 cannot be read: %2")
                                        .arg(name, QString::fromLocal8Bit(std::strerror(error))));
        return -1;
    }

    // The next handle that may write the copy undoes the journal or plays
    // the log; out of write-ahead-log mode, the copy is one file alone, and
    // it keeps the mark of the program's temporaries.
    void undoInCopy() {
        sqlite3* db = nullptr;
        try {
            db = sqlite::openExisting(m_copy, false);
        } catch (const Failure& failure) {
            throw UnfinishedChanges(m_source, failure.message());
        }
        QString detail;
        const QByteArray mark = "PRAGMA application_id=" + QByteArray::number(TemporaryMark);
        for (const char* sql : {"SELECT count(*) FROM sqlite_master", "PRAGMA journal_mode=DELETE",
                                mark.constData()}) {
            char* error = nullptr;
            if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
                detail = QString::fromUtf8(error ? error : "");
                sqlite3_free(error);
                break;
            }
        }
        sqlite3_close_v2(db);
        if (!detail.isEmpty())
            throw UnfinishedChanges(m_source, detail);
    }

    // What this copy made, and what SQLite made beside the copy.
    void removeCopy() {
        if (m_made.isEmpty())
            return;
        for (const QString& side : sqlite::journalsOf(m_copy)) {
            if (fileFacts(side).singleName())
                QFile::remove(side);
        }
        for (const QString& made : std::as_const(m_made))
            QFile::remove(made);
        m_made.clear();
    }

    QString m_source;
    QString m_copy;
    Lock m_lock;
    QStringList m_made; // the files made, the copy first
};

} // namespace

void createDatabase(const QString& path, const std::vector<TableDefinition>& tables, Mark mark) {
    NewFile file(path);
    file.exec(QStringLiteral("BEGIN"));
    for (const TableDefinition& table : tables)
        file.exec(createTableSql(table));
    file.exec(QStringLiteral("COMMIT"));
    file.keep(mark);
}

void checkDatabaseFile(const QString& path) {
    const auto missing = [&] {
        return Failure(QStringLiteral("The database file %1 does not exist").arg(path));
    };
    if (path.isEmpty())
        throw missing();
    const Kind kind = sqlite::kindOf(path);
    switch (kind) {
    case Kind::SingleName:
    case Kind::HardLink:
        return;
    case Kind::Missing:
        throw missing();
    case Kind::SymbolicLink: {
        const Kind target = sqlite::kindLedTo(path);
        if (target == Kind::SingleName || target == Kind::HardLink)
            return;
        if (target == Kind::Missing)
            throw missing();
        throw NotAPlainFile(path, QStringLiteral("a symbolic link to ") + sqlite::kindWords(target),
                            NotAPlainFile::Role::Database);
    }
    default:
        throw NotAPlainFile(path, sqlite::kindWords(kind), NotAPlainFile::Role::Database);
    }
}

void compactDatabase(const QString& source, const QString& destination, Mark mark) {
    checkDatabaseFile(source);
    if (!sqlite::looksLikeDatabase(source))
        throw Failure(QStringLiteral("The file %1 is not a valid database").arg(source));
    if (fileFactsLedTo(source).sameFile(fileFactsLedTo(destination)))
        throw Failure(QStringLiteral("A database cannot be compacted into itself"));
    sqlite::checkSideFiles(source);
    const WholeCopy whole(source, destination + QStringLiteral("-source"));

    // The source is data: it is attached for reading only to the new file's
    // hardened handle, and nothing it holds is run. Each table is made again
    // in our own form (text columns, default "0") and its ordinary columns
    // copied in one statement.
    NewFile file(destination);
    file.attach(whole.path(), source);
    const QStringList tables = file.onSource([&] {
        Statement list(file.db(), QStringLiteral("SELECT name FROM src.sqlite_master "
                                                 "WHERE type='table' AND name NOT LIKE "
                                                 "'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
        QStringList names;
        while (list.step())
            names << list.text(0);
        return names;
    });
    file.exec(QStringLiteral("BEGIN"));
    for (const QString& table : tables) {
        const sqlite::TableShape shape = file.onSource(
            [&] { return sqlite::tableShape(file.db(), QStringLiteral("src"), source, table); });
        file.exec(createTableSql({table, shape.columns}));
        // The rows go in their order and take fresh numbers. A plain table
        // (no generated column, no index) is copied whole, record by record
        // where its form is ours; otherwise its ordinary columns are named.
        QStringList names;
        for (const QString& column : shape.columns)
            names << quoted(column);
        const QString sql =
            shape.plain
                ? QStringLiteral("INSERT INTO main.%1 SELECT * FROM src.%1").arg(quoted(table))
                : QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM src.%1 ORDER BY %3")
                      .arg(quoted(table), names.join(QLatin1Char(',')), shape.rowid);
        file.onSource([&] { Statement(file.db(), sql).run(); });
    }
    file.exec(QStringLiteral("COMMIT"));
    file.detach();
    file.keep(mark);
}

namespace {

// Whether a process other than this one has the file of that name open (a
// link followed only when asked): a program connected to it, even one that
// has not read a byte of it yet and so holds no lock.
bool openedElsewhere(const QString& path, bool followLink = false) {
    return sqlite::openInAnotherProcess(QFile::encodeName(path).constData(), followLink);
}

// Waits, as every hold waits, until no other process has open the file
// that the name shows now, through a link too (a program connected through
// a link has the file it leads to); "in use" after the wait. Looked at
// right before the name stops showing that file, whatever was held before:
// a program may have connected to it while the file was held, copied or
// made whole, and would be left on a file no name shows, its next commit
// writing a log beside whatever has the name then.
void waitUntilClosedElsewhere(const QString& name) {
    const Clock::time_point deadline = busyDeadline();
    while (openedElsewhere(name, true)) {
        if (Clock::now() >= deadline)
            throw sqlite::inUse(name);
        pauseBeforeRetry();
    }
}

// Whether another process holds the database file now: a lock on its
// bytes, or on those of its log's shared memory (which every handle that
// has the log open keeps). Looked at through descriptors opened for reading
// only, beside the name itself; a lock of this process does not show.
bool heldByAnother(const QString& path) {
    Kind kind = Kind::Missing;
    const Descriptor file(sqlite::openForReading(path, false, false, &kind));
    if (file.get() >= 0 &&
        lockedBytes(file.get(), PendingByte, SharedFirst + SharedSize - PendingByte))
        return true;
    const Descriptor memory(
        sqlite::openForReading(path + QStringLiteral("-shm"), false, true, &kind));
    return memory.get() >= 0 && lockedBytes(memory.get(), LogLocksFirst, LogLocks);
}

// A database file about to be replaced or deleted, made ours for that time
// without a byte of it written: no other process has it open, and it holds
// the exclusive lock that SQLite itself takes to write a file out, with the
// same wait as every other. Another program's handle holds a lock that
// meets it in every journal mode (in write-ahead-log mode one that has the
// file open holds its shared lock for as long); one that is connected but
// has not read yet holds none, and shows by its descriptor alone. Once the
// lock is ours no program comes in until the file is gone. A name that is
// no regular file of a single name is not opened for writing: a symbolic
// link goes as a link, leaving the file it leads to as it was; a name of a file that has others
// goes as a name alone, once no other program holds or has open the file
// (so no log or shared memory goes from under one), and the file stays as
// its other names show it. So does a file that the lock cannot be taken on
// (one this user may not write, a medium without locks). The file a link
// leads to is waited for like any other, since a program connected
// through the link is left on it when the name goes.
class HeldFile {
public:
    explicit HeldFile(const QString& path) {
        const Kind kind = sqlite::kindOf(path);
        if (kind == Kind::Missing)
            return;
        if (kind == Kind::SymbolicLink) {
            waitUntilClosedElsewhere(path);
            return;
        }
        const Clock::time_point deadline = busyDeadline();
        bool lockable = kind == Kind::SingleName && m_lock.open(path, SQLITE_OPEN_READWRITE);
        for (;;) {
            if (lockable) {
                if (!m_lock.take(SQLITE_LOCK_EXCLUSIVE, deadline)) {
                    m_lock.release();
                    lockable = false;
                    continue;
                }
                // One that opens it meanwhile waits for the lock, but keeps
                // the file: the lock is let go while it is waited for.
                if (!openedElsewhere(path))
                    return;
                m_lock.unlock();
            } else if (!heldByAnother(path) && !openedElsewhere(path)) {
                return;
            }
            if (Clock::now() >= deadline)
                throw sqlite::inUse(path);
            pauseBeforeRetry();
        }
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    FileLock m_lock;
};

// What SQLite keeps beside a file of that name (the name's own, never those
// of a file a link leads to) that is there, each admitted as the file's
// own: anything else there was refused before, or appeared since, and is
// not ours.
QStringList presentJournals(const QString& path) {
    QStringList present;
    for (const QString& journal : sqlite::journalsOf(path)) {
        const Kind kind = sqlite::sideFileKind(journal, path);
        if (kind == Kind::Missing)
            continue;
        if (kind != Kind::SingleName)
            throw NotAPlainFile(journal, sqlite::kindWords(kind));
        present << journal;
    }
    return present;
}

// Makes the changes of names in the folder of `path` so far last before the
// next one, so that even a power cut keeps their order (a file system that
// cannot sync a folder keeps the order it has).
void syncFolder(const QString& path) {
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// Removes what SQLite keeps beside a file of that name. Played into a new
// file of the same name, an old journal would bring the old rows back.
void removeJournals(const QString& path) {
    for (const QString& journal : presentJournals(path)) {
        QFile file(journal);
        if (!file.remove() && file.exists())
            throw Failure(QStringLiteral("The file %1 cannot be removed: %2")
                              .arg(journal, file.errorString()));
    }
}

// Fails, before anything changed, when a file SQLite keeps beside that
// name could not be removed with it: its folder may not be changed, or the
// file may not be (immutable, or append-only).
void checkRemovable(const QString& path) {
    for (const QString& journal : presentJournals(path)) {
        int error = 0;
        if (::access(QFile::encodeName(QFileInfo(journal).absolutePath()).constData(), W_OK) != 0) {
            error = errno;
        } else {
            Kind kind = Kind::Missing;
            const Descriptor fd(sqlite::openSideForReading(journal, path, &kind));
            int flags = 0;
            if (fd.get() >= 0 && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
                (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0)
                error = EPERM;
        }
        if (error != 0)
            throw Failure(QStringLiteral("The file %1 cannot be removed: %2 (the program leaves it "
                                         "and the database as they are)")
                              .arg(journal, QString::fromLocal8Bit(std::strerror(error))));
    }
}

// The name of a database as the program may replace it: none, a file
// (with one name or more), or a symbolic link that leads to one or nowhere
// (replaced as a link); a named pipe, a folder, a device or a socket, or a
// link to one, is refused as checkDatabaseFile() refuses it.
void checkReplaceable(const QString& path) {
    const Kind kind = sqlite::kindOf(path);
    if (kind == Kind::Missing ||
        (kind == Kind::SymbolicLink && sqlite::kindLedTo(path) == Kind::Missing))
        return;
    checkDatabaseFile(path);
}

// Whether SQLite would read anything of what lies beside the file: a
// journal it would undo, or a log holding a commit. Held, so no program
// is writing either.
bool holdsChanges(const QString& path) {
    Kind kind = Kind::Missing;
    const Descriptor journal(
        sqlite::openSideForReading(path + QStringLiteral("-journal"), path, &kind));
    if (const FileFacts database = fileFactsLedTo(path);
        journal.get() >= 0 && database.exists() &&
        sqlite::journalExtent(journal.get(), path + QStringLiteral("-journal"), database.size) > 0)
        return true;
    const Descriptor log(sqlite::openSideForReading(path + QStringLiteral("-wal"), path, &kind));
    return log.get() >= 0 && sqlite::logExtent(log.get(), std::numeric_limits<qint64>::max()) > 0;
}

// Before a held name is given to another file, what SQLite reads there is
// made one file: where its journal or log still holds changes, the file
// and what SQLite reads of them are copied and made whole beside it, and
// that copy takes the name. The copy holds what the old file and its
// journal or log held, and read with them it still does (the log's frames
// and the journal's pages are what the copy holds already), so at every
// moment the name reads as it did; what lies beside it can then go. The
// copy is held until it is replaced in turn. A name of a file that has
// others leaves that file as its other names show it.
std::unique_ptr<HeldFile> settle(const QString& target) {
    const Kind kind = sqlite::kindOf(target);
    if (kind == Kind::Missing || kind == Kind::SymbolicLink || !holdsChanges(target))
        return nullptr;
    WholeCopy whole(target, temporaryBeside(target) + QStringLiteral("-source"),
                    WholeCopy::Lock::HeldByCaller);
    if (!whole.copied())
        return nullptr;
    const QString copy = whole.keep();
    try {
        auto held = std::make_unique<HeldFile>(copy);
        waitUntilClosedElsewhere(target);
        if (std::rename(QFile::encodeName(copy).constData(),
                        QFile::encodeName(target).constData()) != 0)
            throw Failure(QStringLiteral("The file %1 cannot be replaced: %2")
                              .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        syncFolder(target);
        return held;
    } catch (...) {
        QFile::remove(copy);
        throw;
    }
}

// An SQLite handle closed on every way out.
class Handle {
public:
    explicit Handle(sqlite3* db) : m_db(db) {}
    ~Handle() { sqlite3_close_v2(m_db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    sqlite3* get() const { return m_db; }

    // Runs statements that give at most one row each; the first value of
    // the last row.
    QString exec(const QString& sql, const QString& what) const {
        QString value;
        sqlite::clearRefusal();
        const auto row = [](void* out, int, char** values, char**) {
            *static_cast<QString*>(out) = QString::fromUtf8(values[0] ? values[0] : "");
            return 0;
        };
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), row, &value, nullptr) != SQLITE_OK)
            sqlite::fail(m_db, what);
        return value;
    }

private:
    sqlite3* m_db;
};

// Whether the file can be written where it is, through SQLite: a regular
// file of a single name (no link) this user may write, in a folder this user may
// write (its journal is made there) with room for as many bytes as the
// file has (a journal keeps every page of a file it makes smaller: a file
// claiming a size far past its data is not copied out into one), starting
// as a database.
bool writableInPlace(const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    const FileFacts facts = fileFacts(target);
    return facts.singleName() &&
           ::access(QFile::encodeName(target).constData(), R_OK | W_OK) == 0 &&
           ::access(QFile::encodeName(folder).constData(), W_OK) == 0 &&
           facts.size <= roomIn(folder) && sqlite::looksLikeDatabase(target);
}

// Whether the handle has the very file that the name shows, as a regular
// file of a single name: the name did not become a link, or another file,
// since it was looked at.
bool opensTheNamedFile(sqlite3* db, const QString& name) {
    const FileFacts named = fileFacts(name);
    return named.singleName() &&
           named.sameFile(fileFactsLedToAt(AT_FDCWD, sqlite3_db_filename(db, "main")));
}

// Copies every page of `from` into `to` with SQLite's online backup, in one
// write of `to` under its own locks and its own journal or log; another
// program's hold is waited for as every hold is.
void backup(sqlite3* from, sqlite3* to, const QString& target) {
    sqlite::clearRefusal();
    sqlite3_backup* copy = sqlite3_backup_init(to, "main", from, "main");
    if (!copy)
        sqlite::fail(to, QStringLiteral("The database %1 cannot be written").arg(target));
    const Clock::time_point deadline = busyDeadline();
    for (;;) {
        const int rc = sqlite3_backup_step(copy, -1);
        if (rc == SQLITE_DONE)
            break;
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && Clock::now() < deadline) {
            pauseBeforeRetry();
            continue;
        }
        break;
    }
    if (sqlite3_backup_finish(copy) != SQLITE_OK)
        sqlite::fail(to, QStringLiteral("The database %1 cannot be written").arg(target), target);
}

// Writes the finished database `made` into the file of `target` where it
// is, through SQLite: the name keeps its file, so every handle another
// program has on it sees the change as a change, and a kill at any moment
// leaves what SQLite reads there as it was or as the copy makes it (its own
// journal or log sees to that, and undoes what a killed writer left first).
// `made` loses its name before the write, so a kill leaves no copy behind;
// it is the program's own until then. False, with nothing written, when the
// file cannot be read as a database.
bool writeInPlace(const QString& made, const QString& target) {
    const Handle to(sqlite::openExisting(target, false));
    if (!opensTheNamedFile(to.get(), target))
        return false;
    const QString cannotWrite = QStringLiteral("The database %1 cannot be written").arg(target);
    sqlite::clearRefusal();
    if (sqlite3_exec(to.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        const int code = sqlite3_extended_errcode(to.get()) & 0xff;
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            return false;
        sqlite::fail(to.get(), cannotWrite, target);
    }
    if (sqlite3_db_readonly(to.get(), "main") != 0)
        return false;
    // A file in write-ahead-log mode takes pages of its own size only.
    const QString pageSize = to.exec(QStringLiteral("PRAGMA page_size"), cannotWrite);
    const bool log =
        to.exec(QStringLiteral("PRAGMA journal_mode"), cannotWrite) == QLatin1String("wal");

    QString detail;
    const Handle from(sqlite::openGuarded(made, SQLITE_OPEN_READWRITE, &detail));
    const QString cannotRead = QStringLiteral("The database %1 cannot be read").arg(made);
    if (!from.get()) {
        sqlite::throwRefusal();
        throw Failure(cannotRead + QStringLiteral(": ") + detail);
    }
    if (log && from.exec(QStringLiteral("PRAGMA page_size"), cannotRead) != pageSize)
        from.exec(QStringLiteral("PRAGMA temp_store=MEMORY; PRAGMA page_size=%1; VACUUM")
                      .arg(pageSize.toInt()),
                  cannotRead);
    from.exec(QStringLiteral("PRAGMA journal_mode=MEMORY"), cannotRead);
    if (::unlink(QFile::encodeName(made).constData()) != 0)
        throw Failure(QStringLiteral("The file %1 cannot be removed: %2")
                          .arg(made, QString::fromLocal8Bit(std::strerror(errno))));
    from.exec(QStringLiteral("PRAGMA application_id=0"), cannotRead);
    backup(from.get(), to.get(), target);
    return true;
}

// Takes the mark of the program's temporaries off a whole file that has
// its name, in one write of SQLite's.
void clearMark(const QString& file) {
    if (!isOurTemporary(file))
        return;
    QString detail;
    const Handle db(sqlite::openGuarded(file, SQLITE_OPEN_READWRITE, &detail));
    const QString what = QStringLiteral("The database %1 cannot be written").arg(file);
    if (!db.get()) {
        sqlite::throwRefusal();
        throw Failure(what + QStringLiteral(": ") + detail);
    }
    db.exec(QStringLiteral("PRAGMA application_id=0"), what);
}

} // namespace

QString temporaryBeside(const QString& path) {
    const QFileInfo info(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = info.dir().filePath(
            QStringLiteral(".%1.%2.part")
                .arg(info.fileName(),
                     QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                              QLatin1Char('0'))));
        bool free = true;
        for (const QString& file : {candidate, candidate + QStringLiteral("-source")}) {
            free = free && sqlite::kindOf(file) == Kind::Missing;
            for (const QString& side : sqlite::journalsOf(file))
                free = free && sqlite::kindOf(side) == Kind::Missing;
        }
        if (free)
            return candidate;
    }
    throw Failure(QStringLiteral("No temporary name free beside %1").arg(path));
}

void moveDatabaseFile(const QString& made, const QString& target, bool replace) {
    const QFileInfo existing(target);
    if (!replace && (existing.exists() || existing.isSymLink()))
        throw Failure(QStringLiteral("The file %1 exists already").arg(target));
    checkReplaceable(target);
    sqlite::checkSideFiles(target);
    checkRemovable(target);
    if (replace && writableInPlace(target)) {
        { const HeldFile held(target); }
        if (writeInPlace(made, target))
            return;
    }
    {
        // The name goes to the new file in one rename, once no other
        // program has the old one open and what SQLite reads there is one
        // file; what lies beside it goes first, so that no journal or log
        // of the old file is ever read with the new one.
        const HeldFile held(target);
        const std::unique_ptr<HeldFile> settled = settle(target);
        removeJournals(target);
        syncFolder(target);
        const HeldFile fresh(made);
        waitUntilClosedElsewhere(target);
        const int rc =
            ::renameat2(AT_FDCWD, QFile::encodeName(made).constData(), AT_FDCWD,
                        QFile::encodeName(target).constData(), replace ? 0 : RENAME_NOREPLACE);
        if (rc != 0)
            throw Failure((replace ? QStringLiteral("The file %1 cannot be replaced: %2")
                                   : QStringLiteral("The file %1 cannot be made: %2"))
                              .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    }
    clearMark(target);
}

void deleteDatabaseFile(const QString& path) {
    checkDatabaseFile(path);
    if (onReadOnlyMedium(path))
        throw ReadOnlyMedium(path, QStringLiteral("deleted"));
    sqlite::checkSideFiles(path);
    checkRemovable(path);
    const HeldFile held(path);
    // What lies beside the file goes before it, so that nothing is ever
    // left at the name that SQLite would play into the next file put there
    // (a backup copied back, say). Where the journal or log still holds
    // changes, the file is made whole first, as for a replace by rename:
    // the name then reads the same with or without them. Removing them
    // straight away would leave half-written pages, or a file a checkpoint
    // had half filled, read as the database until the file goes.
    const std::unique_ptr<HeldFile> settled = settle(path);
    removeJournals(path);
    syncFolder(path);
    waitUntilClosedElsewhere(path);
    QFile file(path);
    if (!file.remove())
        throw Failure(
            QStringLiteral("The file %1 cannot be deleted: %2").arg(path, file.errorString()));
    syncFolder(path);
}

bool onReadOnlyMedium(const QString& path) {
    struct statvfs medium {};
    const QString folder = QFileInfo(path).absolutePath();
    return ::statvfs(QFile::encodeName(folder).constData(), &medium) == 0 &&
           (medium.f_flag & ST_RDONLY) != 0;
}

bool isOurTemporary(const QString& path) {
    Kind kind = Kind::Missing;
    const Descriptor fd(sqlite::openForReading(path, false, true, &kind));
    unsigned char header[MarkOffset + 4];
    if (fd.get() < 0 || ::pread(fd.get(), header, sizeof header, 0) != qint64(sizeof header) ||
        std::memcmp(header, "SQLite format 3", 16) != 0)
        return false;
    const quint32 mark = quint32(header[MarkOffset]) << 24 | quint32(header[MarkOffset + 1]) << 16 |
                         quint32(header[MarkOffset + 2]) << 8 | quint32(header[MarkOffset + 3]);
    return mark == TemporaryMark;
}

bool databaseFileInUse(const QString& path) {
    if (const FileFacts facts = fileFacts(path); !facts.singleName())
        return facts.exists();
    return heldByAnother(path) || openedElsewhere(path);
}

} // namespace platform
