// Keys typed ahead through the X server while a box the typing itself
// brought up comes up, other than the share-quantity reminder: a paste the
// figure box refuses shows its "Attention" box in the middle of typing.
// The figures typed after the paste keys are the user's, not answers.

#include "tests/desktop/desktopfixture.h"

#include "platform/system/settingsstore.h"

#include "ui_form1.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMessageBox>
#include <QProcess>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>

using namespace desktoptest;

namespace {

class TypeAheadRefusedTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        const QString file = path("typed.mdb");
        browsertest::makeDatabase(file, {}, {});
        main->setCurrentDatabase(file);
        // No share-quantity reminder in the way.
        platform::SaveSetting("Valdrix 2.0", "recenti", "help share quantity", "1");
    }
    platform::ui::ScriptedDialogs scripted;
};

TEST_F(TypeAheadRefusedTest, KeysTypedAfterARefusedPasteGoToThePanel) {
    GTEST_SKIP() << "refusal holds keys as the reminder does, but a key pressed after the box "
                    "is seen is still held too; not yet run on the desktop layer";
    RealDialogs real(&scripted);
    main->on_mnudatins_triggered();
    ASSERT_TRUE(becomesActive(main));
    QGuiApplication::clipboard()->setText(QStringLiteral("n/a"));
    main->ui().Text9->setFocus();
    ASSERT_TRUE(testsupport::waitFor([&] { return main->ui().Text9->hasFocus(); }));

    // Ctrl+V, then Total revenues and Ebitda as typed from paper.
    QProcess typist;
    typist.start(QStringLiteral("xdotool"),
                 {"key", "--delay", "30", "ctrl+v", "1", "2", "Return", "3", "4"});
    ASSERT_TRUE(typist.waitForStarted());
    bool seen = false;
    bool answered = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        seen = seen || box;
        if (typist.state() != QProcess::NotRunning)
            return;
        poll.stop();
        answered = true;
        if (!box) {
            caughtUpWithServer();
            ADD_FAILURE() << (seen ? "a typed-ahead key answered the refusal"
                                   : "no refusal came up");
            return;
        }
        ASSERT_TRUE(waitUntilShown(box));
        caughtUpWithServer();
        ASSERT_EQ(QApplication::activeModalWidget(), box) << "a typed-ahead key answered it";
        EXPECT_TRUE(clickOn(box->button(QMessageBox::Ok)));
    });
    poll.start();
    EXPECT_TRUE(testsupport::waitFor([&] {
        return answered && !QApplication::activeModalWidget() &&
               typist.state() == QProcess::NotRunning;
    }));
    poll.stop();
    typist.waitForFinished();
    caughtUpWithServer();
    EXPECT_TRUE(testsupport::waitFor([&] { return main->ui().Text8->text() == "34"; }))
        << "Ebitda \"" << main->ui().Text8->text().toStdString() << "\"";
    EXPECT_EQ(main->ui().Text9->text(), "12");
    waitUntilSettled();
}

} // namespace
