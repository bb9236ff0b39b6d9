// Keyboard-only use on a real desktop: the About window takes the focus and
// closes on Return, Space or Escape; in the report window Tab and Shift+Tab
// go round its controls while the table keeps its arrow keys. Real keys,
// sent to whichever window the window manager gave the focus.

#include "tests/desktop/desktopfixture.h"

#include "app/shell/form11.h"
#include "app/window/form9.h"

#include "ui_form9.h"

#include <QAbstractItemView>

using namespace desktoptest;

namespace {

// Each test here runs on the fixture's real desktop, so keys go through the X server to whichever
// window the window manager made active.
class KeyboardTest : public DesktopTest {};

TEST_F(KeyboardTest, TheAboutWindowTakesTheFocusAndClosesOnItsKeys) {
    // Each round reopens the About window from the menu, because the key pressed in the previous
    // round has closed it.
    for (const char* key : {"Return", "space", "Escape", "KP_Enter"}) {
        SCOPED_TRACE(key);
        main->on_mnusuppinfo_triggered();
        QWidget* about = valdrix::form11().peek();
        ASSERT_NE(about, nullptr);
        ASSERT_TRUE(waitUntilShown(about));
        // The focus comes to it by itself.
        ASSERT_TRUE(becomesActive(about));
        // becomesActive looks at the window manager's active window, while isActiveWindow is Qt's
        // own view; both must agree before the key is sent.
        ASSERT_TRUE(testsupport::waitFor([&] { return about->isActiveWindow(); }));
        ASSERT_TRUE(x.key(QString::fromLatin1(key)));
        EXPECT_TRUE(testsupport::waitFor([] { return !valdrix::form11().loaded(); }))
            << "the key did not close the About window";
        EXPECT_TRUE(testsupport::waitFor([&] { return main->isEnabled(); }));
        EXPECT_TRUE(becomesActive(main));
        waitUntilSettled();
        // When the key failed to close it, the window is unloaded here so the next round still
        // starts from a closed About window.
        if (valdrix::form11().loaded()) {
            valdrix::form11().unload();
            waitUntilSettled();
        }
    }
}

TEST_F(KeyboardTest, TabGoesRoundTheReportWindowAndTheTableKeepsItsArrows) {
    valdrix::Form6& analysis = analyse(periods(2));
    ASSERT_TRUE(waitUntilShown(&analysis));
    analysis.on_Command6_clicked();
    ASSERT_TRUE(valdrix::form9().loaded());
    valdrix::Form9& report = valdrix::form9().get();
    ASSERT_TRUE(waitUntilShown(&report));
    ASSERT_TRUE(becomesActive(&report));
    ASSERT_TRUE(testsupport::waitFor([&] { return report.isActiveWindow(); }));
    auto* table = static_cast<QAbstractItemView*>(report.ui().Spreadsheet1);
    ASSERT_TRUE(table->isVisible());
    const QList<QWidget*> controls{report.ui().Combo1, report.ui().Command1, table};
    // Walks up from the focus widget through its parents, so focus on a child inside one of the
    // three controls counts as that control; nullptr means the focus is outside all of them.
    const auto focused = [&]() -> QWidget* {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (controls.contains(w))
                return w;
        return nullptr;
    };
    for (const char* key : {"Tab", "shift+Tab"}) {
        SCOPED_TRACE(key);
        report.ui().Combo1->setFocus();
        ASSERT_TRUE(testsupport::waitFor([&] { return focused() == report.ui().Combo1; }));
        QList<QWidget*> visited;
        // Three presses for three controls make one full round from Combo1, so the last control
        // reached must be Combo1 again, in either direction.
        for (int i = 0; i < 3; ++i) {
            QWidget* before = focused();
            ASSERT_TRUE(x.key(QString::fromLatin1(key)));
            EXPECT_TRUE(testsupport::waitFor([&] { return focused() != before; }))
                << "the focus stayed on "
                << (before ? before->objectName().toStdString() : std::string("nothing"));
            visited << focused();
        }
        EXPECT_EQ(visited.last(), report.ui().Combo1) << "the round did not come back";
        for (QWidget* control : controls)
            EXPECT_TRUE(visited.contains(control)) << control->objectName().toStdString();
    }
    table->setFocus();
    // Current cell at row 2, column 1: Right should move it to column 2 and Down to row 3, showing
    // the table uses the arrows itself.
    table->setCurrentIndex(table->model()->index(2, 1));
    ASSERT_TRUE(x.key("Right"));
    EXPECT_TRUE(testsupport::waitFor([&] { return table->currentIndex().column() == 2; }));
    ASSERT_TRUE(x.key("Down"));
    EXPECT_TRUE(testsupport::waitFor([&] { return table->currentIndex().row() == 3; }));
    // The arrows must not have moved the focus out of the table.
    EXPECT_EQ(focused(), table);
    // Print pressed from the keyboard alone, with Return and with Space.
    for (const char* key : {"Return", "space"}) {
        SCOPED_TRACE(key);
        report.ui().Command1->setFocus();
        ASSERT_TRUE(testsupport::waitFor([&] { return focused() == report.ui().Command1; }));
        // The count is taken first and the next printer dialog is set to cancel, so each key must
        // show exactly one more dialog without printing.
        const int shown = printer.dialogsShown();
        printer.setNextCancel();
        ASSERT_TRUE(x.key(QString::fromLatin1(key)));
        EXPECT_TRUE(testsupport::waitFor([&] { return printer.dialogsShown() == shown + 1; }))
            << "Print did not answer the key";
    }
}

} // namespace
