#pragma once

#include <QMargins>
#include <QSize>

#include <functional>

class QMainWindow;
class QWidget;

namespace platform::ui {

// Where a window goes when it is first shown.
enum class Placement {
    Centred, // centred in the available area of its screen
    System,  // where the window manager puts new windows
};

// What a top-level window is to the program. The one place that decides how
// windows stand to each other: every window made through a FormHolder with a
// role, and every message box and file dialog, is kept by it.
struct WindowRole {
    // The window this one belongs to and stays above; asked at each showing.
    // When that window is not shown, its own owner stands in, and so on up.
    std::function<QWidget*()> owner;
    Placement placement = Placement::Centred;
    // A fixed-size window larger than the available area is made to fit,
    // its controls scrolling. A window whose size is its content (a picture
    // at its natural size) keeps its size.
    bool fitsScreen = true;
};

// Gives a top-level widget its role; call once, before its first showing.
// From then on the window:
// - stays above its owner: the window manager keeps it over that window
//   (a transient window), while the owner may be disabled: no widget
//   parent, so the owner's enabled state does not reach it;
// - is its owner's modal transient while the owner is greyed (disabled),
//   so that the window manager hands the owner's activation on to it; when
//   the window manager activates a greyed window of the program all the
//   same (a click on it, a pager, its icon restored), the window it waits
//   for is activated instead;
// - closed while the user works in it, hands the activation back to its
//   owner;
// - is placed on its first showing as the role says, and never off screen;
// - when fixed-size and larger than the screen's available area, is no
//   larger than that area and its controls scroll.
void adoptWindow(QWidget* window, const WindowRole& role);

// The window a message box or file dialog opened now belongs to: the active
// modal dialog, else the active window when enabled, else the window of the
// program shown or activated last that is enabled and visible.
QWidget* dialogOwner();
// Keeps a dialog (message box, file or printer dialog) above owner's window
// without making it owner's child. Call before the dialog is shown.
void keepAbove(QWidget* dialog, QWidget* owner);

// Makes owner the active window again once a window or dialog above it
// has gone: the window manager is asked once, and from then on owner is
// the window that the program's greyed windows wait for, should the window
// manager activate one of them instead.
void returnActivation(QWidget* owner);

// The widget that holds a window's controls at their design places: the
// window itself or, once its controls scroll, the scrolled content.
QWidget* clientArea(QWidget* window);

// A main window whose central area scrolls once the window is smaller than
// needed; at the needed size or larger nothing changes.
void scrollCentralArea(QMainWindow* window, const QSize& needed);

// Sets the window's outer size, frame included. The inner size follows the
// frame the window manager reports, also when it is known only once the
// window is on screen; where that frame is thicker than outer allows, the
// window grows so that its inner size is at least leastInner.
void setOuterSize(QWidget* window, const QSize& outer, const QSize& leastInner = QSize());

// A resizable main window shown maximised: whenever it is not maximised
// (un-maximised by the user, or on a window manager that cannot maximise),
// its frame lies inside the available area, shrunk to it where needed.
void keepNormalGeometryOnScreen(QWidget* window);

// The frame around a window as far as it is known: the window manager's
// when the window has been on screen, else the last one seen on a window
// of the program.
QMargins frameOf(const QWidget* window);

} // namespace platform::ui
