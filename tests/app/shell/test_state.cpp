// State across commands: whatever the order of Open, Refresh, recent
// re-runs, analyses, database deletions and saves, the main window writes
// to the database whose firms the tree shows; and the tree never shows a
// balance sheet as current that the data panel has forgotten.

#include "tests/app/shell/browserfixture.h"

#include "app/data/form3.h"
#include "app/shell/recent.h"
#include "platform/system/settingsstore.h"

#include "ui_form1.h"

#include <QFileInfo>

using namespace browsertest;
using platform::ui::Answer;

namespace {

class StateTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        makePicture(programFolder() + "/noimage.jpg", Qt::gray);
        makePicture(programFolder() + "/errimage.jpg", Qt::red);
        dbA = path("A.mdb");
        dbB = path("B.mdb");
        dbC = path("C.mdb");
        makeDatabase(dbA, {{"alpha", {"2001"}}}, {{"alpha", "2001"}});
        makeDatabase(dbB, {{"beta", {"2001"}}}, {{"beta", "2001"}});
        makeDatabase(dbC, {{"gamma", {"2001"}}}, {{"gamma", "2001"}});
    }
    void TearDown() override {
        valdrix::form3().unload();
        BrowserTest::TearDown();
    }

    // Recent slot 1 re-runs firm's 2001 from database.
    void remember(const QString& database, const QString& firm) {
        platform::SettingsStore& store = platform::settings();
        const QString section = valdrix::recentSection(1);
        store.save(valdrix::kSettingsApp, section, "menù", "Analysis of " + firm);
        store.save(valdrix::kSettingsApp, section, "database", database);
        store.save(valdrix::kSettingsApp, section, "antype", "0");
        store.save(valdrix::kSettingsApp, section, "a1", firm);
        store.save(valdrix::kSettingsApp, section, "b1", "2001");
        main->recent().RefreshRecentMenu(*main);
    }

    // Re-runs slot 1 and closes its window. A slot database that is gone is
    // looked for: pick names the file found, or empty for a cancel.
    void rerunAndClose(const QString& database, const QString& firm,
                       const QString& pick = QString()) {
        remember(database, firm);
        if (!QFileInfo::exists(database)) {
            dialogs.expectMessage(Answer::Yes);
            if (pick.isEmpty())
                dialogs.setNextFileCancel();
            else
                dialogs.setNextFileName(pick);
        }
        main->on_mnufilerecenti1_triggered();
        if (valdrix::Form6* w = valdrix::form6().peek())
            w->close();
        ASSERT_FALSE(valdrix::form6().loaded());
        ASSERT_TRUE(main->isEnabled());
    }

    // Ticks the first balance sheet of the tree, launches and closes.
    void analyseAndClose() {
        main->on_mnuanalper_triggered();
        QTreeWidgetItem* sheet = nullptr;
        for (QTreeWidgetItem* node : main->treeNodes())
            if (!sheet && node->parent() && node->parent()->parent())
                sheet = node;
        ASSERT_NE(sheet, nullptr);
        userTick(sheet);
        dialogs.expectMessage(Answer::Yes);
        main->on_Command13_clicked();
        ASSERT_TRUE(valdrix::form6().loaded());
        valdrix::form6().peek()->close();
        ASSERT_FALSE(valdrix::form6().loaded());
    }

    void deleteDatabase(const QString& victim) {
        main->on_mnumdbelim_triggered();
        valdrix::Form3& w = valdrix::form3().get();
        w.show();
        dialogs.setNextFileName(victim);
        w.on_Command1_clicked();
        dialogs.expectMessage(Answer::Yes);
        w.on_Command2_clicked();
        ASSERT_FALSE(QFileInfo::exists(victim));
    }

    // The balance sheets stored in a database, as "firm period".
    static QStringList sheets(const QString& database) {
        QStringList out;
        if (!QFileInfo::exists(database))
            return out;
        platform::Connection cn;
        platform::Recordset rs;
        cn.setConnectionString(platform::Connection::prefix() + database);
        cn.open();
        valdrix::OpenTable(cn, rs, valdrix::Tab2, platform::LockMode::Read);
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            if (rs.value(0) != "0")
                out << rs.value(0) + " " + rs.value(1);
        rs.close();
        cn.close();
        return out;
    }

    // The four records of the current database name what the tree shows,
    // and a new balance sheet goes there and shows after a Refresh; with
    // no tree, nothing is written anywhere.
    void expectWritesGoWhereTheTreeReads(const QString& firm) {
        const QString shown =
            main->treeNodes().isEmpty() ? QString() : main->treeNodes().first()->text(0);
        EXPECT_EQ(main->file.toText(), shown);
        EXPECT_EQ(main->precfile.toText(), shown);
        EXPECT_EQ(main->CommonDialog1.fileName, shown);
        EXPECT_EQ(main->cn.connectionString(), platform::Connection::prefix() + shown);

        if (shown.isEmpty())
            dialogs.expectMessage(Answer::Ok);
        main->on_mnudatins_triggered();
        if (shown.isEmpty()) {
            ASSERT_EQ(dialogs.messages().size(), 1);
            EXPECT_EQ(dialogs.messages().first().text, "No database opened");
            return;
        }
        Ui::Form1& ui = main->ui();
        ui.Text11->setText(firm);
        ui.Text10->setText("2099");
        ui.Text9->setText("5000");
        main->on_Command6_clicked();
        EXPECT_TRUE(dialogs.messages().isEmpty());
        for (const QString& database : {dbA, dbB, dbC})
            EXPECT_EQ(sheets(database).contains(firm + " 2099"), database == shown)
                << database.toStdString();
        main->on_Command2_clicked();
        EXPECT_TRUE(treeLines().contains("  " + firm)) << "the tree does not show the new firm";
    }

    QString dbA, dbB, dbC;
};

TEST_F(StateTest, AMovedDatabasePickedThenRefreshThenAnAnalysis) {
    open(dbA);
    rerunAndClose(path("gone.mdb"), "beta", dbB);
    main->on_Command2_clicked();
    analyseAndClose();
    dialogs.clear();
    expectWritesGoWhereTheTreeReads("newco");
}

TEST_F(StateTest, AMovedDatabasePickedThenAnotherDatabaseDeleted) {
    open(dbA);
    rerunAndClose(path("gone.mdb"), "beta", dbB);
    deleteDatabase(dbC);
    dialogs.clear();
    expectWritesGoWhereTheTreeReads("newco");
}

TEST_F(StateTest, TheSearchForAMovedDatabaseCancelledThenRefresh) {
    open(dbA);
    rerunAndClose(path("gone.mdb"), "beta");
    main->on_Command2_clicked();
    dialogs.clear();
    expectWritesGoWhereTheTreeReads("newco");
}

TEST_F(StateTest, TheOpenDatabaseDeletedThenARerun) {
    open(dbA);
    deleteDatabase(dbA);
    rerunAndClose(dbB, "beta");
    dialogs.clear();
    expectWritesGoWhereTheTreeReads("newco");
}

TEST_F(StateTest, ReRunsOfOtherDatabasesAroundRefreshesAndAnalyses) {
    open(dbA);
    rerunAndClose(dbB, "beta");
    main->on_Command2_clicked();
    rerunAndClose(path("gone.mdb"), "gamma", dbC);
    analyseAndClose();
    main->on_Command2_clicked();
    rerunAndClose(dbB, "beta");
    dialogs.clear();
    expectWritesGoWhereTheTreeReads("newco");
    // And once more after the save, from the database now shown.
    rerunAndClose(path("gone.mdb"), "beta", dbB);
    analyseAndClose();
    dialogs.clear();
    expectWritesGoWhereTheTreeReads("nextco");
}

// ---- The balance sheet shown and the tree's current node -------------------

class ShownSheetTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        db = path("sheets.mdb");
        makeDatabase(db, {{"alpha", {"2001", "2002"}}}, {{"alpha", "2001"}, {"alpha", "2002"}});
        open(db);
    }

    // A click on a balance sheet, as the tree reports it.
    void click(const QString& period) {
        QTreeWidgetItem* node = sheetNode("alpha", period);
        ASSERT_NE(node, nullptr);
        tree()->setCurrentItem(node);
        main->TreeView1_NodeClick(node);
    }

    // What the tree highlights is what the panel shows: the balance sheet
    // of the firm and period fields, or nothing when they are empty.
    void expectTreeAgreesWithPanel() {
        const QString firm = main->ui().Text11->text();
        const QString period = main->ui().Text10->text();
        QStringList highlighted;
        for (QTreeWidgetItem* node : tree()->selectedItems())
            highlighted << (node->parent() ? node->parent()->text(0) + " " : QString()) +
                               node->text(0);
        if (tree()->currentItem() && !tree()->currentItem()->isSelected())
            highlighted << "current: " + tree()->currentItem()->text(0);
        EXPECT_EQ(highlighted, firm.isEmpty() ? QStringList() : QStringList{firm + " " + period});
    }

    QString db;
};

TEST_F(ShownSheetTest, CommandsThatForgetTheSheetLeaveNoNodeCurrent) {
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    Ui::Form1& ui = main->ui();
    const Step steps[] = {
        {"click 2001", [&] { click("2001"); }},
        {"Edit mode", [&] { main->on_mnudatmod_triggered(); }},
        {"click 2002", [&] { click("2002"); }},
        {"Edit", [&] { main->on_Command12_clicked(); }},
        {"Cancel", [&] { main->on_Command11_clicked(); }},
        {"click 2001", [&] { click("2001"); }},
        {"Insert mode", [&] { main->on_mnudatins_triggered(); }},
        {"click 2002", [&] { click("2002"); }},
        {"Delete mode", [&] { main->on_mnudatelim_triggered(); }},
        {"click 2001", [&] { click("2001"); }},
        {"Cancel", [&] { main->on_Command8_clicked(); }},
        {"click 2002", [&] { click("2002"); }},
        {"ToolBar switch", [&] { main->on_mnuvisualbarra_triggered(); }},
        {"Edit mode again", [&] { main->on_mnudatmod_triggered(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        expectTreeAgreesWithPanel();
    }
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // Edit refuses only while the tree shows nothing to edit.
    dialogs.expectMessage(Answer::Ok);
    main->on_Command12_clicked();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().text, "Select a balance sheet to edit");
    EXPECT_TRUE(tree()->selectedItems().isEmpty());
    click("2002");
    main->on_Command12_clicked();
    EXPECT_FALSE(valdrix::Form1::isLocked(ui.Text11)) << "editing the balance sheet shown";
    expectTreeAgreesWithPanel();
}

} // namespace
