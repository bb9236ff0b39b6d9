#include "platform/db/database.h"

#include "platform/db/sqlite_p.h"
#include "platform/value/failure.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace platform {

using sqlite::quoted;
using sqlite::Statement;

namespace {

// An SQLite handle on a file we have just made, closed on every way out.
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
            if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                nullptr) != SQLITE_OK)
                sqlite::fail(m_db, QStringLiteral("The database %1 cannot be made").arg(path));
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
    sqlite3* m_db = nullptr;
    bool m_made = false;
    bool m_kept = false;
};

// A database file opened for reading only; every failure reading it names
// the file as no valid database (or as held by another program).
class SourceFile {
public:
    explicit SourceFile(const QString& path) : m_path(path) {
        m_db = sqlite::openExisting(path, true);
    }
    ~SourceFile() { sqlite3_close_v2(m_db); }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    sqlite3* db() const { return m_db; }

    // Its tables in the order they were made, SQLite's own left out.
    QStringList tables() {
        Statement list(m_db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                            "ORDER BY rowid"));
        QStringList names;
        while (step(list))
            names << list.text(0);
        return names;
    }

    QStringList columns(const QString& table) {
        Statement info(m_db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
        QStringList names;
        while (step(info))
            names << info.text(1);
        if (names.isEmpty())
            throw Failure(
                QStringLiteral("The file %1 is not a valid database: the table %2 cannot be read")
                    .arg(m_path, table));
        return names;
    }

    bool step(Statement& statement) {
        try {
            return statement.step();
        } catch (const Failure& failure) {
            if (sqlite::lockedByAnother(m_db))
                throw;
            throw Failure(QStringLiteral("The file %1 is not a valid database: %2")
                              .arg(m_path, failure.message()));
        }
    }

private:
    QString m_path;
    sqlite3* m_db = nullptr;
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

    // The source is data: it is only read, through a handle of its own, and
    // nothing it holds is run. Each table is made again in our own form
    // (text columns, default "0") and its rows copied with bound values.
    SourceFile from(source);
    NewFile file(destination);
    file.exec(QStringLiteral("BEGIN"));
    for (const QString& table : from.tables()) {
        const QStringList columns = from.columns(table);
        const QString rowid = sqlite::rowidAlias(columns, source, table);
        file.exec(createTableSql({table, columns}));

        QStringList names{rowid};
        for (const QString& column : columns)
            names << quoted(column);
        // Rowids are copied as they are, so the row order stays.
        Statement read(from.db(), QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                      .arg(names.join(QLatin1Char(',')), quoted(table), rowid));
        Statement write(file.db(), sqlite::insertSql(quoted(table), names));
        while (from.step(read)) {
            for (int i = 0; i < names.size(); ++i) {
                if (sqlite3_bind_value(write.get(), i + 1, sqlite3_column_value(read.get(), i)) !=
                    SQLITE_OK)
                    sqlite::fail(file.db(), QStringLiteral("The database refused a value"));
            }
            write.run();
        }
    }
    file.exec(QStringLiteral("COMMIT"));
    file.keep();
}

} // namespace platform
