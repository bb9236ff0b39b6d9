// Small screens and display scaling on a real desktop: every button of the
// main window, the analysis window and the report window can be reached,
// and no window lies off the screen. Each suite runs on its own screen
// (see CMakeLists.txt): 1366x768 at 125 % and at 100 %, 1600x1200 at 200 %.

#include "tests/desktop/desktopfixture.h"

#include "app/window/form7.h"
#include "app/window/form8.h"
#include "app/window/form9.h"

#include "ui_form1.h"
#include "ui_form9.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

using namespace desktoptest;

namespace {

class ScreenTest : public DesktopTest {
protected:
    // The buttons of a window that are shown now.
    static QList<QAbstractButton*> shownButtons(QWidget* window) {
        QList<QAbstractButton*> out;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(window))
                out.append(b);
        return out;
    }

    // Every button of the main window, with each strip below the data
    // panel and each Analyse button shown in turn (they share places).
    void expectMainWindowReachable() {
        Ui::Form1& ui = main->ui();
        const QList<QList<QWidget*>> rounds{
            {}, {ui.Frame9, ui.Command13}, {ui.Frame10, ui.Command14}, {ui.Frame11}};
        for (const QList<QWidget*>& round : rounds) {
            for (QWidget* w : round)
                w->show();
            for (QAbstractButton* b : shownButtons(main))
                EXPECT_TRUE(reachable(b));
            for (QWidget* w : round)
                w->hide();
        }
    }

    void expectAnalysisWindowReachable(valdrix::Form6& analysis) {
        EXPECT_TRUE(onScreen(&analysis));
        for (int tab = 1; tab <= 5; ++tab) {
            SCOPED_TRACE(tab);
            clickTab(analysis, tab);
            for (QAbstractButton* b : shownButtons(&analysis))
                EXPECT_TRUE(reachable(b));
        }
    }

    // The report button, clicked as the user would, opens the report.
    void expectReportOpensByAClick(valdrix::Form6& analysis) {
        clickTab(analysis, 2);
        ASSERT_TRUE(clickOn(analysis.ui().Command6));
        ASSERT_TRUE(testsupport::waitFor([] { return valdrix::form9().loaded(); }));
        valdrix::Form9& report = valdrix::form9().get();
        ASSERT_TRUE(waitUntilShown(&report));
        waitUntilSettled();
        EXPECT_TRUE(onScreen(&report));
        for (QAbstractButton* b : shownButtons(&report))
            EXPECT_TRUE(reachable(b));
        EXPECT_TRUE(reachable(report.ui().Combo1));
    }

    // The main window's Open button, clicked as the user would.
    void expectOpenByAClick() {
        store(periods(2));
        dialogs.setNextFileName(db);
        ASSERT_TRUE(clickOn(main->ui().Command1));
        EXPECT_TRUE(testsupport::waitFor([&] { return dialogs.files().size() == 1; }));
        EXPECT_FALSE(treeLines().isEmpty());
    }
};

// 1366x768 at 125 %: the controls no longer fit and scroll.
class SmallScreenTest : public ScreenTest {};

TEST_F(SmallScreenTest, EveryButtonOfTheMainWindowCanBeReached) {
    ASSERT_NEAR(main->devicePixelRatioF(), 1.25, 0.01);
    EXPECT_TRUE(onScreen(main));
    expectMainWindowReachable();
    expectOpenByAClick();
}

TEST_F(SmallScreenTest, EveryButtonOfTheAnalysisAndReportWindowsCanBeReached) {
    valdrix::Form6& analysis = analyse(periods(3));
    ASSERT_TRUE(waitUntilShown(&analysis));
    waitUntilSettled();
    expectAnalysisWindowReachable(analysis);
    expectReportOpensByAClick(analysis);
}

// 1366x768 at 100 %: everything fits, nothing scrolls.
class FullScaleTest : public ScreenTest {};

TEST_F(FullScaleTest, NothingScrollsAndEveryButtonIsInView) {
    ASSERT_NEAR(main->devicePixelRatioF(), 1.0, 0.01);
    auto* central = qobject_cast<QScrollArea*>(main->centralWidget());
    ASSERT_NE(central, nullptr);
    EXPECT_FALSE(central->verticalScrollBar()->isVisible());
    EXPECT_FALSE(central->horizontalScrollBar()->isVisible());
    expectMainWindowReachable();

    valdrix::Form6& analysis = analyse(periods(2));
    ASSERT_TRUE(waitUntilShown(&analysis));
    waitUntilSettled();
    EXPECT_EQ(analysis.findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(x.geometry(xid(&analysis)).size(), QSize(878, 602));
    expectAnalysisWindowReachable(analysis);
    expectReportOpensByAClick(analysis);
    EXPECT_EQ(valdrix::form9().get().findChild<QScrollArea*>(), nullptr);
}

// 1600x1200 at 200 %: the analysis window is wider than the screen.
class DoubleScaleTest : public ScreenTest {};

TEST_F(DoubleScaleTest, TheWindowsStayOnScreenWithEveryButtonReachable) {
    ASSERT_NEAR(main->devicePixelRatioF(), 2.0, 0.01);
    EXPECT_TRUE(onScreen(main));
    expectMainWindowReachable();
    valdrix::Form6& analysis = analyse(periods(2));
    ASSERT_TRUE(waitUntilShown(&analysis));
    waitUntilSettled();
    expectAnalysisWindowReachable(analysis);
    expectReportOpensByAClick(analysis);
}

// The enlarged pictures at 200 %: on screen, picture and Print button
// whole within the frame the window manager draws.
TEST_F(DoubleScaleTest, PictureWindowsShowPictureAndButtonWhole) {
    reporttest::Sheet s{"acme", "2001"};
    s.shareholders = picture("h.png", {200, 120}, Qt::green);
    s.shareGraph = picture("g.png", {90, 40}, Qt::blue);
    valdrix::Form6& analysis = analyse({s});
    ASSERT_TRUE(waitUntilShown(&analysis));
    analysis.Image1_Click();
    analysis.Image2_Click();
    for (QWidget* w : {static_cast<QWidget*>(&valdrix::form7().get()),
                       static_cast<QWidget*>(&valdrix::form8().get())}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        ASSERT_TRUE(waitUntilShown(w));
        waitUntilSettled();
        EXPECT_TRUE(onScreen(w));
        QWidget* picture = w->findChild<QWidget*>("Picture1");
        ASSERT_NE(picture, nullptr);
        const QRect inner = x.geometry(xid(w));
        EXPECT_TRUE(inner.contains(screenRect(picture))) << "the picture is cut";
        EXPECT_TRUE(reachable(w->findChild<QWidget*>("Command1"))) << "the Print button is cut";
    }
}

} // namespace
