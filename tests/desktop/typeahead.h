#pragma once

// Keys typed ahead through the X server while a box the typing itself
// brings up comes up, and keys pressed at that box once the user has read
// it: shared by the type-ahead tests.

#include "tests/desktop/desktopfixture.h"

#include "platform/system/settingsstore.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStringList>

#include <functional>

namespace desktoptest {

class TypeAheadFixture : public DesktopTest {
protected:
    // An empty database to type into, and the share-quantity reminder on or
    // off.
    void setUpTyping(bool reminder) {
        DesktopTest::SetUp();
        const QString file = path("typed.mdb");
        browsertest::makeDatabase(file, {}, {});
        main->setCurrentDatabase(file);
        platform::SaveSetting("Valdrix 2.0", "recenti", "help share quantity",
                              reminder ? "0" : "1");
    }

    // Types `keys` (xdotool key names) into whichever window has the
    // keyboard, 30 ms apart, as a practised user types figures from paper,
    // while the program runs. Once every key has reached the program and
    // the box they brought up has the keyboard, checks that none of them
    // answered it, and answers it with `answer` (a click on its button, or
    // keys).
    void typeAhead(const QStringList& keys, const std::function<void(QMessageBox*)>& answer) {
        typeWith(
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} +
                keys,
            answer);
    }

    // Keys typed with a pause of `pause` seconds after each, as a typist
    // reading figures from paper stops; `then` typed on 30 ms apart.
    void typeWithPauses(const QStringList& keys, const QString& pause, const QStringList& then,
                        const std::function<void(QMessageBox*)>& answer) {
        QStringList args;
        for (const QString& key : keys)
            args << QStringLiteral("key") << key << QStringLiteral("sleep") << pause;
        args << QStringLiteral("key") << QStringLiteral("--delay") << QStringLiteral("30") << then;
        typeWith(args, answer);
    }

    // Runs xdotool with `args` while the program runs, as typeAhead says.
    void typeWith(const QStringList& args, const std::function<void(QMessageBox*)>& answer) {
        QProcess typist;
        typist.start(QStringLiteral("xdotool"), args);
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
                // Every key is typed and the box is gone (or never came).
                caughtUpWithServer();
                if (QApplication::activeModalWidget())
                    return;
                poll.stop();
                ADD_FAILURE() << (seen ? "a typed-ahead key answered the box" : "no box came up");
                answered = true;
                return;
            }
            poll.stop();
            answered = true;
            const QPointer<QMessageBox> up(box);
            answerOnceTyped(box, answer);
            // The box runs its own loop, this one among it: one left up is
            // a failure, and goes, so that the test goes on.
            if (!testsupport::waitFor([&] { return !up || !up->isVisible(); })) {
                ADD_FAILURE() << "the box was not answered";
                up->done(QMessageBox::Cancel);
            }
        });
        poll.start();
        EXPECT_TRUE(testsupport::waitFor([&] {
            return answered && !QApplication::activeModalWidget() &&
                   typist.state() == QProcess::NotRunning;
        }));
        poll.stop();
        typist.waitForFinished();
    }

    void answerOnceTyped(QMessageBox* box, const std::function<void(QMessageBox*)>& answer) {
        ASSERT_TRUE(waitUntilShown(box));
        ASSERT_TRUE(hasTheKeyboard(box));
        // Every key typed has reached the program: none of them, the Return
        // among them, answered the box.
        ASSERT_EQ(QApplication::activeModalWidget(), box) << "a typed-ahead key answered it";
        answer(box);
    }

    // Until the box has the X server's keyboard and the program has read
    // every event that says so.
    ::testing::AssertionResult hasTheKeyboard(const QWidget* box) {
        const bool has = testsupport::waitFor([&] {
            caughtUpWithServer();
            return x.within(x.inputFocus(), xid(box)) &&
                   QGuiApplication::focusWindow() == box->windowHandle();
        });
        // What the program asked of the server on reading them is done.
        caughtUpWithServer();
        caughtUpWithServer();
        if (!has)
            return ::testing::AssertionFailure() << "the box never got the keyboard";
        return ::testing::AssertionSuccess();
    }

    // Keys pressed one after another (xdotool key names) by the user who
    // has read the box: after a pause of several seconds with the box on
    // screen and no key pressed.
    ::testing::AssertionResult afterAPause(const QStringList& keys) {
        const QDeadlineTimer pause(3000, Qt::PreciseTimer);
        while (!pause.hasExpired()) {
            QEventLoop loop;
            QTimer::singleShot(std::max<qint64>(pause.remainingTime(), 1), Qt::PreciseTimer, &loop,
                               &QEventLoop::quit);
            loop.exec();
        }
        for (const QString& key : keys)
            if (!x.key(key))
                return ::testing::AssertionFailure()
                       << "xdotool could not press " << key.toStdString();
        return ::testing::AssertionSuccess();
    }

    // The box still up after the keys pressed at it, saying that keys wait
    // for the window behind it: none of them answered it.
    ::testing::AssertionResult saysKeysWait(QMessageBox* box) {
        caughtUpWithServer();
        const bool says = testsupport::waitFor([&] {
            caughtUpWithServer();
            return QApplication::activeModalWidget() == box &&
                   box->informativeText().contains(QStringLiteral("wait"));
        });
        if (QApplication::activeModalWidget() != box)
            return ::testing::AssertionFailure() << "a key that waits answered the box";
        if (!says)
            return ::testing::AssertionFailure() << "the box does not say that keys wait";
        return ::testing::AssertionSuccess();
    }
};

} // namespace desktoptest
