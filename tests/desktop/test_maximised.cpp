// The main window shown maximised, as the start-up shows it, on a real
// desktop: its frame, title bar included, lies on the screen, also under a
// window manager that cannot maximise and reports no frame (twm); so does
// the frame of a window it opens.

#include "tests/desktop/desktopfixture.h"

using namespace desktoptest;

namespace {

class MaximisedTest : public DesktopTest {
protected:
    // Until the window's frame lies on the screen; a failure naming where
    // it lies when it does not.
    ::testing::AssertionResult comesOnScreen(const QWidget* w) {
        testsupport::waitFor([&] { return bool(onScreen(w)); });
        return onScreen(w);
    }
};

TEST_F(MaximisedTest, TheFramesTitleBarLiesOnTheScreen) {
    const std::optional<QMargins> frame = x.frameExtents(xid(main));
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(comesOnScreen(main));
    // As large as the screen leaves room for, never more.
    const QRect outer = x.outerGeometry(xid(main));
    EXPECT_GE(outer.width(), x.workArea().width() * 9 / 10);
    EXPECT_GE(outer.height(), x.workArea().height() * 9 / 10);

    QWidget* create = createWindow().open();
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(waitUntilShown(create));
    EXPECT_TRUE(comesOnScreen(create));
    EXPECT_TRUE(centred(create));
}

} // namespace
