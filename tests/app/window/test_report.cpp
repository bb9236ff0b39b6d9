// The report command, the report window and "View and Print last report".

#include "tests/app/window/test_report_fixture.h"
#include "tests/platform/ui/textroads.h"

#include "app/shell/recent.h"

#include "ui_form9.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QLineEdit>
#include <QMimeData>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

using namespace reporttest;
using platform::Value;
using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Icon;
using valdrix::Form6;
using valdrix::form6;
using valdrix::Form9;
using valdrix::form9;

namespace {

const QString kReportError = QStringLiteral("Error creating the graphs,\n"
                                            "maybe there are figures not valid or equal to zero\n"
                                            "where these figures should not be.\n\n"
                                            "Please check the figures and try again");

class ReportCommandTest : public ReportTest {
protected:
    // Makes the report folder unusable: a file of its name.
    void breakReportFolder() {
        QDir(valdrix::reportFolder()).removeRecursively();
        QFile f(valdrix::reportFolder());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    // Stores recent slot 1 as the launch does, for the sheets selected now.
    void rememberAnalysis() {
        valdrix::RecentStore store = main->recent();
        store.WriteRecentSlot1(*main, "Analysis on periods, firm (ACME), n° periods (2)");
        store.RefreshRecentMenu(*main);
    }
};

TEST_F(ReportCommandTest, WritesTheEightPicturesAndOpensTheReport) {
    Form6& w = analyse(periods(3));
    w.on_Command6_clicked();
    for (int page = 1; page <= 8; ++page) {
        SCOPED_TRACE(page);
        QImageReader reader(reportPicture(page));
        EXPECT_EQ(reader.format(), "gif");
        EXPECT_EQ(reader.read().size(), QSize(800, 300));
    }
    ASSERT_TRUE(form9().loaded());
    Form9& r = form9().get();
    EXPECT_TRUE(r.isVisible());
    EXPECT_EQ(r.windowTitle(), "View and Print report");
    EXPECT_FALSE(main->isEnabled());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    // Which graph each tab shows is left alone.
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(w.model().ChartSpace(n).isVisible());
    for (int n = 5; n <= 8; ++n)
        EXPECT_FALSE(w.model().ChartSpace(n).isVisible());
    EXPECT_EQ(r.page(), 1);
}

TEST_F(ReportCommandTest, FiguresThatRefuseASecondGraphStillGiveAReport) {
    Sheet s{"acme", "2001"};
    s.numbers[0] = 0; // total revenues
    s.numbers[7] = 0; // total assets
    Form6& w = analyse({s});
    ASSERT_LE(w.model().unitconto, 0);
    ASSERT_LE(w.model().unitstato, 0);
    w.on_Command6_clicked();
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_TRUE(form9().loaded());
    for (int page = 1; page <= 8; ++page)
        EXPECT_EQ(QImageReader(reportPicture(page)).read().size(), QSize(800, 300)) << page;
}

TEST_F(ReportCommandTest, RunningAgainReplacesThePictures) {
    Form6& w = analyse(periods(2));
    w.on_Command6_clicked();
    form9().unload();
    for (int page = 1; page <= 8; ++page) {
        QFile f(reportPicture(page));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("old");
    }
    w.on_Command6_clicked();
    for (int page = 1; page <= 8; ++page)
        EXPECT_EQ(QImageReader(reportPicture(page)).read().size(), QSize(800, 300)) << page;
}

TEST_F(ReportCommandTest, ReportOpensOnThePageOfTheTabAndGraphShown) {
    Form6& w = analyse(periods(2));
    struct Case {
        int tab;
        bool second;
        int page;
    };
    const Case cases[] = {{1, false, 1}, {2, false, 1}, {2, true, 2},  {3, false, 3}, {3, true, 4},
                          {4, false, 5}, {4, true, 6},  {5, false, 7}, {5, true, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab * 10 + c.second);
        clickTab(w, c.tab);
        if (c.tab > 1 && c.second && w.ui().Command2->isEnabled())
            w.on_Command2_clicked();
        if (c.tab > 1 && !c.second && w.ui().Command1->isEnabled())
            w.on_Command1_clicked();
        w.on_Command6_clicked();
        Form9& r = form9().get();
        EXPECT_EQ(r.page(), c.page);
        EXPECT_EQ(r.ui().Combo1->currentText(), valdrix::reportPageNames().at(c.page - 1));
        const int table = (c.page + 1) / 2;
        platform::SheetView* views[4] = {r.ui().Spreadsheet1, r.ui().Spreadsheet2,
                                         r.ui().Spreadsheet3, r.ui().Spreadsheet4};
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(views[k - 1]->isHidden(), k != table) << k;
        EXPECT_EQ(r.ui().Image1->pixmap().size(), QSize(800, 300));
        // The graph shown in the analysis window is still the one chosen.
        if (c.tab > 1) {
            EXPECT_EQ(w.model().ChartSpace(c.tab - 1).isVisible(), !c.second);
        }
        form9().unload();
    }
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(ReportCommandTest, AFailureInNormalModeLeavesTheAnalysisOpen) {
    Form6& w = analyse(periods(1));
    breakReportFolder();
    platform::ui::WaitCursor::set();
    dialogs.expectMessage(Answer::Ok);
    w.on_Command6_clicked();
    ASSERT_EQ(dialogs.messages().size(), 1);
    const auto& box = dialogs.messages().first();
    EXPECT_EQ(box.text, kReportError);
    EXPECT_EQ(box.text.split('\n').size(), 5);
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, Icon::Stop);
    EXPECT_EQ(box.buttons, Buttons::Ok);
    EXPECT_FALSE(platform::ui::WaitCursor::active());
    EXPECT_FALSE(form9().loaded());
    EXPECT_TRUE(form6().loaded());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(main->isEnabled());
    EXPECT_TRUE(main->rep.isEmpty());
}

TEST_F(ReportCommandTest, AFailureInReportModeUnloadsTheAnalysis) {
    const QString other = path("other.mdb");
    browsertest::makeDatabase(other, {{"acme", {"2001"}}});
    dialogs.setNextFileName(other);
    main->on_Command1_clicked(); // precfile
    const QString opened = main->file.toText();
    store(periods(1));
    select(periods(1));
    main->file = db; // as a re-run points it
    main->cn.setConnectionString(platform::Connection::prefix() + db);
    main->precfile = opened;
    breakReportFolder();
    main->rep = 1;
    dialogs.expectMessage(Answer::Ok);
    form6().get().Show();
    settle();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().text, kReportError);
    EXPECT_FALSE(form6().loaded());
    EXPECT_FALSE(form9().loaded());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(main->rep, Value(0));
    EXPECT_TRUE(main->rep.isNumber());
    EXPECT_EQ(main->file.toText(), opened);
    EXPECT_EQ(main->cn.connectionString(), platform::Connection::prefix() + opened);
}

TEST_F(ReportCommandTest, ReportTablesAreCopiesLaidOutSmall) {
    Form6& w = analyse(periods(3));
    w.on_Command6_clicked();
    Form9& r = form9().get();

    struct Copy {
        int rows, columns;
    };
    const Copy copies[4] = {{11, 17}, {13, 9}, {22, 9}, {13, 9}};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        const platform::Sheet& from = w.model().Spreadsheet(k);
        const platform::Sheet& to = r.reportTable(k);
        for (int row = 1; row <= copies[k - 1].rows; ++row)
            for (int column = 1; column <= copies[k - 1].columns; ++column) {
                EXPECT_EQ(to.displayText(row, column), from.displayText(row, column))
                    << row << "," << column;
                EXPECT_EQ(to.style(row, column).fontSize, 6) << row << "," << column;
            }
        // The explanations column J is not copied.
        EXPECT_TRUE(to.displayText(1, 10).isEmpty());
        EXPECT_TRUE(to.isProtected());
        EXPECT_FALSE(to.isEditable(3, 2));
        EXPECT_EQ(to.activeCell().row, 1);
        EXPECT_EQ(to.activeCell().column, 1);
        const platform::SheetDisplay d = to.display();
        EXPECT_FALSE(d.columnHeadings);
        EXPECT_FALSE(d.rowHeadings);
        EXPECT_FALSE(d.gridlines);
        EXPECT_FALSE(d.horizontalScrollBar);
        EXPECT_FALSE(d.verticalScrollBar);
    }
    EXPECT_FALSE(w.model().Spreadsheet3().displayText(1, 10).isEmpty());

    // Widths: the percentage columns of the income copy narrowed, its value
    // columns as a paste leaves them (the table's default); 80 for B to I of
    // the others.
    const platform::Sheet& income = r.reportTable(1);
    for (int column = 3; column <= 17; column += 2)
        EXPECT_EQ(income.columnWidth(column), 30) << column;
    for (int column = 2; column <= 16; column += 2)
        EXPECT_EQ(income.columnWidth(column), income.defaultColumnWidth()) << column;
    EXPECT_LE(income.columnWidth(1) + 8 * income.defaultColumnWidth() + 8 * 30,
              r.ui().Spreadsheet1->width()); // eight balance sheets fit the page
    for (int k = 2; k <= 4; ++k)
        for (int column = 2; column <= 9; ++column)
            EXPECT_EQ(r.reportTable(k).columnWidth(column), 80) << k << "," << column;
    // Column A fitted to its labels in the small font: narrower than 6 points
    // could not hold "TOTAL ASSETS".
    EXPECT_LT(r.reportTable(2).columnWidth(1), w.model().Spreadsheet2().columnWidth(1) + 1);
    EXPECT_GT(r.reportTable(2).columnWidth(1), 30);

    // Heights: row 8 of the balance sheet, row 6 of the valuation measures,
    // every ratios row.
    EXPECT_EQ(r.reportTable(2).rowHeight(8), 2);
    EXPECT_EQ(r.reportTable(2).rowHeight(7), 17);
    EXPECT_EQ(r.reportTable(4).rowHeight(6), 2);
    for (int row = 1; row <= 22; ++row)
        EXPECT_EQ(r.reportTable(3).rowHeight(row), 11) << row;
}

// Once the report has opened, the Valuation measures range a1:i13 is on the
// clipboard as a spreadsheet's copy leaves it: a row of tab-separated shown
// texts per table row, and the same as an HTML table.
TEST_F(ReportCommandTest, TheValuationMeasuresAreLeftOnTheClipboard) {
    Form6& w = analyse(periods(3));
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own clipboard"));
    w.on_Command6_clicked();
    ASSERT_TRUE(form9().loaded());

    const platform::Sheet& valuation = w.model().Spreadsheet4();
    QStringList rows;
    for (int row = 1; row <= 13; ++row) {
        QStringList cells;
        for (int column = 1; column <= 9; ++column)
            cells << valuation.displayText(row, column);
        rows << cells.join(u'\t');
    }
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    const QString text = copied->text();
    EXPECT_EQ(text, rows.join(u'\n') + u'\n');
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 14); // the last row ends with its line break too
    EXPECT_EQ(lines.at(4).split(u'\t').first(), "Market capitalization");
    EXPECT_EQ(lines.at(4).split(u'\t').at(1), valuation.displayText(5, 2));
    EXPECT_EQ(lines.at(0).split(u'\t').at(3), "2003");
    EXPECT_FALSE(text.contains("Information about")); // column J stays behind

    ASSERT_TRUE(copied->hasHtml());
    const QString html = copied->html();
    EXPECT_EQ(html.count("<tr>"), 13);
    EXPECT_EQ(html.count("<td>"), 13 * 9);
    EXPECT_TRUE(html.contains("<td>Market capitalization</td>"));
}

// With eight balance sheets the tables are at their widest: every column and
// row of the table each page shows lies inside the page area and is drawn
// whole by its view, on an analysis on periods and one on long firm names.
TEST_F(ReportCommandTest, EveryColumnOfEveryPageIsOnThePage) {
    std::vector<Sheet> firms;
    for (int i = 0; i < 8; ++i)
        firms.push_back({QStringLiteral("Firm with a long name %1").arg(i + 1), "2001"});
    for (int antype : {0, 1}) {
        SCOPED_TRACE(antype);
        Form6& w = analyse(antype == 0 ? periods(8) : firms, antype);
        w.on_Command6_clicked();
        Form9& r = form9().get();
        r.show();
        QWidget* page = r.ui().Picture1;
        const QRect area = page->contentsRect();
        const int columns[4] = {17, 9, 9, 9};
        const int rows[4] = {11, 13, 22, 13};
        for (int index = 0; index < 8; ++index) {
            SCOPED_TRACE(index + 1);
            r.ui().Combo1->setCurrentIndex(index);
            const int k = index / 2 + 1;
            platform::SheetView* view =
                page->findChild<platform::SheetView*>(QStringLiteral("Spreadsheet%1").arg(k));
            ASSERT_TRUE(view->isVisible());
            EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
            const QRect shown = view->viewport()->rect();
            for (int c = 0; c < columns[k - 1]; ++c) {
                const QRect cell(view->columnViewportPosition(c), view->rowViewportPosition(0),
                                 view->columnWidth(c), 1);
                EXPECT_TRUE(shown.contains(cell)) << "column " << c + 1;
                const QRect onPage(view->viewport()->mapTo(page, cell.topLeft()), cell.size());
                EXPECT_TRUE(area.contains(onPage)) << "column " << c + 1;
            }
            for (int row = 0; row < rows[k - 1]; ++row) {
                const QRect cell(0, view->rowViewportPosition(row), 1, view->rowHeight(row));
                EXPECT_TRUE(shown.contains(cell)) << "row " << row + 1;
            }
            // The line after the last column is drawn just past it, and shows.
            const int last = columns[k - 1] - 1;
            const QPoint border(view->columnViewportPosition(last) + view->columnWidth(last),
                                view->rowViewportPosition(0) + view->rowHeight(0) / 2);
            EXPECT_TRUE(shown.contains(border));
            EXPECT_NE(view->viewport()->grab().toImage().pixelColor(border), QColor(Qt::white));
            // The label column still holds its longest text.
            EXPECT_GE(r.reportTable(k).columnWidth(1), 100);
        }
        form9().unload();
        form6().unload();
        settle();
    }
}

TEST_F(ReportCommandTest, PageChoiceShowsTheTableAndPicture) {
    Form6& w = analyse(periods(2));
    w.on_Command6_clicked();
    Form9& r = form9().get();
    ASSERT_EQ(r.ui().Combo1->count(), 8);
    EXPECT_EQ(r.ui().Combo1->itemText(0), "Page 1 - Statements of income (graph 1)");
    EXPECT_EQ(r.ui().Combo1->itemText(5), "Page 6 - Ratios (graph 2)");
    EXPECT_EQ(r.ui().Combo1->itemText(7), "Page 8 - Valuation measures (graph 2)");
    // A marker picture per page tells which file each page loads.
    // (The picture loader goes by content, whatever the name says.)
    for (int page = 1; page <= 8; ++page) {
        QImage marker(40 + page, 20, QImage::Format_RGB32);
        marker.fill(Qt::white);
        ASSERT_TRUE(marker.save(reportPicture(page), "PNG"));
    }
    for (int index : {3, 0, 7, 4, 1, 6, 2, 5}) {
        SCOPED_TRACE(index);
        r.ui().Combo1->setCurrentIndex(index);
        EXPECT_EQ(r.page(), index + 1);
        platform::SheetView* views[4] = {r.ui().Spreadsheet1, r.ui().Spreadsheet2,
                                         r.ui().Spreadsheet3, r.ui().Spreadsheet4};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(views[k]->isHidden(), k != index / 2);
        EXPECT_EQ(r.ui().Image1->pixmap().width(), 40 + index + 1);
    }
    // A missing picture leaves the page without one.
    QFile::remove(reportPicture(3));
    r.ui().Combo1->setCurrentIndex(2);
    EXPECT_TRUE(r.ui().Image1->pixmap().isNull());
    EXPECT_FALSE(r.ui().Spreadsheet2->isHidden());
}

TEST_F(ReportCommandTest, TypingIntoThePageListChangesNothing) {
    Form6& w = analyse(periods(1));
    w.on_Command6_clicked();
    Form9& r = form9().get();
    r.ui().Combo1->setCurrentIndex(2);
    const QString text = r.ui().Combo1->currentText();
    QTest::keyClicks(r.ui().Combo1->lineEdit(), "Page 7 x1");
    QTest::keyClick(r.ui().Combo1->lineEdit(), Qt::Key_Backspace);
    QGuiApplication::clipboard()->setText("Page 5 - Ratios (graph 1)");
    QTest::keyClick(r.ui().Combo1->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(r.ui().Combo1->currentText(), text);
    EXPECT_EQ(r.ui().Combo1->lineEdit()->text(), text);
    EXPECT_EQ(r.page(), 3);
    int key = 'a';
    r.Combo1_KeyPress(key);
    EXPECT_EQ(key, 0);
    // Nor text that comes another way.
    for (textroads::Road road : {textroads::Road::PasteKeys, textroads::Road::InputMethod}) {
        SCOPED_TRACE(textroads::name(road));
        textroads::enter(r.ui().Combo1->lineEdit(), "Page 5 - Ratios (graph 1)", road);
        EXPECT_EQ(r.ui().Combo1->lineEdit()->text(), text);
        EXPECT_EQ(r.page(), 3);
    }
}

// Without a mouse: Tab and Shift+Tab go round the page list, Print and the
// table shown; the arrow keys move within the table.
TEST_F(ReportCommandTest, TabReachesEveryControlAndTheTableKeepsItsArrows) {
    Form6& w = analyse(periods(2));
    w.on_Command6_clicked();
    Form9& r = form9().get();
    QApplication::setActiveWindow(&r);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&r));
    QWidget* table = r.ui().Spreadsheet1;
    ASSERT_TRUE(table->isVisible());
    const QList<QWidget*> controls{r.ui().Combo1, r.ui().Command1, table};
    // The control that holds the focus (an editable list holds it in its
    // text field).
    const auto focused = [&]() -> QWidget* {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (controls.contains(w))
                return w;
        return nullptr;
    };
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
        r.ui().Combo1->setFocus();
        QList<QWidget*> visited{focused()};
        for (int i = 0; i < 3; ++i) {
            QWidget* from = QApplication::focusWidget();
            ASSERT_NE(from, nullptr);
            QTest::keyClick(from, back ? Qt::Key_Backtab : Qt::Key_Tab,
                            back ? Qt::ShiftModifier : Qt::NoModifier);
            visited << focused();
        }
        EXPECT_EQ(visited.first(), r.ui().Combo1);
        EXPECT_EQ(visited.last(), r.ui().Combo1) << "the round did not come back";
        for (QWidget* control : controls)
            EXPECT_TRUE(visited.contains(control)) << control->objectName().toStdString();
    }
    table->setFocus();
    auto* view = static_cast<QAbstractItemView*>(table);
    view->setCurrentIndex(view->model()->index(2, 1));
    QTest::keyClick(table, Qt::Key_Right);
    EXPECT_EQ(view->currentIndex().column(), 2);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().row(), 3);
    EXPECT_EQ(focused(), table);
}

TEST_F(ReportCommandTest, PrintingCopiesGivesThatManyPagesInOneDocument) {
    Form6& w = analyse(periods(2));
    w.on_Command6_clicked();
    Form9& r = form9().get();
    int controlsShown = 0;
    printer.onPage = [&](const QImage&) {
        controlsShown +=
            !r.ui().Command1->isHidden() + !r.ui().Frame1->isHidden() + !r.ui().Combo1->isHidden();
    };
    printer.setNextPrinter(2);
    r.on_Command1_clicked();
    ASSERT_EQ(printer.sent().size(), 1);
    const auto& pages = printer.sent().first().pages;
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(controlsShown, 0);
    EXPECT_EQ(r.copies(), 2);
    for (const QImage& page : pages) {
        EXPECT_EQ(page.size(), r.size());
        // Plain background where the print button was.
        EXPECT_EQ(page.pixelColor(r.ui().Command1->geometry().center()), QColor(Qt::white));
    }
    EXPECT_TRUE(printer.sent().first().landscape); // the window is wider than high
    EXPECT_FALSE(r.ui().Command1->isHidden());
    EXPECT_FALSE(r.ui().Frame1->isHidden());
    EXPECT_FALSE(r.ui().Combo1->isHidden());
    EXPECT_EQ(r.palette().color(QPalette::Window), QColor(212, 208, 200));

    // Cancel, now and later: nothing printed, no message, copies kept.
    printer.setNextCancel();
    r.on_Command1_clicked();
    EXPECT_EQ(printer.sent().size(), 1);
    EXPECT_EQ(r.copies(), 2);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_FALSE(r.ui().Command1->isHidden());
}

// A printed page is the window drawn at the paper's resolution, not a
// picture of the screen stretched: at 300 dots per inch it is 300/96 times
// the window's size, and its texts are as sharp as the paper. The cell that
// the table keeps selected shows no highlight on paper, nor does a table
// that has the focus.
TEST_F(ReportCommandTest, PrintingDrawsTheWindowAtThePapersResolution) {
    Form6& w = analyse(periods(8));
    w.on_Command6_clicked();
    Form9& r = form9().get();
    r.show();
    platform::SheetView* table = r.ui().Spreadsheet1;
    table->setFocus();
    const QModelIndex a1 = table->model()->index(0, 0);
    ASSERT_TRUE(table->selectionModel()->isSelected(a1));
    // A corner of A1, clear of its text.
    const QPoint corner =
        table->viewport()->mapTo(&r, table->visualRect(a1).topLeft() + QPoint(2, 2));
    const QColor plain = a1.data(Qt::BackgroundRole).isValid()
                             ? a1.data(Qt::BackgroundRole).value<QColor>()
                             : QColor(Qt::white);
    ASSERT_NE(r.grab().toImage().pixelColor(corner), plain); // highlighted on screen

    const QImage page = printOnePage(300, [&] { r.on_Command1_clicked(); });
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), (QSizeF(r.size()) * 300 / 96).toSize());
    const double scale = 300.0 / 96;
    EXPECT_EQ(page.pixelColor((QPointF(corner) * scale).toPoint()), plain);
    // The window's own look comes back afterwards.
    EXPECT_NE(r.grab().toImage().pixelColor(corner), plain);
}

// On paper larger than the window, as A4 is, the printed page area grows to
// fill the paper's width (here the binding side) in its own proportions.
TEST_F(ReportCommandTest, APrintedPageFillsThePaper) {
    Form6& w = analyse(periods(3));
    w.on_Command6_clicked();
    Form9& r = form9().get();
    const QSize a4(1123, 794); // landscape, at 96 dots per inch
    printer.setPaperSize(a4);
    const QImage page = printOnePage(96, [&] { r.on_Command1_clicked(); });
    ASSERT_EQ(page.size(), a4);
    QRect drawn;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixelColor(x, y) != QColor(Qt::white))
                drawn |= QRect(x, y, 1, 1);
    // The page area's frame, from 16 to 945 of the window's 961 pixels.
    const double scale = double(a4.width()) / r.width();
    EXPECT_NEAR(drawn.left(), 16 * scale, 3);
    EXPECT_NEAR(drawn.right(), 945 * scale, 3);
    EXPECT_LT(drawn.bottom(), a4.height());
}

TEST_F(ReportCommandTest, ClosingInNormalModeLeavesTheAnalysis) {
    Form6& w = analyse(periods(1));
    w.on_Command6_clicked();
    form9().get().close();
    settle();
    EXPECT_FALSE(form9().loaded());
    EXPECT_TRUE(form6().loaded());
    EXPECT_FALSE(main->isEnabled());
    EXPECT_EQ(main->rep, Value(0));
    EXPECT_TRUE(main->rep.isNumber());
    // Closing the analysis window then hands the main window back.
    form6().get().close();
    EXPECT_TRUE(main->isEnabled());
}

TEST_F(ReportCommandTest, ClosingInReportModeUnloadsTheAnalysisOnce) {
    store(periods(2));
    select(periods(2));
    main->rep = 1;
    main->darecenti = 1;
    Form6& w = form6().get();
    w.Show();
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(form9().loaded());
    Form9& r = form9().get();
    EXPECT_TRUE(r.isVisible());
    EXPECT_EQ(r.page(), 1); // nothing moved the analysis window off General info

    int analysisGone = 0, reportGone = 0;
    QObject::connect(&w, &QObject::destroyed, [&] { ++analysisGone; });
    QObject::connect(&r, &QObject::destroyed, [&] { ++reportGone; });
    r.close();
    settle();
    EXPECT_EQ(analysisGone, 1);
    EXPECT_EQ(reportGone, 1);
    EXPECT_FALSE(form6().loaded());
    EXPECT_FALSE(form9().loaded());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(main->rep, Value(0));
    // The analysis window's closing ran to its end, once.
    EXPECT_EQ(main->darecenti, Value(0));
    EXPECT_EQ(selection(), QStringList(8, "|"));
}

TEST_F(ReportCommandTest, ClosingTheAnalysisClosesTheReportOnce) {
    Form6& w = analyse(periods(1));
    w.on_Command6_clicked();
    Form9& r = form9().get();
    int reportGone = 0;
    QObject::connect(&r, &QObject::destroyed, [&] { ++reportGone; });
    w.close();
    settle();
    EXPECT_EQ(reportGone, 1);
    EXPECT_FALSE(form9().loaded());
    EXPECT_FALSE(form6().loaded());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(main->rep, Value(0));
}

TEST_F(ReportCommandTest, ReportModeKeepsTheFocusOnlyInReportMode) {
    Form6& w = analyse(periods(1));
    w.on_Command6_clicked();
    Form9& r = form9().get();
    QWidget other;
    other.show();
    auto activate = [](QWidget& window) {
        window.activateWindow();
        for (int i = 0; i < 3; ++i)
            settle();
    };
    // Normal mode: another window keeps the focus the user gave it.
    activate(r);
    ASSERT_TRUE(r.isActiveWindow());
    activate(other);
    EXPECT_TRUE(other.isActiveWindow());
    // Report mode: the report window takes it back.
    main->rep = 1;
    activate(r);
    activate(other);
    EXPECT_TRUE(r.isActiveWindow());
    main->rep = 0;
}

TEST_F(ReportCommandTest, ViewAndPrintLastReportRerunsRecentSlotOne) {
    store(periods(2));
    select(periods(2));
    rememberAnalysis();
    const QString opened = main->file.toText();
    main->toolbarButton("report")->trigger();
    ASSERT_TRUE(form6().loaded());
    EXPECT_FALSE(form6().get().isVisible());
    ASSERT_TRUE(form9().loaded());
    EXPECT_TRUE(form9().get().isVisible());
    EXPECT_EQ(form9().get().page(), 1);
    EXPECT_EQ(main->rep, Value(1));
    EXPECT_FALSE(main->isEnabled());
    EXPECT_EQ(form9().get().reportTable(1).displayText(1, 2),
              form6().get().model().Spreadsheet1().displayText(1, 2));

    form9().get().close();
    settle();
    EXPECT_FALSE(form6().loaded());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(main->rep, Value(0));
    EXPECT_EQ(main->darecenti, Value(0));
    EXPECT_EQ(main->file.toText(), opened);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(ReportCommandTest, ViewAndPrintLastReportWithoutAnAnalysis) {
    // No recent analysis: nothing happens.
    valdrix::RecentStore recent = main->recent();
    recent.InitSettingsStore();
    recent.RefreshRecentMenu(*main);
    ASSERT_EQ(main->recentCaption(1), "1- ");
    main->on_mnufilereprt_triggered();
    EXPECT_FALSE(form6().loaded());
    EXPECT_TRUE(main->rep.isEmpty());

    // The database is gone and the user does not look for it.
    store(periods(1));
    select(periods(1));
    rememberAnalysis();
    QFile::remove(db);
    dialogs.expectMessage(Answer::No);
    main->on_mnufilereprt_triggered();
    EXPECT_FALSE(form6().loaded());
    EXPECT_FALSE(form9().loaded());
    EXPECT_EQ(main->rep, Value(0));
    EXPECT_TRUE(main->isEnabled());
}

// The real printers' path, into a PDF file: the copies are pages of one
// document, not copies of it.
class PdfDialogs : public platform::ui::ScriptedDialogs {
public:
    QString file;
    int copies = 1;
    bool landscape = false; // as the dialog was offered
    bool printDialog(QPrinter& printer) override {
        landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setCopyCount(copies);
        return true;
    }
};

// The output of a poppler tool run on a file.
QString poppler(const QString& tool, const QStringList& arguments) {
    QProcess run;
    run.start(tool, arguments);
    if (!run.waitForFinished(30000) || run.exitCode() != 0)
        return QStringLiteral("%1 failed: %2")
            .arg(tool, QString::fromLocal8Bit(run.readAllStandardError()));
    return QString::fromUtf8(run.readAllStandardOutput());
}

TEST_F(ReportCommandTest, QtPrintingPutsTheCopiesIntoOnePdf) {
    Form6& w = analyse(periods(2));
    w.on_Command6_clicked();
    platform::ui::QtPrinting qt;
    platform::ui::setPrinting(&qt);
    PdfDialogs pdf;
    pdf.file = path("report.pdf");
    pdf.copies = 3;
    pdf.install();
    form9().get().on_Command1_clicked();
    platform::ui::setPrinting(&printer);
    dialogs.install();

    QFile f(pdf.file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    int pages = 0;
    for (qsizetype at = bytes.indexOf("/Type /Page"); at >= 0;
         at = bytes.indexOf("/Type /Page", at + 1))
        pages += bytes.mid(at, 12) != "/Type /Pages";
    EXPECT_EQ(pages, 3);
    EXPECT_TRUE(pdf.landscape);
}

// A page printed into a PDF holds the table's texts as text, in the user's
// number format, and the graph drawn from the chart: no picture, its axis
// labels and legend as text.
TEST_F(ReportCommandTest, APrintedPageHoldsTheTableAsText) {
    Form6& w = analyse(periods(8));
    w.on_Command6_clicked();
    Form9& r = form9().get();
    r.ui().Combo1->setCurrentIndex(1);
    platform::ui::QtPrinting qt;
    platform::ui::setPrinting(&qt);
    PdfDialogs pdf;
    pdf.file = path("page 2.pdf");
    pdf.install();
    r.on_Command1_clicked();
    platform::ui::setPrinting(&printer);
    dialogs.install();

    const QString text = poppler("pdftotext", {"-layout", pdf.file, "-"});
    const QLocale shown;
    QStringList wanted{"Total revenues",
                       "Income before minority interests",
                       "Net income",
                       "ACME",
                       "2001",
                       "2008",
                       "1" + shown.groupSeparator() + "000",
                       "1" + shown.groupSeparator() + "700",
                       shown.negativeSign() + "136"};
    const platform::ChartDescription graph = w.model().ChartSpace(5).describe();
    ASSERT_GE(graph.valueLabels.size(), 3);
    for (const auto& label : graph.valueLabels)
        wanted << label.text;
    // A grouping blank of the locale (such as French's narrow no-break
    // space) comes out of the PDF as a plain blank.
    auto plainBlanks = [](QString t) {
        for (QChar& c : t)
            if (c.isSpace())
                c = u' ';
        return t;
    };
    for (const QString& word : wanted)
        EXPECT_TRUE(plainBlanks(text).contains(plainBlanks(word))) << word.toStdString() << "\n"
                                                                   << text.toStdString();
    EXPECT_FALSE(text.contains("Select page for printing"));
    // pdfimages lists two header lines, then one line per picture: none.
    const QString images = poppler("pdfimages", {"-list", pdf.file});
    EXPECT_EQ(images.trimmed().split(u'\n').size(), 2) << images.toStdString();
}

} // namespace
