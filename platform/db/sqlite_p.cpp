#include "platform/db/sqlite_p.h"

#include <QFile>

#include <utility>

namespace platform::sqlite {

QString quoted(const QString& name) {
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString insertSql(const QString& table, const QStringList& columns) {
    const QStringList marks(columns.size(), QStringLiteral("?"));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

namespace {

// Another program holding the file locked gets this long before we give up:
// long enough for its write to end, short enough for a program with one
// thread to wait on.
constexpr int BusyTimeoutMs = 3000;

} // namespace

void fail(sqlite3* db, const QString& what) {
    if (lockedByAnother(db))
        throw inUse(QString::fromUtf8(sqlite3_db_filename(db, "main")));
    const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    throw Failure(detail.isEmpty() ? what : what + QStringLiteral(": ") + detail);
}

bool lockedByAnother(sqlite3* db) {
    return db && (sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY;
}

Failure inUse(const QString& path) {
    return Failure(QStringLiteral("The file %1 is in use by another program").arg(path));
}

sqlite3* openExisting(const QString& path, bool readOnly) {
    sqlite3* db = nullptr;
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        sqlite3_close(db);
        throw Failure(QStringLiteral("The database %1 cannot be opened: %2").arg(path, detail));
    }
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    harden(db);
    return db;
}

void harden(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

QString rowidAlias(const QStringList& columns, const QString& file, const QString& table) {
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
        if (!columns.contains(QLatin1String(alias), Qt::CaseInsensitive))
            return QLatin1String(alias);
    }
    throw Failure(QStringLiteral("The file %1 is not a valid database: the columns of the "
                                 "table %2 hide its row numbers")
                      .arg(file, table));
}

bool looksLikeDatabase(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray header("SQLite format 3\0", 16);
    return file.read(header.size()) == header;
}

Statement::Statement(sqlite3* db, const QString& sql) : m_db(db) {
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        fail(db, QStringLiteral("The database refused a request"));
    }
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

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
    const QByteArray utf8 = text.toUtf8();
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail(m_db, QStringLiteral("The database refused a value"));
}

void Statement::bind(int index, qint64 number) {
    if (sqlite3_bind_int64(m_stmt, index, number) != SQLITE_OK)
        fail(m_db, QStringLiteral("The database refused a value"));
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(m_stmt);
    fail(m_db, QStringLiteral("The database could not be read or written"));
}

void Statement::run() {
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

QString Statement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column)) : QString();
}

} // namespace platform::sqlite
