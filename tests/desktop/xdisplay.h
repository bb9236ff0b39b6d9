#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace desktoptest {

// What the X server and the window manager say about the windows, asked
// over a connection of our own: never Qt's view of them. Sizes and places
// are the screen's own pixels.
class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool connected() const { return m_root != 0; }
    uint32_t root() const { return m_root; }
    QSize screenSize() const { return m_screen; }
    // The monitors the X server reports (RandR), left to right as it
    // lists them; the primary one first.
    QList<QRect> monitors();
    // Whether the window manager speaks the extended hints (names itself
    // on the root window); twm does not.
    bool extendedHints();
    // The area the window manager leaves to windows (the screen less its
    // panels); the whole screen when it names none.
    QRect workArea();

    // Whether the window is on screen (mapped, and its parents too).
    bool viewable(uint32_t window);
    // The windows the window manager keeps, bottom to top.
    QList<uint32_t> stacking();
    uint32_t activeWindow();
    uint32_t transientFor(uint32_t window);
    QString title(uint32_t window);
    // The frame the window manager put around the window: left, top, right,
    // bottom; nothing when it names none.
    std::optional<QMargins> frameExtents(uint32_t window);
    // The window's inner area, in screen coordinates.
    QRect geometry(uint32_t window);
    // Inner area grown by the frame.
    QRect outerGeometry(uint32_t window);

    // From now on, takenIn() lists the windows the window manager framed.
    void watchTakeIns();
    QSet<uint32_t> takenIn();

    // Whether the window manager shows the window maximised (both ways).
    bool maximised(uint32_t window);

    QPoint pointer();
    // The major opcode of the X input extension, 0 when the server has none.
    uint8_t inputOpcode();
    // Real clicks (count of them, 2 for a double-click) of the first button
    // at a place of the screen, through the X server's test extension.
    bool click(const QPoint& at, int count = 1);
    // Moves the pointer there, as the user does, no button held.
    bool movePointer(const QPoint& at);
    // Real keys through the test extension, to whichever window has the
    // keyboard: "alt+F4", "Escape".
    bool key(const QString& keys);
    // Asks the window manager to make the window the active one, as a
    // pager does; an iconified window is restored.
    bool activate(uint32_t window);
    // Moves the window's frame there, as the user drags it.
    bool move(uint32_t window, const QPoint& to);
    // Asks the window manager to iconify the window, as its button does.
    bool iconify(uint32_t window);
    // Whether the window is iconified (its WM_STATE).
    bool iconic(uint32_t window);
    // Asks the window manager to make the window the active one as a pager
    // does, by the request alone: neither its desktop shown first nor the
    // window restored by other means.
    void requestActivation(uint32_t window);
    // Switches to another virtual desktop, as a pager does.
    bool showDesktop(int desktop);
    int currentDesktop();
    // Asks the window manager to move the window to another desktop, as a
    // pager does; the window's desktop as the window manager says.
    void sendToDesktop(uint32_t window, int desktop);
    int desktopOf(uint32_t window);
    // Asks the window to close as a window manager does (WM_DELETE_WINDOW):
    // the road of those that offer no close box of their own (twm's menu).
    void requestClose(uint32_t window);
    // Gives the window the keyboard as xdotool's windowfocus does (the X
    // server's focus, reverting to its parent when it goes).
    void focus(uint32_t window);
    // A window of another program (this connection's), put on screen and
    // kept by the window manager like any other; gone with the connection.
    uint32_t openWindow(const QString& title, const QRect& place);
    // The window that has the keyboard: 0 for none, 1 for the pointer's.
    uint32_t inputFocus();
    // Whether window is the other one or lies inside it.
    bool within(uint32_t window, uint32_t other);

    // Until the window manager has handled all that the X server got
    // before the call: a request it must answer, queued behind the rest.
    // False, after ms, when it does not answer.
    bool windowManagerCaughtUp(int ms);

    uint32_t atom(const char* name);

private:
    // The window's ancestor that is a child of the root: its frame.
    uint32_t topLevelOf(uint32_t window);
    // Without the extended hints: the windows the window manager keeps
    // (those it gave a WM_STATE), bottom to top.
    QList<uint32_t> managedWindows();
    bool supported(const char* hint);
    QList<uint32_t> cardinals(uint32_t window, const char* property, uint32_t type);
    // A client message to the root window, as the window manager reads it.
    void sendToRoot(uint32_t window, const char* type, const QList<uint32_t>& data);

    xcb_connection_t* m_c = nullptr;
    uint32_t m_root = 0;
    QSize m_screen;
    QSet<uint32_t> m_takenIn;
    uint32_t m_probe = 0;    // a window never shown, for windowManagerCaughtUp()
    uint32_t m_answered = 0; // the window the window manager answers that request for
};

} // namespace desktoptest
