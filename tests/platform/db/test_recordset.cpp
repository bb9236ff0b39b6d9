#include "dbfixture.h"

#include "platform/value/failure.h"

using platform::Failure;
using platform::LockMode;
using platform::Recordset;

TEST_F(DbTest, EmptyTableStandsAtTheEndAtOnce) {
    cn.open();
    Recordset rs;
    rs.open("t", cn, LockMode::Read);
    EXPECT_TRUE(rs.isOpen());
    EXPECT_TRUE(rs.eof());
    rs.moveNext(); // moving at the end stays there
    rs.moveLast();
    EXPECT_TRUE(rs.eof());
    EXPECT_THROW(rs.value("name"), Failure);
}

TEST_F(DbTest, FieldsByNameAndPositionInColumnOrder) {
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    ASSERT_EQ(rs.fieldCount(), 2);
    EXPECT_EQ(rs.fieldName(0), "name");
    EXPECT_EQ(rs.fieldName(1), "n");
    EXPECT_EQ(rs.fieldIndex("n"), 1);
    EXPECT_EQ(rs.fieldIndex("nothing"), -1);
    EXPECT_THROW(rs.fieldName(2), Failure);
    rs.addNew();
    rs.setValue(1, "5");
    EXPECT_EQ(rs.value("n"), "5");
    EXPECT_THROW(rs.value("nothing"), Failure);
    EXPECT_THROW(rs.setValue(7, "x"), Failure);
    EXPECT_THROW(rs.value(-1), Failure);
}

TEST_F(DbTest, AddNewTakesDefaultsAndGoesLast) {
    addRows({"first", "second"});
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    rs.addNew();
    // Before it is saved a new row shows the defaults.
    EXPECT_EQ(rs.value("name"), "0");
    rs.setValue("n", "7");
    rs.moveFirst(); // the move saves it
    EXPECT_EQ(rs.value("name"), "first");
    rs.moveLast();
    EXPECT_EQ(rs.value("name"), "0");
    EXPECT_EQ(rs.value("n"), "7");
    rs.addNew();
    rs.update(); // a row of nothing but defaults
    EXPECT_EQ(rs.value("name"), "0");
    EXPECT_EQ(rs.value("n"), "0");
    rs.close();
    EXPECT_EQ(scanNames(), (QStringList{"first", "second", "0", "0"}));
    EXPECT_EQ(rawValue(file, "SELECT count(*) FROM t WHERE n IS NULL OR name IS NULL"), "0");
}

TEST_F(DbTest, MovingOffAChangedRowCommitsIt) {
    addRows({"a", "b", "c"});
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    // Each way of leaving the row commits it.
    rs.setValue("name", "A");
    rs.moveNext();
    rs.setValue("name", "B");
    rs.moveFirst();
    rs.moveNext();
    rs.moveNext();
    rs.setValue("name", "C");
    rs.moveLast();
    EXPECT_EQ(rs.value("name"), "C");
    rs.moveFirst();
    rs.setValue("name", "dropped");
    rs.close(); // closing drops what was not committed
    cn.close();
    cn.open();
    EXPECT_EQ(scanNames(), (QStringList{"A", "B", "C"}));
}

TEST_F(DbTest, CancelUpdateDropsChangesAndNewRows) {
    addRows({"a", "b"});
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    rs.moveNext();
    rs.setValue("name", "x");
    rs.cancelUpdate();
    EXPECT_EQ(rs.value("name"), "b");
    rs.addNew();
    rs.setValue("name", "new");
    rs.cancelUpdate();
    // Back on the row it stood on before.
    EXPECT_EQ(rs.value("name"), "b");
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    rs.close();
    EXPECT_EQ(scanNames(), (QStringList{"a", "b"}));
}

TEST_F(DbTest, DeleteStaysOnTheGapUntilTheNextMove) {
    addRows({"a", "b", "c", "d"});
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    // Deleting while walking: each deleted row's successor is still visited.
    QStringList visited;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        visited << rs.value("name");
        if (rs.value("name") != "c") {
            rs.remove();
            EXPECT_FALSE(rs.eof());
            EXPECT_THROW(rs.value("name"), Failure);
            EXPECT_THROW(rs.setValue("name", "x"), Failure);
        }
    }
    EXPECT_EQ(visited, (QStringList{"a", "b", "c", "d"}));
    rs.close();
    EXPECT_EQ(scanNames(), QStringList{"c"});
}

TEST_F(DbTest, DeletingTheLastRowLeavesAnEmptyScan) {
    addRows({"a", "b"});
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    rs.moveLast();
    rs.remove();
    rs.moveFirst();
    rs.remove();
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    rs.moveFirst();
    EXPECT_TRUE(rs.eof());
    // New rows after a delete still go last.
    rs.addNew();
    rs.setValue("name", "z");
    rs.update();
    rs.close();
    addRows({"y"});
    EXPECT_EQ(scanNames(), (QStringList{"z", "y"}));
}

TEST_F(DbTest, ReadModeRefusesWrites) {
    addRows({"a"});
    cn.open();
    Recordset rs;
    rs.open("t", cn, LockMode::Read);
    EXPECT_THROW(rs.setValue("name", "x"), Failure);
    EXPECT_THROW(rs.addNew(), Failure);
    EXPECT_THROW(rs.remove(), Failure);
    rs.close();
    EXPECT_EQ(scanNames(), QStringList{"a"});
}

TEST_F(DbTest, SomeColumnsOnlyInTheOrderAskedAndForReading) {
    cn.open();
    Recordset rs;
    rs.open("it's \"x\"", cn);
    rs.addNew();
    rs.setValue("firm's name", "acme");
    rs.setValue("a\"b", "2001");
    rs.update();
    rs.close();

    rs.openColumns("it's \"x\"", cn, {"a\"b", "firm's name"});
    EXPECT_EQ(rs.fieldCount(), 2);
    EXPECT_EQ(rs.value(0), "2001");
    EXPECT_EQ(rs.value("firm's name"), "acme");
    const qint64 mark = rs.bookmark();
    EXPECT_THROW(rs.setValue(0, "x"), Failure);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    rs.moveToBookmark(mark);
    EXPECT_EQ(rs.value(1), "acme");
    EXPECT_THROW(rs.openColumns("t", cn, {"name", "missing"}), Failure);
    EXPECT_FALSE(rs.isOpen());
}

// A scan that compares without copying sees every stored value as value()
// reads it: NULL, numbers, a byte-order mark, broken UTF-8, other scripts.
TEST_F(DbTest, StoredTextComparesAsTheValueReads) {
    testsupport::craft(file, "INSERT INTO t (name, n) VALUES ('0', 1), ('', 2), (NULL, 3), "
                             "(0, 4), (0.0, 5), (X'EFBBBF30', 6), (X'EFBBBF', 7), (X'FF', 8), "
                             "(X'FE', 9), ('Zürich', 10), ('Firm 0001', 11), (X'30FF', 12), "
                             "(X'300030', 13);");
    const QString withNul = QString("0") + QChar(0) + "0";
    const QStringList candidates = {
        "0", "", "0.0", "Zürich", "Firm 0001", "Firm 0002", "00", withNul, QString(QChar(0xFFFD))};
    cn.open();
    Recordset rs;
    rs.openColumns("t", cn, {"name"});
    int rows = 0;
    for (; !rs.eof(); rs.moveNext(), ++rows) {
        const QString value = rs.value(0);
        const platform::StoredText stored = rs.storedText(0);
        EXPECT_EQ(stored.toString(), value) << rows;
        EXPECT_EQ(stored.isEmpty(), value.isEmpty()) << rows;
        for (const QString& text : candidates)
            EXPECT_EQ(stored == text, value == text) << rows << ": " << qPrintable(text);
    }
    EXPECT_EQ(rows, 13);

    // A value not yet stored compares as what value() gives for it.
    rs.open("t", cn);
    rs.setValue(0, "edited");
    EXPECT_TRUE(rs.storedText(0) == u"edited");
    rs.cancelUpdate();
    rs.addNew();
    EXPECT_TRUE(rs.storedText(0) == u"0");
    rs.cancelUpdate();
    rs.moveLast();
    rs.moveNext();
    EXPECT_THROW(rs.storedText(0), Failure);
}

TEST_F(DbTest, NamesWithQuotesAndValuesWithSqlStayText) {
    cn.open();
    const QString table = "it's \"x\"";
    const QStringList values = {"O'Brien \"&\" sons", "'); DROP TABLE t; --", "", "  padded  ",
                                "ÄÖÜ € 漢字"};
    Recordset rs;
    rs.open(table, cn);
    EXPECT_EQ(rs.fieldName(0), "firm's name");
    EXPECT_EQ(rs.fieldName(1), "a\"b");
    for (const QString& v : values) {
        rs.addNew();
        rs.setValue("firm's name", v);
        rs.setValue("a\"b", v + "!");
        rs.update();
    }
    rs.close();
    EXPECT_EQ(scanNames(table, "firm's name"), values);
    EXPECT_EQ(scanNames(table, "a\"b").first(), values.first() + "!");
    EXPECT_EQ(rawValue(file, "SELECT count(*) FROM t"), "0"); // still there
}

TEST_F(DbTest, TwoRecordsetsOnOneConnectionSeeEachOthersWrites) {
    addRows({"a", "b", "c"});
    cn.open();
    Recordset reader;
    Recordset writer;
    reader.open("t", cn, LockMode::Read);
    writer.open("t", cn);
    EXPECT_EQ(reader.value("name"), "a");
    writer.moveNext();
    writer.setValue("name", "B");
    writer.moveNext(); // commits B
    writer.remove();   // deletes c
    EXPECT_EQ(reader.value("name"), "a");
    reader.moveNext();
    EXPECT_EQ(reader.value("name"), "B");
    reader.moveNext();
    EXPECT_TRUE(reader.eof());
}

// A scan stepping on reads its row's number only when asked; another
// recordset's writes in between must not lose it.
TEST_F(DbTest, AScanKnowsItsRowAfterAnotherRecordsetWrites) {
    addRows({"a", "b", "c", "d", "e"});
    cn.open();
    Recordset reader;
    Recordset writer;
    reader.openColumns("t", cn, {"name"});
    writer.open("t", cn);
    writer.moveLast();
    reader.moveNext();
    reader.moveNext(); // on c
    writer.remove();   // e goes
    reader.moveNext();
    EXPECT_EQ(reader.value(0), "d");

    reader.moveFirst();
    reader.moveNext(); // on b
    writer.moveFirst();
    writer.moveNext();
    const qint64 b = writer.bookmark();
    writer.moveNext();
    writer.remove(); // c goes
    EXPECT_EQ(reader.bookmark(), b);
    EXPECT_EQ(reader.value(0), "b");
    writer.moveToBookmark(b);
    writer.remove(); // the reader's own row goes
    reader.moveNext();
    EXPECT_EQ(reader.value(0), "d");
}

TEST_F(DbTest, BookmarkReturnsToARow) {
    addRows({"a", "b", "c"});
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    rs.moveNext();
    const qint64 mark = rs.bookmark();
    rs.moveLast();
    rs.moveToBookmark(mark);
    EXPECT_EQ(rs.value("name"), "b");
    rs.remove();
    EXPECT_THROW(rs.moveToBookmark(mark), Failure);
    EXPECT_TRUE(rs.eof());
}

TEST_F(DbTest, AFailedReopenLeavesTheRecordsetClosedAndEmpty) {
    addRows({"a"});
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    EXPECT_FALSE(rs.eof());
    EXPECT_THROW(rs.open("nope", cn), Failure);
    EXPECT_FALSE(rs.isOpen());
    EXPECT_TRUE(rs.eof());
    rs.moveFirst();
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.fieldCount(), 0);
}

// A skipping scan loop over a table whose rows cannot be written must still
// end: a move whose commit fails drops the change and moves all the same.
TEST_F(DbTest, AMoveWhoseCommitFailsStillMoves) {
    addRows({"a", "b", "c"});
    // Another connection holds the file for writing, so our commits fail
    // (after the busy wait) while reading still works.
    holdLock("BEGIN IMMEDIATE");
    cn.open();
    Recordset rs;
    rs.open("t", cn);
    int visits = 0;
    int failures = 0;
    while (!rs.eof() && visits < 10) {
        ++visits;
        rs.setValue("name", "x");
        if (!platform::skip([&] { rs.moveNext(); }))
            ++failures;
    }
    EXPECT_EQ(visits, 3);
    EXPECT_EQ(failures, 3);
    rs.addNew();
    rs.setValue("name", "new");
    EXPECT_THROW(rs.moveFirst(), platform::Failure);
    EXPECT_EQ(rs.value("name"), "a"); // moved, the new row dropped
    rs.close();
    releaseLock();
    EXPECT_EQ(scanNames(), (QStringList{"a", "b", "c"}));
}
