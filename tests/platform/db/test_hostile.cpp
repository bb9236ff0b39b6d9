// Database files made by someone else: what they hold is data, never code
// to run, and rows are reached only through their own row numbers.

#include "dbfixture.h"

#include "platform/value/failure.h"
#include "tests/support/child.h"
#include "tests/support/craft.h"

#include <QFileInfo>

#include <chrono>
#include <thread>

using platform::Connection;
using platform::Failure;
using platform::LockMode;
using platform::Recordset;
using testsupport::craft;
using testsupport::schemaTail;

namespace {

const char* const EndlessQuery =
    "; WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";

} // namespace

TEST_F(DbTest, CompactRunsNothingThatTheSourceSchemaHolds) {
    const QString other = path("other.mdb");
    platform::createDatabase(other, {{"t", {"name", "n"}}});
    craft(other, "INSERT INTO t VALUES ('kept', '1')");
    const QByteArray otherBefore = digest(other);

    const QString tails[] = {
        "; DELETE FROM src.t",
        "; COMMIT; ATTACH '" + other + "' AS v; DELETE FROM v.t; BEGIN",
        "; DROP TABLE src.t",
    };
    int k = 0;
    for (const QString& tail : tails) {
        SCOPED_TRACE(tail.toStdString());
        const QString source = path(QString("hostile%1.mdb").arg(k));
        const QString copy = path(QString("copy%1.mdb").arg(k++));
        platform::createDatabase(source, {{"t", {"name", "n"}}});
        craft(source, "INSERT INTO t VALUES ('a', '1'), ('b', '2');" + schemaTail("t", tail));
        ASSERT_EQ(rawValue(source, "PRAGMA integrity_check"), "ok");
        const QByteArray sourceBefore = digest(source);

        // Reading it as the tree does, then copying it, changes nothing.
        Connection reader;
        reader.setConnectionString(Connection::prefix() + source);
        reader.open();
        Recordset rs;
        rs.open("t", reader, LockMode::Read);
        EXPECT_EQ(rs.value("name"), "a");
        rs.close();
        reader.close();
        platform::compactDatabase(source, copy);

        EXPECT_EQ(digest(source), sourceBefore);
        EXPECT_EQ(digest(other), otherBefore);
        EXPECT_EQ(rawValue(copy, "SELECT group_concat(name || n, ',') FROM t"), "a1,b2");
        // The copy holds the table in our own words only.
        EXPECT_EQ(rawValue(copy, "SELECT sql FROM sqlite_master WHERE name = 't'"),
                  "CREATE TABLE \"t\" (\"name\" TEXT DEFAULT '0',\"n\" TEXT DEFAULT '0')");
    }
}

TEST_F(DbTest, CompactOfASchemaWithAnEndlessQueryEnds) {
    const QString source = path("endless.mdb");
    const QString copy = path("copy.mdb");
    platform::createDatabase(source, {{"t", {"name"}}});
    craft(source, "INSERT INTO t VALUES ('a');" + schemaTail("t", EndlessQuery));
    const QByteArray before = digest(source);
    const std::optional<int> code = testsupport::runInChild(
        [&] {
            platform::compactDatabase(source, copy);
            return 0;
        },
        30);
    EXPECT_EQ(code, 0) << "the copy did not end or failed";
    EXPECT_EQ(digest(source), before);
    EXPECT_EQ(rawValue(copy, "SELECT group_concat(name) FROM t"), "a");
}

// Triggers and views that a file carries would run on our reads and writes.
TEST_F(DbTest, TriggersKeptInAFileNeverRun) {
    craft(file, "CREATE TABLE log (x TEXT); INSERT INTO log VALUES ('kept');"
                "CREATE TRIGGER wipe AFTER INSERT ON t BEGIN DELETE FROM log; END;"
                "CREATE TRIGGER spin AFTER UPDATE ON t BEGIN SELECT count(*) FROM (WITH "
                "RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c); "
                "END;");
    addRows({"a"});
    const std::optional<int> code = testsupport::runInChild(
        [&] {
            cn.open();
            Recordset rs;
            rs.open("t", cn);
            rs.setValue("name", "b");
            rs.update();
            rs.close();
            cn.close();
            return 0;
        },
        30);
    EXPECT_EQ(code, 0) << "the update did not end or failed";
    EXPECT_EQ(rawValue(file, "SELECT group_concat(x) FROM log"), "kept");
    EXPECT_EQ(scanNames(), QStringList{"b"});
}

TEST_F(DbTest, AViewKeptInAFileIsNoTableToRead) {
    craft(file, "CREATE VIEW v AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                "FROM c) SELECT x AS name FROM c");
    const std::optional<int> code = testsupport::runInChild(
        [&] {
            cn.open();
            Recordset rs;
            try {
                rs.open("v", cn, LockMode::Read);
            } catch (const Failure&) {
                return 0;
            }
            return 1;
        },
        30);
    EXPECT_EQ(code, 0) << "the view was read, or its reading did not end";
}

// A column called "rowid" (every row holding "5") would stand in for the row
// numbers: an edit or delete of one row would hit them all, and a scan that
// deletes rows would never end.
TEST_F(DbTest, AColumnNamedRowidDoesNotRedirectEditsAndDeletes) {
    for (const QString& hidden : {QString("rowid"), QString("RowId,_rowid_")}) {
        SCOPED_TRACE(hidden.toStdString());
        const QString shadow = path("shadow.mdb");
        QFile::remove(shadow);
        platform::createDatabase(shadow, {{"s", QStringList{"name"} + hidden.split(',')}});
        QString fill = "5";
        if (hidden.contains(','))
            fill = "5', '5";
        craft(shadow, QString("INSERT INTO s VALUES ('a', '%1'), ('b', '%1'), ('c', '%1'), "
                              "('d', '%1')")
                          .arg(fill));
        Connection other;
        other.setConnectionString(Connection::prefix() + shadow);
        other.open();
        Recordset rs;
        rs.open("s", other);
        rs.setValue("name", "A");
        rs.update();
        rs.moveNext();
        rs.remove();
        rs.moveLast();
        EXPECT_EQ(rs.value("name"), "d");
        int visits = 0;
        for (rs.moveFirst(); !rs.eof() && visits < 20; rs.moveNext(), ++visits) {
            if (rs.value("name") == "c")
                rs.remove();
        }
        EXPECT_EQ(visits, 3);
        QStringList names;
        for (rs.moveFirst(); !rs.eof() && names.size() < 20; rs.moveNext())
            names << rs.value("name") + rs.value(1);
        EXPECT_EQ(names, (QStringList{"A5", "d5"}));
        rs.close();
        other.close();
    }
}

TEST_F(DbTest, ATableWhoseColumnsHideEveryRowNumberIsRefused) {
    const QString shadow = path("shadow.mdb");
    platform::createDatabase(shadow, {{"s", {"name", "OID", "rowid", "_ROWID_"}}});
    craft(shadow, "INSERT INTO s VALUES ('a', '1', '1', '1')");
    const QByteArray before = digest(shadow);
    Connection other;
    other.setConnectionString(Connection::prefix() + shadow);
    other.open();
    Recordset rs;
    try {
        rs.open("s", other);
        ADD_FAILURE() << "opened";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.message().contains("is not a valid database")) << failure.what();
    }
    EXPECT_FALSE(rs.isOpen());
    other.close();
    EXPECT_THROW(platform::compactDatabase(shadow, path("copy.mdb")), Failure);
    EXPECT_FALSE(QFileInfo::exists(path("copy.mdb")));
    EXPECT_EQ(digest(shadow), before);
}

TEST_F(DbTest, CompactKeepsAColumnNamedRowidAndTheRowOrder) {
    platform::createDatabase(path("shadow.mdb"), {{"s", {"name", "rowid"}}});
    craft(path("shadow.mdb"), "INSERT INTO s (oid, name, rowid) VALUES (7, 'b', '5'), "
                              "(3, 'a', '9'), (9223372036854775807, 'c', '1')");
    platform::compactDatabase(path("shadow.mdb"), path("copy.mdb"));
    EXPECT_EQ(rawValue(path("copy.mdb"), "SELECT group_concat(oid || name || rowid, ',') FROM "
                                         "(SELECT oid, * FROM s ORDER BY oid)"),
              "3a9,7b5,9223372036854775807c1");
}

// When the highest row number is taken, SQLite puts a new row in a free
// place; the recordset still knows which row it added.
TEST_F(DbTest, LastAddedFindsTheNewRowWhereverItWent) {
    craft(file, "INSERT INTO t (rowid, name) VALUES (9223372036854775807, 'top')");
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    EXPECT_THROW(rs.lastAdded(), Failure);
    rs.addNew();
    rs.setValue("name", "new");
    rs.moveFirst();
    rs.moveToBookmark(rs.lastAdded());
    EXPECT_EQ(rs.value("name"), "new");
    rs.moveLast();
    EXPECT_EQ(rs.value("name"), "top");
    rs.close();
}

TEST_F(DbTest, AFileLockedByAnotherProgramIsSaidToBeInUse) {
    addRows({"a"});
    const QString inUse = "The file " + file + " is in use by another program";

    // Held for writing: reading goes on, writing fails.
    holdLock("BEGIN IMMEDIATE");
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    rs.setValue("name", "b");
    try {
        rs.update();
        ADD_FAILURE() << "written";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), inUse);
    }
    rs.close();
    cn.close();

    // Held while being written out: not even reading is possible.
    holdLock("BEGIN EXCLUSIVE");
    try {
        cn.open();
        ADD_FAILURE() << "opened";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), inUse);
    }
    EXPECT_FALSE(cn.isOpen());
    releaseLock();
    EXPECT_EQ(scanNames(), QStringList{"a"});
}

TEST_F(DbTest, ALockThatEndsWithinAFewSecondsIsWaitedFor) {
    addRows({"a"});
    sqlite3* other = holdLock("BEGIN EXCLUSIVE");
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    EXPECT_NO_THROW(cn.open());
    release.join();
    EXPECT_EQ(scanNames(), QStringList{"a"});
}
