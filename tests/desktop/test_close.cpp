// The main window's close box and Alt+F4 on a real desktop: the window
// manager sends the close request to the main window also while it is
// disabled; while a window it waits for is up, the request changes nothing,
// and Alt+F4 after activating the main window reaches the window it waits
// for instead.

#include "tests/desktop/desktopfixture.h"

using namespace desktoptest;

namespace {

class CloseTest : public DesktopTest {};

TEST_F(CloseTest, WhileAWindowWaitsTheMainWindowDoesNotClose) {
    const Waiting cases[] = {createWindow(), deleteWindow(), aboutWindow(), analysisWindow(),
                             reportWindow()};
    for (const Waiting& c : cases) {
        for (CloseRoad road : {CloseRoad::AltF4, CloseRoad::CloseBox}) {
            SCOPED_TRACE(std::string(c.name) + ", " + name(road));
            QWidget* waiting = c.open();
            ASSERT_NE(waiting, nullptr);
            ASSERT_TRUE(waitUntilShown(waiting));
            ASSERT_TRUE(testsupport::waitFor([&] { return !main->isEnabled(); }))
                << "the main window does not wait";

            if (road == CloseRoad::CloseBox) {
                ASSERT_TRUE(askToClose(main, road));
                waitUntilSettled();
                EXPECT_TRUE(x.viewable(xid(waiting))) << "the waiting window left the screen";
                EXPECT_TRUE(above(waiting, main));
                EXPECT_FALSE(main->isEnabled());
            } else {
                // The greyed main window activated, as the user does before
                // pressing Alt+F4, hands the focus to the window it waits
                // for: Alt+F4 reaches that window, never the main window.
                CloseRequestWatch mainWatch(x, xid(main));
                CloseRequestWatch waitingWatch(x, xid(waiting));
                x.activate(xid(main));
                ASSERT_TRUE(x.windowManagerCaughtUp(30000));
                ASSERT_TRUE(becomesActive(waiting));
                waitUntilSettled();
                ASSERT_TRUE(x.key("alt+F4"));
                EXPECT_TRUE(testsupport::waitFor([&] { return waitingWatch.requests() > 0; }))
                    << "Alt+F4 did not reach the window the main window waits for";
                waitUntilSettled();
                EXPECT_EQ(mainWatch.requests(), 0) << "the main window was asked to close";
            }
            EXPECT_TRUE(main->isVisible());
            EXPECT_TRUE(valdrix::form1().loaded());
            EXPECT_TRUE(x.viewable(xid(main))) << "the main window left the screen";

            c.close();
            ASSERT_TRUE(testsupport::waitFor([&] { return main->isEnabled(); }));
            waitUntilSettled();
        }
    }
}

// The same roads with no window waiting: the main window closes, so the
// requests above did reach its closing.
TEST_F(CloseTest, WithNoWindowWaitingTheMainWindowCloses) {
    for (CloseRoad road : {CloseRoad::CloseBox, CloseRoad::AltF4}) {
        SCOPED_TRACE(name(road));
        if (!valdrix::form1().loaded()) {
            // Closing destroyed it: the next one, as a new run shows it.
            main = &valdrix::form1().get();
            main->showMaximized();
            ASSERT_TRUE(waitUntilShown(main));
            waitUntilSettled();
        }
        const uint32_t id = xid(main);
        ASSERT_TRUE(askToClose(main, road));
        EXPECT_TRUE(testsupport::waitFor([&] { return !x.viewable(id); }))
            << "the main window stayed on screen";
        EXPECT_FALSE(valdrix::form1().loaded());
    }
    main = &valdrix::form1().get();
}

} // namespace
