#pragma once

#include <QString>

struct sqlite3;

namespace platform {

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
    // The file path: everything after the prefix (the whole string when it
    // lacks the prefix).
    QString path() const;

    // User name and password are accepted for the callers' sake; the files
    // carry none.
    void open(const QString& user = {}, const QString& password = {});
    // Rolls back a transaction still running. Safe to call when closed.
    void close();
    bool isOpen() const;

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
    // Runs one statement without results; throws Failure on error.
    void execute(const QString& sql);

private:
    QString m_connectionString;
    sqlite3* m_db = nullptr;
    bool m_inTransaction = false;
    quint64 m_generation = 0;
};

} // namespace platform
