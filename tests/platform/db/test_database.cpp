/*
 * Tests `createDatabase` and `compactDatabase`, checking the files directly with SQL through
 * `rawValue` rather than through a Recordset. A created table has only TEXT columns defaulting to
 * '0' and no indexes. Both functions refuse bad or existing targets without leaving a partial
 * file. A compacted copy keeps the remaining rows in order, along with column defaults, quoted
 * names, and sources whose names hold URI characters.
 */
#include "dbfixture.h"

#include "platform/value/failure.h"

#include <QFileInfo>

using platform::Connection;
using platform::Failure;
using platform::Recordset;

TEST_F(DbTest, CreateMakesTextColumnsWithDefaultZero) {
    EXPECT_EQ(rawValue(file, "SELECT group_concat(name || ':' || type || ':' || dflt_value, '|') "
                             "FROM pragma_table_info('t')"),
              "name:TEXT:'0'|n:TEXT:'0'");
    EXPECT_EQ(rawValue(file, "SELECT count(*) FROM sqlite_master WHERE type = 'index'"), "0");
    EXPECT_EQ(rawValue(file, "SELECT count(*) FROM t"), "0");
}

TEST_F(DbTest, CreateRefusesAnExistingFileAndLeavesNoHalfFile) {
    const QByteArray before = digest(file);
    EXPECT_THROW(platform::createDatabase(file, {{"t", {"x"}}}), Failure);
    EXPECT_EQ(digest(file), before);

    const QString bad = path("bad.mdb");
    // Two tables of one name: the second fails, and nothing is left behind.
    EXPECT_THROW(platform::createDatabase(bad, {{"t", {"x"}}, {"T", {"y"}}}), Failure);
    EXPECT_FALSE(QFileInfo::exists(bad));
    EXPECT_THROW(platform::createDatabase(path("nofolder/x.mdb"), {{"t", {"x"}}}), Failure);
    EXPECT_THROW(platform::createDatabase("", {{"t", {"x"}}}), Failure);
}

TEST_F(DbTest, CompactKeepsRowsAndTheirOrder) {
    addRows({"a", "b", "c", "d", "e"});
    cn.open();
    {
        // Holes in the rowids, then a row added after them.
        Recordset rs;
        rs.open("t", cn);
        // `moveNext` then `remove` deletes "b", and `moveLast` then `remove` deletes "e". "a" gets
        // n = 42, and "f" is added after the connection closes, which gives the expected a=42,
        // c=0, d=0, f=0.
        rs.moveNext();
        rs.remove();
        rs.moveLast();
        rs.remove();
        rs.moveFirst();
        rs.setValue("n", "42");
        rs.update();
        rs.close();
    }
    cn.close();
    addRows({"f"});
    const QString copy = path("copy.mdb");
    platform::compactDatabase(file, copy);

    Connection other;
    other.setConnectionString(Connection::prefix() + copy);
    other.open();
    Recordset rs;
    rs.open("t", other, platform::LockMode::Read);
    QStringList rows;
    for (; !rs.eof(); rs.moveNext())
        rows << rs.value("name") + "=" + rs.value("n");
    EXPECT_EQ(rows, (QStringList{"a=42", "c=0", "d=0", "f=0"}));
    rs.open("it's \"x\"", other);
    // Column 1 of the quoted table keeps its embedded double quote in the copy.
    EXPECT_EQ(rs.fieldName(1), "a\"b");
    // The copy keeps the column defaults.
    rs.addNew();
    rs.update();
    EXPECT_EQ(rs.value(1), "0");
}

TEST_F(DbTest, CompactRefusesBadSourcesAndExistingDestinations) {
    const QString copy = path("copy.mdb");
    EXPECT_THROW(platform::compactDatabase(path("missing.mdb"), copy), Failure);
    EXPECT_FALSE(QFileInfo::exists(copy));
    QFile text(path("text.mdb"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a database");
    text.close();
    EXPECT_THROW(platform::compactDatabase(path("text.mdb"), copy), Failure);
    EXPECT_FALSE(QFileInfo::exists(copy));

    const QByteArray before = digest(file);
    // A copy onto its own source, or onto a file that already exists, throws; the source's digest
    // stays the same throughout.
    EXPECT_THROW(platform::compactDatabase(file, file), Failure);
    platform::compactDatabase(file, copy);
    EXPECT_THROW(platform::compactDatabase(file, copy), Failure);
    EXPECT_EQ(digest(file), before);
}

// The source is attached by a URI: characters that mean something in one
// stay part of the name.
TEST_F(DbTest, CompactReadsASourceWhateverItsName) {
    addRows({"a"});
    const QString odd = path("Firms #1 ?mode=rw&x=%41 é.mdb");
    ASSERT_TRUE(QFile::copy(file, odd));
    const QString copy = path("copy.mdb");
    platform::compactDatabase(odd, copy);
    EXPECT_EQ(rawValue(copy, "SELECT group_concat(name) FROM t"), "a");
    // The name holds '#', '?', '&', '%41' and a non-ASCII letter. No file named by the part before
    // '#' may appear, which would happen if the name were cut at the URI fragment.
    EXPECT_FALSE(QFileInfo::exists(path("Firms #1 ")));
}
