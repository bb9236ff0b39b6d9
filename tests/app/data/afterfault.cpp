#include "tests/app/data/afterfault.h"

#include "tests/support/craft.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace killhook {

QStringList reads(const QString& file, const QString& scratch) {
    if (!QFileInfo::exists(file))
        return {"<no file>"};
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    const QString copy = scratch + "/copy.db";
    for (const char* suffix : Suffixes) {
        if (QFileInfo::exists(file + suffix))
            QFile::copy(file + suffix, copy + suffix);
    }
    QStringList out;
    const QString check = testsupport::firstValue(copy, "PRAGMA integrity_check");
    if (check != "ok")
        out << "<not whole: " + check + ">";
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* tables = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1,
                       &tables, nullptr);
    while (sqlite3_step(tables) == SQLITE_ROW) {
        const QString table =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(tables, 0)));
        out << "table " + table;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\" ORDER BY rowid").toUtf8(), -1, &st,
                           nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList values;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                values << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            out << table + ":" + values.join("|");
        }
        sqlite3_finalize(st);
    }
    if (sqlite3_finalize(tables) != SQLITE_OK || out.isEmpty())
        out << "<unreadable: " + QString::fromUtf8(sqlite3_errmsg(db)) + ">";
    sqlite3_close(db);
    return out;
}

} // namespace killhook
