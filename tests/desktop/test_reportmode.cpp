// Report mode on a real desktop: the analysis window never reaches the
// screen, and the report window is what the user works with.

#include "tests/desktop/desktopfixture.h"

#include "app/shell/recent.h"
#include "app/window/form9.h"

using namespace desktoptest;
using valdrix::form6;
using valdrix::form9;

namespace {

class ReportModeTest : public DesktopTest {
protected:
    void rememberAnalysis() {
        valdrix::RecentStore store = main->recent();
        store.WriteRecentSlot1(*main, "Analysis on periods, firm (ACME), n° periods (2)");
        store.RefreshRecentMenu(*main);
    }

    // Neither the analysis window's own X window (where it has one) nor any
    // window with its caption was ever put on screen.
    void expectAnalysisNeverShown() {
        valdrix::Form6* analysis = form6().peek();
        ASSERT_NE(analysis, nullptr);
        if (const uint32_t id = xid(analysis)) {
            EXPECT_FALSE(x.viewable(id));
            EXPECT_FALSE(x.takenIn().contains(id)) << "the window manager framed it";
        }
        for (uint32_t client : x.stacking())
            EXPECT_FALSE(x.title(client).startsWith("Financial statement analysis"))
                << x.title(client).toStdString();
    }
};

TEST_F(ReportModeTest, ViewAndPrintLastReportNeverMapsTheAnalysisWindow) {
    store(periods(2));
    select(periods(2));
    rememberAnalysis();
    x.watchTakeIns();

    main->toolbarButton("report")->trigger();
    ASSERT_TRUE(form9().loaded());
    valdrix::Form9& report = form9().get();
    ASSERT_TRUE(waitUntilShown(&report));
    waitUntilSettled();
    expectAnalysisNeverShown();
    EXPECT_TRUE(onScreen(&report));
    EXPECT_TRUE(becomesActive(&report));

    // The main window cannot bury the report.
    clickMainWindow();
    EXPECT_TRUE(above(&report, main));
    expectAnalysisNeverShown();

    // Closing the report ends the run.
    report.close();
    settle();
    EXPECT_FALSE(form6().loaded());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_EQ(main->rep, platform::Value(0));
}

TEST_F(ReportModeTest, AReportRunFromTheFileMenuTwiceInARow) {
    store(periods(3));
    select(periods(3));
    rememberAnalysis();
    x.watchTakeIns();
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        main->on_mnufilereprt_triggered();
        ASSERT_TRUE(form9().loaded());
        ASSERT_TRUE(waitUntilShown(&form9().get()));
        waitUntilSettled();
        expectAnalysisNeverShown();
        form9().get().close();
        settle();
        EXPECT_FALSE(form6().loaded());
    }
}

} // namespace
