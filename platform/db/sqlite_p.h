#pragma once

// Small helpers shared by the files of this folder; not part of its interface.

#include "platform/value/failure.h"

#include <QString>
#include <QStringList>

#include <sqlite3.h>

namespace platform::sqlite {

// An identifier in double quotes, inner quotes doubled.
QString quoted(const QString& name);

// An insert of one row into the table, a value bound for each of the
// columns (all names quoted already).
QString insertSql(const QString& table, const QStringList& columns);

// The engine's message for the last error on the handle, after our own words;
// a file that another program keeps locked is named as such instead.
[[noreturn]] void fail(sqlite3* db, const QString& what);

// Whether the last error on the handle was another program's lock that
// outlasted the busy wait.
bool lockedByAnother(sqlite3* db);
// The words for that case.
Failure inUse(const QString& path);

// Opens an existing database file (never creating one), read-only or for
// writing, with the busy wait set and hardened (see harden()). Fails with
// Failure and leaves no handle open.
sqlite3* openExisting(const QString& path, bool readOnly);

// A database file is data: switches off whatever would run code kept in it
// (triggers, views, schema functions with side effects) and the writes that
// could damage a file on purpose.
void harden(sqlite3* db);

// The name by which the rows of a table with these columns are addressed:
// the first of "rowid", "_rowid_" and "oid" that no column of its own
// hides. Fails, naming the file as no valid database, when its columns
// hide all three.
QString rowidAlias(const QStringList& columns, const QString& file, const QString& table);

// Whether the file starts with the SQLite header. An empty file would be
// taken by SQLite as an empty database; for us it is no database file.
bool looksLikeDatabase(const QString& path);

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;

    sqlite3_stmt* get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

    void bind(int index, const QString& text);
    void bind(int index, qint64 number);
    // True on a row, false at the end; throws on an error.
    bool step();
    // Runs a statement that gives no rows.
    void run();
    void reset();
    QString text(int column) const;
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace platform::sqlite
