#include "platform/db/database.h"

#include "platform/db/sqlite_p.h"
#include "platform/value/failure.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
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
    }

    ~NewFile() { discard(); }

    sqlite3* db() const { return m_db; }

    void exec(const QString& sql) {
        char* error = nullptr;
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

// A descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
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

// The bytes of a database file that SQLite's locks take: the pending byte,
// and the range of the shared lock after the reserved byte.
constexpr off_t PendingByte = 0x40000000;
constexpr off_t SharedFirst = PendingByte + 2;
constexpr off_t SharedSize = 510;
// The bytes of the shared memory beside a log that its readers lock, but
// the first: while one of them is held, no writer starts the log afresh
// over frames not yet copied.
constexpr off_t ReadLocksFirst = 120 + 4;
constexpr off_t ReadLocksAfterFirst = 4;

// Takes a shared lock on a database file as SQLite does (the pending byte
// for a moment, then the shared range), waiting like every other wait for a
// program writing it out. The lock is the process's: no handle of ours may
// be open on the file meanwhile (closing the descriptor ends it, and every
// lock of the process on the file with it).
void holdShared(int fd, const QString& file) {
    const Clock::time_point deadline = busyDeadline();
    for (;;) {
        if (lockBytes(fd, F_RDLCK, PendingByte, 1)) {
            const bool shared = lockBytes(fd, F_RDLCK, SharedFirst, SharedSize);
            const int error = errno;
            lockBytes(fd, F_UNLCK, PendingByte, 1);
            if (shared)
                return;
            errno = error;
        }
        // Only another process's lock is worth the wait; a medium that
        // knows no locks is said to be one.
        if (errno != EAGAIN && errno != EACCES)
            throw Failure(QStringLiteral("The file %1 cannot be locked: %2")
                              .arg(file, QString::fromLocal8Bit(std::strerror(errno))));
        if (Clock::now() >= deadline)
            throw sqlite::inUse(file);
        pauseBeforeRetry();
    }
}

// Copies what `from` holds into a new file `to` (never an existing one),
// noting it in `made` once it is made.
void copyInto(int from, const QString& to, QStringList* made) {
    const Descriptor out(::open(QFile::encodeName(to).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const auto failed = [&] {
        return Failure(QStringLiteral("The file %1 cannot be made: %2")
                           .arg(to, QString::fromLocal8Bit(std::strerror(errno))));
    };
    if (out.get() < 0)
        throw failed();
    *made << to;
    std::vector<char> buffer(1 << 16);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), offset);
        if (got < 0)
            throw failed();
        if (got == 0)
            return;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.get(), buffer.data() + done, size_t(got - done));
            if (put < 0)
                throw failed();
            done += put;
        }
        offset += got;
    }
}

// Whether the header of a database file says write-ahead-log mode.
bool walHeader(int fd) {
    unsigned char versions[2] = {};
    return ::pread(fd, versions, 2, 18) == 2 && (versions[0] == 2 || versions[1] == 2);
}

// A database to be read as a whole. Where a write left a journal or a log
// beside it (or its header asks for one), it and that file are copied
// together under its shared lock, and made whole in the copy: a reader never
// writes a file or anything beside it (a file on a medium of another may be
// read-only, or theirs, and what a journal names is never to be opened). The
// copy, beside the new file, goes at the end.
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
        const QString journal = file + QStringLiteral("-journal");
        const QString log = file + QStringLiteral("-wal");
        Kind kind = Kind::Missing;
        const Descriptor database(sqlite::openForReading(file, false, false, &kind));
        if (database.get() < 0)
            throw Failure(QStringLiteral("The database file %1 cannot be read").arg(m_source));
        if (sqlite::kindOf(journal) == Kind::Missing && sqlite::kindOf(log) == Kind::Missing &&
            !walHeader(database.get()))
            return;
        // The shared lock keeps a program from writing the file out, or
        // undoing the journal, while it is copied; a write that has not
        // reached the file is undone in the copy like a journal left behind.
        holdShared(database.get(), m_source);
        const Descriptor journalFile(openSide(journal, file));
        if (journalFile.get() >= 0 && sqlite::superJournalNamed(journalFile.get()))
            throw OtherProgramsChanges(journal);
        const Descriptor logFile(openSide(log, file));
        const Descriptor memory(openSide(file + QStringLiteral("-shm"), file));
        if (memory.get() >= 0)
            lockBytes(memory.get(), F_RDLCK, ReadLocksFirst, ReadLocksAfterFirst);

        copyInto(database.get(), m_copy, &m_made);
        if (journalFile.get() >= 0)
            copyInto(journalFile.get(), m_copy + QStringLiteral("-journal"), &m_made);
        if (logFile.get() >= 0)
            copyInto(logFile.get(), m_copy + QStringLiteral("-wal"), &m_made);
        undoInCopy();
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
    // the log; out of write-ahead-log mode, the copy is one plain file.
    void undoInCopy() {
        sqlite3* db = nullptr;
        try {
            db = sqlite::openExisting(m_copy, false);
        } catch (const Failure& failure) {
            throw UnfinishedChanges(m_source, failure.message());
        }
        QString detail;
        for (const char* sql :
             {"SELECT count(*) FROM sqlite_master", "PRAGMA journal_mode=DELETE"}) {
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

void compactDatabase(const QString& source, const QString& destination) {
    if (source.isEmpty() || !QFileInfo(source).isFile())
        throw Failure(QStringLiteral("The database file %1 does not exist").arg(source));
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

// A database file about to be replaced or deleted, made ours for that time:
// its live journal undone and its lock taken with the same wait as every
// other, so that no other program is in the middle of writing it. A file
// in write-ahead-log mode is first taken back to rollback mode, which SQLite
// does only while no other handle has the file open: a program that merely
// reads it holds no lock that the exclusive lock would meet, and its log
// and shared memory must not go from under it. A file that SQLite cannot
// take for a database is nobody's database: nothing is held then.
class HeldFile {
public:
    explicit HeldFile(const QString& path) : m_path(path) {
        // A link goes as a link: the file it leads to is not this file, and
        // nothing is done to it.
        const Kind kind = sqlite::kindOf(path);
        if ((kind != Kind::Plain && kind != Kind::HardLink) || !sqlite::looksLikeDatabase(path))
            return;
        try {
            m_db = sqlite::openExisting(path, false);
        } catch (const FileStateFailure&) {
            throw;
        } catch (const Failure&) {
            return;
        }
        try {
            if (leaveWal() && exec("BEGIN EXCLUSIVE"))
                return; // taking the lock reads the file first: a live journal is undone
            sqlite::throwRefusal();
            if (sqlite::lockedByAnother(m_db))
                throw sqlite::inUse(path);
        } catch (...) {
            close();
            throw;
        }
        close();
    }
    ~HeldFile() {
        if (!m_db)
            return;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        close();
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    bool exec(const char* sql, QString* result = nullptr) {
        const auto keep = [](void* out, int, char** values, char**) {
            if (out && values[0])
                *static_cast<QString*>(out) = QString::fromUtf8(values[0]);
            return 0;
        };
        return sqlite3_exec(m_db, sql, keep, result, nullptr) == SQLITE_OK;
    }

    // False when the mode could not be read for another reason than
    // another program's hold (SQLite cannot take the file for a database).
    // A file whose log cannot be closed is not replaced or deleted: someone
    // may still read it.
    bool leaveWal() {
        QString mode;
        if (!exec("PRAGMA journal_mode", &mode))
            return false;
        if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return true;
        // SQLite gives up at once while another handle has the file open:
        // the wait is ours.
        const Clock::time_point deadline = busyDeadline();
        for (;;) {
            if (exec("PRAGMA journal_mode=DELETE", &mode) &&
                mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0)
                return true;
            if (!sqlite::lockedByAnother(m_db) && sqlite3_errcode(m_db) != SQLITE_OK) {
                sqlite::throwRefusal();
                throw Failure(QStringLiteral("The write-ahead log of %1 cannot be closed: %2")
                                  .arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_db))));
            }
            if (Clock::now() >= deadline)
                throw sqlite::inUse(m_path);
            pauseBeforeRetry();
        }
    }

    void close() {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

    QString m_path;
    sqlite3* m_db = nullptr;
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

} // namespace

void moveDatabaseFile(const QString& made, const QString& target, bool replace) {
    const QFileInfo existing(target);
    if (!replace && (existing.exists() || existing.isSymLink()))
        throw Failure(QStringLiteral("The file %1 exists already").arg(target));
    sqlite::checkSideFiles(target);
    HeldFile held(target);
    removeJournals(target);
    if (replace) {
        if (std::rename(QFile::encodeName(made).constData(),
                        QFile::encodeName(target).constData()) != 0)
            throw Failure(QStringLiteral("The file %1 cannot be replaced: %2")
                              .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    // Never replaces a file that appeared meanwhile.
    QFile file(made);
    if (!file.rename(target))
        throw Failure(
            QStringLiteral("The file %1 cannot be made: %2").arg(target, file.errorString()));
}

void deleteDatabaseFile(const QString& path) {
    sqlite::checkSideFiles(path);
    HeldFile held(path);
    removeJournals(path);
    QFile file(path);
    if (!file.remove())
        throw Failure(
            QStringLiteral("The file %1 cannot be deleted: %2").arg(path, file.errorString()));
}

bool isPlainFile(const QString& path) {
    return sqlite::kindOf(path) == Kind::Plain;
}

bool databaseFileInUse(const QString& path) {
    Kind kind = Kind::Missing;
    const int fd = sqlite::openForReading(path, false, false, &kind);
    if (fd < 0)
        return kind != Kind::Missing;
    // The bytes SQLite locks: pending, reserved and the shared range. A
    // lock of ours would not show here, only another process's.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000;
    lock.l_len = 512;
    const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

} // namespace platform
