#include "platform/db/connection.h"

#include "platform/db/database.h"
#include "platform/db/recordset.h"
#include "platform/db/sqlite_p.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

namespace platform {

Connection::Connection() = default;

Connection::~Connection() {
    close();
}

QString Connection::prefix() {
    return QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data source=");
}

void Connection::setConnectionString(const QString& text) {
    m_connectionString = text;
}

QString Connection::connectionString() const {
    return m_connectionString;
}

QString Connection::path() const {
    if (!m_connectionString.startsWith(prefix(), Qt::CaseInsensitive))
        return {};
    return m_connectionString.mid(prefix().size());
}

namespace {

// Why changes that a program left unfinished in a file cannot be undone
// where it lies.
QString whyNotUndone(const QString& file) {
    return onReadOnlyMedium(file) ? QStringLiteral("the medium it lies on is read-only")
                                  : QStringLiteral("the program may not write the file");
}

// Reads the schema, where SQLite notices a damaged or foreign file, a live
// journal it cannot undo, or a log it cannot open; the engine's words when
// it fails.
bool readsSchema(sqlite3* db, QString* detail) {
    char* error = nullptr;
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &error) ==
        SQLITE_OK)
        return true;
    *detail = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    return false;
}

// A file in write-ahead-log mode on a read-only medium, its log copied back
// (none beside it): SQLite cannot make the files that mode reads it
// through, but nothing can change the file there either, so it is read as
// it stands, for reading only.
sqlite3* openAsItStands(const QString& file) {
    const QString uri =
        QStringLiteral("file:") +
        QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(file).absoluteFilePath(), "/")) +
        QStringLiteral("?immutable=1");
    QString detail;
    sqlite3* db = sqlite::openGuarded(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &detail);
    if (db && !readsSchema(db, &detail)) {
        sqlite3_close(db);
        db = nullptr;
    }
    if (!db)
        throw sqlite::notValid(file, detail);
    return db;
}

// Whether a log lies beside the file that holds committed rows, or one
// that cannot be read.
bool logHoldsRows(const QString& file) {
    const QString log = file + QStringLiteral("-wal");
    sqlite::Kind kind = sqlite::Kind::Missing;
    const int fd = sqlite::openSideForReading(log, file, &kind);
    if (fd < 0)
        return kind != sqlite::Kind::Missing || errno != ENOENT;
    const std::optional<qint64> extent = sqlite::logExtent(fd, std::numeric_limits<qint64>::max());
    sqlite::letGo(fd);
    return extent != 0;
}

// Whether the header of the file says write-ahead-log mode.
bool inLogMode(const QString& file) {
    const QByteArray start = sqlite::startOf(file, 20);
    return sqlite::looksLikeDatabase(file) && start.size() == 20 &&
           (start[18] == 2 || start[19] == 2);
}

} // namespace

void Connection::open(const QString& /*user*/, const QString& /*password*/) {
    close();
    const QString file = path();
    if (file.isEmpty())
        throw Failure(QStringLiteral("No database file given"));
    checkDatabaseFile(file);
    if (!sqlite::looksLikeDatabase(file))
        throw Failure(QStringLiteral("The file %1 is not a valid database").arg(file));

    // Opening never makes a file.
    sqlite3* db = sqlite::openExisting(file, false);
    QString detail;
    if (!readsSchema(db, &detail)) {
        const bool locked = sqlite::lockedByAnother(db);
        const int code = sqlite3_extended_errcode(db);
        sqlite3_close(db);
        sqlite::throwRefusal();
        if (locked)
            throw sqlite::inUse(file);
        // A live journal that cannot be undone here.
        if (code == SQLITE_READONLY_ROLLBACK)
            throw UnfinishedChanges(file, whyNotUndone(file));
        if ((code & 0xff) != SQLITE_CANTOPEN || !inLogMode(file) || !onReadOnlyMedium(file))
            throw sqlite::notValid(file, detail);
        // Rows that only the log holds cannot be read without the files
        // SQLite would make beside it; a log that holds none (empty, or
        // nothing committed) changes nothing.
        if (logHoldsRows(file))
            throw UnfinishedChanges(file, whyNotUndone(file));
        db = openAsItStands(file);
    }
    m_db = db;
    m_inTransaction = false;
    touch();
}

void Connection::close() {
    // Recordsets detach themselves while closing.
    while (!m_recordsets.empty())
        m_recordsets.back()->close();
    if (!m_db)
        return;
    if (m_inTransaction)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    touch();
}

bool Connection::isOpen() const {
    return m_db != nullptr;
}

void Connection::execute(const QString& sql) {
    if (!m_db)
        throw Failure(QStringLiteral("The database is not open"));
    touch(); // the SQL may have written: recordsets seek their row again
    char* error = nullptr;
    sqlite::clearRefusal();
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString detail = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        sqlite::throwRefusal();
        if (sqlite::lockedByAnother(m_db))
            throw sqlite::inUse(path());
        throw Failure(QStringLiteral("The database could not be read or written: ") + detail);
    }
}

void Connection::beginTransaction() {
    if (m_inTransaction)
        throw Failure(QStringLiteral("A transaction is already running"));
    // Taking the write lock at once makes a held lock wait like any other: a
    // read lock upgraded later would fail at once, without the wait.
    execute(QStringLiteral("BEGIN IMMEDIATE"));
    m_inTransaction = true;
    touch();
}

void Connection::commit() {
    if (!m_inTransaction)
        throw Failure(QStringLiteral("No transaction is running"));
    touch();
    execute(QStringLiteral("COMMIT"));
    m_inTransaction = false;
}

void Connection::rollback() {
    if (!m_inTransaction)
        throw Failure(QStringLiteral("No transaction is running"));
    touch();
    m_inTransaction = false;
    // A rollback can only fail when SQLite already ended the transaction
    // itself (after an I/O error); either way nothing of it stays.
    if (m_db && sqlite3_get_autocommit(m_db) == 0)
        execute(QStringLiteral("ROLLBACK"));
}

bool Connection::inTransaction() const {
    return m_inTransaction;
}

void Connection::attach(Recordset* rs) {
    if (std::find(m_recordsets.begin(), m_recordsets.end(), rs) == m_recordsets.end())
        m_recordsets.push_back(rs);
}

void Connection::detach(Recordset* rs) {
    std::erase(m_recordsets, rs);
}

} // namespace platform
