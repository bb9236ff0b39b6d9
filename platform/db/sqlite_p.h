#pragma once

// Small helpers shared by the files of this folder; not part of its interface.

#include "platform/db/descriptors.h"
#include "platform/db/failures.h"
#include "platform/db/guardvfs.h"
#include "platform/db/heldfolder.h"
#include "platform/db/sidefiles.h"

#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <functional>

namespace platform::sqlite {

// An identifier in double quotes, inner quotes doubled.
QString quoted(const QString& name);

// An insert of one row into the table, a value bound for each of the
// columns (all names quoted already). Conflict rules that the file's schema
// names (a REPLACE that would delete other rows) give way to a plain abort.
QString insertSql(const QString& table, const QStringList& columns);

// The engine's message for the last error on the handle, after our own words;
// a file that another program keeps locked is named as such instead (`path`,
// or the handle's main file when empty), and so is a file beside it that the
// guard refused (see sidefiles.h).
[[noreturn]] void fail(sqlite3* db, const QString& what, const QString& path = {});

// Whether the last error on the handle was another program's lock that
// outlasted the busy wait.
bool lockedByAnother(sqlite3* db);
// The failure for that case.
FileInUse inUse(const QString& path);
// The failure of a file that is no valid database, for the reason given.
Failure notValid(const QString& path, const QString& reason);

// Another program holding a file gets this long before we give up: long
// enough for its write to end, short enough for a program with one thread
// to wait on.
constexpr int BusyTimeoutMs = 3000;

// Opens an existing database file (never creating one), read-only or for
// writing, with the busy wait set and hardened (see harden()), through the
// guarded VFS once its side files passed checkSideFiles(). Fails with
// Failure and leaves no handle open.
sqlite3* openExisting(const QString& path, bool readOnly);
// The same for a name in its held folder; messages name it as shown.
sqlite3* openExisting(const HeldName& name, bool readOnly);

// Opens a handle on a file of any state through the guarded VFS, with the
// busy wait set, hardened; the caller checked the file. Null on failure,
// with `detail` the engine's words.
sqlite3* openGuarded(const QString& path, int flags, QString* detail);
// The same by the name SQLite is given, byte for byte (a held name's
// sqliteName()).
sqlite3* openGuarded(const QByteArray& name, int flags, QString* detail);

// A database file is data: switches off whatever would run code kept in it
// (triggers, views, schema functions with side effects, check constraints,
// foreign-key actions) and the writes that could damage a file on purpose.
void harden(sqlite3* db);

// What the program may do with one table of a file, from its schema alone.
struct TableShape {
    // The ordinary columns in table order: the columns it reads and writes.
    // Generated columns are left out, so their expressions never run.
    QStringList columns;
    // The name that addresses its rows: the first of "rowid", "_rowid_" and
    // "oid" that no column hides, generated and hidden ones included.
    QString rowid;
    // Writing would run expressions kept in the file: generated columns,
    // indexes on expressions or generated columns, partial indexes.
    bool computed = false;
    // Plain: no generated column and no index, so "*" names the ordinary
    // columns alone and a scan of the table follows its row order.
    bool plain = true;
};

// Reads the shape of a table of the schema ("main", or an attached one).
// Fails, naming the file as no valid database, when its rows cannot be
// addressed safely (a view or virtual table, no row numbers, every row
// number name hidden by a column); with Failure when there is no such table.
TableShape tableShape(sqlite3* db, const QString& schema, const QString& file,
                      const QString& table);

// The failure of writing a table whose shape is `computed`.
Failure computedTable(const QString& file, const QString& table);

// Whether the file is a regular file (a link to one counts) that starts with
// the SQLite header; read without waiting on a named pipe or a device. An
// empty file would be taken by SQLite as an empty database; for us it is no
// database file.
bool looksLikeDatabase(const QString& path);
// The same for a name in its held folder (the file a link led to when it
// was resolved).
bool looksLikeDatabase(const HeldName& name);
// The first `count` bytes of a file (fewer when it is shorter), read as
// looksLikeDatabase() reads them; nothing when it cannot be read.
QByteArray startOf(const QString& path, int count);

namespace testing {
// For tests only: when set, runs while compactDatabase() takes a private
// copy of a source, once the file's bytes are copied and before what lies
// beside it is: the moment when another program starting on the file would
// leave the copy half of one state and half of another.
extern std::function<void()> whileCopyingSource;
} // namespace testing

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

    // A null text binds a null.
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
