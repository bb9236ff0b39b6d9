// The analysis's search of tab2 on files whose keys are stored in other
// forms than the program writes them: SQLite may pass over the rows of other
// keys, but the rows it hands on must be the very ones the exact comparison
// of the stored text finds, whatever the file declares.

#include "app/analysis/balancesheetscan.h"
#include "app/data/datafile.h"

#include "platform/db/connection.h"
#include "platform/db/recordset.h"

#include "tests/support/craft.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

using namespace valdrix;

namespace {

struct ScanCase {
    const char* name;
    // The columns after "firm's name" and "period"'s declarations.
    QString keyTypes;
    // VALUES rows of (firm's name, period, total revenues).
    QString rows;
    std::vector<std::pair<QString, QString>> keys;
    // Each slot's total revenues found; "" for none.
    std::vector<QString> expected;
    // Slot 1's rows, their total revenues in table order.
    QStringList firstSlot;
    // SQL run on the file after the rows.
    QString after = {};
};

void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class BalanceSheetScan : public testsupport::SandboxTest,
                         public ::testing::WithParamInterface<ScanCase> {};

TEST_P(BalanceSheetScan, FindsTheRowsTheExactComparisonFinds) {
    const ScanCase& c = GetParam();
    const QString file = path("scan.mdb");
    testsupport::craft(file, QStringLiteral("CREATE TABLE tab2 (\"firm's name\" %1, "
                                            "\"total revenues\" TEXT); INSERT INTO tab2 VALUES %2;")
                                     .arg(c.keyTypes, c.rows) +
                                 c.after);
    platform::Connection cn;
    cn.setConnectionString(platform::Connection::prefix() + file);
    cn.open();
    platform::Recordset rs;
    rs.open(QStringLiteral("tab2"), cn, platform::LockMode::Read);
    std::array<SlotKey, 8> keys;
    for (std::size_t k = 0; k < c.keys.size(); ++k)
        keys[k] = {c.keys[k].first, c.keys[k].second, true};
    const FoundSheets found = findBalanceSheets(cn, rs, keys, {tab2::TotalRevenues});
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
        SCOPED_TRACE(k);
        if (c.expected[k].isEmpty()) {
            EXPECT_FALSE(found.rows[k]);
        } else {
            ASSERT_TRUE(found.rows[k]);
            EXPECT_EQ((*found.rows[k])[0].value_or("<none>"), c.expected[k]);
        }
    }
    QStringList firstSlot;
    for (const StoredRow& row : found.matchingRows[0])
        firstSlot << row[0].value_or("<none>");
    EXPECT_EQ(firstSlot, c.firstSlot);
    EXPECT_TRUE(rs.eof());
}

const QString Typed = QStringLiteral("TEXT, period TEXT");

INSTANTIATE_TEST_SUITE_P(
    Keys, BalanceSheetScan,
    ::testing::Values(
        // The last matching row wins; slot 1 lists all of its rows in order.
        ScanCase{"LastRowWins",
                 Typed,
                 "('Acme','2020','1'),('Beta','2020','2'),('Acme','2020','3'),"
                 "('Acme','2021','4')",
                 {{"Acme", "2020"}, {"Acme", "2021"}, {"Beta", "2020"}, {"Beta", "2021"}},
                 {"3", "4", "2", ""},
                 {"1", "3"}},
        // A collation the file declares does not make other names equal.
        ScanCase{"DeclaredCollationIsNotUsed",
                 "TEXT COLLATE NOCASE, period TEXT COLLATE RTRIM",
                 "('ACME','2020','1'),('Acme','2020 ','2'),('Acme','2020','3')",
                 {{"Acme", "2020"}, {"acme", "2020"}},
                 {"3", ""},
                 {"3"}},
        // A period stored as a number is read as its text; a text that only
        // converts to the same number is no match.
        ScanCase{"NumbersMatchAsTheirText",
                 "TEXT, period",
                 "('Acme',2020,'1'),('Acme',2021.0,'2'),('Acme','2022','3')",
                 {{"Acme", "2020"}, {"Acme", "2021"}, {"Acme", "2021.0"}, {"Acme", "2022.0"}},
                 {"1", "", "2", ""},
                 {"1"}},
        // Declared as numbers, a number-like key is converted by SQLite, but
        // the stored text decides.
        ScanCase{"NumericAffinityDoesNotDecide",
                 "TEXT, period INTEGER",
                 "('Acme','2020','1'),('Acme','2021.5','2')",
                 {{"Acme", "2020.0"}, {"Acme", "2021.5"}, {"Acme", "2020"}},
                 {"", "2", "1"},
                 {}},
        // Values the declared type would have converted, stored as they
        // are by another program: the stored text decides all the same.
        ScanCase{"TypeDeclaredAfterTheRows",
                 "TEXT, period",
                 "('Acme',2020,'1'),('Beta','2021','2'),('Gamma',2022.0,'3')",
                 {{"Acme", "2020"}, {"Beta", "2021"}, {"Gamma", "2022.0"}, {"Gamma", "2022"}},
                 {"1", "2", "3", ""},
                 {"1"},
                 "UPDATE sqlite_master SET sql = replace(sql, 'period,', 'period INTEGER,') "
                 "WHERE name = 'tab2';"},
        ScanCase{"NumbersInATextColumn",
                 "TEXT, period",
                 "('Acme',2020,'1'),('Beta',x'32303231','2')",
                 {{"Acme", "2020"}, {"Beta", "2021"}},
                 {"1", "2"},
                 {"1"},
                 "UPDATE sqlite_master SET sql = replace(sql, 'period,', 'period TEXT,') "
                 "WHERE name = 'tab2';"},
        // Reading drops a leading byte-order mark, so such a name is the
        // name without it.
        ScanCase{"ByteOrderMarkIsDropped",
                 Typed,
                 "(char(65279)||'Acme','2020','1'),('Acme',char(65279)||'2021','2')",
                 {{"Acme", "2020"}, {"Acme", "2021"}},
                 {"1", "2"},
                 {"1"}},
        // Bytes that are no UTF-8 read as replacement characters: the name
        // the tree shows finds its row.
        ScanCase{"BrokenTextFindsItsRow",
                 Typed,
                 "(CAST(x'5AFC72696368' AS TEXT),'2020','1'),('Zürich','2020','2')",
                 {{QStringLiteral("Z\uFFFDrich"), "2020"}, {QStringLiteral("Zürich"), "2020"}},
                 {"1", "2"},
                 {"1"}},
        // A blob with the name's bytes is the name.
        ScanCase{"BlobKeysReadAsText",
                 Typed,
                 "(x'41636D65','2020','1')",
                 {{"Acme", "2020"}},
                 {"1"},
                 {"1"}},
        // An empty first key matches the rows without a name.
        ScanCase{"EmptyKeyMatchesRowsWithoutAName",
                 Typed,
                 "(NULL,'2020','1'),('','2020','2'),('Acme','2020','3')",
                 {{"", "2020"}},
                 {"2"},
                 {"1", "2"}},
        // An index of the file on the filter's own expression, whose
        // entries are not what it claims (the periods, said to be the
        // names): the rows are found in the table itself.
        ScanCase{"IndexOfTheFileIsNotUsed",
                 Typed,
                 "('Acme','2020','1'),('Beta','2021','2')",
                 {{"Acme", "2020"}, {"Beta", "2021"}},
                 {"1", "2"},
                 {"1"},
                 "CREATE INDEX i ON tab2 (CAST(period AS TEXT));"
                 "UPDATE sqlite_master SET sql = 'CREATE INDEX i ON tab2 "
                 "(CAST(\"firm''s name\" AS TEXT))' WHERE name = 'i';"},
        // Keys holding the filter's own characters are bound as texts.
        ScanCase{"KeysAreTexts",
                 Typed,
                 "('a''),(''b','2020','1'),('%','?','2'),('a'') OR 1=1 --','2020','3')",
                 {{"a'),('b", "2020"}, {"%", "?"}, {"x", "2020"}},
                 {"1", "2", ""},
                 {"1"}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// The same search on files made beyond the cases above, each against what
// the program reads of every row: a slot's row is the last whose key, read
// as the program reads it, is the slot's, and its columns are the ones of
// those names.
class BalanceSheetScanFile : public testsupport::SandboxTest {
protected:
    FoundSheets search(const QString& sql, const std::vector<std::pair<QString, QString>>& keys,
                       const QStringList& columns) {
        const QString file = path("scan.mdb");
        testsupport::craft(file, sql);
        cn.setConnectionString(platform::Connection::prefix() + file);
        cn.open();
        rs.open(QStringLiteral("tab2"), cn, platform::LockMode::Read);
        std::array<SlotKey, 8> slotKeys;
        for (std::size_t k = 0; k < keys.size(); ++k)
            slotKeys[k] = {keys[k].first, keys[k].second, true};
        return findBalanceSheets(cn, rs, slotKeys, columns);
    }
    // The key of the table's first row as the program reads it.
    QString firstFirm() {
        platform::Recordset keys;
        keys.openColumns(QStringLiteral("tab2"), cn, {tab2::FirmName});
        return keys.value(0);
    }
    platform::Connection cn;
    platform::Recordset rs;
};

// In a file that keeps its texts in UTF-16, a surrogate followed by any
// unit reads as one character outside the basic plane: the name the program
// reads, and shows, is the key, and the search must find its row.
TEST_F(BalanceSheetScanFile, Utf16NameReadAsTheKeyFindsItsRow) {
    // U+20BB7 and two more characters; stored with 0x03B7 where the low
    // surrogate 0xDFB7 belongs.
    const QString firm = QStringLiteral("\U00020BB7\u91CE\u5BB6");
    const FoundSheets found =
        search("PRAGMA encoding='UTF-16le';"
               "CREATE TABLE tab2 (\"firm's name\" TEXT, period TEXT, \"total revenues\" TEXT);"
               "INSERT INTO tab2 VALUES (CAST(x'42D8B703CE91B65B' AS TEXT),'2020','1');",
               {{firm, "2020"}}, {tab2::TotalRevenues});
    ASSERT_EQ(firstFirm(), firm);
    ASSERT_TRUE(found.rows[0]);
    EXPECT_EQ((*found.rows[0])[0].value_or("<none>"), "1");
    ASSERT_EQ(found.matchingRows[0].size(), 1u);
}

// A column whose name equals an asked one only when cased alike by Unicode
// rules (a long s for the s), placed before it: the asked column is the
// one of that very name, as the table's recordset finds it.
TEST_F(BalanceSheetScanFile, AskedColumnsAreTheOnesOfTheirName) {
    const FoundSheets found = search(
        QStringLiteral("CREATE TABLE tab2 (\"firm's name\" TEXT, period TEXT, "
                       "\"total revenue\u017F\" TEXT, \"\u017Fhareholders location\" TEXT, "
                       "\"total revenues\" TEXT, \"shareholders location\" TEXT);"
                       "INSERT INTO tab2 VALUES ('Acme','2020','other','/elsewhere','1','a.png');"),
        {{"Acme", "2020"}}, {tab2::TotalRevenues, tab2::ShareholdersLocation});
    platform::Recordset whole;
    whole.open(QStringLiteral("tab2"), cn, platform::LockMode::Read);
    ASSERT_EQ(whole.value(tab2::TotalRevenues), QStringLiteral("1"));
    ASSERT_TRUE(found.rows[0]);
    EXPECT_EQ((*found.rows[0])[0].value_or("<none>"), "1");
    EXPECT_EQ((*found.rows[0])[1].value_or("<none>"), "a.png");
}

} // namespace
