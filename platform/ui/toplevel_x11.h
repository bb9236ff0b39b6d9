#pragma once

// What the window keeping asks of the X server and the window manager, and
// what it reads from them. Off X every call does nothing, or answers that
// nothing is known.

#include <QMargins>

#include <cstdint>
#include <functional>
#include <initializer_list>

class QObject;
class QWidget;

namespace platform::ui::x11 {

// Whether the program runs on X.
bool onX();

uint32_t atom(const char* name);

// The X window of a top-level widget; 0 while it has none.
uint32_t windowId(const QWidget* window);

// Whether the window manager says it knows these hints (_NET_SUPPORTED).
bool windowManagerSupports(std::initializer_list<const char*> hints);

// Whether the window manager shows a window that the program maximised as
// maximised: off X (nothing to correct there) and wherever it knows the
// maximised states. A window manager without them (twm) leaves the window
// where the program put it, its frame around it.
bool windowManagerMaximises();

// The frame the window manager will draw around a window that is not on
// screen yet, as it answers _NET_REQUEST_FRAME_EXTENTS, in the window's
// pixels; null where no window manager answers within a moment.
QMargins askFrame(QWidget* window);

// Makes the window the active one, as the answer to something the user did
// (a click, a key, an activation the window manager reported). The window
// manager is asked as a pager asks it, for the user: it restores the window
// from its icon and shows its desktop, and window managers that keep
// applications from taking the focus honour it. Where no window manager
// takes that request (twm), the X server gives the window the keyboard.
void activate(QWidget* window);

// Tells the window manager whether the window is modal to the window it
// stands above (its transient parent): _NET_WM_STATE_MODAL, set on the
// window itself before it is mapped (mapped false), asked of the window
// manager once it is.
void setModal(QWidget* window, bool modal, bool mapped);

// The window manager's active window (_NET_ACTIVE_WINDOW); 0 where it names
// none or knows none.
uint32_t activeWindow();

// Calls `requested` with the window each time a program (a pager, a task
// list) asks the window manager to make a window active; until `context`
// goes. Heard over a connection of its own, as the window manager hears it:
// Qt's connection is left as Qt set it up.
void watchActivationRequests(QObject* context, std::function<void(uint32_t)> requested);

// The major opcode of the X input extension, through which Qt takes the
// pointer; 0 where the server has none.
uint8_t inputExtensionOpcode();

// The window that has the keyboard, as the X server says; 0 for none.
uint32_t inputFocus();

// Whether the X window `inner` is `outer` or lies inside it (a window in
// the frame the window manager put it in).
bool within(uint32_t inner, uint32_t outer);

// Whether the keyboard is nowhere (no window, the pointer's, the root's).
bool noKeyboardWindow(uint32_t focus);

// Whether the window is a program's window that the window manager keeps
// (it or a window it lies in carries WM_STATE), not one of the window
// manager's own (a frame).
bool inClientWindow(uint32_t window);

// Whether the X server shows the window (mapped, and its frame too): not
// iconified, not on another desktop. The program's own idea of it may lag.
bool viewable(const QWidget* window);

} // namespace platform::ui::x11
