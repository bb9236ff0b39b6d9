/*
 * Tests TickTree, a tree widget whose nodes can carry tick boxes. Each parameterised test runs
 * twice through a bool parameter, once with plain QTreeWidgetItem nodes and once with TickNode
 * nodes. Before each test the fixture builds and shows an expanded four-node tree. Tests drive it
 * by program calls, by mouse clicks on a row's box or text, and by the space key, and watch
 * nodeCheck and nodeClick with QSignalSpy. Further tests check that switching the boxes sends no
 * per-node change signals, that the ticked set follows nodes leaving, returning and being deleted,
 * and that counting ticks reads no node data.
 */
#include "platform/ui/ticktree.h"

#include "tests/support/sandbox.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

using namespace platform::ui;

namespace {

// A tree of a database root, one firm and two balance sheets, made of plain
// items or of TickNodes (which answer for their box themselves): both kinds
// behave alike.
class TickTreeTest : public testsupport::SandboxTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The fixed size keeps every row of the expanded tree inside the viewport, so the points
        // from checkPoint and textPoint land on visible rows.
        tree.resize(300, 300);
        root = node("db.mdb");
        tree.addTopLevelItem(root);
        firm = node("ACME");
        root->addChild(firm);
        sheet1 = node("2001");
        sheet2 = node("2002");
        firm->addChildren({sheet1, sheet2});
        // A collapsed child has an empty visual rect, so without expanding, the click points for
        // the sheets would hit nothing.
        tree.expandAll();
        tree.show();
        // Mouse and key events sent before the window is exposed may not reach the rows.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }

    bool tickNodes() const { return GetParam(); }
    QTreeWidgetItem* node(const QString& text) const {
        // Both kinds are built from the single text of column 0, so every test reads the same tree
        // whichever kind the parameter picks.
        return tickNodes() ? new TickNode(text) : new QTreeWidgetItem(QStringList{text});
    }

    // Rebuilds the style option a row is painted with and asks the style where its check indicator
    // sits, so the click lands on the box.
    QPoint checkPoint(QTreeWidgetItem* node) {
        QStyleOptionViewItem opt;
        opt.initFrom(&tree);
        opt.rect = tree.visualItemRect(node);
        // The indicator feature is set whatever the tree's box setting is, so with boxes off the
        // point is still where a box would be.
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        opt.features |= QStyleOptionViewItem::HasDisplay;
        opt.text = node->text(0);
        const QRect r =
            tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, &tree);
        return r.center();
    }
    QPoint textPoint(QTreeWidgetItem* node) {
        // For a row spanning x 40 to 280, the point is x 275 at mid height, far from a box drawn
        // at the row's left.
        QRect r = tree.visualItemRect(node);
        return QPoint(r.right() - 5, r.center().y());
    }

    TickTree tree;
    QTreeWidgetItem* root = nullptr;
    QTreeWidgetItem* firm = nullptr;
    QTreeWidgetItem* sheet1 = nullptr;
    QTreeWidgetItem* sheet2 = nullptr;
};

// Bool runs false, then true, and the lambda names the two runs PlainItems and TickNodes.
INSTANTIATE_TEST_SUITE_P(NodeKinds, TickTreeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TickNodes" : "PlainItems"; });

TEST_P(TickTreeTest, ProgrammaticTicksRaiseNoEvent) {
    // The spy is made before setCheckboxes, so turning the boxes on is also shown to raise no
    // nodeCheck.
    QSignalSpy checks(&tree, &TickTree::nodeCheck);
    tree.setCheckboxes(true);
    tree.setTicked(sheet1, true);
    EXPECT_TRUE(tree.ticked(sheet1));
    EXPECT_EQ(sheet1->checkState(0), Qt::Checked);
    tree.setTicked(sheet1, false);
    EXPECT_FALSE(tree.ticked(sheet1));
    // A text change also alters the item's data; the spy shows it is not taken for a tick either.
    sheet2->setText(0, "2002 renamed");
    EXPECT_EQ(checks.count(), 0);
}

TEST_P(TickTreeTest, UserClickOnTickBoxRaisesTickNotNodeClick) {
    tree.setCheckboxes(true);
    QSignalSpy checks(&tree, &TickTree::nodeCheck);
    QSignalSpy clicks(&tree, &TickTree::nodeClick);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, checkPoint(sheet2));
    ASSERT_EQ(checks.count(), 1);
    EXPECT_EQ(checks[0][0].value<QTreeWidgetItem*>(), sheet2);
    EXPECT_TRUE(tree.ticked(sheet2));
    EXPECT_EQ(sheet2->checkState(0), Qt::Checked);
    EXPECT_EQ(clicks.count(), 0);

    // The second click on the same box unticks it and raises a second nodeCheck.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, checkPoint(sheet2));
    EXPECT_EQ(checks.count(), 2);
    EXPECT_FALSE(tree.ticked(sheet2));
}

TEST_P(TickTreeTest, ClickOnNodeTextIsANodeClick) {
    tree.setCheckboxes(true);
    QSignalSpy checks(&tree, &TickTree::nodeCheck);
    QSignalSpy clicks(&tree, &TickTree::nodeClick);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, textPoint(sheet1));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks[0][0].value<QTreeWidgetItem*>(), sheet1);
    EXPECT_EQ(checks.count(), 0);
}

TEST_P(TickTreeTest, BoxesOffHideTicksAndComeBackWithThem) {
    tree.setCheckboxes(true);
    tree.setTicked(sheet1, true);
    // With boxes off, the check state role is removed, and plain items also lose their checkable
    // flag. TickNodes answer for their box themselves, so only plain items have their flags
    // checked.
    tree.setCheckboxes(false);
    EXPECT_FALSE(sheet1->data(0, Qt::CheckStateRole).isValid());
    if (!tickNodes()) {
        EXPECT_FALSE(sheet1->flags() & Qt::ItemIsUserCheckable);
    }
    EXPECT_TRUE(tree.ticked(sheet1));
    QSignalSpy checks(&tree, &TickTree::nodeCheck);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, textPoint(sheet2));
    // Clicks, the space key and a direct setCheckState all arrive while boxes are off. None raises
    // nodeCheck or ticks sheet2, and turning the boxes back on shows sheet2 unchecked, dropping
    // the outside check state.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, checkPoint(sheet2));
    tree.setCurrentItem(sheet2);
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Space);
    sheet2->setCheckState(0, Qt::Checked); // a check state set from outside
    EXPECT_EQ(checks.count(), 0);
    EXPECT_FALSE(tree.ticked(sheet2));
    tree.setCheckboxes(true);
    EXPECT_EQ(sheet1->checkState(0), Qt::Checked);
    EXPECT_EQ(sheet2->checkState(0), Qt::Unchecked);
}

TEST_P(TickTreeTest, NodesAddedLaterGetBoxesAndNodesListsTreeOrder) {
    tree.setCheckboxes(true);
    QSignalSpy checks(&tree, &TickTree::nodeCheck);
    QTreeWidgetItem* firm2 = node("BETA");
    QTreeWidgetItem* sheet3 = node("2001");
    firm2->addChild(sheet3);
    root->addChild(firm2);
    // Nodes added after the boxes are on get an unchecked box at once, without raising nodeCheck.
    EXPECT_EQ(sheet3->checkState(0), Qt::Unchecked);
    EXPECT_EQ(checks.count(), 0);
    const QList<QTreeWidgetItem*> expected{root, firm, sheet1, sheet2, firm2, sheet3};
    EXPECT_EQ(tree.nodes(), expected);

    tree.setTicked(sheet3, true);
    tree.setTicked(sheet1, true);
    // sheet3 is ticked first, yet it is listed after sheet1: tickedNodes follows tree order, not
    // tick order.
    EXPECT_EQ(tree.tickedNodes(), (QList<QTreeWidgetItem*>{sheet1, sheet3}));
    EXPECT_EQ(tree.tickedCount(), 2);
}

TEST_P(TickTreeTest, KeyboardTickIsAUserTick) {
    tree.setCheckboxes(true);
    QSignalSpy checks(&tree, &TickTree::nodeCheck);
    tree.setCurrentItem(sheet1);
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_EQ(checks.count(), 1);
    EXPECT_TRUE(tree.ticked(sheet1));
}

TEST(TickNodeTest, KeepsItsPicture) {
    QPixmap red(8, 8);
    red.fill(Qt::red);
    QPixmap blue(8, 8);
    blue.fill(Qt::blue);
    TickNode node("2001", QIcon(red));
    EXPECT_EQ(node.text(0), "2001");
    EXPECT_EQ(node.icon(0).pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::red));
    node.setIcon(0, QIcon(blue));
    EXPECT_EQ(node.icon(0).pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::blue));
    // Outside a tick tree it keeps a check state like any item.
    node.setCheckState(0, Qt::Checked);
    EXPECT_EQ(node.checkState(0), Qt::Checked);
}

// Switching the boxes tells the view nothing node by node (it would look
// every node up among its rows: quadratic on a large tree); switching them
// to what they are does nothing at all.
TEST_P(TickTreeTest, SwitchingTheBoxesChangesNoNodeOneByOne) {
    // 50 firms of 40 sheets each, after ACME at index 0. root->child(50) is therefore firm F49,
    // and its child(39) is the last node added.
    for (int f = 0; f < 50; ++f) {
        QTreeWidgetItem* more = node(QStringLiteral("F%1").arg(f));
        for (int p = 0; p < 40; ++p)
            more->addChild(node(QString::number(1991 + p)));
        root->addChild(more);
    }
    // Both the model's dataChanged and the tree's itemChanged are watched, so neither a
    // model-level nor an item-level per-node signal slips through.
    QSignalSpy changes(tree.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy items(&tree, &QTreeWidget::itemChanged);
    tree.setCheckboxes(true);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(items.count(), 0);
    EXPECT_EQ(root->child(50)->child(39)->checkState(0), Qt::Unchecked);
    // Each of the four calls in 183 to 189 is watched, including the repeats that ask for the
    // state already set.
    tree.setCheckboxes(true);
    tree.setCheckboxes(false);
    tree.setCheckboxes(false);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(root->child(50)->child(39)->data(0, Qt::CheckStateRole).isValid());
}

// The ticks are counted as they change: by the user, by the program, and
// by nodes that leave the tree or come back to it ticked.
TEST_P(TickTreeTest, TheTickedNodesFollowEveryChange) {
    using Nodes = QList<QTreeWidgetItem*>;
    tree.setCheckboxes(true);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, checkPoint(sheet2));
    tree.setTicked(sheet1, true);
    tree.setTicked(root, true);
    // Ticks made by click, by program and on the root are listed together, in tree order.
    EXPECT_EQ(tree.tickedNodes(), (Nodes{root, sheet1, sheet2}));
    tree.setTicked(root, false);
    tree.setCheckboxes(false);
    EXPECT_EQ(tree.tickedCount(), 2) << "boxes off keep the ticks";
    tree.setCheckboxes(true);

    // Deleting a ticked node drops it from the ticked list.
    delete sheet2;
    EXPECT_EQ(tree.tickedNodes(), Nodes{sheet1});

    // A firm taken out takes its ticks with it and brings them back.
    QTreeWidgetItem* taken = root->takeChild(root->indexOfChild(firm));
    EXPECT_EQ(tree.tickedCount(), 0);
    EXPECT_FALSE(tree.ticked(sheet1));
    root->addChild(taken);
    EXPECT_EQ(tree.tickedNodes(), Nodes{sheet1});
    EXPECT_EQ(sheet1->checkState(0), Qt::Checked);

    const QList<QTreeWidgetItem*> sheets = firm->takeChildren();
    EXPECT_EQ(tree.tickedCount(), 0);
    firm->addChildren(sheets);
    EXPECT_EQ(tree.tickedNodes(), Nodes{sheet1});

    tree.setCurrentItem(sheet1);
    tree.setFocus();
    // Two presses of space on the current item tick it off, then on again, and the count follows
    // both.
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_EQ(tree.tickedCount(), 0);
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_EQ(tree.tickedNodes(), Nodes{sheet1});

    // A node gone with the tree is no longer ticked; asking reads nothing of it.
    const QTreeWidgetItem* gone = sheet1;
    // clear deletes every node. gone is kept only to ask about a node that has left the tree.
    tree.clear();
    EXPECT_EQ(tree.tickedCount(), 0);
    EXPECT_TRUE(tree.tickedNodes().isEmpty());
    EXPECT_FALSE(tree.ticked(gone));
}

// A plain item that counts how often its data is read.
class CountedItem : public QTreeWidgetItem {
public:
    explicit CountedItem(const QString& text, int& reads)
        : QTreeWidgetItem(QStringList{text}), m_reads(reads) {}
    // data is const, yet it counts through the reference member. The counter belongs to the caller
    // and must outlive the item.
    QVariant data(int column, int role) const override {
        ++m_reads;
        return QTreeWidgetItem::data(column, role);
    }

private:
    int& m_reads;
};

// A tick costs the same on a tree of any size: the tree keeps its count and
// its ticked nodes, and reads no node to answer for them.
TEST(TickTreeCount, CountingTheTicksReadsNoNode) {
    TickTree tree;
    int reads = 0;
    auto* root = new CountedItem("db.mdb", reads);
    tree.addTopLevelItem(root);
    // 100 firms of 40 sheets each. late is F99's last sheet, and early is F2's first.
    for (int f = 0; f < 100; ++f) {
        auto* firm = new CountedItem(QStringLiteral("F%1").arg(f), reads);
        for (int p = 0; p < 40; ++p)
            firm->addChild(new CountedItem(QString::number(1991 + p), reads));
        root->addChild(firm);
    }
    tree.setCheckboxes(true);
    QTreeWidgetItem* late = root->child(99)->child(39);
    QTreeWidgetItem* early = root->child(2)->child(0);
    tree.setTicked(late, true);
    tree.setTicked(early, true);

    // Resetting after setup counts only the reads made by the queries below.
    reads = 0;
    EXPECT_EQ(tree.tickedCount(), 2);
    // early comes first despite being ticked after late, matching tree order.
    EXPECT_EQ(tree.tickedNodes(), (QList<QTreeWidgetItem*>{early, late}));
    EXPECT_TRUE(tree.ticked(late));
    EXPECT_FALSE(tree.ticked(root->child(50)));
    EXPECT_EQ(reads, 0);
}

} // namespace
