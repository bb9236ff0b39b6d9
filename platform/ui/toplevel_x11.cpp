/*
 * Talks to the X server through Qt's own XCB connection: it reads window-manager hints from the
 * root and from windows, sends the window manager requests for frame sizes, activation and modal
 * state, and walks the window tree to find where the keyboard focus lies. The public functions
 * fetch the connection on each call; off X they return an empty answer (0, false, empty margins)
 * or, in activate(), fall back to Qt. Atoms are interned once and kept in a function-static table.
 * RequestListener opens a second connection, whose socket Qt's event loop watches for activation
 * requests that clients send to the root window.
 */
#include "platform/ui/toplevel_x11.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::ui::x11 {

namespace {

// xcb replies are malloc'd and owned by the caller; this holder frees them with std::free on every
// return path.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T> Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

// Null when there is no QGuiApplication or its platform has no X11 native interface, which turns
// every function below into a no-op.
xcb_connection_t* connection() {
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c) {
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The first screen's root; a setup that lists no screens gives XCB_NONE.
    return screen.rem ? screen.data->root : XCB_NONE;
}

// Reads up to 4096 items of a property; the length argument counts 4-byte units. It returns an
// empty list when the property is missing, of another type or not 32-bit.
QList<uint32_t> values(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                       xcb_atom_t type) {
    QList<uint32_t> out;
    auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    if (!r || r->format != 32 || r->type != type)
        return out;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    // The value length is in bytes, so a 16-byte value gives n = 4.
    const int n = xcb_get_property_value_length(r.get()) / 4;
    for (int i = 0; i < n; ++i)
        out.append(v[i]);
    return out;
}

// A client message to the root window, as the window manager reads them.
void tellWindowManager(xcb_connection_t* c, xcb_window_t window, const char* type,
                       std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t message;
    // Zeroed, so unused data words are sent as 0; an empty list sends all five words as zero.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(type);
    int i = 0;
    for (uint32_t value : data)
        message.data.data32[i++] = value;
    // Sending to the root with the substructure redirect and notify masks is how EWMH asks the
    // window manager to act on a client's behalf.
    xcb_send_event(c, 0, rootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

} // namespace

bool onX() {
    return connection() != nullptr;
}

uint32_t atom(const char* name) {
    // Only real atoms are stored, so a failed interning is tried again on the next call.
    static QHash<QByteArray, uint32_t> known;
    const QByteArray key(name);
    if (auto it = known.constFind(key); it != known.cend())
        return *it;
    xcb_connection_t* c = connection();
    if (!c)
        return XCB_ATOM_NONE;
    auto r = reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    const uint32_t a = r ? r->atom : uint32_t(XCB_ATOM_NONE);
    if (a != XCB_ATOM_NONE)
        known.insert(key, a);
    return a;
}

uint32_t windowId(const QWidget* window) {
    // 0 until Qt has made the native window, so callers can skip windows that are not created yet.
    if (!window || !window->testAttribute(Qt::WA_WState_Created) || !window->windowHandle() ||
        !window->windowHandle()->handle())
        return 0;
    return uint32_t(window->internalWinId());
}

// True only if every hint is listed in _NET_SUPPORTED; the root property is read afresh on each
// call. An empty hint list gives true on X.
bool windowManagerSupports(std::initializer_list<const char*> hints) {
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    const QList<uint32_t> listed = values(c, rootWindow(c), atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    for (const char* hint : hints)
        if (!listed.contains(atom(hint)))
            return false;
    return true;
}

bool windowManagerMaximises() {
    // Off X this answers true, so fitInside() leaves maximised windows to the platform there.
    return !onX() ||
           windowManagerSupports({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
}

QMargins askFrame(QWidget* window) {
    xcb_connection_t* c = connection();
    // Asked only of a window manager that says it answers.
    if (!c || !windowManagerSupports({"_NET_REQUEST_FRAME_EXTENTS"}))
        return {};
    // winId() makes the native window if there is none yet, which is needed because the placement
    // keeper asks before the first showing.
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    tellWindowManager(c, id, "_NET_REQUEST_FRAME_EXTENTS", {});
    // Only a first guess, taken again from the window manager's own word
    // once the window is on screen: a window manager slow to answer costs a
    // second placing, never a wrong one.
    QElapsedTimer clock;
    clock.start();
    QMargins answer;
    // Polls every 5 ms for at most 250 ms, blocking the GUI thread. With no answer the margins
    // stay null, and frameOf() then falls back to the last frame seen.
    while (clock.elapsed() < 250) {
        const QList<uint32_t> v = values(c, id, extents, XCB_ATOM_CARDINAL);
        if (v.size() == 4) {
            // Stored as left, right, top, bottom.
            answer = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
            break;
        }
        QThread::msleep(5);
    }
    // The property is in device pixels and Qt places windows in logical ones; a top of 30 at ratio
    // 2 gives 15.
    const qreal ratio = window->devicePixelRatioF();
    return QMargins(qRound(answer.left() / ratio), qRound(answer.top() / ratio),
                    qRound(answer.right() / ratio), qRound(answer.bottom() / ratio));
}

bool viewable(const QWidget* window) {
    xcb_connection_t* c = connection();
    const uint32_t id = windowId(window);
    if (!c || !id)
        return false;
    auto a = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
    // Viewable means that the window and all of its ancestors are mapped.
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

void activate(QWidget* window) {
    xcb_connection_t* c = connection();
    const uint32_t id = windowId(window);
    // With no connection, no native window or a hidden window, Qt's own activation is used.
    if (!c || !id || !window->isVisible()) {
        window->activateWindow();
        return;
    }
    if (!windowManagerSupports({"_NET_ACTIVE_WINDOW"})) {
        // The keyboard given at the time of the request: Qt's own request
        // carries the time of the last event it read, which the X server
        // ignores when another program moved the focus since.
        if (viewable(window)) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
            xcb_flush(c);
        }
        return;
    }
    QWindow* focus = QGuiApplication::focusWindow();
    // Source indication 2 marks the request as coming from a pager. The last word names the window
    // the application has focused now, or none.
    const uint32_t fromPager = 2;
    tellWindowManager(c, id, "_NET_ACTIVE_WINDOW",
                      {fromPager, uint32_t(XCB_CURRENT_TIME),
                       focus ? uint32_t(focus->winId()) : uint32_t(XCB_NONE)});
}

// `mapped` picks the route: once mapped, the state is the window manager's and is changed by
// message; before mapping, the property is edited directly.
void setModal(QWidget* window, bool modal, bool mapped) {
    xcb_connection_t* c = connection();
    const uint32_t id = windowId(window);
    if (!c || !id)
        return;
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t modalState = atom("_NET_WM_STATE_MODAL");
    if (mapped) {
        // EWMH action values are 0 to remove and 1 to add; the source value 1 means an
        // application.
        const uint32_t remove = 0, add = 1, fromApplication = 1;
        tellWindowManager(c, id, "_NET_WM_STATE",
                          {modal ? add : remove, modalState, 0, fromApplication});
        return;
    }
    // A window not mapped yet holds its states itself; Qt adds its own to
    // them when it maps the window.
    QList<uint32_t> states = values(c, id, state, XCB_ATOM_ATOM);
    // Nothing is written when the state already matches, so a repeated call costs one property
    // read.
    if (states.contains(modalState) == modal)
        return;
    if (modal)
        states.append(modalState);
    else
        states.removeAll(modalState);
    // An emptied list deletes the property instead of leaving an empty one.
    if (states.isEmpty())
        xcb_delete_property(c, id, state);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            uint32_t(states.size()), states.constData());
    xcb_flush(c);
}

namespace {

// A connection of its own that sees the requests sent to the window
// manager: client messages to the root window, which X sends to every
// client that asked for the root's substructure events.
class RequestListener : public QObject {
public:
    RequestListener(QObject* context, std::function<void(uint32_t)> requested)
        : QObject(context), m_requested(std::move(requested)) {
        // On a failed connect no notifier is made and the object stays idle; xcb_connect still
        // returns a connection object, which the destructor disconnects.
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_window_t root = rootWindow(m_c);
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, root, XCB_CW_EVENT_MASK, &mask);
        // Interned on this connection, so the listener needs nothing from Qt's connection.
        m_type = internedHere("_NET_ACTIVE_WINDOW");
        xcb_flush(m_c);
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_c), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &RequestListener::read);
    }
    ~RequestListener() override { xcb_disconnect(m_c); }

private:
    xcb_atom_t internedHere(const char* name) {
        auto r = reply(xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    void read() {
        QList<uint32_t> asked;
        // Drains every queued event on each wake-up, because one readable signal can cover several
        // events.
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            // Masking with 0x7f clears the bit that X sets on events delivered through SendEvent,
            // which is how these messages arrive.
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (m->type == m_type && m->format == 32)
                    asked.append(m->window);
            }
            std::free(e);
        }
        // On a broken connection the notifier is switched off so that the dead socket stops waking
        // the loop.
        if (xcb_connection_has_error(m_c))
            m_notifier->setEnabled(false);
        // Callbacks run only after the queue is drained and freed, in the order the requests
        // arrived.
        for (uint32_t window : asked)
            m_requested(window);
    }

    xcb_connection_t* m_c = nullptr;
    xcb_atom_t m_type = XCB_ATOM_NONE;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void(uint32_t)> m_requested;
};

} // namespace

void watchActivationRequests(QObject* context, std::function<void(uint32_t)> requested) {
    // The listener is a child of context and is destroyed with it; off X, `requested` is never
    // called.
    if (onX())
        new RequestListener(context, std::move(requested));
}

uint8_t inputExtensionOpcode() {
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    const char* name = "XInputExtension";
    auto r = reply(xcb_query_extension_reply(
        c, xcb_query_extension(c, uint16_t(std::strlen(name)), name), nullptr));
    // 0 when the extension is absent or there is no X connection.
    return r && r->present ? r->major_opcode : 0;
}

uint32_t inputFocus() {
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    auto r = reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return r ? r->focus : 0;
}

// Walks up from inner through its parents, at most 16 steps, stopping at the root. True when outer
// is inner itself or one of its ancestors; a failed query ends the walk with false.
bool within(uint32_t inner, uint32_t outer) {
    xcb_connection_t* c = connection();
    if (!c || !inner || !outer)
        return false;
    const xcb_window_t root = rootWindow(c);
    for (int depth = 0; inner && inner != root && depth < 16; ++depth) {
        if (inner == outer)
            return true;
        auto r = reply(xcb_query_tree_reply(c, xcb_query_tree(c, inner), nullptr));
        inner = r ? r->parent : XCB_NONE;
    }
    return false;
}

// None, PointerRoot and the root itself each mean that no client window holds the keys.
bool noKeyboardWindow(uint32_t focus) {
    xcb_connection_t* c = connection();
    return focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
           (c && focus == rootWindow(c));
}

// True when the window or an ancestor below the root carries WM_STATE, the ICCCM mark of a
// client's top-level window; a frame alone gives false.
bool inClientWindow(uint32_t window) {
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    const xcb_window_t root = rootWindow(c);
    const xcb_atom_t state = atom("WM_STATE");
    for (int depth = 0; window && window != root && depth < 16; ++depth) {
        auto r = reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, state, 0, 1), nullptr));
        if (r && r->type == state)
            return true;
        auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        window = tree ? tree->parent : XCB_NONE;
    }
    return false;
}

uint32_t activeWindow() {
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    // The first item of the root's _NET_ACTIVE_WINDOW; value(0) gives 0 when the property is
    // unset.
    return values(c, rootWindow(c), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW).value(0);
}

} // namespace platform::ui::x11
