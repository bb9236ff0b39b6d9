// Opening a database, the tree, Refresh, and the analysis selection.

#include "tests/app/shell/browserfixture.h"

#include "ui_form1.h"

#include <QTest>
#include <QTimer>

using namespace browsertest;
using platform::ui::Buttons;
using platform::ui::Icon;
using valdrix::Form1;

namespace {

// Returns the periods P1 to P40 in order. TreeTest adds P41 in a second "Big" row, so that firm
// has forty-one periods split over two rows.
QStringList fortyOneSlots() {
    QStringList periods;
    for (int i = 1; i <= 40; ++i)
        periods << QStringLiteral("P%1").arg(i);
    return periods;
}

// Each test starts with first.mdb built but not opened, so the test itself decides when open(db)
// runs and what the dialogs have recorded before it.
class TreeTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        db = path("first.mdb");
        // Rows in the order the tree must keep: no sorting anywhere.
        makeDatabase(db, {{"Zeta", {"2003", "", "2001"}},
                          {"0", {"9999"}}, // a blank row
                          {"Alpha", {"Q1 2004"}},
                          {"Big", fortyOneSlots()},
                          {"Big", {"P41"}}});
    }
    QString db;
};

TEST_F(TreeTest, OpenBuildsTheTreeInRowAndSlotOrder) {
    open(db);
    // Each node is a line indented by its depth: the path as root, firms at two spaces, balance
    // sheets at four. Zeta's empty slot and the row "0" give no line. "Big" comes twice, once per
    // row. The count is 1 + 3 + 2 + 41 + 2 = 49, the figure other tests check.
    QStringList expected{db, "  Zeta", "    2003", "    2001", "  Alpha", "    Q1 2004", "  Big"};
    for (const QString& p : fortyOneSlots())
        expected << "    " + p;
    expected << "  Big"
             << "    P41";
    EXPECT_EQ(treeLines(), expected);
    EXPECT_TRUE(dialogs.messages().isEmpty());

    QTreeWidgetItem* root = main->treeNodes().first();
    // Open expands the root only; the firm nodes stay collapsed.
    EXPECT_TRUE(root->isExpanded());
    EXPECT_FALSE(root->child(0)->isExpanded());
    // The same path ends up in file, in precfile and in the dialog's file name. The connection
    // string is the platform prefix followed by that path.
    EXPECT_EQ(main->file.toText(), db);
    EXPECT_EQ(main->precfile.toText(), db);
    EXPECT_EQ(main->CommonDialog1.fileName, db);
    EXPECT_EQ(main->cn.connectionString(), platform::Connection::prefix() + db);
    EXPECT_FALSE(main->cn.isOpen());
    EXPECT_FALSE(main->rs.isOpen());
}

TEST_F(TreeTest, DialogIsPreparedBeforeEachShowing) {
    // "left over" in the dialog's name before the first showing is recorded as an empty
    // fileNameBefore. So the name is cleared before each showing, not carried over from the last
    // pick.
    main->CommonDialog1.fileName = QStringLiteral("left over");
    open(db);
    open(db); // the same file twice gives the same tree
    ASSERT_EQ(dialogs.files().size(), 2);
    const auto& first = dialogs.files().at(0);
    EXPECT_EQ(first.title, "Open database");
    EXPECT_EQ(first.filter, "Access database (*.mdb)|*.mdb");
    EXPECT_EQ(first.fileNameBefore, "");
    // The program folder takes effect from the second showing on.
    EXPECT_EQ(first.initialFolder, "");
    EXPECT_EQ(dialogs.files().at(1).initialFolder, programFolder());
    // A second open of the same file rebuilds the tree instead of adding to it: still 49 lines.
    EXPECT_EQ(treeLines().size(), 49);
}

TEST_F(TreeTest, OpenEmptiesTheFieldsAndShowsTheDataPanel) {
    // Each field starts in a state that Open must undo, so every check below shows one reset:
    // panels swapped back, Command4 disabled, both texts emptied and Text11 locked.
    main->ui().Frame5->show();
    main->ui().Frame3->hide();
    main->ui().Text11->setText("typed");
    main->ui().Text18->setPlainText("location");
    main->ui().Command4->setEnabled(true);
    main->ui().Frame9->show();
    open(db);
    EXPECT_TRUE(main->ui().Frame5->isHidden());
    EXPECT_FALSE(main->ui().Frame3->isHidden());
    EXPECT_TRUE(main->ui().Frame9->isHidden());
    EXPECT_EQ(main->ui().Frame3->title(), "DATABASE");
    EXPECT_FALSE(main->ui().Command4->isEnabled());
    EXPECT_EQ(main->ui().Text11->text(), "");
    EXPECT_EQ(main->ui().Text18->toPlainText(), "");
    EXPECT_TRUE(Form1::isLocked(main->ui().Text11));
}

// Every failure of Open ends with the one message, the connection closed.
TEST_F(TreeTest, OpenFailuresShowOneMessage) {
    // A text file with the database extension, for the "not a database" case.
    const QString notADatabase = path("notes.mdb");
    QFile text(notADatabase);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some text, no database\n");
    text.close();
    // A database made by CreateBalanceSheetDatabase with table tab1 dropped, for the "no tab1"
    // case. Its connection is closed before the block ends, ahead of any open by the window.
    const QString noTab1 = path("other.mdb");
    {
        platform::Connection cn;
        valdrix::CreateBalanceSheetDatabase(noTab1);
        cn.setConnectionString(platform::Connection::prefix() + noTab1);
        cn.open();
        cn.execute(QStringLiteral("DROP TABLE \"tab1\""));
        cn.close();
    }

    struct Case {
        const char* name;
        QString pick; // empty: cancel
        // Where file and precfile end up: the rejected path when one was picked, empty after a
        // cancel.
        QString expectedFile;
    };
    const Case cases[] = {{"cancel", QString(), QString()},
                          {"not a database", notADatabase, notADatabase},
                          {"no tab1", noTab1, noTab1},
                          {"missing file", path("gone.mdb"), path("gone.mdb")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first opens the valid database, then clears the dialog records, so only the
        // failing Open's box is counted.
        open(db); // a tree to lose
        dialogs.clear();
        if (c.pick.isEmpty())
            dialogs.setNextFileCancel();
        else
            dialogs.setNextFileName(c.pick);
        // The cancel shows the same single box as the three bad files, answered by one queued OK.
        dialogs.expectMessage(platform::ui::Answer::Ok);
        main->on_Command1_clicked();
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages().at(0).text, "File not selected or database not valid");
        EXPECT_EQ(dialogs.messages().at(0).title, "Attention");
        EXPECT_EQ(dialogs.messages().at(0).icon, Icon::Exclamation);
        EXPECT_EQ(main->file.toText(), c.expectedFile);
        EXPECT_EQ(main->precfile.toText(), c.expectedFile);
        // A failed Open leaves no tree at all, not even the root. A later Refresh after a rejected
        // pick brings the root back.
        EXPECT_TRUE(treeLines().isEmpty());
        EXPECT_FALSE(main->cn.isOpen());
        EXPECT_FALSE(main->rs.isOpen());
    }
    // A following Open of a valid database works.
    dialogs.clear();
    open(db);
    EXPECT_EQ(treeLines().first(), db);
}

// A database with no rows opens without any message and shows only its path.
TEST_F(TreeTest, EmptyDatabaseShowsTheRootAlone) {
    const QString empty = path("empty.mdb");
    makeDatabase(empty, {});
    open(empty);
    EXPECT_EQ(treeLines(), QStringList{empty});
}

TEST_F(TreeTest, RefreshWithoutDatabaseSaysSo) {
    dialogs.expectMessage(platform::ui::Answer::Ok);
    // Command2 is Refresh; with nothing opened it shows the Attention box and builds no tree.
    main->on_Command2_clicked();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().at(0).text, "No database opened");
    EXPECT_EQ(dialogs.messages().at(0).title, "Attention");
    EXPECT_EQ(dialogs.messages().at(0).icon, Icon::Exclamation);

    // After a cancelled Open too.
    dialogs.clear();
    dialogs.setNextFileCancel();
    // The cancelled Open shows its own box first, so the box from Refresh through the menu item is
    // the second message.
    dialogs.expectMessage(platform::ui::Answer::Ok);
    main->on_Command1_clicked();
    dialogs.expectMessage(platform::ui::Answer::Ok);
    main->on_mnufileagg_triggered();
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages().at(1).text, "No database opened");
}

TEST_F(TreeTest, RefreshEmptiesTheSelectionAndKeepsTheInfoPanel) {
    open(db);
    // Periods mode with two ticks on Zeta, so slots are filled before Refresh runs.
    main->on_mnuanalper_triggered();
    userTick(sheetNode("Zeta", "2003"));
    userTick(sheetNode("Zeta", "2001"));
    ASSERT_EQ(main->a2.toText(), "Zeta");
    main->ui().Frame5->show();
    main->ui().Frame3->hide();
    main->ui().Text18->setPlainText(db);
    main->ui().Text11->setText("x");

    // Refresh empties all eight slots, every tick and Text11, while Frame5, Text18 and the
    // selection button keep what they had.
    main->on_Command2_clicked();
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(main->slotFirm(k).toText(), "");
        EXPECT_EQ(main->slotPeriod(k).toText(), "");
    }
    EXPECT_TRUE(tickedTexts().isEmpty());
    EXPECT_FALSE(main->ui().Frame5->isHidden());
    EXPECT_EQ(main->ui().Text18->toPlainText(), db);
    EXPECT_EQ(main->ui().Text11->text(), "");
    EXPECT_FALSE(main->ui().Command13->isHidden()); // the mode stays
    EXPECT_EQ(treeLines().first(), db);

    // The next tick fills slot 1.
    userTick(sheetNode("Alpha", "Q1 2004"));
    EXPECT_EQ(main->a1.toText(), "Alpha");
}

// Refresh reads the dialog's file name and opens that same file.
TEST_F(TreeTest, RefreshShowsOneFileAtRootAndInTheFirms) {
    const QString second = path("second.mdb");
    makeDatabase(second, {{"Other", {"2010"}}});
    open(db);
    main->CommonDialog1.fileName = second; // as a search for a moved file leaves it
    main->on_Command2_clicked();
    // Both the root and the firms come from second.mdb, and the connection string follows it.
    EXPECT_EQ(treeLines(), (QStringList{second, "  Other", "    2010"}));
    EXPECT_EQ(main->cn.connectionString(), platform::Connection::prefix() + second);
}

TEST_F(TreeTest, RefreshAfterARejectedFileShowsTheRootAlone) {
    const QString gone = path("gone.mdb");
    // gone.mdb does not exist, so Open rejects it with one box. The following Refresh uses that
    // same path, builds only the root and adds no message.
    dialogs.setNextFileName(gone);
    dialogs.expectMessage(platform::ui::Answer::Ok);
    main->on_Command1_clicked();
    main->on_Command2_clicked();
    EXPECT_EQ(treeLines(), QStringList{gone});
    EXPECT_EQ(dialogs.messages().size(), 1);
}

TEST_F(TreeTest, RebuildOnAnOpenConnectionLeavesItOpen) {
    open(db);
    // The test opens both itself before the rebuild. It closes cn at the end, since this build
    // mode leaves it open.
    main->cn.open();
    main->rs.open(valdrix::Tab2, main->cn, platform::LockMode::Read);
    main->BuildDatabaseTree(Form1::TreeBuild::RebuildOnOpenConnection);
    EXPECT_TRUE(main->cn.isOpen());
    EXPECT_FALSE(main->rs.isOpen());
    EXPECT_EQ(treeLines().size(), 49);
    main->cn.close();
}

// The root shows the information panel, a balance sheet its figures, a
// firm nothing at all.
TEST_F(TreeTest, NodeClickRoutesByKindOfNode) {
    open(db);
    QTreeWidgetItem* root = main->treeNodes().first();
    // A click on the root fills the info panel, with the database path in Text18.
    main->TreeView1_NodeClick(root);
    EXPECT_FALSE(main->ui().Frame5->isHidden());
    EXPECT_EQ(main->ui().Text18->toPlainText(), db);

    // root->child(0) is Zeta; clicking it keeps Frame5 shown and writes nothing into Text11.
    QTreeWidgetItem* firm = root->child(0);
    tree()->setCurrentItem(firm);
    main->TreeView1_NodeClick(firm);
    EXPECT_FALSE(main->ui().Frame5->isHidden());
    EXPECT_EQ(main->ui().Text11->text(), "");

    // firm->child(1) is "2001". Zeta's periods are "2003", "" and "2001", and the empty one gives
    // no node, so the second child is the third slot.
    QTreeWidgetItem* sheet = firm->child(1);
    // The node is made current before the click handler runs, as a real click would.
    tree()->setCurrentItem(sheet);
    main->TreeView1_NodeClick(sheet);
    EXPECT_TRUE(main->ui().Frame5->isHidden());
    EXPECT_EQ(main->ui().Text11->text(), "Zeta");
    EXPECT_EQ(main->ui().Text10->text(), "2001");
}

TEST_F(TreeTest, TreeHintFollowsTheMode) {
    // Before any open, the tree writes the default hint. The text changes once a database is open,
    // and again in firms mode.
    main->TreeView1_MouseMove();
    EXPECT_EQ(main->hint(), Form1::defaultHint());
    open(db);
    main->TreeView1_MouseMove();
    EXPECT_EQ(main->hint(), "Balance sheets in the selected database, click on the directory of "
                            "database for further information");
    main->on_mnuanalsoc_triggered();
    main->TreeView1_MouseMove();
    EXPECT_EQ(main->hint(), "Tick the balance sheets for the analysis");
}

// ---- Selection ---------------------------------------------------------------------

class SelectionTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        // X holds Y1 to Y9, one more than the eight slots. W shares Y1 and Y2 with X, so in firms
        // mode those periods group balance sheets of both firms. The database is opened here, so
        // the dialogs already hold that open's records.
        sel = path("sel.mdb");
        QStringList eight;
        for (int i = 1; i <= 9; ++i)
            eight << QStringLiteral("Y%1").arg(i);
        makeDatabase(sel, {{"X", eight}, {"W", {"Y1", "Y2"}}});
        open(sel);
    }
    QString sel;
};

TEST_F(SelectionTest, SelectionModeNeedsADatabase) {
    dialogs.clear();
    dialogs.setNextFileCancel();
    dialogs.expectMessage(platform::ui::Answer::Ok);
    // The cancelled Open leaves no database. a1 and antype are then set by hand, so the refused
    // command is seen to empty them.
    main->on_Command1_clicked(); // no database now
    main->a1 = QStringLiteral("kept?");
    main->antype = 1;
    dialogs.expectMessage(platform::ui::Answer::Ok);
    main->on_mnuanalper_triggered();
    // The first box is the cancelled Open's; the second is the refusal.
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages().at(1).text, "Open a database before starting the analysis");
    EXPECT_EQ(dialogs.messages().at(1).icon, Icon::Exclamation);
    EXPECT_EQ(main->a1.toText(), "");
    EXPECT_EQ(main->antype, platform::Value(0));
    EXPECT_FALSE(tree()->checkboxes());
    EXPECT_TRUE(main->ui().Command13->isHidden());
}

TEST_F(SelectionTest, SelectionModesSwitchButtonsAndBoxes) {
    // Frame5 and Frame11 are shown first, so the switch into periods mode is seen to hide them.
    main->ui().Frame5->show();
    main->ui().Frame11->show();
    main->on_mnuanalper_triggered();
    EXPECT_TRUE(tree()->checkboxes());
    EXPECT_FALSE(main->ui().Command13->isHidden());
    EXPECT_TRUE(main->ui().Command14->isHidden());
    EXPECT_TRUE(main->ui().Frame5->isHidden());
    EXPECT_TRUE(main->ui().Frame11->isHidden());
    EXPECT_FALSE(main->ui().Frame3->isHidden());
    userTick(sheetNode("X", "Y1"));
    // The switch to firms mode swaps Command13 for Command14 and drops the tick made in periods
    // mode.
    main->on_mnuanalsoc_triggered();
    EXPECT_TRUE(main->ui().Command13->isHidden());
    EXPECT_FALSE(main->ui().Command14->isHidden());
    EXPECT_TRUE(tickedTexts().isEmpty());
    EXPECT_EQ(main->a1.toText(), "");
}

TEST_F(SelectionTest, TicksFillSlotsInTickOrderAndUnticksShiftUp) {
    main->on_mnuanalper_triggered();
    userTick(sheetNode("X", "Y3"));
    userTick(sheetNode("X", "Y1"));
    userTick(sheetNode("X", "Y2"));
    userTick(sheetNode("X", "Y5"));
    // selection() gives each slot as "firm|period", or "|" for an empty slot. The slots keep tick
    // order, not tree order.
    EXPECT_EQ(selection().mid(0, 5), (QStringList{"X|Y3", "X|Y1", "X|Y2", "X|Y5", "|"}));
    EXPECT_EQ(main->tickedAtLastCheck(), 4);
    EXPECT_EQ(main->spuntx, "X");

    // Unticking Y1 drops slot 2 and moves Y2 and Y5 up by one, which leaves slots 4 and 5 empty.
    userTick(sheetNode("X", "Y1"), false);
    EXPECT_EQ(selection().mid(0, 5), (QStringList{"X|Y3", "X|Y2", "X|Y5", "|", "|"}));
    EXPECT_EQ(main->tickedAtLastCheck(), 3);
    EXPECT_EQ(main->antype, platform::Value(0));
}

TEST_F(SelectionTest, NinthTickTakesNoSlotButCounts) {
    main->on_mnuanalper_triggered();
    for (int i = 1; i <= 9; ++i)
        userTick(sheetNode("X", QStringLiteral("Y%1").arg(i)));
    EXPECT_EQ(selection().last(), "X|Y8");
    EXPECT_EQ(main->tickedAtLastCheck(), 9);
    EXPECT_TRUE(tree()->ticked(sheetNode("X", "Y9")));
    const QStringList before = selection();
    // Unticking Y9, which holds no slot, lowers the count to 8 and leaves every slot as it was.
    userTick(sheetNode("X", "Y9"), false);
    EXPECT_EQ(selection(), before);
    EXPECT_EQ(main->tickedAtLastCheck(), 8);
}

TEST_F(SelectionTest, TickOfAnotherGroupRestarts) {
    // On periods the group is the firm.
    main->on_mnuanalper_triggered();
    userTick(sheetNode("X", "Y1"));
    userTick(sheetNode("X", "Y2"));
    // A tick on firm W while X's ticks are held clears the slots and X's ticks, then starts W's
    // group with this balance sheet.
    userTick(sheetNode("W", "Y2"));
    EXPECT_EQ(selection(), (QStringList{"W|Y2", "|", "|", "|", "|", "|", "|", "|"}));
    EXPECT_EQ(tickedTexts(), QStringList{"Y2"});
    EXPECT_TRUE(tree()->ticked(sheetNode("W", "Y2")));
    EXPECT_EQ(main->tickedAtLastCheck(), 1);
    EXPECT_EQ(main->spuntx, "W");

    // On firms the group is the period.
    main->on_mnuanalsoc_triggered();
    userTick(sheetNode("X", "Y1"));
    // W|Y1 joins X|Y1, since both are in period Y1; W|Y2 then starts a new group for period Y2.
    userTick(sheetNode("W", "Y1"));
    EXPECT_EQ(selection().mid(0, 3), (QStringList{"X|Y1", "W|Y1", "|"}));
    userTick(sheetNode("W", "Y2"));
    EXPECT_EQ(selection().mid(0, 2), (QStringList{"W|Y2", "|"}));
    EXPECT_EQ(main->spuntx, "Y2");
    // An untick on firms drops the slot of the node's firm.
    userTick(sheetNode("X", "Y2"));
    userTick(sheetNode("W", "Y2"), false);
    EXPECT_EQ(selection().mid(0, 2), (QStringList{"X|Y2", "|"}));
}

// A firm with more than forty periods shows as two firm nodes; on periods
// their balance sheets are one group, since the group is the firm's name.
TEST_F(TreeTest, BothNodesOfOneFirmAreOneGroupOnPeriods) {
    // This uses first.mdb, where Big's periods sit under two firm nodes.
    open(db);
    main->on_mnuanalper_triggered();
    userTick(sheetNode("Big", "P2"));
    userTick(sheetNode("Big", "P41"));
    userTick(sheetNode("Big", "P1"));
    // The slots keep tick order (P2, P41, P1), while tickedTexts lists them in tree order.
    EXPECT_EQ(selection().mid(0, 4), (QStringList{"Big|P2", "Big|P41", "Big|P1", "|"}));
    EXPECT_EQ(tickedTexts(), (QStringList{"P1", "P2", "P41"}));
    EXPECT_EQ(main->tickedAtLastCheck(), 3);
}

TEST_F(SelectionTest, AllUntickedThenANewGroupStartsAfresh) {
    main->on_mnuanalper_triggered();
    userTick(sheetNode("X", "Y1"));
    // With every tick gone, W's tick starts a new selection in slot 1.
    userTick(sheetNode("X", "Y1"), false);
    userTick(sheetNode("W", "Y1"));
    EXPECT_EQ(selection().mid(0, 2), (QStringList{"W|Y1", "|"}));
    EXPECT_EQ(main->spuntx, "W");
}

TEST_F(SelectionTest, RootAndFirmTicksAreUndoneALittleLater) {
    main->on_mnuanalper_triggered();
    userTick(sheetNode("X", "Y1"));
    const QStringList before = selection();
    QTreeWidgetItem* root = main->treeNodes().first();
    QTreeWidgetItem* firm = root->child(0);

    for (QTreeWidgetItem* node : {root, firm}) {
        // antype is set to 1 before each tick, to show that the tick sets it to 0 at once. The box
        // itself is cleared later by Timer1, within the 1000 ms the check waits.
        main->antype = 1;
        userTick(node);
        // Still ticked until the timer fires, after the event has returned.
        EXPECT_TRUE(tree()->ticked(node));
        EXPECT_TRUE(main->Timer1()->isActive());
        EXPECT_EQ(main->antype, platform::Value(0));
        QTRY_VERIFY_WITH_TIMEOUT(!tree()->ticked(node), 1000);
        EXPECT_FALSE(main->Timer1()->isActive());
        // The undone tick changes no slot, no count and not spuntx.
        EXPECT_EQ(selection(), before);
        EXPECT_EQ(main->tickedAtLastCheck(), 1);
        EXPECT_EQ(main->spuntx, "X");
    }
}

TEST_F(SelectionTest, ProgramTicksRaiseNoTickEvent) {
    main->on_mnuanalper_triggered();
    // setTicked changes the box without a tick event, so no slot fills and the count stays at 0.
    tree()->setTicked(sheetNode("X", "Y1"), true);
    EXPECT_EQ(main->a1.toText(), "");
    EXPECT_EQ(main->tickedAtLastCheck(), 0);
}

TEST_F(SelectionTest, NewOpenKeepsSlotsUntilTheNextTick) {
    main->on_mnuanalper_triggered();
    userTick(sheetNode("X", "Y1"));
    userTick(sheetNode("X", "Y2"));
    // Opening sel again keeps the checkboxes and the slots. The next tick, although on the same
    // firm X, starts again from slot 1.
    open(sel);
    EXPECT_EQ(main->a2.toText(), "X");
    EXPECT_TRUE(tree()->checkboxes());
    userTick(sheetNode("X", "Y5"));
    EXPECT_EQ(selection().mid(0, 2), (QStringList{"X|Y5", "|"}));
}

} // namespace
