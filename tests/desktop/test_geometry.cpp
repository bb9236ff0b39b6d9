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

    // A double-click on the middle of the title bar, as the user makes it.
    void doubleClickTitleBar() {
        const uint32_t id = xid(main);
        const std::optional<QMargins> frame = x.frameExtents(id);
        ASSERT_TRUE(frame.has_value());
        ASSERT_GE(frame->top(), 8) << "no title bar";
        const QRect outer = x.outerGeometry(id);
        ASSERT_TRUE(x.click(QPoint(outer.center().x(), outer.top() + frame->top() / 2), 2));
    }

    void unmaximiseAndCheck() {
        ASSERT_TRUE(testsupport::waitFor([&] { return x.maximised(xid(main)); }))
            << "the main window is not shown maximised";
        doubleClickTitleBar();
        ASSERT_TRUE(testsupport::waitFor([&] { return !x.maximised(xid(main)); }))
            << "the window manager did not un-maximise the window";
        waitUntilSettled();
        EXPECT_TRUE(inWorkArea());
        EXPECT_TRUE(x.viewable(xid(main)));
        // And maximised again by the same road.
        doubleClickTitleBar();
        EXPECT_TRUE(testsupport::waitFor([&] { return x.maximised(xid(main)); }));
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
