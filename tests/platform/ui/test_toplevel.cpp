// Which window a greyed window of the program hands the activation to, and
// which window a dialog belongs to: the window the user showed or worked in
// last, never one the window system activated on its own. (Where the keys
// go on a real desktop, with a window manager, is tested in tests/desktop.)

#include "platform/ui/toplevel.h"

#include "tests/support/events.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace platform::ui;

namespace {

class TopLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        main = std::make_unique<QWidget>();
        main->setWindowTitle("main");
        main->resize(400, 300);
        main->show();
        // The analysis window belongs to the main window, the report to the
        // analysis window.
        analysis = keptWindow("analysis", [this] { return main.get(); });
        report = keptWindow("report", [this] { return analysis.get(); });
        analysis->show();
        report->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(report.get()));
        main->setEnabled(false);
    }

    void TearDown() override {
        report.reset();
        analysis.reset();
        main.reset();
    }

    std::unique_ptr<QWidget> keptWindow(const char* title, std::function<QWidget*()> owner) {
        auto w = std::make_unique<QWidget>();
        w->setWindowTitle(QString::fromLatin1(title));
        w->resize(200, 100);
        adoptWindow(w.get(), WindowRole{std::move(owner), Placement::System, false});
        return w;
    }

    // Until w is the active window; false when it does not become so.
    static bool becomesActive(QWidget* w) {
        return testsupport::waitFor([w] { return QApplication::activeWindow() == w; }, 5000);
    }

    std::unique_ptr<QWidget> main;
    std::unique_ptr<QWidget> analysis;
    std::unique_ptr<QWidget> report;
};

TEST_F(TopLevelTest, AGreyedOwnerHandsOnToTheWindowShownLast) {
    returnActivation(main.get());
    EXPECT_TRUE(becomesActive(report.get()));
    EXPECT_EQ(dialogOwner(), report.get());
}

TEST_F(TopLevelTest, AGreyedOwnerHandsOnToTheWindowTheUserWorkedInLast) {
    // A click in the analysis window: the user works there now.
    QTest::mouseClick(analysis->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    returnActivation(main.get());
    EXPECT_TRUE(becomesActive(analysis.get()));
    // A key in the report takes it back there.
    report->activateWindow();
    ASSERT_TRUE(becomesActive(report.get()));
    QTest::keyClick(report->windowHandle(), Qt::Key_A);
    analysis->activateWindow();
    ASSERT_TRUE(becomesActive(analysis.get()));
    returnActivation(main.get());
    EXPECT_TRUE(becomesActive(report.get()));
}

// A window the window system activates on its own (as a window manager
// activates a greyed window's modal transient in its place) is not where
// the user worked: the greyed window still hands on to the report.
TEST_F(TopLevelTest, AnActivationByTheWindowSystemIsNotWork) {
    analysis->activateWindow();
    ASSERT_TRUE(becomesActive(analysis.get()));
    returnActivation(main.get());
    EXPECT_TRUE(becomesActive(report.get()));
}

// The window activation went back to is the one a dialog opened now
// belongs to while the active window is greyed, and the one greyed windows
// hand on to.
TEST_F(TopLevelTest, TheWindowActivationWentBackToIsTheOneWaitedFor) {
    returnActivation(analysis.get());
    EXPECT_TRUE(becomesActive(analysis.get()));
    main->activateWindow();
    ASSERT_TRUE(becomesActive(main.get()));
    EXPECT_EQ(dialogOwner(), analysis.get());
    returnActivation(main.get());
    EXPECT_TRUE(becomesActive(analysis.get()));
}

TEST_F(TopLevelTest, AHiddenOrGreyedWindowIsNeverHandedTo) {
    report->hide();
    returnActivation(main.get());
    EXPECT_TRUE(becomesActive(analysis.get()));
    analysis->setEnabled(false);
    main->setEnabled(true);
    main->activateWindow();
    ASSERT_TRUE(becomesActive(main.get()));
    main->setEnabled(false);
    // Nothing takes input: nothing is activated.
    returnActivation(main.get());
    testsupport::runQueuedEvents();
    EXPECT_EQ(QApplication::activeWindow(), main.get());
}

} // namespace
