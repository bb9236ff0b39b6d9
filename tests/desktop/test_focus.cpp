// The active window after a modal dialog on a real desktop: once a message
// box, file dialog or printer dialog is closed (Escape, Cancel or OK, as a
// key the user presses), the window it belongs to is active again, never
// the disabled main window behind it.

#include "tests/desktop/desktopfixture.h"

#include "app/data/form3.h"
#include "app/window/form9.h"

#include <QPrinter>

using namespace desktoptest;
namespace ui = platform::ui;

namespace {

class FocusTest : public DesktopTest {
protected:
    // Opens a dialog with open while owner is active, closes it with a real
    // key and checks that owner is active again.
    void closeWithKey(QWidget* owner, const char* key, const std::function<void()>& open) {
        ASSERT_TRUE(becomesActive(owner));
        RealDialogs real(&dialogs);
        bool pressed = false;
        whileModal(open, [&](QWidget* dialog) {
            // The key goes to the dialog once the window manager made it active.
            ASSERT_TRUE(becomesActive(dialog));
            pressed = x.key(QString::fromLatin1(key));
            EXPECT_TRUE(testsupport::waitFor([&] { return !dialog->isVisible(); }))
                << key << " did not close the dialog";
        });
        ASSERT_TRUE(pressed);
        EXPECT_TRUE(becomesActive(owner));
        EXPECT_FALSE(main->isEnabled());
    }
};

TEST_F(FocusTest, TheOwnerIsActiveAgainAfterItsDialog) {
    valdrix::Form6& analysis = analyse(periods(2));
    ASSERT_TRUE(waitUntilShown(&analysis));
    waitUntilSettled();
    {
        SCOPED_TRACE("message box over the analysis window, OK");
        closeWithKey(&analysis, "Return", [] {
            ui::dialogs().message("Something to read", ui::Buttons::Ok, ui::Icon::Stop, "Error");
        });
    }
    // Opened by the user's own click, as window managers that keep
    // programs from taking the focus (xfwm4) want it before they let the
    // new window have it.
    ASSERT_TRUE(becomesActive(&analysis));
    auto* command6 = analysis.findChild<QWidget*>(QStringLiteral("Command6"));
    ASSERT_NE(command6, nullptr);
    ASSERT_TRUE(clickOn(command6));
    ASSERT_TRUE(testsupport::waitFor([] { return valdrix::form9().loaded(); }))
        << "the click did not open the report";
    valdrix::Form9& report = valdrix::form9().get();
    ASSERT_TRUE(waitUntilShown(&report));
    waitUntilSettled();
    {
        SCOPED_TRACE("printer dialog over the report window, Escape");
        closeWithKey(&report, "Escape", [] {
            QPrinter printer;
            ui::dialogs().printDialog(printer);
        });
    }
    {
        SCOPED_TRACE("question over the report window after a click on the main window, No");
        clickMainWindow();
        // The greyed main window hands the click on to the window it waits
        // for, the report.
        closeWithKey(&report, "Escape", [] {
            ui::dialogs().message("Go on ?", ui::Buttons::YesNo, ui::Icon::None, "Attention");
        });
    }
}

TEST_F(FocusTest, TheDeleteWindowIsActiveAgainAfterItsFileDialog) {
    main->on_mnumdbelim_triggered();
    valdrix::Form3& remove = valdrix::form3().get();
    ASSERT_TRUE(waitUntilShown(&remove));
    waitUntilSettled();
    SCOPED_TRACE("file dialog over the delete window, Escape");
    closeWithKey(&remove, "Escape", [&] { remove.on_Command1_clicked(); });
}

} // namespace
