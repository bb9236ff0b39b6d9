// Database files made by someone else: what they hold is data, never code
// to run, and rows are reached only through their own row numbers.

#include "dbfixture.h"

#include "platform/value/failure.h"
#include "tests/support/child.h"
#include "tests/support/craft.h"

#include <QDir>
#include <QFileInfo>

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

// The copy numbers the rows afresh in their order, so a table whose row
// numbers reached the highest one has room again.
TEST_F(DbTest, CompactKeepsAColumnNamedRowidAndTheRowOrder) {
    platform::createDatabase(path("shadow.mdb"), {{"s", {"name", "rowid"}}});
    craft(path("shadow.mdb"), "INSERT INTO s (oid, name, rowid) VALUES (7, 'b', '5'), "
                              "(3, 'a', '9'), (9223372036854775807, 'c', '1')");
    platform::compactDatabase(path("shadow.mdb"), path("copy.mdb"));
    EXPECT_EQ(rawValue(path("copy.mdb"), "SELECT group_concat(oid || name || rowid, ',') FROM "
                                         "(SELECT oid, * FROM s ORDER BY oid)"),
              "1a9,2b5,3c1");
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

// The other program lets go once we wait for it, whatever the load.
TEST_F(DbTest, ALockThatEndsWithinAFewSecondsIsWaitedFor) {
    addRows({"a"});
    sqlite3* other = holdLock("BEGIN EXCLUSIVE");
    testsupport::WhenWaiting release(
        [other] { sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr); });
    EXPECT_NO_THROW(cn.open());
    EXPECT_TRUE(release.finish()) << "the open did not wait for the lock";
    EXPECT_EQ(scanNames(), QStringList{"a"});
}

// A write lock held elsewhere is waited for like any other: a transaction
// that took a read lock first would get no wait when it came to write.
TEST_F(DbTest, AWriteLockThatEndsWithinTheWaitIsWaitedFor) {
    addRows({"a"});
    sqlite3* other = holdLock("BEGIN IMMEDIATE");
    testsupport::WhenWaiting release(
        [other] { sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr); });
    cn.open();
    try {
        cn.beginTransaction();
        Recordset rs;
        rs.open("t", cn);
        EXPECT_EQ(rs.value("name"), "a");
        rs.addNew();
        rs.setValue("name", "b");
        rs.update();
        rs.close();
        cn.commit();
    } catch (const Failure& failure) {
        ADD_FAILURE() << failure.what();
    }
    EXPECT_TRUE(release.finish()) << "the write did not wait for the lock";
    cn.close();
    EXPECT_EQ(scanNames(), (QStringList{"a", "b"}));
}

// Generated columns do not show in table_info: one called "rowid" took the
// row numbers' place, so a scan stood on the wrong rows and a write hit
// every row.
TEST_F(DbTest, GeneratedColumnsCannotStandInForTheRowNumbers) {
    const QString tables[] = {
        "CREATE TABLE s (name TEXT DEFAULT '0', rowid INT GENERATED ALWAYS AS (1) VIRTUAL)",
        "CREATE TABLE s (name TEXT DEFAULT '0', rowid TEXT DEFAULT '5', "
        "_rowid_ INT GENERATED ALWAYS AS (1) STORED)",
    };
    int k = 0;
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        const QString file = path(QString("generated%1.mdb").arg(k++));
        craft(file, table + "; INSERT INTO s (name) VALUES ('a'), ('b'), ('c'), ('d')");
        const QByteArray before = digest(file);
        Connection other;
        other.setConnectionString(Connection::prefix() + file);
        other.open();
        Recordset rs;
        rs.open("s", other, LockMode::Read);
        QStringList names;
        for (; !rs.eof() && names.size() < 10; rs.moveNext())
            names << rs.value("name");
        EXPECT_EQ(names, (QStringList{"a", "b", "c", "d"}));
        rs.moveLast();
        EXPECT_EQ(rs.value("name"), "d");
        EXPECT_EQ(rs.fieldCount(), table.contains("'5'") ? 2 : 1)
            << "generated columns are left out";
        // Writing would compute them: refused.
        try {
            rs.open("s", other, LockMode::Write);
            ADD_FAILURE() << "opened for writing";
        } catch (const Failure& failure) {
            EXPECT_TRUE(failure.message().contains("is not a valid database")) << failure.what();
        }
        rs.close();
        other.close();
        EXPECT_EQ(digest(file), before);
    }

    // Hidden and visible names together hide all three: no reading either.
    const QString hidden = path("hidden.mdb");
    craft(hidden, "CREATE TABLE s (name TEXT, rowid TEXT, oid TEXT, "
                  "_rowid_ INT GENERATED ALWAYS AS (1) VIRTUAL); INSERT INTO s VALUES ('a', '1', "
                  "'1')");
    Connection other;
    other.setConnectionString(Connection::prefix() + hidden);
    other.open();
    Recordset rs;
    EXPECT_THROW(rs.open("s", other, LockMode::Read), Failure);
    other.close();
}

// A new row gets "0" from us in every column: a default kept in the file
// is an expression, and would run (and put a made-up value in the row).
// Check constraints do not run either, and a REPLACE rule of the schema
// never deletes other rows.
TEST_F(DbTest, WritesRunNoDefaultCheckOrConflictRuleOfTheFile) {
    craft(file, "DROP TABLE t; CREATE TABLE t (name TEXT UNIQUE ON CONFLICT REPLACE "
                "CHECK (name <> 'bad'), n TEXT DEFAULT ('2001'), b TEXT DEFAULT "
                "(zeroblob(100000))); INSERT INTO t VALUES ('a', '1', '1')");
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    rs.addNew();
    rs.setValue("name", "bad");
    EXPECT_EQ(rs.value("n"), "0");
    EXPECT_NO_THROW(rs.update());
    rs.addNew();
    rs.setValue("name", "a");
    EXPECT_THROW(rs.update(), Failure);
    rs.close();
    cn.close();
    EXPECT_EQ(rawValue(file, "SELECT group_concat(name || '=' || n || '=' || b, ',') FROM t"),
              "a=1=1,bad=0=0");
}

// Indexes on expressions, partial indexes and stored generated columns run
// their expressions on every write: such a table is read, never written.
TEST_F(DbTest, ATableThatComputesOnWritesIsNotWritten) {
    const QString kinds[] = {
        "CREATE INDEX x ON t (length(zeroblob(100000)) + length(name))",
        "CREATE INDEX x ON t (name) WHERE length(zeroblob(100000)) > 0",
        "ALTER TABLE t ADD COLUMN g TEXT GENERATED ALWAYS AS (zeroblob(100000)) VIRTUAL",
    };
    for (const QString& kind : kinds) {
        SCOPED_TRACE(kind.toStdString());
        QFile::remove(file);
        platform::createDatabase(file, {{"t", {"name", "n"}}});
        craft(file, "INSERT INTO t VALUES ('a', '1');" + kind);
        const QByteArray before = digest(file);
        EXPECT_EQ(scanNames(), QStringList{"a"});
        cn.open();
        Recordset rs;
        try {
            rs.open("t", cn, LockMode::Write);
            ADD_FAILURE() << "opened for writing";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), "The file " + file +
                                             " is not a valid database: the table t has columns "
                                             "or indexes computed by expressions of its own");
        }
        cn.close();
        EXPECT_EQ(digest(file), before);
        // The copy takes the rows alone, in our own words.
        const QString copy = path("copy.mdb");
        QFile::remove(copy);
        platform::compactDatabase(file, copy);
        EXPECT_EQ(rawValue(copy, "SELECT group_concat(name || n) FROM t"), "a1");
        EXPECT_EQ(rawValue(copy, "SELECT count(*) FROM sqlite_master"), "1");
    }
}

// A program killed in the middle of a write left its journal: the copy
// undoes the half-made changes first and copies what was committed.
TEST_F(DbTest, CompactUndoesWhatAKilledWriteLeftInTheSource) {
    addRows({"a", "b", "c"});
    testsupport::leaveHotJournal(file, "UPDATE t SET n = 'half'; DELETE FROM t WHERE name = 'b'");
    ASSERT_TRUE(QFileInfo::exists(file + "-journal"));
    const QString copy = path("copy.mdb");
    platform::compactDatabase(file, copy);
    EXPECT_EQ(rawValue(copy, "SELECT group_concat(name || n) FROM t"), "a0,b0,c0");
    EXPECT_EQ(rawValue(copy, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(scanNames(), (QStringList{"a", "b", "c"}));
}

namespace {

// A source with half-made changes that this user may not write, in a
// folder (the sandbox) that the user may not write either, and the folder
// `out` for the copy; the journal with the permissions given.
void readOnlySourceWithHotJournal(const QString& file, const QString& sandbox, const QString& out,
                                  QFile::Permissions journal) {
    testsupport::leaveHotJournal(file, "UPDATE t SET n = 'half'");
    QDir().mkpath(out);
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto passable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    QFile::setPermissions(out, readable | passable | writable);
    QFile::setPermissions(file, readable);
    QFile::setPermissions(file + "-journal", journal);
    QFile::setPermissions(sandbox, readable | passable | QFile::WriteOwner);
}

QStringList everything(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                  QDir::NoDotAndDotDot);
}

} // namespace

// A copy never writes its source: the half-made changes of a file this user
// may not write (on a read-only medium, say) are undone in a copy of the
// file and its journal, and the source keeps both as they were.
TEST_F(DbTest, CompactUndoesInACopyWhatItMayNotUndoInPlace) {
    addRows({"a", "b"});
    const QString out = path("out");
    readOnlySourceWithHotJournal(file, sandbox(), out,
                                 QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = digest(file);
    const QByteArray journal = digest(file + "-journal");
    testsupport::runUnprivileged(
        [&] {
            ASSERT_FALSE(QFileInfo(file).isWritable());
            platform::compactDatabase(file, out + "/copy.mdb");
            EXPECT_EQ(rawValue(out + "/copy.mdb", "SELECT group_concat(name || n) FROM t"),
                      "a0,b0");
            EXPECT_EQ(everything(out), QStringList{"copy.mdb"});
        },
        60);
    EXPECT_EQ(digest(file), before);
    EXPECT_EQ(digest(file + "-journal"), journal);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(scanNames(), (QStringList{"a", "b"}));
}

// Where the half-made changes cannot be undone even in a copy (a journal
// this user may not read), the copy says so instead of calling the file no
// database, or copying it half made.
TEST_F(DbTest, CompactNamesChangesItCannotUndo) {
    addRows({"a", "b"});
    const QString out = path("out");
    readOnlySourceWithHotJournal(file, sandbox(), out, QFile::WriteOwner);
    const QByteArray before = digest(file);
    testsupport::runUnprivileged(
        [&] {
            try {
                platform::compactDatabase(file, out + "/copy.mdb");
                ADD_FAILURE() << "copied";
            } catch (const platform::UnfinishedChanges& failure) {
                EXPECT_TRUE(failure.message().startsWith(
                    "The file " + file + " holds changes that a program left unfinished"))
                    << failure.what();
            }
            EXPECT_EQ(everything(out), QStringList());
        },
        60);
    EXPECT_EQ(digest(file), before);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(file + "-journal", QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(scanNames(), (QStringList{"a", "b"}));
}
