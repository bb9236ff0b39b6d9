// The main window's close box and Alt+F4 on a real desktop: the window
// manager sends the close request to the main window also while it is
// disabled; while a window it waits for is up, the request changes nothing.

#include "tests/desktop/desktopfixture.h"

#include "app/data/form2.h"
#include "app/data/form3.h"
#include "app/shell/form11.h"
#include "app/window/form9.h"

using namespace desktoptest;

namespace {

class CloseTest : public DesktopTest {
protected:
    void TearDown() override {
        valdrix::form2().unload();
        valdrix::form3().unload();
        valdrix::form11().unload();
        DesktopTest::TearDown();
    }

    // The middle of the close box in the main window's title bar, from the
    // frame the window manager reports: the last button at its right end.
    QPoint closeBox() {
        const uint32_t id = xid(main);
        const std::optional<QMargins> frame = x.frameExtents(id);
        if (!frame || frame->top() < 8)
            return {};
        const QRect outer = x.outerGeometry(id);
        return QPoint(outer.right() - frame->right() - frame->top() / 2,
                      outer.top() + frame->top() / 2);
    }

    enum class Road { AltF4, CloseBox };

    // Asks the main window to close the way the user does; true once the
    // window manager's request has reached the program.
    ::testing::AssertionResult askToClose(Road road) {
        CloseRequestWatch watch(x, xid(main));
        if (road == Road::AltF4) {
            // The window manager closes its active window on Alt+F4.
            x.activate(xid(main));
            if (::testing::AssertionResult active = becomesActive(main); !active)
                return active;
            if (!x.key("alt+F4"))
                return ::testing::AssertionFailure() << "xdotool could not press Alt+F4";
        } else {
            const QPoint at = closeBox();
            if (at.isNull())
                return ::testing::AssertionFailure() << "the main window has no title bar";
            if (!x.click(at))
                return ::testing::AssertionFailure() << "xdotool could not click";
        }
        if (!testsupport::waitFor([&] { return watch.requests() > 0; }))
            return ::testing::AssertionFailure()
                   << "the window manager never asked the main window to close";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(CloseTest, WhileAWindowWaitsTheMainWindowDoesNotClose) {
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"Create new database",
         [&]() -> QWidget* {
             main->on_mnumdbnuovo_triggered();
             return valdrix::form2().peek();
         },
         [] { valdrix::form2().unload(); }},
        {"Delete database",
         [&]() -> QWidget* {
             main->on_mnumdbelim_triggered();
             return valdrix::form3().peek();
         },
         [] { valdrix::form3().unload(); }},
        {"About",
         [&]() -> QWidget* {
             main->on_mnusuppinfo_triggered();
             return valdrix::form11().peek();
         },
         [] { valdrix::form11().unload(); }},
        {"analysis window", [&]() -> QWidget* { return &analyse(periods(2)); },
         [] { valdrix::form6().unload(); }},
        {"report window",
         [&]() -> QWidget* {
             valdrix::Form6& analysis = analyse(periods(2));
             analysis.on_Command6_clicked();
             return valdrix::form9().peek();
         },
         [] { valdrix::form6().unload(); }},
    };
    for (const Case& c : cases) {
        for (Road road : {Road::AltF4, Road::CloseBox}) {
            SCOPED_TRACE(std::string(c.name) + (road == Road::AltF4 ? ", Alt+F4" : ", close box"));
            QWidget* waiting = c.open();
            ASSERT_NE(waiting, nullptr);
            ASSERT_TRUE(waitUntilShown(waiting));
            ASSERT_TRUE(testsupport::waitFor([&] { return !main->isEnabled(); }))
                << "the main window does not wait";

            ASSERT_TRUE(askToClose(road));
            waitUntilSettled();
            EXPECT_TRUE(main->isVisible());
            EXPECT_TRUE(x.viewable(xid(main))) << "the main window left the screen";
            EXPECT_TRUE(x.viewable(xid(waiting))) << "the waiting window left the screen";
            EXPECT_TRUE(above(waiting, main));
            EXPECT_FALSE(main->isEnabled());

            c.close();
            ASSERT_TRUE(testsupport::waitFor([&] { return main->isEnabled(); }));
            waitUntilSettled();
        }
    }
}

// The same roads with no window waiting: the main window closes, so the
// requests above did reach its closing.
TEST_F(CloseTest, WithNoWindowWaitingTheMainWindowCloses) {
    for (Road road : {Road::CloseBox, Road::AltF4}) {
        SCOPED_TRACE(road == Road::AltF4 ? "Alt+F4" : "close box");
        if (!valdrix::form1().loaded()) {
            // Closing destroyed it: the next one, as a new run shows it.
            main = &valdrix::form1().get();
            main->showMaximized();
            ASSERT_TRUE(waitUntilShown(main));
            waitUntilSettled();
        }
        const uint32_t id = xid(main);
        ASSERT_TRUE(askToClose(road));
        EXPECT_TRUE(testsupport::waitFor([&] { return !x.viewable(id); }))
            << "the main window stayed on screen";
        EXPECT_FALSE(valdrix::form1().loaded());
    }
    main = &valdrix::form1().get();
}

} // namespace
