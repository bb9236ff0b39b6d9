/*
 * Thin wrappers over the SQLite C API that the benchmarks use in place of the program's Recordset
 * layer. Statement prepares its SQL when it is built and finalizes it when destroyed. Its step,
 * and the exec helper, turn any SQLite error into a Failure that names the SQL and SQLite's
 * message. insertRow, countFirmNames, copyDatabase and vacuumInto are one-shot operations built
 * from Statement and exec over a BareDatabase or a freshly opened connection.
 */
#include "bench/support/bare.h"

#include "bench/support/benchsupport.h"
#include "platform/db/sqlite_p.h"
#include "platform/value/failure.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace benchsupport::bare {

namespace {

// Reads the connection's most recent error, so it has to run straight after the call that failed,
// before anything else touches db; the message reads "bare: <what>: <SQLite message>".
[[noreturn]] void fail(sqlite3* db, const QString& what) {
    throw platform::Failure(QStringLiteral("bare: %1: %2").arg(what, sqlite3_errmsg(db)));
}

} // namespace

QString quoted(const QString& name) {
    return platform::sqlite::quoted(name);
}

QString quotedList(const QStringList& names) {
    QStringList out;
    for (const QString& name : names)
        out << quoted(name);
    return out.join(QLatin1Char(','));
}

// With no callback, any rows the SQL returns are dropped; the SQL text itself becomes the
// failure's description.
void exec(sqlite3* db, const QString& sql) {
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, sql);
}

Statement::Statement(sqlite3* db, const QString& sql) : m_db(db) {
    // A length of -1 makes SQLite read the UTF-8 copy up to its terminating NUL; the temporary
    // byte array lasts until the end of this full expression.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_st, nullptr) != SQLITE_OK)
        fail(db, sql);
}

Statement::~Statement() {
    sqlite3_finalize(m_st);
}

// Returns true once per result row and false at the end; any other result code throws, quoting the
// statement's own SQL text.
bool Statement::step() {
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail(m_db, QString::fromUtf8(sqlite3_sql(m_st)));
    return false;
}

void Statement::run() {
    while (step()) {
    }
}

// Rewinds the statement so it can run again; SQLite keeps the bound values across a reset.
void Statement::reset() {
    sqlite3_reset(m_st);
}

void Statement::bind(int position, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Positions start at 1. SQLITE_TRANSIENT makes SQLite take its own copy, which is needed
    // because the local UTF-8 bytes are destroyed when this function returns.
    sqlite3_bind_text(m_st, position, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void Statement::bind(int position, qint64 number) {
    sqlite3_bind_int64(m_st, position, number);
}

// The text is fetched before the byte count, as SQLite requires. A NULL column gives a null
// pointer and 0 bytes, which becomes an empty string.
QString Statement::text(int column) const {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_st, column)),
                             sqlite3_column_bytes(m_st, column));
}

// The view points into SQLite's own buffer and stays valid only until the next step, reset or
// finalize, so callers must use it before stepping again.
QByteArrayView Statement::bytes(int column) const {
    return QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(m_st, column)),
                          sqlite3_column_bytes(m_st, column));
}

qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(m_st, column);
}

void insertRow(sqlite3* db, const QString& table, const QStringList& columns,
               const QStringList& values) {
    QStringList marks;
    // One ? placeholder per column; the values are then bound in order, the first to position 1.
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    Statement insert(db,
                     QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(quoted(table), quotedList(columns), marks.join(QLatin1Char(','))));
    for (int i = 0; i < values.size(); ++i)
        insert.bind(i + 1, values[i]);
    insert.run();
}

FirmNameCounts countFirmNames(const QString& file, const QString& column,
                              const QString& sheetsTable, const QString& firmsTable) {
    const BareDatabase db(file);
    const auto count = [&](const QString& table) {
        Statement scan(db, QStringLiteral("SELECT %1 FROM %2").arg(quoted(column), quoted(table)));
        qint64 named = 0;
        while (scan.step()) {
            const QByteArrayView name = scan.bytes(0);
            // Counts values that are neither empty nor "0": the values "Acme", "", "0" and NULL
            // count 1.
            named += !name.isEmpty() && name != QByteArrayView("0");
        }
        return named;
    };
    FirmNameCounts counts;
    counts.sheets = count(sheetsTable);
    counts.firms = count(firmsTable);
    return counts;
}

void copyDatabase(const QString& source, const QString& target,
                  const std::vector<std::pair<QString, QStringList>>& tables) {
    QFile made(target);
    // NewOnly makes the open fail if the target already exists, so no file is overwritten. The
    // empty file it leaves lets the open below succeed without a create flag.
    if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw platform::Failure(QStringLiteral("bare: cannot make %1").arg(target));
    made.close();
    QString detail;
    sqlite3* db =
        platform::sqlite::openGuarded(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, &detail);
    if (!db)
        throw platform::Failure(QStringLiteral("bare: cannot open %1: %2").arg(target, detail));
    try {
        Statement attach(db, QStringLiteral("ATTACH ? AS src"));
        // The source is attached read-only through a URI, which needs SQLITE_OPEN_URI above. Its
        // absolute path is percent-encoded except for "/": /tmp/a b.db becomes
        // file:/tmp/a%20b.db?mode=ro.
        attach.bind(1, QStringLiteral("file:") +
                           QString::fromLatin1(
                               QUrl::toPercentEncoding(QFileInfo(source).absoluteFilePath(), "/")) +
                           QStringLiteral("?mode=ro"));
        attach.run();
        // All tables are copied in one transaction. Every column is TEXT with default '0', and
        // SELECT * fills columns by position, so each column list must match its source table in
        // count and order.
        exec(db, QStringLiteral("BEGIN"));
        for (const auto& [table, columns] : tables) {
            QStringList made;
            for (const QString& column : columns)
                made << quoted(column) + QStringLiteral(" TEXT DEFAULT '0'");
            exec(db, QStringLiteral("CREATE TABLE main.%1 (%2)")
                         .arg(quoted(table), made.join(QLatin1Char(','))));
            exec(db, QStringLiteral("INSERT INTO main.%1 SELECT * FROM src.%1").arg(quoted(table)));
        }
        exec(db, QStringLiteral("COMMIT"));
        exec(db, QStringLiteral("DETACH src"));
    } catch (...) {
        // The connection is closed before rethrowing, and closing discards a transaction that was
        // never committed.
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

void vacuumInto(const QString& source, const QString& target) {
    const BareDatabase db(source);
    // The target name is bound as a parameter, so it needs no SQL quoting; VACUUM INTO writes a
    // compacted copy of the whole source database there.
    Statement vacuum(db, QStringLiteral("VACUUM INTO ?"));
    vacuum.bind(1, target);
    vacuum.run();
}

} // namespace benchsupport::bare
