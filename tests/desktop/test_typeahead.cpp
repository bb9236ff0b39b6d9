// Keys typed ahead through the X server while the share-quantity reminder
// comes up: none is lost, none answers the reminder, and each reaches the
// box it was typed for once the reminder is answered.

#include "tests/desktop/desktopfixture.h"

#include "platform/system/settingsstore.h"

#include "ui_form1.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QProcess>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>

using namespace desktoptest;

namespace {

class TypeAheadTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        const QString file = path("typed.mdb");
        browsertest::makeDatabase(file, {}, {});
        main->setCurrentDatabase(file);
        platform::SaveSetting("Valdrix 2.0", "recenti", "help share quantity", "0");
    }

    // Types `keys` (xdotool key names) into whichever window has the
    // keyboard, 30 ms apart, as a practised user types figures from paper,
    // while the program runs; answers the reminder with `answer` (a click
    // on its button, or keys) once every key has reached the program.
    void typeAhead(const QStringList& keys, const std::function<void(QMessageBox*)>& answer) {
        QProcess typist;
        typist.start(
            QStringLiteral("xdotool"),
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} +
                keys);
        ASSERT_TRUE(typist.waitForStarted());
        bool answered = false;
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            seen = seen || box;
            if (typist.state() != QProcess::NotRunning)
                return;
            if (!box) {
                // Every key is typed and the reminder is gone (or never came).
                caughtUpWithServer();
                if (QApplication::activeModalWidget())
                    return;
                poll.stop();
                ADD_FAILURE() << (seen ? "a typed-ahead key answered the reminder"
                                       : "no reminder came up");
                answered = true;
                return;
            }
            poll.stop();
            ASSERT_TRUE(waitUntilShown(box));
            caughtUpWithServer();
            // Every key typed has reached the program: none of them, the
            // Return among them, answered the reminder.
            ASSERT_EQ(QApplication::activeModalWidget(), box) << "a typed-ahead key answered it";
            answer(box);
            answered = true;
        });
        poll.start();
        EXPECT_TRUE(testsupport::waitFor([&] {
            return answered && !QApplication::activeModalWidget() &&
                   typist.state() == QProcess::NotRunning;
        }));
        poll.stop();
        typist.waitForFinished();
    }

    platform::ui::ScriptedDialogs scripted;
};

TEST_F(TypeAheadTest, KeysTypedWhileTheReminderComesUpGoWhereTheyWereTyped) {
    const QStringList keys{"5", "0",      "0", "0", "0",      "0", "0",
                           "0", "Return", "1", "2", "period", "5"};
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        const char* setting; // the switch afterwards
    };
    const Case cases[] = {
        {"Yes clicked",
         [this](QMessageBox* box) { EXPECT_TRUE(clickOn(box->button(QMessageBox::Yes))); }, "0"},
        // Keyboard alone: the buttons' own keys, with Alt.
        {"Alt+N", [this](QMessageBox*) { EXPECT_TRUE(x.key("alt+n")); }, "1"},
    };
    RealDialogs real(&scripted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SaveSetting("Valdrix 2.0", "recenti", "help share quantity", "0");
        main->on_mnudatins_triggered();
        ASSERT_TRUE(becomesActive(main));
        main->ui().Text15->setFocus();
        ASSERT_TRUE(testsupport::waitFor([&] { return main->ui().Text15->hasFocus(); }));

        typeAhead(keys, c.answer);
        EXPECT_TRUE(testsupport::waitFor([&] { return main->ui().Text16->text() == "12.5"; }))
            << "share price \"" << main->ui().Text16->text().toStdString() << "\"";
        EXPECT_EQ(main->ui().Text15->text(), "50000000");
        EXPECT_EQ(platform::GetSetting("Valdrix 2.0", "recenti", "help share quantity"),
                  QString::fromLatin1(c.setting));
        // Typing goes on where it left off.
        ASSERT_TRUE(becomesActive(main));
        ASSERT_TRUE(x.key("0"));
        EXPECT_TRUE(testsupport::waitFor([&] { return main->ui().Text16->text() == "12.50"; }));
        waitUntilSettled();
    }
}

} // namespace
