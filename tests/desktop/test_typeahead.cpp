// Keys typed ahead through the X server while the share-quantity reminder
// comes up: none is lost, none answers the reminder, and each reaches the
// box it was typed for once the reminder is answered, with a click or the
// buttons' own keys. However long the user pauses, a key that waits is
// followed by every key after it: Return, Escape, N, Tab and Space then
// wait too, and the reminder says so.

#include "tests/desktop/typeahead.h"

#include "platform/system/settingsstore.h"

#include "ui_form1.h"

#include <QAbstractButton>
#include <QMessageBox>

using namespace desktoptest;

namespace {

class TypeAheadTest : public TypeAheadFixture {
protected:
    void SetUp() override { setUpTyping(true); }

    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        const char* setting; // the switch afterwards
    };

    // Types a share quantity and a share price from paper, the reminder
    // coming up at the quantity's first key, and answers it each way:
    // then the quantity is whole, the price reads `price` and the switch is
    // as the answer leaves it, and `after` checks what else it must.
    void eachAnswer(std::initializer_list<Case> cases, const QString& price,
                    const std::function<void()>& after) {
        const QStringList keys{"5", "0",      "0", "0", "0",      "0", "0",
                               "0", "Return", "1", "2", "period", "5"};
        RealDialogs real(&scripted);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            platform::SaveSetting("Valdrix 2.0", "recenti", "help share quantity", "0");
            main->on_mnudatins_triggered();
            ASSERT_TRUE(becomesActive(main));
            main->ui().Text15->setFocus();
            ASSERT_TRUE(testsupport::waitFor([&] { return main->ui().Text15->hasFocus(); }));

            typeAhead(keys, c.answer);
            caughtUpWithServer();
            EXPECT_TRUE(testsupport::waitFor([&] { return main->ui().Text16->text() == price; }))
                << "share price \"" << main->ui().Text16->text().toStdString() << "\"";
            EXPECT_EQ(main->ui().Text15->text(), "50000000");
            EXPECT_EQ(platform::GetSetting("Valdrix 2.0", "recenti", "help share quantity"),
                      QString::fromLatin1(c.setting));
            after();
            waitUntilSettled();
        }
    }

    platform::ui::ScriptedDialogs scripted;
};

TEST_F(TypeAheadTest, KeysTypedWhileTheReminderComesUpGoWhereTheyWereTyped) {
    eachAnswer(
        {
            {"Yes clicked",
             [this](QMessageBox* box) { EXPECT_TRUE(clickOn(box->button(QMessageBox::Yes))); },
             "0"},
            // Keyboard alone: the buttons' own keys, with Alt.
            {"Alt+N", [this](QMessageBox*) { EXPECT_TRUE(x.key("alt+n")); }, "1"},
        },
        "12.5", [this] {
            // Typing goes on where it left off.
            ASSERT_TRUE(becomesActive(main));
            ASSERT_TRUE(x.key("0"));
            EXPECT_TRUE(testsupport::waitFor([&] { return main->ui().Text16->text() == "12.50"; }));
        });
}

// Keys that could answer the reminder, pressed by a user who has read it
// after a pause of seconds, wait behind the figures typed ahead of them:
// the reminder says that keys wait, and is answered with a click. (Before,
// any key after a pause of a second answered it.)
TEST_F(TypeAheadTest, KeysPressedAtTheReminderAfterAPauseWaitBehindTheFigures) {
    const auto waitThenNo = [this](const QStringList& keys) {
        return [this, keys](QMessageBox* box) {
            EXPECT_TRUE(afterAPause(keys));
            EXPECT_TRUE(saysKeysWait(box));
            EXPECT_TRUE(clickOn(box->button(QMessageBox::No)));
        };
    };
    eachAnswer(
        {
            {"Escape after a pause", waitThenNo({"Escape"}), "1"},
            {"N after a pause", waitThenNo({"n"}), "1"},
            {"Space after a pause", waitThenNo({"space"}), "1"},
        },
        "12.5", [this] {
            // Typing goes on where it left off.
            ASSERT_TRUE(becomesActive(main));
            ASSERT_TRUE(x.key("0"));
            EXPECT_TRUE(testsupport::waitFor([&] { return main->ui().Text16->text() == "12.50"; }));
        });
}

// The key that answers the reminder is the last the reminder takes: the
// figures typed on after it reach the panel, however soon they come and
// however slow the program is to read them (here they are all typed before
// it reads any).
TEST_F(TypeAheadTest, KeysTypedAfterTheKeyThatAnswersTheReminderReachThePanel) {
    eachAnswer(
        {
            {"Alt+N, then a figure",
             [this](QMessageBox*) { EXPECT_TRUE(x.key("alt+n") && x.key("0")); }, "1"},
            {"Alt+N after a pause, then a figure",
             [this](QMessageBox*) {
                 EXPECT_TRUE(afterAPause({"alt+n", "0"}));
             },
             "1"},
            // (Before, N or Return after a pause answered it too; with keys
            // waiting they wait: KeysPressedAtTheReminderAfterAPause...)
            {"Alt+Y after a pause, then a figure",
             [this](QMessageBox*) {
                 EXPECT_TRUE(afterAPause({"alt+y", "0"}));
             },
             "0"},
        },
        "12.50", [] {});
}

} // namespace
