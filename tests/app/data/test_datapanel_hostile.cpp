// The data panel's commands on database files that someone else made or
// holds: rows are reached by their own row numbers, the blank row a save
// adds is the one it takes away, and a locked file is named as such.

#include "tests/app/data/test_datapanel_fixture.h"

#include "platform/ui/textentry.h"
#include "platform/value/value.h"
#include "tests/support/child.h"
#include "tests/support/craft.h"

#include <QFileInfo>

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
    // The schema text of the sample database, as SQLite keeps it.
    QString rawSchema() {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(db).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        QString text;
        sqlite3_prepare_v2(raw, "SELECT group_concat(sql) FROM sqlite_master", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return text;
    }
    // Types a new balance sheet into the INSERT panel and saves it.
    void saveNew(const QString& firm, const QString& period, const QString& revenues = {}) {
        w->on_mnudatins_triggered();
        ui().Text11->setText(firm);
        ui().Text10->setText(period);
        // The program's text: a figure beyond what typing or a paste enters.
        platform::ui::setProgramText(ui().Text9, revenues);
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

// A generated column called "rowid" is not listed by table_info: taken for
// the row numbers, it sent a deletion to every balance sheet and a save
// over every row. Such a table is read, but never written.
TEST_F(HostileFile, AGeneratedRowidColumnTurnsWritesAway) {
    addFirm("ACME", {"2001", "2002", "2003"});
    addFirm("BETA", {"2001", "2002", "2003", "2004", "2005", "2006"});
    sql("ALTER TABLE tab2 ADD COLUMN rowid INT GENERATED ALWAYS AS (1) VIRTUAL");
    sql("ALTER TABLE tab1 ADD COLUMN _rowid_ INT GENERATED ALWAYS AS (1) VIRTUAL");
    const auto tab1 = table(Tab1);
    const auto tab2 = table(Tab2);
    const QString refused = "Error|stop|The balance sheet%1 not %2.\n\nThe file " + db +
                            " is not a valid database: the table tab%3 has columns or indexes "
                            "computed by expressions of its own";

    w->on_mnudatelim_triggered();
    click("ACME", "2002");
    EXPECT_EQ(ui().Text9->text(), platform::groupedWhole(100)) << "read as usual";
    script.expectMessage(Answer::Yes);
    script.expectMessage(Answer::Ok);
    w->on_Command7_clicked();
    EXPECT_EQ(boxes().value(1), refused.arg(" was", "deleted", "2"));

    clearBoxes();
    click("ACME", "2002");
    script.expectMessage(Answer::Yes);
    script.expectMessage(Answer::Ok);
    w->on_Command9_clicked();
    EXPECT_EQ(boxes().value(1), refused.arg("s of this firm were", "deleted", "1"));

    clearBoxes();
    w->on_mnudatmod_triggered();
    click("BETA", "2004");
    w->on_Command12_clicked();
    ui().Text9->setText("555");
    script.expectMessage(Answer::Ok);
    w->on_Command10_clicked();
    EXPECT_EQ(boxes(), QStringList{refused.arg(" was", "saved", "1")});

    clearBoxes();
    script.expectMessage(Answer::Ok);
    saveNew("GAMMA", "2001");
    EXPECT_EQ(boxes(), QStringList{refused.arg(" was", "saved", "1")});

    EXPECT_EQ(table(Tab1), tab1);
    EXPECT_EQ(table(Tab2), tab2);
}

// A new row takes "0" from the program in every column: the defaults kept
// in the file are expressions, which ran on every save (a phantom period in
// the new firm's row, a blob of megabytes in the balance sheet's).
TEST_F(HostileFile, ASaveRunsNoDefaultOfTheFile) {
    addFirm("ACME", {"2001"});
    testsupport::craft(
        db, "UPDATE sqlite_master SET sql = replace(sql, '\"period40\" TEXT DEFAULT ''0''', "
            "'\"period40\" TEXT DEFAULT (''2001'')') WHERE name = 'tab1';"
            "UPDATE sqlite_master SET sql = replace(sql, '\"share graph location\" TEXT DEFAULT "
            "''0''', '\"share graph location\" TEXT DEFAULT (zeroblob(5000000))') WHERE name = "
            "'tab2';");
    ASSERT_TRUE(rawSchema().contains("DEFAULT ('2001')"));
    saveNew("BETA", "2001", "7");
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join("\n").toStdString();
    EXPECT_EQ(table(Tab1), (QList<QStringList>{{"ACME", "2001"}, {"BETA", "2001"}}));
    EXPECT_EQ(table(Tab2).last(), (QStringList{"BETA", "2001", "7", "0", "0", "0", "0", "0", "0",
                                               "0", "0", "0", "0", "0", "EURO", "0", "0", "0"}));
    EXPECT_LT(QFileInfo(db).size(), 1000000);
    buildTree();
    EXPECT_EQ(treeTexts(), (QStringList{db, "ACME", "ACME/2001", "BETA", "BETA/2001"}));
}

// Another program's write lock that ends while the command waits is no
// failure: the command waits for it, as it does for every lock.
TEST_F(HostileFile, ABriefWriteLockElsewhereIsWaitedFor) {
    addFirm("ACME", {"2001", "2002"});
    addFirm("BETA", {"2001"});
    const auto underLock = [&](const std::function<void()>& command) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(db).constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE tab2 SET period = period", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        testsupport::WhenWaiting release(
            [other] { sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr); });
        command();
        EXPECT_TRUE(release.finish()) << "the command did not wait for the lock";
        sqlite3_close(other);
    };

    underLock([&] { saveNew("ACME", "2003"); });
    w->on_mnudatmod_triggered();
    click("ACME", "2001");
    w->on_Command12_clicked();
    ui().Text9->setText("555");
    underLock([&] { w->on_Command10_clicked(); });
    w->on_mnudatelim_triggered();
    click("BETA", "2001");
    script.expectMessage(Answer::Yes);
    underLock([&] { w->on_Command7_clicked(); });
    EXPECT_EQ(boxes(), QStringList{"Attention|none|Delete this balance sheet \n\nBETA  2001"});
    EXPECT_EQ(keys(), (QStringList{"ACME/2002", "ACME/2003", "ACME/2001"}));
    EXPECT_EQ(table(Tab2).last()[2], "555");
}
