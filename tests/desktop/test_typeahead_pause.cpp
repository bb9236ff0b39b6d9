// A typist reading figures from paper pauses: after each key of the share
// quantity, for half a second, a second and more, or three seconds. The
// reminder the quantity's first key brings up is then on screen before the
// next key. No key is lost and none lands in another box, however long
// the pause: the keys of the figure, the Return after it and the price
// wait behind the reminder, which says so, and reach the panel once it is
// answered. (Before, the first key after a pause of a second answered the
// reminder and the rest of the figure went into the price's box.)

#include "tests/desktop/typeahead.h"

#include "platform/system/settingsstore.h"

#include "ui_form1.h"

#include <QAbstractButton>
#include <QMessageBox>

using namespace desktoptest;

namespace {

class TypeAheadPauseTest : public TypeAheadFixture {
protected:
    void SetUp() override { setUpTyping(true); }

    // INSERT, the focus in the share quantity, the reminder armed.
    void startTyping() {
        platform::SaveSetting("Valdrix 2.0", "recenti", "help share quantity", "0");
        main->on_mnudatins_triggered();
        ASSERT_TRUE(becomesActive(main));
        main->ui().Text15->setFocus();
        ASSERT_TRUE(testsupport::waitFor([&] { return main->ui().Text15->hasFocus(); }));
    }

    platform::ui::ScriptedDialogs scripted;
};

TEST_F(TypeAheadPauseTest, APauseAfterEachKeyOfTheFigureLosesNothing) {
    RealDialogs real(&scripted);
    for (const char* pause : {"0.5", "1.1", "3"}) {
        SCOPED_TRACE(std::string("a pause of ") + pause + " s after each key");
        startTyping();
        typeWithPauses({"5", "1", "2", "5"}, QString::fromLatin1(pause),
                       {"Return", "1", "2", "period", "5"}, [this](QMessageBox* box) {
                           EXPECT_TRUE(saysKeysWait(box));
                           EXPECT_TRUE(clickOn(box->button(QMessageBox::Yes)));
                       });
        caughtUpWithServer();
        EXPECT_TRUE(testsupport::waitFor([&] { return main->ui().Text16->text() == "12.5"; }))
            << "share price \"" << main->ui().Text16->text().toStdString() << "\"";
        EXPECT_EQ(main->ui().Text15->text(), "5125");
        EXPECT_EQ(platform::GetSetting("Valdrix 2.0", "recenti", "help share quantity"), "0");
        waitUntilSettled();
    }
}

// With nothing typed ahead, a key that answers the reminder does, and the
// figure typed after it reaches the panel.
TEST_F(TypeAheadPauseTest, WithNothingWaitingTheUsersKeyAnswersTheReminder) {
    RealDialogs real(&scripted);
    struct Case {
        const char* name;
        QStringList keys;
        const char* setting;
    };
    const Case cases[] = {
        {"Return", {"Return", "0"}, "0"},
        {"N", {"n", "0"}, "1"},
        {"Escape", {"Escape", "0"}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startTyping();
        typeAhead({"5"}, [&](QMessageBox*) { EXPECT_TRUE(afterAPause(c.keys)); });
        caughtUpWithServer();
        EXPECT_TRUE(testsupport::waitFor([&] { return main->ui().Text15->text() == "50"; }))
            << "share quantity \"" << main->ui().Text15->text().toStdString() << "\"";
        EXPECT_EQ(platform::GetSetting("Valdrix 2.0", "recenti", "help share quantity"),
                  QString::fromLatin1(c.setting));
        waitUntilSettled();
    }
}

} // namespace
