/*
 * Tests Connection and Recordset against the fixture's `cn`, whose connection string is
 * `Connection::prefix()` followed by `file`. The tests cover how a path is parsed out of that
 * string, opening and closing, and failed opens. They also cover transactions with recordsets left
 * open across commit, rollback and close, and writes refused on a file the user may only read.
 * Many tests take `digest()` of a file before an operation and compare it afterwards, so a failing
 * call must leave the bytes on disk unchanged.
 */
#include "dbfixture.h"

#include "platform/value/failure.h"
#include "tests/support/child.h"

#include <QFileInfo>

using platform::Connection;
using platform::Failure;
using platform::Recordset;

// The path is everything after the exact prefix, quotes and semicolons included. A string that
// lacks the prefix gives an empty path, so a bare path is not taken as one.
TEST_F(DbTest, ConnectionStringCarriesThePathAfterThePrefix) {
    EXPECT_EQ(Connection::prefix(), "Provider=Microsoft.JET.OLEDB.4.0;Data source=");
    EXPECT_EQ(cn.connectionString(), Connection::prefix() + file);
    EXPECT_EQ(cn.path(), file);
    cn.setConnectionString(Connection::prefix() + "/x/it's a; path.mdb");
    EXPECT_EQ(cn.path(), "/x/it's a; path.mdb");
    cn.setConnectionString("/no/prefix.mdb");
    EXPECT_EQ(cn.path(), "");
}

TEST_F(DbTest, OpenAndCloseAValidDatabase) {
    cn.open("", "");
    EXPECT_TRUE(cn.isOpen());
    cn.close();
    EXPECT_FALSE(cn.isOpen());
    cn.close(); // closing twice is harmless
    cn.open();
    cn.open(); // opening an open connection starts afresh
    EXPECT_TRUE(cn.isOpen());
}

// Opening must fail cleanly and leave whatever is at the path as it was.
TEST_F(DbTest, OpenFailsWithoutTouchingTheFile) {
    // Null content means nothing is written. `QByteArray("")` is not null, so the "empty file"
    // case creates a zero-length file, while "missing file" creates none.
    struct Case {
        const char* what;
        QString name;
        QByteArray content; // written first unless null
    };
    const Case cases[] = {
        {"empty path", "", QByteArray()},
        {"missing file", "missing.mdb", QByteArray()},
        {"text file", "notes.mdb", "This is not a database\n"},
        {"empty file", "empty.mdb", QByteArray("")},
        {"damaged header", "damaged.mdb",
         QByteArray("SQLite format 3\0garbage garbage garbage", 40)},
        {"a folder", "folder.mdb", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty name keeps the target empty, so the connection string is the bare prefix.
        const QString target = c.name.isEmpty() ? QString() : path(c.name);
        if (!c.content.isNull()) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        // The folder case has null content, so no file is written; the folder is made here
        // instead, and the case is picked out by its `what` text.
        if (QString(c.what) == "a folder")
            QDir().mkpath(target);
        // The digest is taken before the failed open and compared after it, so any change the open
        // makes to the target shows up.
        const QByteArray before = digest(target);
        Connection bad;
        bad.setConnectionString(Connection::prefix() + target);
        EXPECT_THROW(bad.open(), Failure);
        EXPECT_FALSE(bad.isOpen());
        EXPECT_EQ(digest(target), before);
        // These cases start with nothing at the target, so the open must not create a file. The
        // empty target is skipped because it names no path to check.
        if (c.content.isNull() && QString(c.what) != "a folder" && !target.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(target)) << "open made a file";
        }
        // A recordset over the failed connection scans as empty.
        Recordset rs;
        EXPECT_THROW(rs.open("t", bad), Failure);
        EXPECT_TRUE(rs.eof());
    }
}

TEST_F(DbTest, MissingTableFailsWithoutChangingTheFile) {
    const QByteArray before = digest(file);
    cn.open();
    Recordset rs;
    // Opening a missing table throws and leaves the recordset closed. The scan is capped at five
    // visits, so a recordset that wrongly kept moving cannot hang the test.
    EXPECT_THROW(rs.open("tab1", cn, platform::LockMode::Read), Failure);
    EXPECT_FALSE(rs.isOpen());
    int visits = 0;
    for (rs.moveFirst(); !rs.eof() && visits < 5; rs.moveNext())
        ++visits;
    EXPECT_EQ(visits, 0);
    EXPECT_THROW(rs.value("name"), Failure);
    cn.close();
    EXPECT_EQ(digest(file), before);
}

TEST_F(DbTest, RollbackUndoesEveryTableAndCommitKeeps) {
    addRows({"kept"});
    cn.open();
    cn.beginTransaction();
    EXPECT_TRUE(cn.inTransaction());
    {
        Recordset rs;
        rs.open("t", cn);
        rs.addNew();
        rs.setValue("name", "gone");
        rs.update();
        // `moveFirst` lands on the committed row "kept", so `remove` deletes a row that existed
        // before the transaction. Rollback must bring it back as well as drop "gone".
        rs.moveFirst();
        rs.remove();
        rs.close();
        rs.open("it's \"x\"", cn);
        rs.addNew();
        rs.setValue("firm's name", "gone too");
        rs.update();
        // While it is open, the recordset sees its own transaction's rows.
        rs.moveFirst();
        EXPECT_EQ(rs.value(0), "gone too");
    }
    cn.rollback();
    EXPECT_FALSE(cn.inTransaction());
    EXPECT_EQ(scanNames(), QStringList{"kept"});
    EXPECT_EQ(scanNames("it's \"x\"", "firm's name"), QStringList{});

    cn.beginTransaction();
    addRows({"committed"});
    cn.commit();
    // Closing and reopening before the scan shows that the committed row outlives the connection.
    cn.close();
    cn.open();
    EXPECT_EQ(scanNames(), (QStringList{"kept", "committed"}));
}

TEST_F(DbTest, RecordsetOpenDuringRollbackFindsItsWayBack) {
    addRows({"a", "b"});
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    cn.beginTransaction();
    rs.addNew();
    rs.setValue("name", "c");
    rs.update();
    EXPECT_EQ(rs.value("name"), "c");
    cn.rollback();
    // The row it stood on is gone: reading fails, moving goes on sensibly.
    EXPECT_THROW(rs.value("name"), Failure);
    // After the rollback, `moveFirst` starts over from the surviving rows "a" and "b". Two
    // `moveNext` calls then reach eof, so the rolled-back "c" is never visited.
    rs.moveFirst();
    EXPECT_EQ(rs.value("name"), "a");
    rs.moveNext();
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
}

TEST_F(DbTest, ClosingTheConnectionClosesItsRecordsetsAndRollsBack) {
    addRows({"a"});
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    cn.beginTransaction();
    rs.moveFirst();
    rs.setValue("name", "changed");
    rs.update();
    // The transaction is still open here. Closing discards the uncommitted update and closes `rs`,
    // which then reports eof.
    cn.close();
    EXPECT_FALSE(rs.isOpen());
    EXPECT_TRUE(rs.eof());
    cn.open();
    EXPECT_EQ(scanNames(), QStringList{"a"});
}

TEST_F(DbTest, TransactionMisuseFails) {
    // Each misuse throws: beginning on a closed connection, commit or rollback with no
    // transaction, and a nested begin. The final `commit` ends the one real transaction.
    EXPECT_THROW(cn.beginTransaction(), Failure); // closed
    cn.open();
    EXPECT_THROW(cn.commit(), Failure);
    EXPECT_THROW(cn.rollback(), Failure);
    cn.beginTransaction();
    EXPECT_THROW(cn.beginTransaction(), Failure);
    cn.commit();
}

TEST_F(DbTest, ReadOnlyFileOpensForReadingAndRefusesWrites) {
    addRows({"a"});
    // Root writes through any permission, so the case then runs as "nobody",
    // who may pass through the sandbox but write neither file nor folder.
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto passable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QFile::setPermissions(file, readable);
    QFile::setPermissions(sandbox(), readable | passable | QFile::WriteOwner);
    const QByteArray before = digest(file);
    testsupport::runUnprivileged(
        [&] {
            // If the unprivileged user cannot reach the file, nothing below would test read-only
            // access, so the case stops here.
            ASSERT_TRUE(QFileInfo(file).isReadable()) << "the sandbox is out of reach";
            ASSERT_FALSE(QFileInfo(file).isWritable());
            cn.open();
            EXPECT_EQ(scanNames(), QStringList{"a"});
            Recordset rs;
            rs.open("t", cn);
            // `setValue` without `addNew` edits the current row. After `update` is refused,
            // `cancelUpdate` drops the pending edit, so the row reads back as "a".
            rs.setValue("name", "b");
            EXPECT_THROW(rs.update(), Failure);
            rs.cancelUpdate();
            EXPECT_EQ(rs.value("name"), "a");
            rs.close();
            cn.close();
        },
        60);
    // Checked after the child finishes: the refused write left the file byte for byte as it was.
    EXPECT_EQ(digest(file), before);
    EXPECT_EQ(scanNames(), QStringList{"a"});
}

TEST_F(DbTest, CommitWhileARecordsetStandsMidTable) {
    addRows({"a", "b", "c"});
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    cn.beginTransaction();
    // This edit is never followed by `update`, yet the final scan expects "A". Moving off the row
    // inside the transaction keeps the edit, and the commit makes it last, while the later
    // `remove` of "c" is rolled back.
    rs.setValue("name", "A");
    rs.moveNext();
    EXPECT_EQ(rs.value("name"), "b"); // the scan is running here
    cn.commit();
    rs.moveNext();
    EXPECT_EQ(rs.value("name"), "c");
    cn.beginTransaction();
    rs.remove();
    cn.rollback();
    rs.moveFirst();
    rs.close();
    EXPECT_EQ(scanNames(), (QStringList{"A", "b", "c"}));
}
