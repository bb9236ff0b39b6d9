#include "platform/sheet/sheetdelegate.h"
#include "platform/sheet/sheetitemmodel.h"
#include "platform/sheet/sheetview.h"
#include "platform/value/failure.h"
#include "tests/platform/sheet/printers.h"
#include "tests/support/drawntext.h"
#include "tests/support/sandbox.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using platform::Sheet;
using platform::SheetItemModel;
using platform::SheetView;

namespace {

// A small table laid out like the analysis tables: labels in A, a merged
// header, a figure column with lines, column A frozen.
class SheetViewTest : public testsupport::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        sheet.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        platform::SheetDisplay d;
        d.viewable = platform::parseRange("a1:z11");
        d.columnHeadings = d.rowHeadings = false;
        d.verticalScrollBar = false;
        d.frozenColumns = 1;
        sheet.setDisplay(d);
        sheet.setColumnWidth("a1", 190);
        sheet.setColumnWidth("b1:q1", 90);
        sheet.setText("a3", "Total revenues");
        sheet.merge("b1:c1");
        sheet.setValue("b1", "2003");
        sheet.setValue("b3", -1234.4);
        sheet.setNumberFormat("b3", "#,##0;[Red]-#,##0");
        sheet.changeStyle("a3", [](platform::CellStyle& s) { s.bold = true; });
        sheet.frame("b1:c1");
        sheet.setLocked("d3", false);
    }
    Sheet sheet;
};

} // namespace

TEST_F(SheetViewTest, ItemModelPassesTheTesterThroughChanges) {
    SheetItemModel model(&sheet);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    sheet.setValue("c5", 7);
    sheet.clear("b1:c5");
    platform::SheetDisplay d = sheet.display();
    d.viewable = platform::parseRange("a1:i13");
    sheet.setDisplay(d);
    EXPECT_EQ(model.rowCount(), 13);
    EXPECT_EQ(model.columnCount(), 9);
}

TEST_F(SheetViewTest, ItemModelShowsTheCellsLook) {
    SheetItemModel model(&sheet);
    QModelIndex b3 = model.index(2, 1);
    EXPECT_EQ(b3.data().toString(), "-1,234");
    EXPECT_EQ(b3.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(b3.data(Qt::EditRole).toString(), "-1234.4");
    EXPECT_TRUE(b3.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    QModelIndex a3 = model.index(2, 0);
    EXPECT_TRUE(a3.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(a3.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
    // A merged block shows the lines of its outer edges.
    const int edges = model.index(0, 1).data(SheetItemModel::LinesRole).toInt();
    EXPECT_EQ(edges, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "B");
}

TEST_F(SheetViewTest, ProtectedLockedCellsCannotBeEdited) {
    SheetItemModel model(&sheet);
    QModelIndex b3 = model.index(2, 1), d3 = model.index(2, 3);
    EXPECT_TRUE(model.flags(b3) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(b3, "55"));
    EXPECT_EQ(sheet.value("b3").toNumber(), 55);
    sheet.protect();
    EXPECT_FALSE(model.flags(b3) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(b3) & Qt::ItemIsSelectable);
    EXPECT_FALSE(model.setData(b3, "66"));
    EXPECT_EQ(sheet.value("b3").toNumber(), 55);
    EXPECT_TRUE(model.flags(d3) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(d3, "=1+1"));
    EXPECT_EQ(sheet.value("d3").toText(), "=1+1");
}

TEST_F(SheetViewTest, ViewFollowsTheSheetsLayout) {
    SheetView view;
    view.resize(827, 217);
    view.setSheet(&sheet);
    view.show();
    QApplication::processEvents();
    EXPECT_FALSE(view.horizontalHeader()->isVisible());
    EXPECT_FALSE(view.verticalHeader()->isVisible());
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view.columnWidth(0), 190);
    EXPECT_EQ(view.rowHeight(0), 17);
    EXPECT_EQ(view.columnSpan(0, 1), 2);
    sheet.setRowHeight("a8", 7);
    EXPECT_EQ(view.rowHeight(7), 7);

    // Column A stays in view: a pane of its width lies over the left edge.
    QTableView* frozen = nullptr;
    for (QTableView* child : view.findChildren<QTableView*>())
        if (child->isVisible() && child->width() == 190)
            frozen = child;
    ASSERT_NE(frozen, nullptr);
    EXPECT_FALSE(frozen->isColumnHidden(0));
    EXPECT_TRUE(frozen->isColumnHidden(1));

    // Selecting a far cell brings it into view beside the frozen column.
    sheet.select("p3");
    const int x = view.columnViewportPosition(15);
    EXPECT_GE(x, 190);
    EXPECT_LE(x + view.columnWidth(15), view.viewport()->width());
}

// A number wider than its column, drawn from its right edge, would lose
// its first digits to the column before and read as a smaller number. Its
// cell is filled with "#" instead, as spreadsheets mark a number that does
// not fit, and its tooltip gives the number; on paper too. A number that
// fits, and a text, are drawn as they are.
TEST_F(SheetViewTest, ANumberTooWideForItsColumnIsMarkedNeverCut) {
    sheet.setValue("b4", 123456789012345678901234567890.0);
    sheet.setNumberFormat("b4", "#,##0;[Red]-#,##0");
    const QString wide = sheet.displayText(4, 2);
    ASSERT_EQ(wide, "123,456,789,012,345,680,000,000,000,000");
    sheet.setText("a4", "A label longer than the first column is wide, cut as text is");
    SheetView view;
    view.resize(827, 217);
    view.setSheet(&sheet);
    view.show();
    QApplication::processEvents();
    auto texts = [&] {
        QStringList all;
        for (const testsupport::DrawnText& t : testsupport::drawnTexts(view))
            all << t.text;
        return all;
    };
    for (bool paper : {false, true}) {
        SCOPED_TRACE(paper ? "printed" : "on screen");
        platform::SheetDelegate::setPrinting(&view, paper);
        const QStringList drawn = texts();
        EXPECT_TRUE(drawn.contains("-1,234"));
        EXPECT_TRUE(drawn.contains(sheet.displayText(4, 1)));
        EXPECT_FALSE(drawn.contains(wide));
        // The frozen column's pane draws its own cells alone.
        const QStringList marks = drawn.filter(QRegularExpression("^#+$"));
        ASSERT_EQ(marks.size(), 1) << drawn.join(" | ").toStdString();
        // As many as the column holds.
        const QFontMetrics metrics(view.model()->index(3, 1).data(Qt::FontRole).value<QFont>());
        EXPECT_LE(metrics.horizontalAdvance(marks[0]), view.columnWidth(1));
        EXPECT_GT(metrics.horizontalAdvance(marks[0] + "##"), view.columnWidth(1) - 2);
    }
    platform::SheetDelegate::setPrinting(&view, false);

    // The tooltip of the cell gives the number; a cell that shows all of
    // its number has none.
    auto tip = [&](int row, int column) {
        const QRect cell = view.visualRect(view.model()->index(row, column));
        QHelpEvent event(QEvent::ToolTip, cell.center(),
                         view.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view.viewport(), &event);
        const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return shown;
    };
    EXPECT_EQ(tip(2, 1), "");
    EXPECT_EQ(tip(3, 1), wide);

    // Wide enough, it shows.
    sheet.setColumnWidth("b1", 400);
    QApplication::processEvents();
    EXPECT_TRUE(texts().contains(wide));
}

TEST_F(SheetViewTest, SelectionIsShared) {
    SheetView view;
    view.setSheet(&sheet);
    sheet.select("b3:d5");
    QModelIndexList selected = view.selectionModel()->selectedIndexes();
    EXPECT_EQ(selected.size(), 9);
    EXPECT_EQ(view.selectionModel()->currentIndex(), view.model()->index(2, 1));
    view.selectionModel()->select(view.model()->index(6, 4), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(sheet.selection(), platform::parseRange("e7"));
}

TEST_F(SheetViewTest, ViewShowsAndHidesWithTheSheet) {
    QWidget window;
    auto* view = new SheetView(&window);
    sheet.setVisible(false);
    view->setSheet(&sheet);
    window.show();
    EXPECT_FALSE(view->isVisible());
    sheet.setVisible(true);
    EXPECT_TRUE(view->isVisible());
}

TEST_F(SheetViewTest, ClickOnALinkFollowsIt) {
    QList<QUrl> opened;
    Sheet::setLinkOpener([&](const QUrl& url) { opened.append(url); });
    sheet.setHyperlink("a3", "http://www.example.com/");
    SheetView view;
    view.resize(600, 200);
    view.setSheet(&sheet);
    view.show();
    QApplication::processEvents();
    emit view.clicked(view.model()->index(2, 0));
    emit view.clicked(view.model()->index(2, 1)); // no link there
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].host(), "www.example.com");
    Sheet::setLinkOpener(nullptr);
}

// The analysis window makes new sheets for every analysis; a view may outlive
// the sheet it showed until it is bound to the next one.
TEST(SheetViewLifetime, ViewOutlivesItsSheet) {
    SheetView view;
    view.resize(400, 200);
    view.show();
    {
        Sheet first;
        first.setValue("a1", 1);
        view.setSheet(&first);
        QApplication::processEvents();
    }
    QApplication::processEvents();
    EXPECT_EQ(view.model()->rowCount(), 0);
    Sheet second;
    second.setValue("b2", 2);
    view.setSheet(&second);
    QApplication::processEvents();
    EXPECT_EQ(view.model()->index(1, 1).data().toString(), "2");
}
