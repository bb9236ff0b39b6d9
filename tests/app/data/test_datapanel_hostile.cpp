// The data panel's commands on database files that someone else made or
// holds: rows are reached by their own row numbers, the blank row a save
// adds is the one it takes away, and a locked file is named as such.

#include "tests/app/data/test_datapanel_fixture.h"

#include "platform/value/value.h"
#include "tests/support/child.h"

#include <sqlite3.h>

using namespace datapaneltest;
using namespace valdrix;

namespace {

class HostileFile : public DataPanelTest {
protected:
    // tab2 keys in table order.
    QStringList keys() {
        QStringList out;
        for (const QStringList& row : table(Tab2))
            out << row[0] + "/" + row[1];
        return out;
    }
    // Types a new balance sheet into the INSERT panel and saves it.
    void saveNew(const QString& firm, const QString& period, const QString& revenues = {}) {
        w->on_mnudatins_triggered();
        ui().Text11->setText(firm);
        ui().Text10->setText(period);
        ui().Text9->setText(revenues);
        w->on_Command6_clicked();
    }
};

} // namespace

// Every tab2 row holds "5" in a column called "rowid".
TEST_F(HostileFile, EditingBesideARowidColumnChangesOnlyThatBalanceSheet) {
    addFirm("ACME", {"2001", "2002"});
    addFirm("BETA", {"2001"});
    sql("ALTER TABLE tab2 ADD COLUMN rowid TEXT DEFAULT '5'");
    w->on_mnudatmod_triggered();
    click("ACME", "2001");
    w->on_Command12_clicked();
    ui().Text9->setText("555");
    w->on_Command10_clicked();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join("\n").toStdString();
    EXPECT_EQ(keys(), (QStringList{"ACME/2002", "BETA/2001", "ACME/2001"}));
    EXPECT_EQ(table(Tab2).last()[2], "555");
}

// A "rowid" column in tab1 (holding text) sent the firm's deletion round for
// ever: the delete missed its row and the next move found it again.
TEST_F(HostileFile, DeletingAFirmBesideARowidColumnEnds) {
    addFirm("ACME", {"2001", "2002"});
    addFirm("BETA", {"2001"});
    sql("ALTER TABLE tab1 ADD COLUMN rowid TEXT DEFAULT 'x'");
    w->on_mnudatelim_triggered();
    click("ACME", "2001");
    const std::optional<int> code = testsupport::runInChild(
        [&] {
            script.expectMessage(Answer::Yes);
            w->on_Command9_clicked();
            return script.messages().size() == 1 && script.pendingAnswers() == 0 ? 0 : 1;
        },
        30);
    EXPECT_EQ(code, 0) << "the deletion did not end, or asked other questions";
    EXPECT_EQ(keys(), QStringList{"BETA/2001"});
    ASSERT_EQ(table(Tab1).size(), 1);
    EXPECT_EQ(table(Tab1)[0][0], "BETA");
}

// When tab1 holds a row at the highest rowid, SQLite puts the save's blank
// row somewhere else: the save must take away that row, not the last one.
TEST_F(HostileFile, SavingBesideARowAtTheHighestRowidKeepsThatRow) {
    addFirm("ACME", {"2001"});
    sql("INSERT INTO tab1 (rowid, \"firm's name\", period1) "
        "VALUES (9223372036854775807, 'BETA', '2001')");
    addSheet({"BETA", "2001"});
    saveNew("ACME", "2002");
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join("\n").toStdString();
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"ACME", "2001", "2002"}, {"BETA", "2001"}}));
    EXPECT_EQ(keys(), (QStringList{"ACME/2001", "BETA/2001", "ACME/2002"}));
}

TEST_F(HostileFile, ASaveWhileAnotherProgramHoldsTheFileSaysSo) {
    addFirm("ACME", {"2001"});
    const auto tab1 = table(Tab1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    script.expectMessage(Answer::Ok);
    saveNew("ACME", "2002");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(boxes(), QStringList{"Error|stop|The balance sheet was not saved.\n\nThe file " + db +
                                   " is in use by another program"});
    EXPECT_EQ(table(Tab1), tab1);
}

// "9e25" fits the twelve typed characters; its stored form must read back.
TEST_F(HostileFile, AHugeFigureSurvivesTheSave) {
    saveNew("ACME", "2001", "9e25");
    ASSERT_EQ(table(Tab2).size(), 1);
    EXPECT_EQ(platform::parseStoredNumber(table(Tab2)[0][2]), 9e25);
    w->on_mnudatmod_triggered();
    click("ACME", "2001");
    EXPECT_EQ(ui().Text9->text(), platform::groupedWhole(9e25));
}
