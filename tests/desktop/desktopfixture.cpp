/*
 * Drives the program's windows on a real X display and judges them by what the X server and window
 * manager report through the XDisplay member x. SetUp shows the main window maximised and waits
 * until it is mapped, framed and settled; TearDown closes the windows a test may have left open.
 * Most checks poll: settled() runs rounds of program events, a server round trip and a
 * window-manager check until three rounds in a row change nothing, and waitUntilShown,
 * becomesActive and doubleClickTitleBarUntil each end by calling it. Two native event filters
 * count button presses and close requests reaching one X window, so a real click or key can be
 * confirmed as arriving. Checks return gtest AssertionResults whose failures describe the screen
 * as last seen.
 */
#include "tests/desktop/desktopfixture.h"

#include "app/data/form2.h"
#include "app/data/form3.h"
#include "app/shell/form11.h"
#include "app/window/form9.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QRegion>
#include <QScrollArea>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace desktoptest {

// A GetInputFocus round trip: X answers requests in order, so once its reply is read the server
// has handled all the program sent before it. The three processEvents passes then handle the
// events read meanwhile. Without a connection only the event passes run.
void caughtUpWithServer() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* c = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

PressWatch::PressWatch(uint32_t window, uint8_t inputOpcode)
    : m_window(window), m_inputOpcode(inputOpcode) {
    // Installed for the object's whole life; the destructor removes it again, so a watch lives on
    // the stack around the click it confirms.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

// Only counts; it returns false on every path, so Qt still handles each event it sees.
bool PressWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t")
        return false;
    auto* e = static_cast<xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event sent by another client, so masking it lets such
    // events count as well.
    const uint8_t kind = e->response_type & 0x7f;
    if (kind == XCB_BUTTON_PRESS &&
        reinterpret_cast<xcb_button_press_event_t*>(e)->event == m_window)
        ++m_presses;
    // Qt takes the pointer through the input extension (XI2) where the
    // server has it: a device event, its window at byte 24.
    if (kind == XCB_GE_GENERIC && m_inputOpcode != 0) {
        // For a GenericEvent, byte 1 holds the extension's major opcode and bytes 8 and 9 the
        // event type; memcpy reads the fields without alignment or aliasing trouble.
        const auto* bytes = reinterpret_cast<const uint8_t*>(e);
        uint16_t eventType = 0;
        uint32_t window = 0;
        std::memcpy(&eventType, bytes + 8, sizeof eventType);
        std::memcpy(&window, bytes + 24, sizeof window);
        const uint16_t kXiButtonPress = 4;
        // Matching the opcode keeps other extensions' generic events from being read as input
        // events.
        if (bytes[1] == m_inputOpcode && eventType == kXiButtonPress && window == m_window)
            ++m_presses;
    }
    return false;
}

CloseRequestWatch::CloseRequestWatch(XDisplay& x, uint32_t window)
    : m_window(window), m_protocols(x.atom("WM_PROTOCOLS")), m_delete(x.atom("WM_DELETE_WINDOW")) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool CloseRequestWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t")
        return false;
    auto* e = static_cast<xcb_generic_event_t*>(message);
    if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
    // A close request is a ClientMessage of type WM_PROTOCOLS, format 32, whose first data word is
    // the WM_DELETE_WINDOW atom; other protocol messages to the same window do not count.
    if (m->window == m_window && m->type == m_protocols && m->format == 32 &&
        m->data.data32[0] == m_delete)
        ++m_requests;
    return false;
}

void DesktopTest::SetUp() {
    ReportTest::SetUp();
    // A fatal assertion ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(x.connected()) << "no X display";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // As the start-up shows it: maximised over the available area.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        main->setGeometry(screen->availableGeometry());
    main->showMaximized();
    ASSERT_TRUE(waitUntilShown(main));
    waitUntilSettled();
    // Called only after the window is on screen and the window manager has settled.
    main->Form_Activate();
}

void DesktopTest::TearDown() {
    // The create, delete and About windows are closed through their own close functions first,
    // whether or not the test opened them.
    for (const Waiting& w : {createWindow(), deleteWindow(), aboutWindow()})
        w.close();
    // Closing one window may take others with it.
    QList<QPointer<QWidget>> open;
    // Only visible WA_DeleteOnClose windows other than the main one are gathered; since closing
    // deletes them, each QPointer is checked before its close and one already gone is skipped.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != main && w->isVisible() && w->testAttribute(Qt::WA_DeleteOnClose))
            open.append(w);
    for (const QPointer<QWidget>& w : open)
        if (w)
            w->close();
    settle();
    ReportTest::TearDown();
}

::testing::AssertionResult DesktopTest::waitUntilShown(const QWidget* w, int ms) {
    // A window that asks for no frame may get none said (metacity).
    const bool frameless = w && (w->windowFlags() & Qt::FramelessWindowHint);
    // Shown means an X window exists, is viewable, is in the window manager's stacking list, and
    // has frame extents unless it asked for no frame.
    const auto shown = [&] {
        const uint32_t id = xid(w);
        return id && x.viewable(id) && x.stacking().contains(id) &&
               (frameless || x.frameExtents(id).has_value());
    };
    // Framed is not placed yet: the program places a window again by the
    // frame it gets, and the window manager moves it then.
    if (testsupport::waitFor(shown, ms))
        return settled();
    // Each condition is checked again to name what was missing; ms / 1000 is integer division, so
    // 30000 reads "30 s" and 500 reads "0 s".
    const uint32_t id = xid(w);
    return ::testing::AssertionFailure()
           << "after " << ms / 1000 << " s \""
           << (w ? w->windowTitle().toStdString() : std::string()) << "\" is"
           << (!id ? " without an X window" : (!x.viewable(id) ? " not on screen" : ""))
           << (id && !x.stacking().contains(id)
                   ? ", not in the window manager's stacking list (" +
                         QString::number(x.stacking().size()).toStdString() + " windows there)"
                   : "")
           << (id && !x.frameExtents(id) ? ", without frame extents" : "");
}

void DesktopTest::waitUntilSettled() {
    // A failure here is not fatal: it is recorded and the test goes on.
    if (::testing::AssertionResult quiet = settled(); !quiet)
        ADD_FAILURE() << quiet.message();
}

namespace {

// Every request the program made has reached the X server, and every event
// the server had for it then has been read.
void syncWithServer() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Unlike caughtUpWithServer it handles no events; settled() runs queued events itself around
    // it.
    if (xcb_connection_t* c = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

::testing::AssertionResult DesktopTest::settled() {
    // The program's shown windows where it does not know their place yet:
    // a move or size that the window manager has still to make, or has made
    // without the program having seen it.
    const auto behind = [this] {
        QStringList out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const uint32_t id = xid(w);
            if (!w->isVisible() || !id || !x.viewable(id))
                continue;
            // The window handle's geometry is in device-independent pixels and the X geometry in
            // device pixels, so the program's side is scaled by the ratio before comparing.
            const qreal ratio = w->windowHandle()->devicePixelRatio();
            const QRect own = w->windowHandle()->geometry();
            const QRect real = x.geometry(id);
            // Rounding between the program's pixels and the screen's.
            const qreal slack = ratio == 1 ? 0 : std::ceil(ratio);
            if (std::abs(own.x() * ratio - real.x()) > slack ||
                std::abs(own.y() * ratio - real.y()) > slack ||
                std::abs(own.width() * ratio - real.width()) > slack ||
                std::abs(own.height() * ratio - real.height()) > slack)
                out << QStringLiteral(
                           "\"%1\" at %2,%3 %4x%5 for the program, %6,%7 %8x%9 on screen")
                           .arg(x.title(id))
                           .arg(own.x())
                           .arg(own.y())
                           .arg(own.width())
                           .arg(own.height())
                           .arg(real.x())
                           .arg(real.y())
                           .arg(real.width())
                           .arg(real.height());
        }
        return out.join(", ");
    };
    // last and lastPlaces hold the previous round's stacking order and outer geometries, to
    // compare against the next round.
    QList<uint32_t> last;
    QList<QRect> lastPlaces;
    QString lag;
    // Counts rounds in a row in which nothing changed; three end the wait with success.
    int quiet = 0;
    QElapsedTimer clock;
    clock.start();
    const int limit = 30000;
    // Rounds of work, not of time: under load a round takes as long as it
    // must.
    while (quiet < 3 && clock.elapsed() < limit) {
        testsupport::runQueuedEvents();
        syncWithServer();
        // A window manager that does not answer fails at once, without waiting for more rounds.
        if (!x.windowManagerCaughtUp(limit))
            return ::testing::AssertionFailure()
                   << "the window manager did not answer for " << limit / 1000 << " s";
        // Handles the events the window manager's work just brought, so behind() compares against
        // the program's updated view.
        testsupport::runQueuedEvents();
        const QList<uint32_t> now = x.stacking();
        QList<QRect> places;
        for (uint32_t id : now)
            places.append(x.outerGeometry(id));
        lag = behind();
        // Any change resets the count to 0; in the first round last is empty, so it counts only
        // when no windows are stacked at all.
        quiet = now == last && places == lastPlaces && lag.isEmpty() ? quiet + 1 : 0;
        last = now;
        lastPlaces = places;
    }
    if (quiet >= 3)
        return ::testing::AssertionSuccess();
    QStringList windows;
    for (int i = 0; i < last.size(); ++i) {
        // value() gives an empty rectangle for a missing index instead of failing.
        const QRect r = lastPlaces.value(i);
        windows << QStringLiteral("\"%1\" at %2,%3 %4x%5")
                       .arg(x.title(last[i]))
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height());
    }
    return ::testing::AssertionFailure()
           << "the windows kept moving or restacking for " << limit / 1000
           << " s; last seen, bottom to top: " << windows.join(", ").toStdString()
           << (lag.isEmpty() ? std::string()
                             : "; not yet where the program has them: " + lag.toStdString());
}

::testing::AssertionResult DesktopTest::becomesActive(const QWidget* w, int ms) {
    // Same as the list form, with w as the only wanted window.
    return becomesActive(QList<const QWidget*>{w}, ms);
}

::testing::AssertionResult DesktopTest::becomesActive(const QList<const QWidget*>& any, int ms) {
    // Widgets without an X window are left out; if none has one, no active window can match and
    // the wait runs out.
    QList<uint32_t> ids;
    for (const QWidget* w : any)
        if (const uint32_t id = xid(w))
            ids.append(id);
    // What the window manager named active on the way, for the failure.
    QStringList seen;
    // Each active window seen is recorded once per change, so the failure lists the order in which
    // they came without repeats.
    const auto isActive = [&] {
        const uint32_t active = x.activeWindow();
        const QString name =
            active ? QStringLiteral("\"%1\"").arg(x.title(active)) : QStringLiteral("none");
        if (seen.isEmpty() || seen.constLast() != name)
            seen << name;
        return ids.contains(active);
    };
    // Active, and still so once the program and the window manager have
    // done all they had to do: on the way the window manager may activate
    // another window for a moment (the one it restores first, say).
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        // Waits only for the time left; a timed-out wait loops back to the clock check, which then
        // ends the loop.
        if (!testsupport::waitFor(isActive, int(std::max<qint64>(ms - clock.elapsed(), 0))))
            continue;
        // Settling may itself take up to 30 s beyond ms; its failure is returned as it stands.
        if (::testing::AssertionResult quiet = settled(); !quiet)
            return quiet;
        // Asked again after settling: a window the manager made active only for a moment sends the
        // loop back to waiting.
        if (isActive())
            return ::testing::AssertionSuccess();
    }
    QStringList names;
    for (const QWidget* w : any)
        names << QStringLiteral("\"%1\"").arg(xid(w) ? x.title(xid(w))
                                                     : QStringLiteral("a window never shown"));
    const uint32_t active = x.activeWindow();
    const uint32_t focus = x.inputFocus();
    // X focus values 0 (None) and 1 (PointerRoot), and the root window, mean no window of a
    // program holds the keyboard; otherwise the window id is printed in hexadecimal.
    const QString keyboard =
        focus > 1 && focus != x.root()
            ? QStringLiteral("0x%1 (\"%2\")").arg(focus, 0, 16).arg(x.title(focus))
            : QStringLiteral("in no window");
    return ::testing::AssertionFailure()
           << "after " << ms / 1000 << " s the active window is \""
           << (active ? x.title(active).toStdString() : std::string("none")) << "\", not "
           << names.join(QStringLiteral(" or ")).toStdString() << "; on the way "
           << seen.join(QStringLiteral(", ")).toStdString() << "; the keyboard "
           << keyboard.toStdString();
}

DesktopTest::Waiting DesktopTest::createWindow() {
    return {"Create new database",
            [this]() -> QWidget* {
                // open runs the menu command and returns what form2 then holds; close unloads
                // form2.
                main->on_mnumdbnuovo_triggered();
                return valdrix::form2().peek();
            },
            [] { valdrix::form2().unload(); }};
}

DesktopTest::Waiting DesktopTest::deleteWindow() {
    return {"Delete database",
            [this]() -> QWidget* {
                main->on_mnumdbelim_triggered();
                return valdrix::form3().peek();
            },
            [] { valdrix::form3().unload(); }};
}

DesktopTest::Waiting DesktopTest::aboutWindow() {
    return {"About",
            [this]() -> QWidget* {
                main->on_mnusuppinfo_triggered();
                return valdrix::form11().peek();
            },
            [] { valdrix::form11().unload(); }};
}

DesktopTest::Waiting DesktopTest::analysisWindow() {
    // Opened through analyse on two periods; close unloads form6.
    return {"analysis window", [this]() -> QWidget* { return &analyse(periods(2)); },
            [] { valdrix::form6().unload(); }};
}

DesktopTest::Waiting DesktopTest::reportWindow() {
    return {"report window",
            [this]() -> QWidget* {
                // The report opens from the analysis window, and close unloads form6, the analysis
                // window, rather than form9.
                analyse(periods(2)).on_Command6_clicked();
                return valdrix::form9().peek();
            },
            [] { valdrix::form6().unload(); }};
}

void DesktopTest::clickMainWindow() {
    const uint32_t id = xid(main);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(x.viewable(id)) << "the main window is not on screen";
    // Where no window the window manager keeps above the main window lies:
    // the middle of the largest such part of it.
    QRegion free(x.geometry(id));
    const QList<uint32_t> order = x.stacking();
    // Stacking runs bottom to top, so windows above start at the next index; if the main window is
    // not in the list, indexOf gives -1, i starts at 0 and nothing is removed.
    for (qsizetype i = order.indexOf(id) + 1; i > 0 && i < order.size(); ++i)
        if (x.viewable(order[i]))
            free -= x.outerGeometry(order[i]);
    QRect spot;
    // The region is a set of non-overlapping rectangles; the one of largest area wins, its area
    // computed in 64 bits so large sizes do not overflow.
    for (const QRect& part : free)
        if (qint64(part.width()) * part.height() > qint64(spot.width()) * spot.height())
            spot = part;
    ASSERT_FALSE(spot.isEmpty()) << "other windows cover the whole main window";
    const QPoint at = spot.center();
    // Installed before the click, so a press handled during the click call is counted.
    PressWatch watch(id, x.inputOpcode());
    ASSERT_TRUE(x.click(at));
    ASSERT_TRUE(testsupport::waitFor([&] { return watch.presses() > 0; }))
        << "the click never reached the main window";
    waitUntilSettled();
}

bool DesktopTest::clickOn(QWidget* control) {
    if (!reachable(control))
        return false;
    // The control is first checked as reachable, which also scrolls it into view; the click goes
    // to the middle of its shown part in screen pixels.
    return x.click(screenRect(control, shownPart(control)).center());
}

::testing::AssertionResult DesktopTest::doubleClickTitleBarUntil(const QWidget* w, bool wanted) {
    const uint32_t id = xid(w);
    const std::optional<QMargins> frame = x.frameExtents(id);
    // Frame tops under 8 pixels are taken as no title bar.
    if (!frame || frame->top() < 8)
        return ::testing::AssertionFailure() << "no title bar";
    for (int attempt = 1; attempt <= 5; ++attempt) {
        // Read again each attempt, since maximising or restoring moves the frame.
        const QRect outer = x.outerGeometry(id);
        // The point is the frame's horizontal middle and halfway down the top extent: a 30-pixel
        // top extent puts it 15 pixels below the frame's top.
        if (!x.click(QPoint(outer.center().x(), outer.top() + frame->top() / 2), 2))
            return ::testing::AssertionFailure() << "the click could not be made";
        // Once the window manager has handled the clicks, the state they
        // leave is the one they made.
        if (!x.windowManagerCaughtUp(30000))
            return ::testing::AssertionFailure() << "the window manager did not answer";
        if (::testing::AssertionResult quiet = settled(); !quiet)
            return quiet;
        if (x.maximised(id) == wanted)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "five double-clicks on the title bar did not "
                                         << (wanted ? "" : "un-") << "maximise the window";
}

QPoint DesktopTest::closeBox(const QWidget* w) {
    const uint32_t id = xid(w);
    const std::optional<QMargins> frame = x.frameExtents(id);
    if (!frame || frame->top() < 8)
        return {};
    const QRect outer = x.outerGeometry(id);
    // The close box is taken as a square as high as the title bar at its right end: outer right
    // 1919, right extent 0 and top extent 30 give x 1904, y 15 below the top. A null point tells
    // askToClose there is no title bar.
    return QPoint(outer.right() - frame->right() - frame->top() / 2,
                  outer.top() + frame->top() / 2);
}

::testing::AssertionResult DesktopTest::askToClose(const QWidget* w, CloseRoad road) {
    // Made before the key or click, so a request arriving during either is counted.
    CloseRequestWatch watch(x, xid(w));
    if (road == CloseRoad::AltF4) {
        // Alt+F4 acts on the active window, so the window is activated and its activation waited
        // for first.
        x.activate(xid(w));
        if (::testing::AssertionResult active = becomesActive(w); !active)
            return active;
        if (!x.key("alt+F4"))
            return ::testing::AssertionFailure() << "xdotool could not press Alt+F4";
    } else {
        const QPoint at = closeBox(w);
        if (at.isNull())
            return ::testing::AssertionFailure() << "the window has no title bar";
        if (!x.click(at))
            return ::testing::AssertionFailure() << "the click could not be made";
    }
    // Success means only that the request reached the program; whether the window then closes is
    // left to the caller.
    if (!testsupport::waitFor([&] { return watch.requests() > 0; }))
        return ::testing::AssertionFailure() << "the window manager never asked \""
                                             << w->windowTitle().toStdString() << "\" to close";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DesktopTest::above(const QWidget* a, const QWidget* b) {
    // Stacking runs bottom to top, so a higher index lies above; a widget without an X window
    // gives index -1 and fails.
    const QList<uint32_t> order = x.stacking();
    const qsizetype ia = order.indexOf(xid(a));
    const qsizetype ib = order.indexOf(xid(b));
    if (ia < 0 || ib < 0)
        return ::testing::AssertionFailure() << "not kept by the window manager";
    if (ia > ib)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << '"' << x.title(xid(a)).toStdString() << "\" lies below \""
           << x.title(xid(b)).toStdString() << '"';
}

::testing::AssertionResult DesktopTest::onScreen(const QWidget* w) {
    const QRect frame = x.outerGeometry(xid(w));
    const QRect screen(QPoint(0, 0), x.screenSize());
    // An empty frame, such as one of a window without an X window, never counts as on screen.
    if (!frame.isEmpty() && screen.contains(frame))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "frame at " << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x'
           << frame.height() << " on a screen of " << screen.width() << 'x' << screen.height();
}

::testing::AssertionResult DesktopTest::centred(const QWidget* w, QRect area) {
    const QRect frame = x.outerGeometry(xid(w));
    if (area.isNull())
        area = x.workArea();
    // Twice the offset from the middle: an odd remainder may lie either way.
    const QPoint off = (frame.topLeft() - area.topLeft()) * 2 -
                       QPoint(area.width() - frame.width(), area.height() - frame.height());
    if (!frame.isEmpty() && std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "frame at " << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x'
           << frame.height() << " in an area at " << area.x() << ',' << area.y() << ' '
           << area.width() << 'x' << area.height();
}

QRect DesktopTest::screenRect(const QWidget* control, const QRect& part) {
    const QWidget* window = control->window();
    const qreal ratio = window->devicePixelRatioF();
    const QRect r = part.isNull() ? control->rect() : part;
    // Mapped to the top-level window's coordinates, then scaled to device pixels, then moved by
    // where X puts the window's inner area.
    const QPoint at = control->mapTo(window, r.topLeft());
    const QRect inner = x.geometry(xid(window));
    const QRectF scaled(at.x() * ratio, at.y() * ratio, r.width() * ratio, r.height() * ratio);
    // toAlignedRect rounds outward: at ratio 1.5 a 21-pixel side starting at 10 becomes 15 to
    // 46.5, so 32 pixels from 15.
    return scaled.toAlignedRect().translated(inner.topLeft());
}

QRect DesktopTest::shownPart(QWidget* control) {
    QScrollArea* area = nullptr;
    // Only the nearest scroll area is used; one further out is not scrolled.
    for (QWidget* p = control->parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<QScrollArea*>(p);
    if (area)
        area->ensureWidgetVisible(control, 0, 0);
    // Scrolling moves the control at once; its layout requests run now.
    QCoreApplication::sendPostedEvents();
    // In the control's own coordinates; empty when none of it shows.
    return control->visibleRegion().boundingRect();
}

::testing::AssertionResult DesktopTest::reachable(QWidget* control) {
    const QString name = control->objectName().isEmpty()
                             ? QString::fromLatin1(control->metaObject()->className())
                             : control->objectName();
    const QRect part = shownPart(control);
    // The whole control where the view holds it; a control wider or higher
    // than the view shows as much of it as the view holds.
    QWidget* view = control->window();
    // The view is the nearest scroll area's viewport, or the top-level window when there is none.
    for (QWidget* p = control->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            view = area->viewport();
            break;
        }
    // A control of height 500 in a 300-high viewport is whole when 300 of it show.
    const QSize whole(std::min(control->width(), view->width()),
                      std::min(control->height(), view->height()));
    if (part.width() < whole.width() || part.height() < whole.height())
        return ::testing::AssertionFailure() << name.toStdString() << " is cut off in its window";
    const QRect place = screenRect(control, part);
    const QRect inner = x.geometry(xid(control->window()));
    const QRect screen(QPoint(0, 0), x.screenSize());
    // One pixel of rounding at a scale.
    const QRect shrunk = place.adjusted(1, 1, -1, -1);
    if (!inner.contains(shrunk) || !screen.contains(shrunk))
        return ::testing::AssertionFailure()
               << name.toStdString() << " at " << place.x() << ',' << place.y() << ' '
               << place.width() << 'x' << place.height() << " is off its window or the screen";
    return ::testing::AssertionSuccess();
}

void DesktopTest::whileModal(const std::function<void()>& trigger,
                             const std::function<void(QWidget*)>& check) {
    // Polled, not waited for: the dialog runs its own event loop, inside
    // which the check must run.
    bool ran = false;
    QElapsedTimer clock;
    clock.start();
    // Started before trigger, since a modal dialog blocks trigger in its own event loop and only
    // timers fire there.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Up means the modal widget is viewable on X and in the window manager's stacking list,
        // not just created.
        const bool up =
            modal && xid(modal) && x.viewable(xid(modal)) && x.stacking().contains(xid(modal));
        // Keeps polling for up to 30 s; after that it stops and reports no dialog.
        if (!up && clock.elapsed() < 30000)
            return;
        poll.stop();
        ran = true;
        if (up)
            check(modal);
        else
            ADD_FAILURE() << "no dialog came up";
        // However the check went: the dialog goes, so nothing waits on it.
        for (int i = 0; i < 5 && QApplication::activeModalWidget(); ++i)
            QApplication::activeModalWidget()->close();
    });
    poll.start();
    trigger();
    // Fails if the poll never reached its end, for instance when trigger returned without the
    // timer having fired.
    EXPECT_TRUE(testsupport::waitFor([&] { return ran; }));
}

} // namespace desktoptest
