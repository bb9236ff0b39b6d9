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

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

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

    // The windows of the analysis window's own, opened as their commands
    // open them.
    struct OwnWindow {
        const char* name;
        std::function<QWidget*()> open;
    };
    static std::vector<OwnWindow> ownWindows(valdrix::Form6& analysis) {
        return {
            {"report window",
             [&analysis]() -> QWidget* {
                 analysis.on_Command6_clicked();
                 return valdrix::form9().peek();
             }},
            {"shareholders picture",
             [&analysis]() -> QWidget* {
                 analysis.Image1_Click();
                 return valdrix::form7().peek();
             }},
            {"share graph picture",
             [&analysis]() -> QWidget* {
                 analysis.Image2_Click();
                 return valdrix::form8().peek();
             }},
        };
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
    const std::vector<OwnWindow> cases = ownWindows(analysis);
    for (const OwnWindow& c : cases) {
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

// The user works in another program: whatever the program's windows do
// meanwhile (the report and a picture close, the analysis window's modal
// state changes), the focus stays there.
TEST_F(HandBackTest, AnotherProgramKeepsTheFocus) {
    valdrix::Form6& analysis = analysisWithPictures();
    analysis.on_Command6_clicked();
    analysis.Image1_Click();
    ASSERT_TRUE(valdrix::form9().loaded());
    ASSERT_TRUE(valdrix::form7().loaded());
    ASSERT_TRUE(waitUntilShown(valdrix::form9().peek()));
    ASSERT_TRUE(waitUntilShown(valdrix::form7().peek()));
    const uint32_t other = x.openWindow("Another program", QRect(40, 40, 300, 200));
    ASSERT_TRUE(testsupport::waitFor([&] { return x.stacking().contains(other); }))
        << "the window manager never took in the other program's window";
    x.activate(other);
    ASSERT_TRUE(testsupport::waitFor([&] { return x.activeWindow() == other; }))
        << "the other program's window never became active";
    waitUntilSettled();
    valdrix::form9().unload();
    valdrix::form7().unload();
    waitUntilSettled();
    EXPECT_EQ(x.activeWindow(), other)
        << "the program took the focus: \"" << x.title(x.activeWindow()).toStdString() << '"';
    EXPECT_TRUE(x.within(x.inputFocus(), other)) << "the keys went to " << x.inputFocus();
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
        QList<const QWidget*> expected{window};
        if (window == valdrix::form9().peek())
            expected << valdrix::form6().peek();
        for (const Road& road : roads) {
            SCOPED_TRACE(std::string(w.name) + ", " + road.name);
            road.activateMain();
            // The window manager has handled what the road asked of it.
            ASSERT_TRUE(x.windowManagerCaughtUp(30000));
            EXPECT_TRUE(becomesActive(expected));
            EXPECT_TRUE(x.viewable(xid(window)));
            waitUntilSettled();
            EXPECT_TRUE(std::any_of(expected.cbegin(), expected.cend(),
                                    [&](const QWidget* w) { return x.activeWindow() == xid(w); }))
                << "the focus did not stay: \"" << x.title(x.activeWindow()).toStdString() << '"';
        }
        w.close();
        ASSERT_TRUE(testsupport::waitFor([&] { return main->isEnabled(); }));
        waitUntilSettled();
    }
}

} // namespace

namespace {

// The analysis window put out of sight while the main window waits for it
// (iconified, sent to another desktop), as far as the window manager lets
// it go alone; the user goes back to the main window: a click on it where
// it stayed on screen, or, where the window manager took it along, from the
// task list as a pager does. The analysis window comes back, active, with
// the keys.
TEST_F(HandBackTest, BackToTheGreyedMainWindowBringsBackTheHiddenAnalysisWindow) {
    struct Road {
        const char* name;
        std::function<void(uint32_t)> hide;
        // Whether the window manager did as asked.
        std::function<bool(uint32_t)> done;
    };
    int home = 0;
    const Road roads[] = {
        {"iconified", [&](uint32_t id) { ASSERT_TRUE(x.iconify(id)); },
         [&](uint32_t id) { return x.iconic(id) && !x.viewable(id); }},
        {"on another desktop", [&](uint32_t id) { x.sendToDesktop(id, home + 1); },
         [&](uint32_t id) { return x.desktopOf(id) == home + 1; }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        valdrix::Form6& analysis = analysisWithPictures();
        const uint32_t id = xid(&analysis);
        ASSERT_TRUE(becomesActive(&analysis));
        home = x.currentDesktop();
        road.hide(id);
        ASSERT_TRUE(x.windowManagerCaughtUp(30000));
        waitUntilSettled();
        if (!road.done(id)) {
            // Refused: the window offers no iconify button (metacity,
            // icewm), or keeps to its owner's desktop.
            std::printf("The window manager keeps the analysis window %s\n", road.name);
        } else {
            // Some window managers go with the window to its desktop: the
            // user goes back to the one the main window is on.
            if (x.currentDesktop() != home) {
                ASSERT_TRUE(x.showDesktop(home));
                ASSERT_TRUE(x.windowManagerCaughtUp(30000));
                waitUntilSettled();
            }
            if (x.viewable(xid(main))) {
                ASSERT_FALSE(x.viewable(id));
                clickMainWindow();
            } else {
                std::printf("The main window went with the analysis window %s\n", road.name);
                x.activate(xid(main));
            }
            ASSERT_TRUE(x.windowManagerCaughtUp(30000));
        }
        EXPECT_TRUE(becomesActive(&analysis));
        EXPECT_TRUE(x.viewable(id));
        waitUntilSettled();
        EXPECT_EQ(x.activeWindow(), id) << "the focus did not stay";
        EXPECT_TRUE(x.within(x.inputFocus(), id)) << "the keys go elsewhere";
        valdrix::form6().unload();
        ASSERT_TRUE(testsupport::waitFor([&] { return main->isEnabled(); }));
        waitUntilSettled();
    }
}

// A pager that activates the greyed main window again and again, faster
// than the window manager and the program answer: when it stops, the window
// the main window waits for has the keys.
TEST_F(HandBackTest, APagerActivatingTheGreyedMainWindowOverAndOver) {
    for (const Waiting& w : {analysisWindow(), aboutWindow()}) {
        SCOPED_TRACE(w.name);
        QWidget* window = w.open();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitUntilShown(window));
        ASSERT_TRUE(testsupport::waitFor([&] { return !main->isEnabled(); }));
        // Fifty requests in five seconds, the program running meanwhile.
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 50; ++i) {
            x.requestActivation(xid(main));
            testsupport::waitFor([&] { return clock.elapsed() >= 100 * (i + 1); });
        }
        ASSERT_TRUE(x.windowManagerCaughtUp(30000));
        EXPECT_TRUE(becomesActive(window));
        waitUntilSettled();
        EXPECT_EQ(x.activeWindow(), xid(window)) << "the focus did not stay";
        EXPECT_TRUE(x.within(x.inputFocus(), xid(window))) << "the keys go elsewhere";
        w.close();
        ASSERT_TRUE(testsupport::waitFor([&] { return main->isEnabled(); }));
        waitUntilSettled();
    }
}

// The report and picture windows closed at the window manager's request
// (its menu, where it offers no close box): the analysis window has the
// keys, also where the window manager knows no active window (twm).
class KeysBackTest : public HandBackTest {};

TEST_F(KeysBackTest, ClosingAReportOrPictureGivesTheKeysToTheAnalysisWindow) {
    valdrix::Form6& analysis = analysisWithPictures();
    const uint32_t id = xid(&analysis);
    const std::vector<OwnWindow> cases = ownWindows(analysis);
    for (const OwnWindow& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = c.open();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(waitUntilShown(w));
        // The user works in it: the pointer on it gives it the keys where
        // the focus follows the pointer; elsewhere it is activated.
        if (x.extendedHints())
            x.activate(xid(w));
        else
            x.focus(xid(w));
        ASSERT_TRUE(testsupport::waitFor([&] { return x.within(x.inputFocus(), xid(w)); }))
            << "the window never got the keys";
        waitUntilSettled();
        const uint32_t closing = xid(w);
        x.requestClose(closing);
        ASSERT_TRUE(testsupport::waitFor([&] { return !x.viewable(closing); }));
        EXPECT_TRUE(testsupport::waitFor([&] { return x.within(x.inputFocus(), id); }))
            << "the keys go to " << x.inputFocus();
        waitUntilSettled();
        EXPECT_TRUE(x.within(x.inputFocus(), id)) << "the keys went on to " << x.inputFocus();
    }
}

} // namespace
