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
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            sqlite::fail(m_db, QStringLiteral("The database %1 cannot be made").arg(path));
    }

    ~NewFile() {
        sqlite3_close_v2(m_db);
        if (m_made && !m_kept) {
            QFile::remove(m_path);
            QFile::remove(m_path + QStringLiteral("-journal"));
        }
    }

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
    QString m_path;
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

    NewFile file(destination);
    sqlite3* db = file.db();
    Statement attach(db, QStringLiteral("ATTACH DATABASE ? AS src"));
    attach.bind(1, source);
    attach.run();

    file.exec(QStringLiteral("BEGIN"));
    // Tables first, then what hangs on them (indexes, views, triggers).
    Statement schema(db, QStringLiteral("SELECT type, name, sql FROM src.sqlite_master "
                                        "WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' "
                                        "ESCAPE '\\' ORDER BY type <> 'table', rowid"));
    struct Entry {
        QString type, name, sql;
    };
    std::vector<Entry> entries;
    while (schema.step())
        entries.push_back({schema.text(0), schema.text(1), schema.text(2)});
    schema = Statement();

    for (const Entry& entry : entries) {
        file.exec(entry.sql);
        if (entry.type != QLatin1String("table"))
            continue;
        QStringList columns;
        Statement info(db, QStringLiteral("PRAGMA src.table_info(%1)").arg(quoted(entry.name)));
        while (info.step())
            columns << quoted(info.text(1));
        // Rowids are copied as they are, so the row order stays.
        file.exec(QStringLiteral("INSERT INTO main.%1 (rowid,%2) SELECT rowid,%2 FROM src.%1 "
                                 "ORDER BY rowid")
                      .arg(quoted(entry.name), columns.join(QLatin1Char(','))));
    }
    file.exec(QStringLiteral("COMMIT"));
    attach = Statement();
    file.exec(QStringLiteral("DETACH DATABASE src"));
    file.keep();
}

} // namespace platform
