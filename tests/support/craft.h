#pragma once

// Making hostile database files for tests: straight SQL through SQLite, with
// the schema writable; and seeing that a file stayed as it was. A target
// that includes this links SQLite.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace testsupport {

inline void craft(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, ("PRAGMA writable_schema=ON;" + sql).toUtf8().constData(),
                                nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// SQL that appends text to the schema text of a table: SQLite reads only the
// statement that makes the table and passes over the rest, so the file still
// passes its integrity check.
inline QString schemaTail(const QString& table, const QString& tail) {
    QString quotedTail = tail;
    quotedTail.replace("'", "''");
    return QString("UPDATE sqlite_master SET sql = sql || '%1' WHERE name = '%2';")
        .arg(quotedTail, table);
}

// The SHA-256 of a file's bytes; empty when it cannot be read.
inline QByteArray digest(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace testsupport
