#include "platform/ui/toplevel.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform::ui {

namespace {

const char* const kKeeperName = "vdxWindowKeeper";

// The frame of the last window that the window manager framed: the best
// guess for a window that is not on screen yet.
QMargins g_lastFrame;

void handBackFromGreyedWindows();

// A step run once the events at hand have run, however often it is asked
// for meanwhile; it belongs to (and goes with) the object `owner`.
class LaterStep {
public:
    LaterStep(QObject* owner, std::function<void()> step)
        : m_owner(owner), m_step(std::move(step)) {}
    void ask() {
        if (m_pending)
            return;
        m_pending = true;
        QTimer::singleShot(0, m_owner, [this] {
            m_pending = false;
            m_step();
        });
    }

private:
    QObject* m_owner;
    std::function<void()> m_step;
    bool m_pending = false;
};

// The kept windows, the one shown or activated last at the end.
QList<QPointer<QWidget>>& recentWindows() {
    static QList<QPointer<QWidget>> list;
    return list;
}

void touch(QWidget* window) {
    QList<QPointer<QWidget>>& list = recentWindows();
    list.removeIf([window](const QPointer<QWidget>& w) { return !w || w == window; });
    list.append(window);
}

QSize grown(const QSize& size, const QMargins& m) {
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Puts the frame's top-left corner at frameTopLeft, the frame being what
// frameOf() knows. Placed by its inner area: QWidget::move() takes a
// position as the frame's only once the window manager has framed the
// window, and as the inner area's before.
void moveFrame(QWidget* window, const QPoint& frameTopLeft) {
    const QMargins m = frameOf(window);
    window->setGeometry(QRect(frameTopLeft + QPoint(m.left(), m.top()), window->size()));
}

// The screen (monitor) a window lies on: the one under its middle.
QScreen* screenOf(const QWidget* window) {
    if (QScreen* screen = QGuiApplication::screenAt(window->geometry().center()))
        return screen;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

QRect availableArea(const QWidget* window) {
    QScreen* screen = screenOf(window);
    return screen ? screen->availableGeometry() : QRect();
}

xcb_connection_t* xConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// Whether the X window manager says it knows these hints (_NET_SUPPORTED).
bool windowManagerSupports(std::initializer_list<const char*> hints) {
    xcb_connection_t* c = xConnection();
    if (!c)
        return false;
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!screen.rem)
        return false;
    xcb_get_property_reply_t* supported = xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, screen.data->root, internAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0,
                         4096),
        nullptr);
    QList<xcb_atom_t> listed;
    if (supported && supported->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported));
        const int n = xcb_get_property_value_length(supported) / 4;
        for (int i = 0; i < n; ++i)
            listed.append(atoms[i]);
    }
    std::free(supported);
    for (const char* hint : hints)
        if (!listed.contains(internAtom(c, hint)))
            return false;
    return true;
}

// Makes the window the active one now. On X the window manager is asked
// as a pager asks it, for the user: the request answers the user's own
// click, key or activation, which the window manager saw first, and a
// request that comes as the program's own, with the program's last event
// time, is one that window managers keeping applications from taking the
// focus refuse.
void activateNow(QWidget* window) {
    xcb_connection_t* c = xConnection();
    QWindow* handle = window->windowHandle();
    if (!c || !handle || !handle->handle() || !window->isVisible() ||
        !windowManagerSupports({"_NET_ACTIVE_WINDOW"})) {
        window->activateWindow();
        return;
    }
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!screen.rem)
        return;
    QWindow* focus = QGuiApplication::focusWindow();
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = internAtom(c, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // a pager's request: the user's
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = focus ? uint32_t(focus->winId()) : XCB_NONE;
    xcb_send_event(c, 0, screen.data->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

// Whether the window manager shows a window that the program maximised as
// maximised: off X (nothing to correct there) and wherever it knows the
// maximised states. A window manager without them (twm) leaves the window
// where the program put it, its frame around it.
bool windowManagerMaximises() {
    return !xConnection() ||
           windowManagerSupports({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
}

// The frame the window manager will draw around a window that is not on
// screen yet, as it answers _NET_REQUEST_FRAME_EXTENTS, in the window's
// pixels; null where no X window manager answers within a moment.
QMargins askFrame(QWidget* window) {
    xcb_connection_t* c = xConnection();
    if (!c)
        return {};
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!request || !extents || !screen.rem)
        return {};
    // Asked only of a window manager that says it answers.
    if (!windowManagerSupports({"_NET_REQUEST_FRAME_EXTENTS"}))
        return {};
    const xcb_window_t id = xcb_window_t(window->winId());
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(c, 0, screen.data->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    QElapsedTimer clock;
    clock.start();
    QMargins answer;
    while (clock.elapsed() < 250) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        const bool got = r && r->format == 32 && xcb_get_property_value_length(r) == 16;
        if (got) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
            // Stored as left, right, top, bottom.
            answer = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
        }
        std::free(r);
        if (got)
            break;
        QThread::msleep(5);
    }
    const qreal ratio = window->devicePixelRatioF();
    return QMargins(qRound(answer.left() / ratio), qRound(answer.top() / ratio),
                    qRound(answer.right() / ratio), qRound(answer.bottom() / ratio));
}

class Keeper : public QObject {
public:
    Keeper(QWidget* window, const WindowRole& role) : QObject(window), m_role(role) {
        setObjectName(QLatin1String(kKeeperName));
        window->installEventFilter(this);
    }

    const WindowRole& role() const { return m_role; }
    // The frame the window manager said it would draw, before the window
    // was first shown.
    QMargins askedFrame() const { return m_askedFrame; }
    QScrollArea* area() const { return m_area; }

    void setOuter(const QSize& outer, const QSize& leastInner) {
        m_outer = outer;
        m_leastInner = leastInner;
        applyOuter();
        keepOnScreen();
    }

    // The window's owner, that owner's own owner, and so on up.
    QList<QPointer<QWidget>> owners() const {
        QList<QPointer<QWidget>> chain;
        QWidget* owner = m_role.owner ? m_role.owner() : nullptr;
        for (int depth = 0; owner && depth < 16; ++depth) {
            owner = owner->window();
            if (owner == window() || chain.contains(owner))
                break;
            chain.append(owner);
            auto* keeper =
                owner->findChild<Keeper*>(QLatin1String(kKeeperName), Qt::FindDirectChildrenOnly);
            owner = keeper && keeper->m_role.owner ? keeper->m_role.owner() : nullptr;
        }
        return chain;
    }

    // The window's owner that is shown now: the role's owner or, when that
    // is hidden, its own owner, and so on.
    QWidget* shownOwner() const { return firstShown(owners()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QWidget* w = window();
        if (watched == w) {
            switch (event->type()) {
            case QEvent::Show:
                shown();
                break;
            case QEvent::Resize:
                if (m_area)
                    m_area->setGeometry(w->rect());
                if (m_exposed)
                    frameSeen();
                break;
            case QEvent::Move:
                if (m_exposed) {
                    frameSeen();
                    // Where the window manager put the window otherwise than
                    // asked (its own rounding or gravity) while it frames
                    // it: back inside, a few times at most so that no two
                    // sides fight. Later moves are the user's.
                    if (m_framing.isValid() && m_framing.elapsed() < 1000 && m_corrections < 3 &&
                        keepOnScreen())
                        ++m_corrections;
                }
                break;
            case QEvent::WindowActivate:
                touch(w);
                break;
            case QEvent::Hide: {
                // Closed or hidden while the user worked in it (or in a
                // window of its own that went just before): the window it
                // belongs to takes over, not whatever window the window
                // manager picks (a greyed one, or none). Not while the user
                // works in another program, nor when the window system
                // hides it (iconified, another desktop shown).
                QWidget* active = QApplication::activeWindow();
                if (!event->spontaneous() && active && (active == w || !active->isVisible()))
                    returnActivation(firstShown(m_owners));
                break;
            }
            default:
                break;
            }
        } else if (watched == w->windowHandle() && event->type() == QEvent::Expose &&
                   w->windowHandle()->isExposed() && !m_exposed) {
            m_exposed = true;
            exposed();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window() const { return static_cast<QWidget*>(parent()); }

    static QWidget* firstShown(const QList<QPointer<QWidget>>& chain) {
        for (const QPointer<QWidget>& owner : chain)
            if (owner && owner->isVisible() && !owner->isMinimized())
                return owner;
        return nullptr;
    }

    // Runs inside the showing, before the window reaches the screen.
    void shown() {
        QWidget* w = window();
        touch(w);
        m_exposed = false;
        // Kept from the showing: by the time the window closes, an owner
        // may be gone, and its own owner stands in.
        m_owners = owners();
        QWidget* owner = firstShown(m_owners);
        if (QWindow* handle = w->windowHandle()) {
            if (handle != m_handle) {
                m_handle = handle;
                handle->installEventFilter(this);
            }
            handle->setTransientParent(owner ? owner->windowHandle() : nullptr);
        }
        // A window opens on the monitor of the window it belongs to.
        if (!m_placed)
            m_home = owner ? screenOf(owner) : screenOf(w);
        // Sized and placed by the frame the window manager will draw, not
        // by a guess: a window made as large as the screen may be framed
        // otherwise than one that fits.
        if (!m_placed && !(w->windowFlags() & Qt::FramelessWindowHint))
            m_askedFrame = askFrame(w);
        applyOuter();
        fit();
        if (!m_placed) {
            m_placed = true;
            m_placedWith = frameOf(w);
            if (m_role.placement == Placement::Centred)
                centre();
        }
        keepOnScreen();
    }

    // On screen: the frame is the window manager's now.
    void exposed() {
        m_seenFrame = QMargins();
        frameSeen();
        keepOnScreen();
        confirmPlace();
    }

    // Qt may lose the place of a window it placed itself: it reads the place
    // while the window manager takes the window in (after putting it in its
    // frame, before moving the frame there), and a window manager that does
    // not move the window tells it nothing later. The widget keeps the right
    // place, what is mapped to the screen (menus, tooltips) goes by the
    // wrong one. Asked for the place again, the window manager confirms it.
    void confirmPlace() {
        QWidget* w = window();
        QWindow* handle = w->windowHandle();
        if (handle && !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
            handle->geometry().topLeft() != w->geometry().topLeft())
            handle->setGeometry(w->geometry());
    }

    // The window manager may frame a window in steps (a bare frame first,
    // its borders a moment later): each new frame it reports sizes and
    // places the window again.
    void frameSeen() {
        QWidget* w = window();
        const QMargins frame = w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
        if (frame.isNull() || frame == m_seenFrame)
            return;
        m_seenFrame = frame;
        m_corrections = 0;
        m_framing.start();
        if (!(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            g_lastFrame = frame;
        applyOuter();
        fit();
        if (m_role.placement == Placement::Centred && frame != m_placedWith) {
            m_placedWith = frame;
            centre();
        }
        keepOnScreen();
    }

    void applyOuter() {
        if (m_outer.isEmpty())
            return;
        const QMargins m = frameOf(window());
        const QSize inner = m_outer - QSize(m.left() + m.right(), m.top() + m.bottom());
        window()->setFixedSize(inner.expandedTo(m_leastInner));
    }

    // A fixed-size window larger than the room on screen: no larger than the
    // room, its controls in a scrolled area of their design size.
    void fit() {
        QWidget* w = window();
        if (!m_role.fitsScreen || !m_outer.isEmpty())
            return;
        if (!m_area && (w->minimumSize() != w->maximumSize() || w->layout()))
            return;
        const QSize design = m_area ? m_area->widget()->size() : w->size();
        const QRect area = homeArea();
        if (area.isEmpty())
            return;
        const QMargins m = frameOf(w);
        const QSize room = area.size() - QSize(m.left() + m.right(), m.top() + m.bottom());
        bool across = design.width() > room.width();
        bool down = design.height() > room.height();
        if (!m_area && !across && !down)
            return;
        if (!m_area)
            wrap(design);
        // One scroll bar takes room from the other direction.
        const int bar = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_area);
        if (down && !across && design.width() + bar > room.width())
            across = true;
        if (across && !down && design.height() + bar > room.height())
            down = true;
        const QSize size(std::min(design.width() + (down ? bar : 0), room.width()),
                         std::min(design.height() + (across ? bar : 0), room.height()));
        if (size != w->size())
            w->setFixedSize(size);
    }

    void wrap(const QSize& design) {
        QWidget* w = window();
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("vdxScrolledContent"));
        content->setFixedSize(design);
        // In stacking order, so the controls keep lying over each other as
        // they did.
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow())
                continue;
            const bool hidden = child->isHidden();
            child->setParent(content);
            child->setHidden(hidden);
        }
        m_area = new QScrollArea(w);
        m_area->setObjectName(QStringLiteral("vdxScrollArea"));
        m_area->setFrameShape(QFrame::NoFrame);
        m_area->setWidget(content);
        m_area->setGeometry(w->rect());
        m_area->show();
    }

    // The available area of the monitor the window opens on.
    QRect homeArea() const {
        QScreen* screen = m_home ? m_home.data() : screenOf(window());
        return screen ? screen->availableGeometry() : QRect();
    }

    void centre() {
        QWidget* w = window();
        const QRect area = homeArea();
        if (area.isEmpty())
            return;
        const QSize outer = grown(w->size(), frameOf(w));
        moveFrame(w, QPoint(area.x() + std::max(0, (area.width() - outer.width()) / 2),
                            area.y() + std::max(0, (area.height() - outer.height()) / 2)));
    }

    // The frame inside the available area where it fits; where it does not,
    // its top-left corner is.
    // Whether it moved the window.
    bool keepOnScreen() {
        QWidget* w = window();
        if (!w->isVisible())
            return false;
        const QRect area = availableArea(w);
        if (area.isEmpty())
            return false;
        const QMargins m = frameOf(w);
        const QRect frame(w->geometry().topLeft() - QPoint(m.left(), m.top()), grown(w->size(), m));
        int x = std::min(frame.x(), area.right() + 1 - frame.width());
        int y = std::min(frame.y(), area.bottom() + 1 - frame.height());
        x = std::max(x, area.x());
        y = std::max(y, area.y());
        if (QPoint(x, y) == frame.topLeft())
            return false;
        moveFrame(w, QPoint(x, y));
        return true;
    }

    WindowRole m_role;
    QList<QPointer<QWidget>> m_owners;
    QPointer<QScreen> m_home;
    QPointer<QScrollArea> m_area;
    QPointer<QWindow> m_handle;
    QSize m_outer;
    QSize m_leastInner;
    QMargins m_placedWith;
    QMargins m_seenFrame;
    QMargins m_askedFrame;
    QElapsedTimer m_framing;
    int m_corrections = 0;
    bool m_placed = false;
    bool m_exposed = false;
};

Keeper* keeperOf(const QWidget* window) {
    return window
               ? window->findChild<Keeper*>(QLatin1String(kKeeperName), Qt::FindDirectChildrenOnly)
               : nullptr;
}

} // namespace

void adoptWindow(QWidget* window, const WindowRole& role) {
    if (!window || keeperOf(window))
        return;
    handBackFromGreyedWindows();
    // The window manager keeps only transient windows over their owner.
    if (role.owner && (window->windowFlags() & Qt::WindowType_Mask) == Qt::Window)
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    new Keeper(window, role);
}

namespace {

// The kept window shown or activated last that is shown and takes input,
// other than `besides`.
QWidget* lastUsable(const QWidget* besides = nullptr) {
    const QList<QPointer<QWidget>>& list = recentWindows();
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (*it && *it != besides && (*it)->isVisible() && (*it)->isEnabled())
            return *it;
    return nullptr;
}

// The window a greyed (disabled) window of the program waits for: the
// modal dialog up, else the window shown or activated last that takes
// input.
QWidget* waitedFor(const QWidget* greyed) {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return lastUsable(greyed);
}

// Whenever the window manager activates a greyed window of the program
// (a click on it, a pager, its icon restored, its desktop shown again), the
// window it waits for is activated in its place: the keys go where the
// user can work. Seen in the focus the program gets and in the active
// window the window manager names, which some set without moving the
// focus. A window manager that keeps giving the greyed window the focus is
// not fought for long.
class GreyedHandBack : public QObject, public QAbstractNativeEventFilter {
public:
    GreyedHandBack() : QObject(qApp) {
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &GreyedHandBack::later);
        if (xcb_connection_t* c = xConnection()) {
            m_activeAtom = internAtom(c, "_NET_ACTIVE_WINDOW");
            qApp->installNativeEventFilter(this);
        }
    }
    // Run as the application object goes, when qApp is already null; the
    // base class then takes the filter off the event dispatcher itself.
    ~GreyedHandBack() override {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !m_activeAtom)
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == m_activeAtom)
            later();
        return false;
    }

private:
    // Once the events at hand have run: the program knows where the focus
    // is, and one look serves every sign of the same change.
    void later() { m_check.ask(); }

    // The window manager's active window, where it names one.
    QWindow* activeOnDesktop() const {
        xcb_connection_t* c = xConnection();
        if (!c || !m_activeAtom)
            return nullptr;
        const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
        if (!screen.rem)
            return nullptr;
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen.data->root, m_activeAtom, XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        xcb_window_t active = XCB_NONE;
        if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
            active = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
        std::free(r);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (active && w->testAttribute(Qt::WA_WState_Created) && w->windowHandle() &&
                xcb_window_t(w->internalWinId()) == active)
                return w->windowHandle();
        return nullptr;
    }

    // A top-level widget of the program that is greyed and on screen (not
    // iconified, not on another desktop).
    static QWidget* greyedShown(QWindow* window) {
        if (!window)
            return nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowHandle() != window || !w->isVisible() || w->isEnabled())
                continue;
            // The X server's word, not the program's idea of the window's
            // state, which may not have caught up yet.
            if (xcb_connection_t* c = xConnection()) {
                xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
                    c, xcb_get_window_attributes(c, xcb_window_t(w->internalWinId())), nullptr);
                const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(a);
                if (!viewable)
                    continue;
            }
            return w;
        }
        return nullptr;
    }

    void check() {
        QWindow* focus = QGuiApplication::focusWindow();
        QWidget* greyed = greyedShown(focus);
        if (!greyed)
            greyed = greyedShown(activeOnDesktop());
        if (!greyed) {
            if (focus)
                m_handBacks = 0; // a window that takes input has the focus
            return;
        }
        QWidget* target = waitedFor(greyed);
        if (!target || target->window() == greyed)
            return;
        // The greyed window back at once, again and again, with no other
        // window given the focus in between: the window manager insists;
        // after a few rounds it keeps its way for a while.
        const bool soon = m_last.isValid() && m_last.elapsed() < 1000;
        if (soon && m_handBacks >= 3)
            return;
        // Nor, whatever else happens, more often than a user could ask.
        if (!m_burst.isValid() || m_burst.elapsed() > 2000) {
            m_burst.start();
            m_inBurst = 0;
        }
        if (++m_inBurst > 16)
            return;
        m_handBacks = soon ? m_handBacks + 1 : 1;
        m_last.start();
        activateNow(target->window());
    }

    xcb_atom_t m_activeAtom = XCB_ATOM_NONE;
    QElapsedTimer m_last;
    QElapsedTimer m_burst;
    int m_handBacks = 0;
    int m_inBurst = 0;
    LaterStep m_check{this, [this] { check(); }};
};

void handBackFromGreyedWindows() {
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    new GreyedHandBack;
}

} // namespace

QWidget* dialogOwner() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    QWidget* active = QApplication::activeWindow();
    if (active && active->isEnabled())
        return active;
    if (QWidget* usable = lastUsable())
        return usable;
    return active;
}

void keepAbove(QWidget* dialog, QWidget* owner) {
    if (!dialog || !owner)
        return;
    QWidget* top = owner->window();
    if (top == dialog || !top->windowHandle())
        return;
    dialog->winId();
    if (QWindow* handle = dialog->windowHandle())
        handle->setTransientParent(top->windowHandle());
}

namespace {

// Hands the activation back to a dialog's owner while the window manager
// settles where the focus goes.
class ActivationReturn : public QObject {
public:
    explicit ActivationReturn(QWidget* owner) : m_owner(owner) {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &ActivationReturn::focusMoved);
        // A window manager that moves the focus does so at once; nothing
        // is watched for long.
        QTimer::singleShot(3000, this, &QObject::deleteLater);
        activate();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            // The user acts: where the focus goes now is the user's choice.
            deleteLater();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void activate() {
        if (m_owner && m_owner->isVisible() && m_owner->isEnabled() && m_returns++ < 4)
            activateNow(m_owner);
    }

    void focusMoved(QWindow* focus) {
        if (!focus || !m_owner || focus == m_owner->windowHandle())
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == focus && !w->isEnabled())
                activate();
    }

    QPointer<QWidget> m_owner;
    int m_returns = 0;
};

} // namespace

void returnActivation(QWidget* owner) {
    // A greyed owner hands on to the window it waits for.
    if (owner && !owner->isEnabled())
        owner = waitedFor(owner);
    if (owner && owner->isVisible() && owner->isEnabled())
        new ActivationReturn(owner->window());
}

QWidget* clientArea(QWidget* window) {
    if (Keeper* keeper = keeperOf(window); keeper && keeper->area())
        return keeper->area()->widget();
    return window;
}

void scrollCentralArea(QMainWindow* window, const QSize& needed) {
    QWidget* central = window->centralWidget();
    if (!central || qobject_cast<QScrollArea*>(central))
        return;
    window->takeCentralWidget();
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("vdxCentralScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    central->setMinimumSize(needed);
    area->setWidget(central);
    window->setCentralWidget(area);
}

void setOuterSize(QWidget* window, const QSize& outer, const QSize& leastInner) {
    Keeper* keeper = keeperOf(window);
    if (!keeper) {
        adoptWindow(window, WindowRole{{}, Placement::System, false});
        keeper = keeperOf(window);
    }
    keeper->setOuter(outer, leastInner);
}

namespace {

// Keeps a main window's normal geometry inside the available area.
class NormalKeeper : public QObject {
public:
    explicit NormalKeeper(QWidget* window) : QObject(window) {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }

    static constexpr const char* kName = "vdxNormalKeeper";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QWidget* w = static_cast<QWidget*>(parent());
        if (watched == w) {
            switch (event->type()) {
            case QEvent::WindowStateChange:
                arm();
                break;
            case QEvent::Show:
                watchHandle();
                arm();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                // The window manager's own moves for the new state, not
                // where the user drags the window later.
                if (m_armed.isValid() && m_armed.elapsed() < 1000)
                    later();
                break;
            default:
                break;
            }
        } else if (watched == w->windowHandle() && event->type() == QEvent::Expose) {
            arm();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watchHandle() {
        QWidget* w = static_cast<QWidget*>(parent());
        if (QWindow* handle = w->windowHandle(); handle && handle != m_handle) {
            m_handle = handle;
            handle->installEventFilter(this);
        }
    }

    // A new state or a new frame: the window manager may move and size the
    // window for it more than once.
    void arm() {
        m_fixes = 0;
        m_armed.start();
        later();
    }

    // After the events of the change at hand: the window manager's own
    // placing of the window comes first.
    void later() { m_fit.ask(); }

    void fitInside() {
        QWidget* w = static_cast<QWidget*>(parent());
        if (!w->isVisible() || (w->windowState() & (Qt::WindowFullScreen | Qt::WindowMinimized)))
            return;
        // Maximised is the window manager's to lay out, where it can.
        if ((w->windowState() & Qt::WindowMaximized) && windowManagerMaximises())
            return;
        const QRect area = availableArea(w);
        const QMargins m = frameOf(w);
        if (area.isEmpty() || m.isNull())
            return; // not framed yet: the frame is not known
        // The usual frame for windows not framed yet, where the window
        // manager tells no frame before it draws one.
        g_lastFrame = m;
        const QRect frame(w->geometry().topLeft() - QPoint(m.left(), m.top()), grown(w->size(), m));
        if (area.contains(frame))
            return;
        // A window manager that keeps refusing the place is not asked forever.
        if (++m_fixes > 4)
            return;
        const QSize inner =
            w->size().boundedTo(area.size() - QSize(m.left() + m.right(), m.top() + m.bottom()));
        const QSize outer = grown(inner, m);
        const int x = std::clamp(frame.x(), area.x(), area.right() + 1 - outer.width());
        const int y = std::clamp(frame.y(), area.y(), area.bottom() + 1 - outer.height());
        w->setGeometry(QRect(QPoint(x + m.left(), y + m.top()), inner));
    }

    QPointer<QWindow> m_handle;
    QElapsedTimer m_armed;
    LaterStep m_fit{this, [this] { fitInside(); }};
    int m_fixes = 0;
};

} // namespace

void keepNormalGeometryOnScreen(QWidget* window) {
    if (window && !window->findChild<QObject*>(QLatin1String(NormalKeeper::kName),
                                               Qt::FindDirectChildrenOnly))
        new NormalKeeper(window);
}

QMargins frameOf(const QWidget* window) {
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    // Before the window manager frames a window the platform knows no frame:
    // then the frame the window manager said it would draw, else the last
    // one seen.
    if (QWindow* handle = window->windowHandle()) {
        const QMargins m = handle->frameMargins();
        if (!m.isNull())
            return m;
    }
    if (const Keeper* keeper = keeperOf(window); keeper && !keeper->askedFrame().isNull())
        return keeper->askedFrame();
    return g_lastFrame;
}

} // namespace platform::ui
