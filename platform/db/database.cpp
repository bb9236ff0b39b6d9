#include "platform/db/database.h"

#include "platform/db/sqlite_p.h"
#include "platform/value/failure.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

using sqlite::quoted;
using sqlite::Statement;

namespace {

// An SQLite handle on a file we have just made, closed on every way out; a
// file not kept is removed.
class NewFile {
public:
    explicit NewFile(const QString& path) : m_path(path) {
        if (path.isEmpty())
            throw Failure(QStringLiteral("No database file given"));
        if (QFileInfo::exists(path))
            throw Failure(QStringLiteral("The file %1 exists already").arg(path));
        // Making the empty file ourselves ensures we never write into a file
        // that appeared in the meantime.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Failure(
                QStringLiteral("The file %1 cannot be made: %2").arg(path, file.errorString()));
        file.close();
        m_made = true;
        try {
            // URIs let a source be attached for reading only.
            if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                                nullptr) != SQLITE_OK)
                sqlite::fail(m_db, QStringLiteral("The database %1 cannot be made").arg(path));
            sqlite3_busy_timeout(m_db, sqlite::BusyTimeoutMs);
            sqlite3_extended_result_codes(m_db, 1);
            sqlite::harden(m_db);
        } catch (...) {
            // A throwing constructor gets no destructor: undo here.
            discard();
            throw;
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
        } catch (const Failure& failure) {
            const int code = sqlite3_extended_errcode(m_db) & 0xff;
            if (code == SQLITE_FULL || code == SQLITE_IOERR)
                throw Failure(QStringLiteral("The database %1 cannot be written: %2")
                                  .arg(m_path, failure.message()));
            if (failure.message().startsWith(QStringLiteral("The file ") + m_source))
                throw;
            throw sqlite::notValid(m_source, failure.message());
        }
    }

    // Attaches a database file as "src", for reading only.
    void attach(const QString& source) {
        m_source = source;
        const QString uri = QStringLiteral("file:") +
                            QString::fromLatin1(QUrl::toPercentEncoding(
                                QFileInfo(source).absoluteFilePath(), "/")) +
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
    sqlite::recoverUnfinished(source);

    // The source is data: it is attached for reading only to the new file's
    // hardened handle, and nothing it holds is run. Each table is made again
    // in our own form (text columns, default "0") and its ordinary columns
    // copied in one statement.
    NewFile file(destination);
    file.attach(source);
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
// that SQLite cannot take for a database is nobody's database: nothing is
// held then.
class HeldFile {
public:
    explicit HeldFile(const QString& path) {
        if (!QFileInfo(path).isFile() || !sqlite::looksLikeDatabase(path))
            return;
        try {
            m_db = sqlite::openExisting(path, false);
        } catch (const Failure&) {
            return;
        }
        // Taking the lock reads the file first, which undoes a live journal.
        if (sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK)
            return;
        const bool locked = sqlite::lockedByAnother(m_db);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (locked)
            throw sqlite::inUse(path);
    }
    ~HeldFile() {
        if (!m_db)
            return;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    sqlite3* m_db = nullptr;
};

// Removes what SQLite keeps beside a file of that name (links themselves,
// never what they lead to). Played into a new file of the same name, an
// old journal would bring the old rows back.
void removeJournals(const QString& path) {
    for (const QString& journal : sqlite::journalsOf(path)) {
        const QFileInfo info(journal);
        if (!info.exists() && !info.isSymLink())
            continue;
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
    HeldFile held(path);
    removeJournals(path);
    QFile file(path);
    if (!file.remove())
        throw Failure(
            QStringLiteral("The file %1 cannot be deleted: %2").arg(path, file.errorString()));
}

bool databaseFileInUse(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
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
