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

    void unmaximiseAndCheck() {
        ASSERT_TRUE(testsupport::waitFor([&] { return x.maximised(xid(main)); }))
            << "the main window is not shown maximised";
        ASSERT_TRUE(doubleClickTitleBarUntil(main, false));
        waitUntilSettled();
        EXPECT_TRUE(inWorkArea());
        EXPECT_TRUE(x.viewable(xid(main)));
        // And maximised again by the same road.
        EXPECT_TRUE(doubleClickTitleBarUntil(main, true));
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
