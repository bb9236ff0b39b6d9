#pragma once

#include "platform/db/failures.h"

#include <QString>

#include <vector>

struct sqlite3;

namespace platform {

class Recordset;

// A connection to one balance-sheet database file, addressed by an
// ADO-style connection string. Opening never creates a file: an empty path,
// a missing file or a file that is no database fails with Failure and
// leaves the file as it was.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // "Provider=Microsoft.JET.OLEDB.4.0;Data source=": the connection
    // string is this followed by the file's full path.
    static QString prefix();

    void setConnectionString(const QString& text);
    QString connectionString() const;
    // The file path: everything after the prefix; empty when the string
    // does not start with it.
    QString path() const;

    // User name and password are accepted for the callers' sake; the files
    // carry none. Opening an open connection closes it first, so a handler
    // that failed half-way cannot lock the next one out.
    void open(const QString& user = {}, const QString& password = {});
    // Closes the recordsets still open on it and rolls back a transaction
    // still running. Safe to call when closed.
    void close();
    bool isOpen() const;

    // Starts a write transaction, taking the write lock at once (waiting
    // for another program's lock like every other step).
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // For the database layer itself: the SQLite handle (null when closed)
    // and a counter that grows with every write, commit and rollback, so
    // that a recordset knows when its read position has to be sought again.
    sqlite3* handle() const { return m_db; }
    quint64 generation() const { return m_generation; }
    void touch() { ++m_generation; }
    // Runs SQL without results; throws Failure on error.
    void execute(const QString& sql);

private:
    friend class Recordset;
    void attach(Recordset* rs);
    void detach(Recordset* rs);

    QString m_connectionString;
    sqlite3* m_db = nullptr;
    bool m_inTransaction = false;
    quint64 m_generation = 0;
    std::vector<Recordset*> m_recordsets;
};

} // namespace platform
