#include "bench/support/bare.h"

#include "app/data/datafile.h"
#include "platform/db/sqlite_p.h"
#include "platform/value/failure.h"

#include <QFile>

#include <sqlite3.h>

namespace benchsupport::bare {

namespace {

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

void exec(sqlite3* db, const QString& sql) {
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, sql);
}

Statement::Statement(sqlite3* db, const QString& sql) : m_db(db) {
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_st, nullptr) != SQLITE_OK)
        fail(db, sql);
}

Statement::~Statement() {
    sqlite3_finalize(m_st);
}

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

void Statement::reset() {
    sqlite3_reset(m_st);
}

void Statement::bind(int position, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_text(m_st, position, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void Statement::bind(int position, qint64 number) {
    sqlite3_bind_int64(m_st, position, number);
}

QString Statement::text(int column) const {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_st, column)),
                             sqlite3_column_bytes(m_st, column));
}

qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(m_st, column);
}

void insertRow(sqlite3* db, const QString& table, const QStringList& columns,
               const QStringList& values) {
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    Statement insert(db,
                     QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(quoted(table), quotedList(columns), marks.join(QLatin1Char(','))));
    for (int i = 0; i < values.size(); ++i)
        insert.bind(i + 1, values[i]);
    insert.run();
}

void copyDatabase(const QString& source, const QString& target) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(target).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw platform::Failure(QStringLiteral("bare: cannot make %1").arg(target));
    }
    platform::sqlite::harden(db);
    try {
        Statement attach(db, QStringLiteral("ATTACH ? AS source"));
        attach.bind(1, source);
        attach.run();
        exec(db, QStringLiteral("BEGIN"));
        for (const auto& [table, columns] : {std::pair{valdrix::Tab1, valdrix::Tab1Columns()},
                                             std::pair{valdrix::Tab2, valdrix::Tab2Columns()}}) {
            QStringList made;
            for (const QString& column : columns)
                made << quoted(column) + QStringLiteral(" TEXT DEFAULT '0'");
            exec(db, QStringLiteral("CREATE TABLE main.%1 (%2)")
                         .arg(quoted(table), made.join(QLatin1Char(','))));
            const QString names = QStringLiteral("rowid,") + quotedList(columns);
            exec(db, QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM source.%1 ORDER BY "
                                    "rowid")
                         .arg(quoted(table), names));
        }
        exec(db, QStringLiteral("COMMIT"));
        exec(db, QStringLiteral("DETACH source"));
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

} // namespace benchsupport::bare
