#pragma once

// Shared by the real-desktop tests: the main window shown maximised on an X
// screen with a window manager, what the X server says about the windows,
// real clicks, and the Qt dialogs in place of the scripted ones.

#include "tests/app/window/test_report_fixture.h"
#include "tests/desktop/xdisplay.h"
#include "tests/support/events.h"

#include "app/shell/form1.h"
#include "platform/ui/dialogs.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace desktoptest {

// Every event the X server had for the program has been read by it, and
// handled.
void caughtUpWithServer();

// The X window of a top-level widget; 0 while it has none (a window that
// was never shown may have none at all).
inline uint32_t xid(const QWidget* w) {
    if (!w || !w->testAttribute(Qt::WA_WState_Created) || !w->windowHandle() ||
        !w->windowHandle()->handle())
        return 0;
    return uint32_t(w->internalWinId());
}

// Counts the button presses that reach one X window of the program.
class PressWatch : public QAbstractNativeEventFilter {
public:
    // inputOpcode: the X input extension's, 0 where the server has none.
    PressWatch(uint32_t window, uint8_t inputOpcode);
    ~PressWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    int presses() const { return m_presses; }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override;

private:
    uint32_t m_window;
    uint8_t m_inputOpcode;
    int m_presses = 0;
};

// Counts the window manager's requests to close one X window of the
// program (WM_DELETE_WINDOW: its close box, Alt+F4).
class CloseRequestWatch : public QAbstractNativeEventFilter {
public:
    CloseRequestWatch(XDisplay& x, uint32_t window);
    ~CloseRequestWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    int requests() const { return m_requests; }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override;

private:
    uint32_t m_window;
    uint32_t m_protocols;
    uint32_t m_delete;
    int m_requests = 0;
};

// The Qt dialogs instead of the scripted ones, while it lives.
class RealDialogs {
public:
    explicit RealDialogs(platform::ui::Dialogs* scripted) : m_scripted(scripted) {
        platform::ui::setDialogs(&m_qt);
    }
    ~RealDialogs() { platform::ui::setDialogs(m_scripted); }

private:
    platform::ui::QtDialogs m_qt;
    platform::ui::Dialogs* m_scripted;
};

class DesktopTest : public reporttest::ReportTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Until the window manager keeps the window on screen, framed, and the
    // placing of it has settled (see settled()); a failure saying what was
    // missing when it does not.
    ::testing::AssertionResult waitUntilShown(const QWidget* w, int ms = 30000);
    // Until what the window manager shows stops changing; a failure of the
    // test when it keeps changing.
    void waitUntilSettled();
    // Until the program and the window manager have nothing left to do to
    // the windows: over rounds in which the program ran what it had queued,
    // the window manager handled all it had been sent and the program
    // learnt where its windows are, nothing on screen changed. A failure
    // saying what kept changing when that does not come.
    ::testing::AssertionResult settled();
    // Until the window manager's active window is w (or one of `any`) and
    // stays so once everything has settled; a failure naming the active
    // window when it does not become so.
    ::testing::AssertionResult becomesActive(const QWidget* w, int ms = 30000);
    ::testing::AssertionResult becomesActive(const QList<const QWidget*>& any, int ms = 30000);

    // A window the main window waits for: opened as its command opens it,
    // closed (unloaded) again. The database-file windows and About are
    // closed at the end of each test.
    struct Waiting {
        const char* name;
        std::function<QWidget*()> open;
        std::function<void()> close;
    };
    Waiting createWindow();
    Waiting deleteWindow();
    Waiting aboutWindow();
    Waiting analysisWindow();
    // Over an analysis window, which closing closes with it.
    Waiting reportWindow();

    // A click on the main window, as the user makes it, where the window
    // manager's stacking order says no other window covers it; returns once
    // the program has received it and the window manager has settled.
    void clickMainWindow();
    // A real click on the middle of a control.
    bool clickOn(QWidget* control);

    // The ways a user asks a window to close: Alt+F4 (the window manager
    // closes its active window) or a click on its close box.
    enum class CloseRoad { AltF4, CloseBox };
    static const char* name(CloseRoad road) {
        return road == CloseRoad::AltF4 ? "Alt+F4" : "close box";
    }
    // The middle of the window's close box, from the frame the window
    // manager reports: the last button at the right end of its title bar.
    QPoint closeBox(const QWidget* w);
    // Asks the window to close the way the user does; true once the window
    // manager's request has reached the program. Alt+F4 makes the window
    // active first, as the user would.
    ::testing::AssertionResult askToClose(const QWidget* w, CloseRoad road);

    // A double-click on the middle of the window's title bar, as the user
    // makes it, until the window's maximised state is `wanted`, looked at
    // once the window manager has handled the clicks. The window manager
    // tells a double-click from two clicks by its own clock: starved of the
    // processor it may take one for two and do nothing, and the user clicks
    // again.
    ::testing::AssertionResult doubleClickTitleBarUntil(const QWidget* w, bool wanted);

    // Whether a lies above b in the window manager's stacking order.
    ::testing::AssertionResult above(const QWidget* a, const QWidget* b);
    // Whether the window's frame lies inside the screen.
    ::testing::AssertionResult onScreen(const QWidget* w);
    // Whether the window's frame lies in the middle of the area (a
    // monitor; the work area when none is given).
    ::testing::AssertionResult centred(const QWidget* w, QRect area = QRect());
    // Whether the control, brought into view the way the window offers
    // (scrolling it in), lies whole inside the window's area on screen.
    ::testing::AssertionResult reachable(QWidget* control);

    // The place on the screen of a part of the control (all of it when
    // part is null), in the screen's pixels.
    QRect screenRect(const QWidget* control, const QRect& part = QRect());
    // Scrolls the control into view where its window scrolls; the part of
    // it shown then.
    QRect shownPart(QWidget* control);

    // Runs trigger, which opens a modal dialog; while the dialog is up runs
    // check with it, then closes it.
    void whileModal(const std::function<void()>& trigger,
                    const std::function<void(QWidget*)>& check);

    XDisplay x;
};

} // namespace desktoptest
