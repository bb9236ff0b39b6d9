// Two monitors side by side on one X screen (as RandR reports them), the
// main window on the one that is not primary: the windows it opens, and
// those they open, come centred on its monitor, not on the primary one.

#include "tests/desktop/desktopfixture.h"

#include "app/window/form9.h"

using namespace desktoptest;

namespace {

class MonitorsTest : public DesktopTest {};

TEST_F(MonitorsTest, ChildWindowsOpenCentredOnTheMainWindowsMonitor) {
    const QList<QRect> monitors = x.monitors();
    ASSERT_EQ(monitors.size(), 2) << "run with two monitors (desktop-run.sh --monitors 2)";
    const QRect primary = monitors[0];
    const QRect other = monitors[1];
    ASSERT_FALSE(primary.intersects(other));
    // The user takes the main window to the other monitor and maximises it
    // there: un-maximised by a double-click on its title bar, made smaller,
    // dragged over and maximised again.
    const uint32_t id = xid(main);
    ASSERT_TRUE(doubleClickTitleBarUntil(main, false));
    waitUntilSettled();
    main->resize(800, 600);
    waitUntilSettled();
    ASSERT_TRUE(x.move(id, other.topLeft() + QPoint(200, 100)));
    ASSERT_TRUE(testsupport::waitFor([&] { return other.contains(x.outerGeometry(id)); }))
        << "the main window was not moved to the other monitor: " << x.outerGeometry(id).x() << ','
        << x.outerGeometry(id).y() << ' ' << x.outerGeometry(id).width() << 'x'
        << x.outerGeometry(id).height();
    waitUntilSettled();
    ASSERT_TRUE(doubleClickTitleBarUntil(main, true));
    waitUntilSettled();
    const QRect placed = x.outerGeometry(xid(main));
    ASSERT_TRUE(other.contains(placed))
        << "the main window did not go to the other monitor: " << placed.x() << ',' << placed.y()
        << ' ' << placed.width() << 'x' << placed.height();

    for (const Waiting& c : {aboutWindow(), createWindow(), deleteWindow()}) {
        SCOPED_TRACE(c.name);
        QWidget* w = c.open();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(waitUntilShown(w));
        EXPECT_TRUE(centred(w, other));
        c.close();
        ASSERT_TRUE(testsupport::waitFor([&] { return main->isEnabled(); }));
        waitUntilSettled();
    }

    // A message box, with the pointer on the primary monitor.
    ASSERT_TRUE(x.click(primary.center()));
    {
        RealDialogs real(&dialogs);
        whileModal(
            [] {
                platform::ui::dialogs().message("Something to read", platform::ui::Buttons::Ok,
                                                platform::ui::Icon::Stop, "Error");
            },
            [&](QWidget* box) {
                ASSERT_TRUE(waitUntilShown(box));
                EXPECT_TRUE(other.contains(x.outerGeometry(xid(box)))) << "message box";
            });
    }
    waitUntilSettled();

    // The analysis window over the main window, the report over it.
    valdrix::Form6& analysis = analyse(periods(2));
    ASSERT_TRUE(waitUntilShown(&analysis));
    EXPECT_TRUE(centred(&analysis, other)) << "analysis window";
    analysis.on_Command6_clicked();
    ASSERT_TRUE(valdrix::form9().loaded());
    valdrix::Form9& report = valdrix::form9().get();
    ASSERT_TRUE(waitUntilShown(&report));
    EXPECT_TRUE(centred(&report, other)) << "report window";
}

} // namespace
