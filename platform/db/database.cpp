#include "platform/db/database.h"

#include "platform/db/sqlite_p.h"
#include "platform/value/failure.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QRandomGenerator>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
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

// An SQLite handle on a file we have just made, closed on every way out; a
// file not kept is removed.
class NewFile {
public:
    explicit NewFile(const QString& path) : m_path(path) {
        if (path.isEmpty())
            throw Failure(QStringLiteral("No database file given"));
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            throw Failure(QStringLiteral("The file %1 exists already").arg(path));
        // What an earlier file of the name left is plain, or nothing is made.
        sqlite::checkSideFiles(path);
        // Making the empty file ourselves ensures we never write into a file
        // that appeared in the meantime.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Failure(
                QStringLiteral("The file %1 cannot be made: %2").arg(path, file.errorString()));
        file.close();
        m_made = true;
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

    void keep() {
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
    bool take(int level) {
        const Clock::time_point deadline = busyDeadline();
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

    void release() {
        if (m_file && m_file->pMethods)
            m_file->pMethods->xUnlock(m_file, SQLITE_LOCK_NONE);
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

// A file made whole from the bytes of another: its first `length` bytes,
// read once (the file may grow meanwhile), holes left as holes, by the
// deadline. Fails naming the source and the folder the copy is made in,
// never the copy's own name.
class CopyOut {
public:
    CopyOut(const QString& source, const QString& folder, Clock::time_point deadline)
        : m_source(source), m_folder(folder), m_deadline(deadline) {}

    // Makes `to` (never an existing file) from `from`, noting it in `made`
    // once it is made.
    void copy(int from, qint64 length, const QString& to, QStringList* made) const {
        const Descriptor out(::open(QFile::encodeName(to).constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.get() < 0)
            throw failed(errno);
        *made << to;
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
                for (ssize_t done = 0; done < got;) {
                    const ssize_t put = ::pwrite(out.get(), buffer.data() + done,
                                                 size_t(got - done), off_t(at + done));
                    if (put < 0)
                        throw failed(errno);
                    done += put;
                }
                at += got;
            }
            offset = qMax<qint64>(end, offset + 1);
        }
        if (::ftruncate(out.get(), off_t(length)) != 0)
            throw failed(errno);
    }

private:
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

// Where a database header keeps the application's mark.
constexpr off_t MarkOffset = 68;

// Gives a copy of a database the mark of the program's temporaries.
void markTemporary(const QString& file) {
    const Descriptor fd(::open(QFile::encodeName(file).constData(),
                               O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const unsigned char mark[4] = {(TemporaryMark >> 24) & 0xff, (TemporaryMark >> 16) & 0xff,
                                   (TemporaryMark >> 8) & 0xff, TemporaryMark & 0xff};
    if (fd.get() >= 0 && sqlite::looksLikeDatabase(file))
        (void)!::pwrite(fd.get(), mark, 4, MarkOffset);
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
    struct stat st {};
    if (::lstat(QFile::encodeName(file + QStringLiteral("-shm")).constData(), &st) == 0) {
        state.memory = true;
        state.memoryFile = st.st_ino;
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
    WholeCopy(const QString& source, const QString& copy) : m_source(source), m_copy(copy) {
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

private:
    void make() {
        const QString file = QFileInfo(m_source).canonicalFilePath();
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
        if (!shared.open(file, SQLITE_OPEN_READONLY) || !shared.take(SQLITE_LOCK_SHARED))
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

        struct stat st {};
        if (::fstat(database, &st) != 0)
            throw Failure(QStringLiteral("The database file %1 cannot be read").arg(m_source));
        const qint64 databaseSize = st.st_size;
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
            roomIn(folder) - qMin<qint64>(databaseSize, qint64(st.st_blocks) * 512) - journalBytes;
        const Descriptor logFile(openSide(log, file));
        const std::optional<qint64> logBytes =
            logFile.get() >= 0 ? sqlite::logExtent(logFile.get(), room) : 0;
        if (room < 0 || !logBytes)
            throw Failure(QStringLiteral("The database %1 cannot be copied into the folder %2: "
                                         "there is not enough free space there")
                              .arg(m_source, folder));

        const CopyOut out(m_source, folder, copyDeadline(databaseSize + journalBytes + *logBytes));
        out.copy(database, databaseSize, m_copy, &m_made);
        markTemporary(m_copy);
        if (sqlite::testing::whileCopyingSource)
            sqlite::testing::whileCopyingSource();
        if (journalBytes > 0)
            out.copy(journalFile.get(), journalBytes, m_copy + QStringLiteral("-journal"), &m_made);
        if (*logBytes > 0)
            out.copy(logFile.get(), *logBytes, m_copy + QStringLiteral("-wal"), &m_made);
        return logState(file) == before;
    }

    // A side file of `database` opened for reading: -1 when there is none,
    // NotAPlainFile when it is no plain file owned as the database,
    // UnfinishedChanges when it cannot be read (the copy would be half made
    // without it).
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
    // the log; out of write-ahead-log mode, the copy is one plain file, and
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
            if (sqlite::kindOf(side) == Kind::Plain)
                QFile::remove(side);
        }
        for (const QString& made : std::as_const(m_made))
            QFile::remove(made);
        m_made.clear();
    }

    QString m_source;
    QString m_copy;
    QStringList m_made; // the files made, the copy first
};

} // namespace

void createDatabase(const QString& path, const std::vector<TableDefinition>& tables) {
    NewFile file(path);
    file.exec(QStringLiteral("BEGIN"));
    for (const TableDefinition& table : tables)
        file.exec(createTableSql(table));
    file.exec(QStringLiteral("COMMIT"));
    file.keep();
}

void checkDatabaseFile(const QString& path) {
    const auto missing = [&] {
        return Failure(QStringLiteral("The database file %1 does not exist").arg(path));
    };
    if (path.isEmpty())
        throw missing();
    const Kind kind = sqlite::kindOf(path);
    switch (kind) {
    case Kind::Plain:
    case Kind::HardLink:
        return;
    case Kind::Missing:
        throw missing();
    case Kind::SymbolicLink: {
        const Kind target = sqlite::kindLedTo(path);
        if (target == Kind::Plain || target == Kind::HardLink)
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

void compactDatabase(const QString& source, const QString& destination) {
    checkDatabaseFile(source);
    if (!sqlite::looksLikeDatabase(source))
        throw Failure(QStringLiteral("The file %1 is not a valid database").arg(source));
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(destination).canonicalFilePath())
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
    file.keep();
}

namespace {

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
// without a byte of it written: the exclusive lock that SQLite itself takes
// to write a file out, with the same wait as every other. In every journal
// mode another program's handle holds a lock that meets it (in
// write-ahead-log mode one that has the file open holds its shared lock for
// as long), so a program that merely reads the file is found too, and once
// the lock is ours no program comes in until the file is gone. A name that
// is no plain file is not opened for writing: a symbolic link goes as a
// link, leaving the file it leads to as it was; a name of a file that has
// others goes as a name alone, once no other program holds the file (so no
// log or shared memory goes from under one), and the file stays as its
// other names show it. So does a file that the lock cannot be taken on (one
// this user may not write, a medium without locks).
class HeldFile {
public:
    explicit HeldFile(const QString& path) {
        const Kind kind = sqlite::kindOf(path);
        if (kind == Kind::Missing || kind == Kind::SymbolicLink)
            return;
        if (kind == Kind::Plain && m_lock.open(path, SQLITE_OPEN_READWRITE) &&
            m_lock.take(SQLITE_LOCK_EXCLUSIVE))
            return;
        m_lock.release();
        const Clock::time_point deadline = busyDeadline();
        while (heldByAnother(path)) {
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

// Removes what SQLite keeps beside a file of that name (links themselves,
// never what they lead to). Played into a new file of the same name, an
// old journal would bring the old rows back. Only plain files go: anything
// else there was refused before, or appeared since, and is not ours.
void removeJournals(const QString& path) {
    for (const QString& journal : sqlite::journalsOf(path)) {
        const Kind kind = sqlite::kindOf(journal);
        if (kind == Kind::Missing)
            continue;
        if (kind != Kind::Plain)
            throw NotAPlainFile(journal, sqlite::kindWords(kind));
        QFile file(journal);
        if (!file.remove())
            throw Failure(QStringLiteral("The file %1 cannot be removed: %2")
                              .arg(journal, file.errorString()));
    }
}

// The journal, log and shared memory of a held database file, moved aside
// under names SQLite never reads (the file's own name then keeps none), so
// that the file can be replaced or deleted without its old journal
// outliving it: one that could not be removed afterwards would be undone
// into the next file of that name. When one cannot be moved, those moved
// go back and nothing is changed; they go back as well unless the caller
// keeps the change (discard()).
class SideFilesAside {
public:
    explicit SideFilesAside(const QString& path) {
        for (const QString& side : sqlite::journalsOf(path)) {
            const Kind kind = sqlite::kindOf(side);
            if (kind == Kind::Missing)
                continue;
            if (kind != Kind::Plain) {
                restore();
                throw NotAPlainFile(side, sqlite::kindWords(kind));
            }
            const QString aside = asideName(side);
            if (::renameat2(AT_FDCWD, QFile::encodeName(side).constData(), AT_FDCWD,
                            QFile::encodeName(aside).constData(), RENAME_NOREPLACE) != 0) {
                const QString why = QString::fromLocal8Bit(std::strerror(errno));
                restore();
                throw Failure(QStringLiteral("The file %1 cannot be moved aside: %2 (the "
                                             "program leaves it and the database as they are)")
                                  .arg(side, why));
            }
            m_moved.append({side, aside});
        }
    }
    ~SideFilesAside() { restore(); }
    SideFilesAside(const SideFilesAside&) = delete;
    SideFilesAside& operator=(const SideFilesAside&) = delete;

    // The change is kept: what was moved aside goes.
    void discard() {
        for (const auto& [side, aside] : std::as_const(m_moved))
            QFile::remove(aside);
        m_moved.clear();
    }

private:
    static QString asideName(const QString& side) {
        return QStringLiteral("%1.%2.old")
            .arg(side, QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                QLatin1Char('0')));
    }

    void restore() {
        for (const auto& [side, aside] : std::as_const(m_moved))
            ::renameat2(AT_FDCWD, QFile::encodeName(aside).constData(), AT_FDCWD,
                        QFile::encodeName(side).constData(), RENAME_NOREPLACE);
        m_moved.clear();
    }

    QList<QPair<QString, QString>> m_moved;
};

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

} // namespace

void moveDatabaseFile(const QString& made, const QString& target, bool replace) {
    const QFileInfo existing(target);
    if (!replace && (existing.exists() || existing.isSymLink()))
        throw Failure(QStringLiteral("The file %1 exists already").arg(target));
    checkReplaceable(target);
    sqlite::checkSideFiles(target);
    const HeldFile held(target);
    if (!replace) {
        // What lies beside a name no file has is no file's.
        removeJournals(target);
        // Never replaces a file that appeared meanwhile.
        QFile file(made);
        if (!file.rename(target))
            throw Failure(
                QStringLiteral("The file %1 cannot be made: %2").arg(target, file.errorString()));
        return;
    }
    // The old file's journal and log go aside while it is held, and come
    // back when the new file cannot take its name; the new file is held
    // meanwhile too.
    const HeldFile fresh(made);
    SideFilesAside aside(target);
    if (std::rename(QFile::encodeName(made).constData(), QFile::encodeName(target).constData()) !=
        0)
        throw Failure(QStringLiteral("The file %1 cannot be replaced: %2")
                          .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    aside.discard();
}

void deleteDatabaseFile(const QString& path) {
    checkDatabaseFile(path);
    if (onReadOnlyMedium(path))
        throw ReadOnlyMedium(path, QStringLiteral("deleted"));
    sqlite::checkSideFiles(path);
    const HeldFile held(path);
    // When the file cannot go, it is left as it was, with its journal and
    // log.
    SideFilesAside aside(path);
    QFile file(path);
    if (!file.remove())
        throw Failure(
            QStringLiteral("The file %1 cannot be deleted: %2").arg(path, file.errorString()));
    aside.discard();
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

bool isPlainFile(const QString& path) {
    return sqlite::kindOf(path) == Kind::Plain;
}

bool databaseFileInUse(const QString& path) {
    if (sqlite::kindOf(path) != Kind::Plain)
        return sqlite::kindOf(path) != Kind::Missing;
    return heldByAnother(path);
}

} // namespace platform
