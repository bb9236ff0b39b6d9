// Where the focus goes on a real desktop once a window of the program
// closes, or the greyed main window is activated: every window belongs to
// the window that opened it (main window, analysis window, report and
// picture windows); closing one activates the window it belongs to, and
// activating a greyed window activates the window it waits for. Checked by
// the window manager's active window, under window managers that hand the
// focus on differently.

#include "tests/desktop/desktopfixture.h"

#include "app/shell/recent.h"
#include "app/window/form7.h"
#include "app/window/form8.h"
#include "app/window/form9.h"

using namespace desktoptest;
using reporttest::Sheet;

namespace {

class HandBackTest : public DesktopTest {
protected:
    // An analysis with both pictures, its window shown and active.
    valdrix::Form6& analysisWithPictures() {
        Sheet s{"acme", "2001"};
        s.shareholders = picture("h.png", {120, 80}, Qt::green);
        s.shareGraph = picture("g.png", {120, 80}, Qt::blue);
        valdrix::Form6& analysis = analyse({s});
        EXPECT_TRUE(waitUntilShown(&analysis));
        return analysis;
    }

    // The window opened by open, shown and active.
    QWidget* opened(const std::function<QWidget*()>& open) {
        QWidget* w = open();
        if (!w) {
            ADD_FAILURE() << "no window opened";
            return nullptr;
        }
        EXPECT_TRUE(waitUntilShown(w));
        x.activate(xid(w));
        EXPECT_TRUE(becomesActive(w));
        return w;
    }
};

TEST_F(HandBackTest, ClosingAWindowActivatesTheWindowItBelongsTo) {
    valdrix::Form6& analysis = analysisWithPictures();
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
    };
    const Case cases[] = {
        {"report window",
         [&]() -> QWidget* {
             analysis.on_Command6_clicked();
             return valdrix::form9().peek();
         }},
        {"shareholders picture",
         [&]() -> QWidget* {
             analysis.Image1_Click();
             return valdrix::form7().peek();
         }},
        {"share graph picture",
         [&]() -> QWidget* {
             analysis.Image2_Click();
             return valdrix::form8().peek();
         }},
    };
    for (const Case& c : cases) {
        for (CloseRoad road : {CloseRoad::AltF4, CloseRoad::CloseBox}) {
            SCOPED_TRACE(std::string(c.name) + ", " + name(road));
            QWidget* w = opened(c.open);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(x.transientFor(xid(w)), xid(&analysis)) << "not owned by the analysis window";
            const uint32_t id = xid(w);
            ASSERT_TRUE(askToClose(w, road));
            ASSERT_TRUE(testsupport::waitFor([&] { return !x.viewable(id); }));
            EXPECT_TRUE(becomesActive(&analysis));
            EXPECT_FALSE(main->isEnabled());
            waitUntilSettled();
            EXPECT_EQ(x.activeWindow(), xid(&analysis)) << "the focus did not stay";
        }
    }
    // The analysis window itself belongs to the main window.
    ASSERT_TRUE(askToClose(&analysis, CloseRoad::AltF4));
    ASSERT_TRUE(testsupport::waitFor([&] { return main->isEnabled(); }));
    EXPECT_TRUE(becomesActive(main));
    waitUntilSettled();
    EXPECT_EQ(x.activeWindow(), xid(main)) << "the focus did not stay";
}

// In report mode the report window is all there is: closing it ends the
// run and gives the main window back, active.
TEST_F(HandBackTest, ClosingTheReportOfAReportRunActivatesTheMainWindow) {
    store(periods(2));
    select(periods(2));
    valdrix::RecentStore recent = main->recent();
    recent.WriteRecentSlot1(*main, "Analysis on periods, firm (ACME), n° periods (2)");
    recent.RefreshRecentMenu(*main);
    for (CloseRoad road : {CloseRoad::AltF4, CloseRoad::CloseBox}) {
        SCOPED_TRACE(name(road));
        main->on_mnufilereprt_triggered();
        ASSERT_TRUE(valdrix::form9().loaded());
        valdrix::Form9& report = valdrix::form9().get();
        ASSERT_TRUE(waitUntilShown(&report));
        ASSERT_TRUE(becomesActive(&report));
        ASSERT_TRUE(askToClose(&report, road));
        ASSERT_TRUE(testsupport::waitFor([&] { return main->isEnabled(); }));
        EXPECT_FALSE(valdrix::form6().loaded());
        EXPECT_TRUE(becomesActive(main));
        waitUntilSettled();
        EXPECT_EQ(x.activeWindow(), xid(main)) << "the focus did not stay";
    }
}

// The greyed main window activated by the user (a click on it, a pager,
// restoring it from an icon, coming back to its desktop): the window it
// waits for is the active one.
TEST_F(HandBackTest, ActivatingTheGreyedMainWindowActivatesTheWindowItWaitsFor) {
    const Waiting waiting[] = {analysisWindow(), reportWindow(), createWindow(), aboutWindow()};
    struct Road {
        const char* name;
        std::function<void()> activateMain;
    };
    const Road roads[] = {
        {"a pager activates it", [&] { x.activate(xid(main)); }},
        {"a click on it", [&] { clickMainWindow(); }},
        {"restored from its icon",
         [&] {
             ASSERT_TRUE(x.iconify(xid(main)));
             ASSERT_TRUE(testsupport::waitFor([&] { return x.iconic(xid(main)); }))
                 << "the main window was not iconified";
             waitUntilSettled();
             x.activate(xid(main));
             ASSERT_TRUE(testsupport::waitFor([&] { return x.viewable(xid(main)); }));
         }},
        {"back to its desktop",
         [&] {
             const int home = x.currentDesktop();
             ASSERT_TRUE(x.showDesktop(home + 1));
             ASSERT_TRUE(testsupport::waitFor([&] { return !x.viewable(xid(main)); }))
                 << "no other desktop to go to";
             waitUntilSettled();
             ASSERT_TRUE(x.showDesktop(home));
             ASSERT_TRUE(testsupport::waitFor([&] { return x.viewable(xid(main)); }));
         }},
    };
    for (const Waiting& w : waiting) {
        QWidget* window = w.open();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitUntilShown(window));
        ASSERT_TRUE(testsupport::waitFor([&] { return !main->isEnabled(); }));
        // The report belongs to the analysis window: the window manager
        // may give either of the two the focus.
        QList<uint32_t> expected{xid(window)};
        if (window == valdrix::form9().peek())
            expected << xid(valdrix::form6().peek());
        const auto waitedForIsActive = [&] {
            return testsupport::waitFor([&] { return expected.contains(x.activeWindow()); });
        };
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(w.name) + ", " + road.name);
            road.activateMain();
            // The window manager has handled what the road asked of it.
            ASSERT_TRUE(x.windowManagerCaughtUp(30000));
            EXPECT_TRUE(waitedForIsActive())
                << "the active window is \"" << x.title(x.activeWindow()).toStdString() << '"';
            EXPECT_TRUE(x.viewable(xid(window)));
            waitUntilSettled();
            EXPECT_TRUE(expected.contains(x.activeWindow()))
                << "the focus did not stay: \"" << x.title(x.activeWindow()).toStdString() << '"';
        }
        w.close();
        ASSERT_TRUE(testsupport::waitFor([&] { return main->isEnabled(); }));
        waitUntilSettled();
    }
}

} // namespace
