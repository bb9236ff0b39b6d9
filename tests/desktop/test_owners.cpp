// Windows the main window waits for stay above it on a real desktop, also
// after a click on the (disabled) main window: the analysis, report and
// picture windows, the database-file windows, About, message boxes and
// file dialogs.

#include "tests/desktop/desktopfixture.h"

#include "app/data/form3.h"
#include "app/data/form4.h"
#include "app/data/form5.h"
#include "app/window/form7.h"
#include "app/window/form8.h"
#include "app/window/form9.h"

#include "ui_form3.h"

using namespace desktoptest;
using reporttest::Sheet;

namespace {

class OwnersTest : public DesktopTest {
protected:
    void TearDown() override {
        valdrix::form4().unload();
        valdrix::form5().unload();
        DesktopTest::TearDown();
    }
};

TEST_F(OwnersTest, AnalysisPictureAndReportWindowsStayAboveTheMainWindow) {
    Sheet s{"acme", "2001"};
    s.shareholders = picture("h.png", {120, 80}, Qt::green);
    s.shareGraph = picture("g.png", {120, 80}, Qt::blue);
    valdrix::Form6& analysis = analyse({s});
    ASSERT_TRUE(waitUntilShown(&analysis));
    EXPECT_EQ(x.transientFor(xid(&analysis)), xid(main));
    EXPECT_TRUE(centred(&analysis));
    clickMainWindow();
    EXPECT_TRUE(above(&analysis, main)) << "analysis window";

    analysis.Image1_Click();
    analysis.Image2_Click();
    valdrix::Form7& holders = valdrix::form7().get();
    valdrix::Form8& graph = valdrix::form8().get();
    ASSERT_TRUE(waitUntilShown(&holders));
    ASSERT_TRUE(waitUntilShown(&graph));
    clickMainWindow();
    EXPECT_TRUE(above(&analysis, main)) << "analysis window";
    EXPECT_TRUE(above(&holders, main)) << "shareholders picture";
    EXPECT_TRUE(above(&graph, main)) << "share graph picture";
    // Owned by the analysis window that opened them.
    EXPECT_EQ(x.transientFor(xid(&holders)), xid(&analysis));
    EXPECT_EQ(x.transientFor(xid(&graph)), xid(&analysis));
    EXPECT_TRUE(above(&holders, &analysis)) << "shareholders picture over the analysis window";
    EXPECT_TRUE(above(&graph, &analysis)) << "share graph picture over the analysis window";

    analysis.on_Command6_clicked();
    ASSERT_TRUE(valdrix::form9().loaded());
    valdrix::Form9& report = valdrix::form9().get();
    ASSERT_TRUE(waitUntilShown(&report));
    clickMainWindow();
    EXPECT_TRUE(above(&report, main)) << "report window";
    EXPECT_TRUE(above(&report, &analysis)) << "report window over the analysis window";
    EXPECT_TRUE(above(&analysis, main)) << "analysis window";
}

TEST_F(OwnersTest, DatabaseWindowsAndAboutStayAboveTheMainWindow) {
    for (const Waiting& c : {createWindow(), deleteWindow(), aboutWindow()}) {
        SCOPED_TRACE(c.name);
        QWidget* w = c.open();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(waitUntilShown(w));
        // Shown first, then the main window disabled (at its activation).
        EXPECT_TRUE(testsupport::waitFor([&] { return !main->isEnabled(); }))
            << "the main window was never disabled";
        clickMainWindow();
        EXPECT_TRUE(above(w, main));
        EXPECT_TRUE(onScreen(w));
        EXPECT_TRUE(centred(w));
        c.close();
        settle();
    }
}

// What the program puts on the screen over a window (menus, tooltips) goes
// by where it thinks the window is. The borderless About window is one the
// window manager takes in without moving it; shown many times, the place is
// read at each moment of that taking in.
TEST_F(OwnersTest, TheProgramKnowsWhereTheAboutWindowIs) {
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        QWidget* about = aboutWindow().open();
        ASSERT_NE(about, nullptr);
        // Exposed: the program has read all the X server said of the window
        // up to its showing.
        ASSERT_TRUE(testsupport::waitFor([&] { return about->windowHandle()->isExposed(); }));
        QPoint real;
        EXPECT_TRUE(testsupport::waitFor([&] {
            real = x.geometry(xid(about)).topLeft();
            return about->mapToGlobal(QPoint(0, 0)) == real;
        })) << "on screen at "
            << real.x() << ',' << real.y() << ", for the program at "
            << about->mapToGlobal(QPoint(0, 0)).x() << ',' << about->mapToGlobal(QPoint(0, 0)).y();
        aboutWindow().close();
        ASSERT_TRUE(testsupport::waitFor([&] { return main->isEnabled(); }));
        if (HasFailure())
            break;
    }
}

TEST_F(OwnersTest, TransferWindowsAndTheirMessagesStayAboveTheMainWindow) {
    RealDialogs real(&dialogs);
    // Nothing to copy: the window's activation ends in a message box.
    for (int which = 4; which <= 5; ++which) {
        SCOPED_TRACE(which);
        QWidget* transfer = nullptr;
        whileModal(
            [&] {
                if (which == 4)
                    valdrix::form4().get().show();
                else
                    valdrix::form5().get().show();
            },
            [&](QWidget* box) {
                transfer = which == 4 ? static_cast<QWidget*>(valdrix::form4().peek())
                                      : valdrix::form5().peek();
                ASSERT_NE(transfer, nullptr);
                ASSERT_TRUE(waitUntilShown(transfer));
                clickMainWindow();
                EXPECT_TRUE(above(transfer, main)) << "transfer window";
                EXPECT_TRUE(above(box, main)) << "message box";
                EXPECT_TRUE(above(box, transfer)) << "message box over its window";
            });
        settle();
    }
}

TEST_F(OwnersTest, MessageBoxesAndFileDialogsStayAboveTheirWindows) {
    valdrix::Form6& analysis = analyse(periods(2));
    ASSERT_TRUE(waitUntilShown(&analysis));
    {
        RealDialogs real(&dialogs);
        whileModal(
            [] {
                platform::ui::dialogs().message("Something to answer", platform::ui::Buttons::Ok,
                                                platform::ui::Icon::Stop, "Error");
            },
            [&](QWidget* box) {
                clickMainWindow();
                EXPECT_TRUE(above(box, main)) << "message box";
                EXPECT_TRUE(above(box, &analysis)) << "message box over the analysis window";
                EXPECT_EQ(x.transientFor(xid(box)), xid(&analysis));
            });
    }
    analysis.close();
    settle();

    main->on_mnumdbelim_triggered();
    valdrix::Form3& remove = valdrix::form3().get();
    ASSERT_TRUE(waitUntilShown(&remove));
    RealDialogs real(&dialogs);
    whileModal([&] { remove.on_Command1_clicked(); },
               [&](QWidget* picker) {
                   clickMainWindow();
                   EXPECT_TRUE(above(picker, main)) << "file dialog";
                   EXPECT_TRUE(above(picker, &remove)) << "file dialog over its window";
                   EXPECT_EQ(x.transientFor(xid(picker)), xid(&remove));
                   EXPECT_TRUE(above(&remove, main)) << "delete window";
               });
}

} // namespace
