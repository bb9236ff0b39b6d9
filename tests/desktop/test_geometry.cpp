// The main window's normal geometry on a real desktop: shown maximised as
// the start-up shows it, then un-maximised by a double-click on its title
// bar (which works also while it is disabled), its frame lies inside the
// work area.

#include "tests/desktop/desktopfixture.h"

#include "app/data/form2.h"

using namespace desktoptest;

namespace {

class MainGeometryTest : public DesktopTest {
protected:
    void TearDown() override {
        valdrix::form2().unload();
        DesktopTest::TearDown();
    }

    // Whether the main window's frame lies inside the work area.
    ::testing::AssertionResult inWorkArea() {
        const QRect frame = x.outerGeometry(xid(main));
        const QRect area = x.workArea();
        if (!frame.isEmpty() && area.contains(frame))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "frame at " << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x'
               << frame.height() << " in a work area at " << area.x() << ',' << area.y() << ' '
               << area.width() << 'x' << area.height();
    }

    // A double-click on the middle of the title bar, as the user makes it,
    // until the window's maximised state is `wanted`. The window manager
    // tells a double-click from two clicks by its own clock: starved of
    // the processor it may take one for two and do nothing, and the user
    // clicks again.
    ::testing::AssertionResult doubleClickTitleBarUntil(bool wanted) {
        const uint32_t id = xid(main);
        const std::optional<QMargins> frame = x.frameExtents(id);
        if (!frame || frame->top() < 8)
            return ::testing::AssertionFailure() << "no title bar";
        for (int attempt = 1; attempt <= 5; ++attempt) {
            const QRect outer = x.outerGeometry(id);
            if (!x.click(QPoint(outer.center().x(), outer.top() + frame->top() / 2), 2))
                return ::testing::AssertionFailure() << "the click could not be made";
            if (testsupport::waitFor([&] { return x.maximised(id) == wanted; }, 5000))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "five double-clicks on the title bar did not "
                                             << (wanted ? "" : "un-") << "maximise the window";
    }

    void unmaximiseAndCheck() {
        ASSERT_TRUE(testsupport::waitFor([&] { return x.maximised(xid(main)); }))
            << "the main window is not shown maximised";
        ASSERT_TRUE(doubleClickTitleBarUntil(false));
        waitUntilSettled();
        EXPECT_TRUE(inWorkArea());
        EXPECT_TRUE(x.viewable(xid(main)));
        // And maximised again by the same road.
        EXPECT_TRUE(doubleClickTitleBarUntil(true));
        waitUntilSettled();
    }
};

TEST_F(MainGeometryTest, UnmaximisedTheFrameFitsTheWorkArea) {
    unmaximiseAndCheck();
}

TEST_F(MainGeometryTest, UnmaximisedWhileDisabledTheFrameFitsTheWorkArea) {
    main->on_mnumdbnuovo_triggered();
    ASSERT_TRUE(waitUntilShown(valdrix::form2().peek()));
    ASSERT_TRUE(testsupport::waitFor([&] { return !main->isEnabled(); }));
    waitUntilSettled();
    unmaximiseAndCheck();
    EXPECT_TRUE(above(valdrix::form2().peek(), main));
}

} // namespace
