// The baselines' tools: the least a command has to do, written straight
// against the SQLite C API on a handle opened as the program opens its
// files (BareDatabase), each value read into a QString as the program
// takes it.

#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace benchsupport::bare {

// An identifier in double quotes.
QString quoted(const QString& name);
// The names quoted and joined by commas.
QString quotedList(const QStringList& names);

// Runs SQL without results; throws platform::Failure on error.
void exec(sqlite3* db, const QString& sql);

class Statement {
public:
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True on a row, false at the end; throws on an error.
    bool step();
    // Runs the statement to its end (a write).
    void run();
    void reset();
    void bind(int position, const QString& text);
    void bind(int position, qint64 number);
    QString text(int column) const;
    // The column's text where SQLite holds it, valid until the next step.
    QByteArrayView bytes(int column) const;
    qint64 integer(int column) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_st = nullptr;
};

// The rows of a table in rowid order, rowid first, then the columns asked
// for; `visit` reads what it needs and says whether to go on.
template <class Visit>
void scanRows(sqlite3* db, const QString& table, const QStringList& columns, Visit&& visit) {
    Statement scan(db, QStringLiteral("SELECT rowid,%1 FROM %2 ORDER BY rowid")
                           .arg(quotedList(columns), quoted(table)));
    while (scan.step()) {
        if (!visit(scan))
            break;
    }
}

// Writes one row of the values into the table's columns.
void insertRow(sqlite3* db, const QString& table, const QStringList& columns,
               const QStringList& values);

// What the information panel counts, the least way: the names in the
// column of the table of balance sheets and of the table of firms that are
// set (neither "0" nor empty), each table read in one scan of that column,
// each name compared where SQLite holds it.
struct FirmNameCounts {
    qint64 sheets = 0;
    qint64 firms = 0;
};
FirmNameCounts countFirmNames(const QString& file, const QString& column,
                              const QString& sheetsTable, const QString& firmsTable);

// A copy of the database file in a new file, the least way the program's
// copy can be made: the new file opened as the program opens it, the
// source attached for reading only, the tables (names and columns) made as
// the program makes them (text columns, default "0") and filled by the
// program's own transfer statement, one INSERT INTO ... SELECT * each, in
// one transaction.
void copyDatabase(const QString& source, const QString& target,
                  const std::vector<std::pair<QString, QStringList>>& tables);

// The same file copied by VACUUM INTO, on a handle opened as the program
// opens its files: a reference, as SQLite copies a whole database.
void vacuumInto(const QString& source, const QString& target);

} // namespace benchsupport::bare
