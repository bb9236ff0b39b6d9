#include "platform/db/sqlite_p.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <utility>

#include <unistd.h>

namespace platform::sqlite {

// Each double quote is doubled and the whole is wrapped in quotes: the name a"b becomes "a""b".
QString quoted(const QString& name) {
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Table and columns go in as given, unquoted here; two columns give VALUES (?,?).
QString insertSql(const QString& table, const QStringList& columns) {
    const QStringList marks(columns.size(), QStringLiteral("?"));
    return QStringLiteral("INSERT OR ABORT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

// A recorded refusal is thrown first. A busy or locked handle then gives FileInUse, naming path
// or, when path is empty, the file the handle shows. Anything else gives Failure, with SQLite's
// message added when there is one.
void fail(sqlite3* db, const QString& what, const QString& path) {
    throwRefusal();
    if (lockedByAnother(db))
        throw inUse(path.isEmpty() ? shownName(sqlite3_db_filename(db, "main")) : path);
    const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    throw Failure(detail.isEmpty() ? what : what + QStringLiteral(": ") + detail);
}

bool lockedByAnother(sqlite3* db) {
    if (!db)
        return false;
    // The low byte of an extended code is its primary code, so an extended busy or locked code
    // counts too.
    const int code = sqlite3_extended_errcode(db) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

FileInUse inUse(const QString& path) {
    return FileInUse(path);
}

Failure notValid(const QString& path, const QString& reason) {
    return Failure(QStringLiteral("The file %1 is not a valid database: %2").arg(path, reason));
}

sqlite3* openGuarded(const QString& path, int flags, QString* detail) {
    return openGuarded(QFile::encodeName(path), flags, detail);
}

sqlite3* openGuarded(const QByteArray& name, int flags, QString* detail) {
    clearRefusal();
    sqlite3* db = nullptr;
    // Every handle goes through the guarded VFS and without its own mutex.
    if (sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, guardedVfs()) !=
        SQLITE_OK) {
        // SQLite can hand back a handle even when the open fails; its message is read before the
        // handle is closed.
        if (detail)
            *detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        sqlite3_close(db);
        return nullptr;
    }
    // Set on every handle before any request runs: one busy timeout, extended codes, and the
    // hardened settings.
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    harden(db);
    return db;
}

sqlite3* openExisting(const QString& path, bool readOnly) {
    // Before any handle: a handle that may write undoes a live journal on
    // its first read, and what the journal names would go with it.
    checkSideFiles(path);
    QString detail;
    sqlite3* db =
        openGuarded(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, &detail);
    if (!db) {
        throwRefusal();
        throw Failure(QStringLiteral("The database %1 cannot be opened: %2").arg(path, detail));
    }
    return db;
}

// The same for a held name: it is opened by its SQLite name and named in messages as shown.
sqlite3* openExisting(const HeldName& name, bool readOnly) {
    checkSideFiles(name);
    QString detail;
    sqlite3* db = openGuarded(name.sqliteName(),
                              readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, &detail);
    if (!db) {
        throwRefusal();
        throw Failure(
            QStringLiteral("The database %1 cannot be opened: %2").arg(name.shown(), detail));
    }
    return db;
}

void harden(sqlite3* db) {
    // Triggers and views stay off, functions in the schema are not trusted, and defensive mode
    // refuses SQL that could corrupt the file.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Neither reads the schema, so a file that another program holds does
    // not fail here.
    sqlite3_exec(db, "PRAGMA ignore_check_constraints=ON; PRAGMA foreign_keys=OFF", nullptr,
                 nullptr, nullptr);
}

namespace {

// The first of SQLite's three row number names that no column takes, compared without case: a
// column ROWID leaves _rowid_. A table whose columns take all three names is refused.
QString rowidAlias(const QStringList& columns, const QString& file, const QString& table) {
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
        if (!columns.contains(QLatin1String(alias), Qt::CaseInsensitive))
            return QLatin1String(alias);
    }
    throw notValid(file,
                   QStringLiteral("the columns of the table %1 hide its row numbers").arg(table));
}

} // namespace

TableShape tableShape(sqlite3* db, const QString& schema, const QString& file,
                      const QString& table) {
    const QString in = quoted(schema) + QLatin1Char('.');
    // Column 2 of table_list is the object's type and column 4 is nonzero for a table WITHOUT
    // ROWID.
    Statement list(db, QStringLiteral("PRAGMA %1table_list(%2)").arg(in, quoted(table)));
    if (!list.step())
        throw Failure(QStringLiteral("The database has no table %1").arg(table));
    if (list.text(2) != QLatin1String("table"))
        throw notValid(file, QStringLiteral("%1 is no ordinary table").arg(table));
    if (list.integer(4) != 0)
        throw notValid(file, QStringLiteral("the table %1 has no row numbers").arg(table));
    list = Statement();

    TableShape shape;
    // table_xinfo lists the generated columns too, which table_info hides:
    // each of them could take the place of the row numbers.
    QStringList every;
    Statement info(db, QStringLiteral("PRAGMA %1table_xinfo(%2)").arg(in, quoted(table)));
    while (info.step()) {
        every << info.text(1);
        // Column 6 is the hidden flag. An ordinary column has 0; any other value keeps the column
        // out of shape.columns and marks the table computed and not plain.
        if (info.integer(6) == 0) {
            shape.columns << info.text(1);
        } else {
            shape.computed = true;
            shape.plain = false;
        }
    }
    // A table whose columns are all generated is reported as having no table.
    if (shape.columns.isEmpty())
        throw Failure(QStringLiteral("The database has no table %1").arg(table));
    shape.rowid = rowidAlias(every, file, table);

    QStringList indexes;
    Statement indexList(db, QStringLiteral("PRAGMA %1index_list(%2)").arg(in, quoted(table)));
    while (indexList.step()) {
        indexes << indexList.text(1);
        shape.plain = false;
        // Column 4 of index_list is the partial flag; any index at all makes the table not plain.
        if (indexList.integer(4) != 0)
            shape.computed = true; // partial: its condition runs on every write
    }
    for (const QString& index : std::as_const(indexes)) {
        Statement keys(db, QStringLiteral("PRAGMA %1index_xinfo(%2)").arg(in, quoted(index)));
        while (keys.step()) {
            // Column -2 is an expression.
            if (keys.integer(5) != 0 && keys.integer(1) == -2)
                shape.computed = true;
        }
    }
    return shape;
}

Failure computedTable(const QString& file, const QString& table) {
    return notValid(file, QStringLiteral("the table %1 has columns or indexes computed by "
                                         "expressions of its own")
                              .arg(table));
}

namespace {

bool databaseHeader(const QByteArray& start) {
    static const char header[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                    'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    // A file shorter than 16 bytes fails on the size alone.
    return start.size() == 16 && std::memcmp(start.constData(), header, 16) == 0;
}

// Reads up to count bytes from the start and lets fd go. A failed read gives an empty array, and a
// short one gives only the bytes read.
QByteArray startOf(int fd, int count) {
    if (fd < 0)
        return {};
    QByteArray start(count, '\0');
    const ssize_t got = ::pread(fd, start.data(), size_t(count), 0);
    letGo(fd);
    start.resize(int(qMax<ssize_t>(got, 0)));
    return start;
}

} // namespace

QByteArray startOf(const QString& path, int count) {
    Kind kind = Kind::Missing;
    return startOf(openForReading(path, true, false, &kind), count);
}

bool looksLikeDatabase(const QString& path) {
    return databaseHeader(startOf(path, 16));
}

bool looksLikeDatabase(const HeldName& name) {
    Kind kind = Kind::Missing;
    // The file a link leads to is read, not the link.
    return databaseHeader(startOf(openForReading(name.ledTo(), false, false, &kind), 16));
}

Statement::Statement(sqlite3* db, const QString& sql) : m_db(db) {
    clearRefusal();
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK) {
        // A failed prepare can still leave a statement. It is finalized and cleared before fail()
        // throws, because a constructor that throws runs no destructor.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        fail(db, QStringLiteral("The database refused a request"));
    }
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

// The moved-from statement keeps nulls, so its destructor finalizes nothing.
Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

void Statement::bind(int index, const QString& text) {
    // A null QString binds SQL NULL, while an empty one that is not null binds empty text.
    if (text.isNull()) {
        if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
            fail(m_db, QStringLiteral("The database refused a value"));
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT has SQLite copy the bytes, because utf8 is gone when this call returns.
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail(m_db, QStringLiteral("The database refused a value"));
}

void Statement::bind(int index, qint64 number) {
    if (sqlite3_bind_int64(m_stmt, index, number) != SQLITE_OK)
        fail(m_db, QStringLiteral("The database refused a value"));
}

bool Statement::step() {
    clearRefusal();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The statement is reset before fail() throws, so it can be stepped again from its start.
    sqlite3_reset(m_stmt);
    fail(m_db, QStringLiteral("The database could not be read or written"));
}

void Statement::run() {
    while (step()) {
    }
    // Rows are stepped through and dropped; the reset also clears the bindings, so the next run
    // binds afresh.
    reset();
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

QString Statement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // A NULL column gives a null QString, kept apart from empty text; the byte count is read after
    // the text, so it counts the UTF-8 form.
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column)) : QString();
}

} // namespace platform::sqlite
