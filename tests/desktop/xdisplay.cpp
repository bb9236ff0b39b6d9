/*
 * Queries the X server and window manager over a private xcb connection and sends them input and
 * requests. Most queries are one request and its reply, with each reply held in a Reply that frees
 * it. Property reads go through cardinals(). Clicks and pointer moves use the XTEST FakeInput
 * request, keys and some window actions run xdotool, and window manager requests are client
 * messages sent to the root window. Several calls end with a get-input-focus round trip so that
 * the server has handled what was sent before. takenIn() reports only after watchTakeIns(), and
 * m_probe and m_answered are created on the first windowManagerCaughtUp() and kept for later
 * calls.
 */
#include "tests/desktop/xdisplay.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace desktoptest {

namespace {

// xcb allocates each reply with malloc, so std::free releases it; a failed request gives a null
// pointer, which stays null and is tested at each use.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T> Reply<T> reply(T* r) {
    return Reply<T>(r, &std::free);
}

} // namespace

// xcb_connect with a null name uses DISPLAY; on any failure m_root stays 0, so connected() reports
// false.
XDisplay::XDisplay() {
    int number = 0;
    m_c = xcb_connect(nullptr, &number);
    if (!m_c || xcb_connection_has_error(m_c))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
    // number is the screen that DISPLAY names, for example 1 for ":0.1", and the loop steps the
    // iterator that many roots; with too few screens rem reaches 0 and the constructor returns
    // with no root.
    for (; it.rem && number > 0; --number)
        xcb_screen_next(&it);
    if (!it.rem)
        return;
    m_root = it.data->root;
    m_screen = QSize(it.data->width_in_pixels, it.data->height_in_pixels);
    // A busy machine can hold xdotool up between a key's press and its
    // release, long enough for the server to repeat the key: a key typed
    // once would type several.
    const uint32_t noRepeat = XCB_AUTO_REPEAT_MODE_OFF;
    // Auto-repeat is a server-wide keyboard setting, so it also applies to the keys that xdotool
    // sends.
    xcb_change_keyboard_control(m_c, XCB_KB_AUTO_REPEAT_MODE, &noRepeat);
    // No reply is awaited, so without a flush the request would stay in xcb's output buffer.
    xcb_flush(m_c);
}

// The probe exists only after windowManagerCaughtUp(); disconnecting also removes the windows that
// openWindow() made on this connection.
XDisplay::~XDisplay() {
    if (m_c && m_probe)
        xcb_destroy_window(m_c, m_probe);
    if (m_c)
        xcb_disconnect(m_c);
}

// only_if_exists is 0, so an unknown name is interned rather than refused; 0 means the request
// failed.
uint32_t XDisplay::atom(const char* name) {
    auto r = reply(xcb_intern_atom_reply(
        m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : 0;
}

// long_length counts 32-bit units, so up to 4096 values are read. A missing property, a wrong type
// and a wrong format all give an empty list.
QList<uint32_t> XDisplay::cardinals(uint32_t window, const char* property, uint32_t type) {
    QList<uint32_t> out;
    auto r = reply(xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, window, atom(property), type, 0, 4096), nullptr));
    if (!r || r->format != 32 || r->type != type)
        return out;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    // The value length is in bytes, so a 16-byte _NET_WORKAREA gives four values.
    const int n = xcb_get_property_value_length(r.get()) / 4;
    for (int i = 0; i < n; ++i)
        out.append(values[i]);
    return out;
}

// The viewable state requires every ancestor to be mapped, not just the window.
bool XDisplay::viewable(uint32_t window) {
    auto r = reply(
        xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr));
    return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool XDisplay::extendedHints() {
    return !cardinals(m_root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).isEmpty();
}

// atom() interns the hint if needed, so a hint the server has never heard of is simply not found
// in the list.
bool XDisplay::supported(const char* hint) {
    return cardinals(m_root, "_NET_SUPPORTED", XCB_ATOM_ATOM).contains(atom(hint));
}

// A window counts as kept when its WM_STATE holds at least one 32-bit value. Query-tree children
// come bottom to top, so the output keeps that stacking order.
QList<uint32_t> XDisplay::managedWindows() {
    QList<uint32_t> out;
    const uint32_t state = atom("WM_STATE");
    const auto managed = [&](uint32_t window) {
        auto r = reply(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, state, state, 0, 2), nullptr));
        return r && r->type == state && xcb_get_property_value_length(r.get()) >= 4;
    };
    auto tree = reply(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr));
    if (!tree)
        return out;
    const xcb_window_t* frames = xcb_query_tree_children(tree.get());
    // Only root children and their direct children are searched; a client reparented deeper than
    // that is missed.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (managed(frames[i])) {
            out.append(frames[i]);
            continue;
        }
        auto inner = reply(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, frames[i]), nullptr));
        if (!inner)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(inner.get());
        for (int j = 0; j < xcb_query_tree_children_length(inner.get()); ++j)
            if (managed(children[j]))
                out.append(children[j]);
    }
    return out;
}

QList<uint32_t> XDisplay::stacking() {
    if (!extendedHints())
        return managedWindows();
    const QList<uint32_t> listed = cardinals(m_root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    const QList<uint32_t> clients = cardinals(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    // Every entry of _NET_CLIENT_LIST must appear in the stacking list; an empty client list
    // counts as complete and returns the stacking list unchanged.
    bool complete = true;
    for (uint32_t client : clients)
        complete = complete && listed.contains(client);
    if (complete)
        return listed;
    // xfwm4 publishes no stacking list until windows are restacked: the
    // X server's own order of the frames, bottom to top, says the same.
    auto tree = reply(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr));
    if (!tree)
        return listed;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    QList<uint32_t> order;
    // The outer loop walks frames bottom to top and the inner loop picks out the clients inside
    // each frame, so clients take their frames' order; a client whose topLevelOf() is 0 is
    // dropped.
    for (int i = 0; i < count; ++i) {
        for (uint32_t client : clients)
            if (!order.contains(client) && topLevelOf(client) == children[i])
                order.append(client);
    }
    return order;
}

// Climbs parents until it reaches a child of the root, which is returned as is, so an unframed
// window returns itself; a failed query or more than 16 levels returns 0.
uint32_t XDisplay::topLevelOf(uint32_t window) {
    for (int depth = 0; depth < 16; ++depth) {
        auto r = reply(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr));
        if (!r)
            return 0;
        if (r->parent == m_root || r->parent == 0)
            return window;
        window = r->parent;
    }
    return 0;
}

// Only the first four values, the first desktop's x, y, width and height, are used.
QRect XDisplay::workArea() {
    const QList<uint32_t> v = cardinals(m_root, "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    if (v.size() < 4)
        return QRect(QPoint(0, 0), m_screen);
    return QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
}

// value(0) gives 0 when the property is absent.
uint32_t XDisplay::activeWindow() {
    return cardinals(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW).value(0);
}

uint32_t XDisplay::transientFor(uint32_t window) {
    return cardinals(window, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW).value(0);
}

// The property is read whatever its type and taken as UTF-8 bytes; without it the title is empty.
QString XDisplay::title(uint32_t window) {
    auto r = reply(xcb_get_property_reply(
        m_c,
        xcb_get_property(m_c, 0, window, atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr));
    if (!r)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())),
                             xcb_get_property_value_length(r.get()));
}

// Without _NET_FRAME_EXTENTS the margins come from the frame's geometry. For a frame at (100,50)
// sized 220×330 holding a window at (110,80) sized 200×290, the margins are left 10, top 30, right
// 10 and bottom 10.
std::optional<QMargins> XDisplay::frameExtents(uint32_t window) {
    if (!extendedHints() || !supported("_NET_FRAME_EXTENTS")) {
        // What the window tree says: the frame the window manager put the
        // window in, once it did.
        const uint32_t frame = topLevelOf(window);
        // frame == window means the window is still a direct root child, that is, not framed yet.
        if (!frame || frame == window)
            return std::nullopt;
        auto size = reply(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, frame), nullptr));
        if (!size)
            return std::nullopt;
        // The frame is a root child, so its x and y are already screen coordinates; the border is
        // counted on both sides.
        const QRect outer(size->x, size->y, size->width + 2 * size->border_width,
                          size->height + 2 * size->border_width);
        const QRect inner = geometry(window);
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                        outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    const QList<uint32_t> v = cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    // A property with any other number of values is treated as absent.
    if (v.size() != 4)
        return std::nullopt;
    // Stored as left, right, top, bottom.
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

// The origin is translated into root coordinates, so nesting inside a frame is accounted for; the
// border is excluded, and either reply failing gives an empty rect.
QRect XDisplay::geometry(uint32_t window) {
    auto size = reply(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr));
    auto at = reply(xcb_translate_coordinates_reply(
        m_c, xcb_translate_coordinates(m_c, window, m_root, 0, 0), nullptr));
    if (!size || !at)
        return {};
    return QRect(at->dst_x, at->dst_y, size->width, size->height);
}

// With no frame extents known, the result equals geometry().
QRect XDisplay::outerGeometry(uint32_t window) {
    return geometry(window).marginsAdded(frameExtents(window).value_or(QMargins()));
}

// This selects substructure notifications on the root for this connection, then drains what is
// already queued, so that only reparentings from now on are recorded.
void XDisplay::watchTakeIns() {
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
    m_takenIn.clear();
    takenIn();
}

// The set accumulates over calls until the next watchTakeIns().
QSet<uint32_t> XDisplay::takenIn() {
    // A round trip first: every event sent before now has arrived.
    free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
        // A window the manager frames leaves the root for its frame.
        if ((e->response_type & 0x7f) == XCB_REPARENT_NOTIFY)
            m_takenIn.insert(reinterpret_cast<xcb_reparent_notify_event_t*>(e)->window);
        std::free(e);
    }
    return m_takenIn;
}

namespace {

// Fails when xdotool cannot start, crashes, exits nonzero or takes over 30 seconds; a hung run is
// killed so that the test does not block.
bool xdotool(const QStringList& args) {
    QProcess run;
    run.start(QStringLiteral("xdotool"), args);
    if (!run.waitForFinished(30000)) {
        run.kill();
        run.waitForFinished(1000);
        return false;
    }
    return run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

} // namespace

uint8_t XDisplay::inputOpcode() {
    const char* name = "XInputExtension";
    auto r = reply(xcb_query_extension_reply(
        m_c, xcb_query_extension(m_c, uint16_t(std::strlen(name)), name), nullptr));
    return r && r->present ? r->major_opcode : 0;
}

// (-1,-1) on failure, which makes the checks in click() and movePointer() fail.
QPoint XDisplay::pointer() {
    auto r = reply(xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr));
    return r ? QPoint(r->root_x, r->root_y) : QPoint(-1, -1);
}

// A window maximised in only one direction returns false.
bool XDisplay::maximised(uint32_t window) {
    const QList<uint32_t> state = cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
    return state.contains(atom("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           state.contains(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

namespace {

// The X server's test extension, spoken directly: its header is not
// everywhere, its one request is simple.
xcb_extension_t g_xtest = {"XTEST", 0};

// The wire layout of the XTEST FakeInput request, 36 bytes as the static_assert checks. The major,
// minor and length fields are left zero here for xcb_send_request to fill in from the request
// kind.
struct FakeInputRequest {
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint8_t type;
    uint8_t detail;
    uint8_t pad0[2];
    uint32_t delay;
    uint32_t root;
    uint8_t pad1[8];
    int16_t x;
    int16_t y;
    uint8_t pad2[7];
    uint8_t device;
};
static_assert(sizeof(FakeInputRequest) == 36);

// No reply comes and nothing is flushed here; the request goes out with the caller's next round
// trip.
void fakeInput(xcb_connection_t* c, uint32_t root, uint8_t type, uint8_t detail, const QPoint& at) {
    // Two iovecs, the second of them empty, and no reply expected, since FakeInput returns none.
    static const xcb_protocol_request_t request = {2, &g_xtest, 2 /* FakeInput */, 1};
    FakeInputRequest out;
    std::memset(&out, 0, sizeof out);
    out.type = type;
    out.detail = detail;
    out.root = root;
    out.x = int16_t(at.x());
    out.y = int16_t(at.y());
    // xcb_send_request uses the two iovecs in front of the vector it is given, so the request
    // starts at parts[2].
    struct iovec parts[4];
    parts[2].iov_base = &out;
    parts[2].iov_len = sizeof out;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    xcb_send_request(c, 0, parts + 2, &request);
}

} // namespace

// With count 2 this queues a move, press, release, press, release. Only the connection state and
// the final pointer position are checked, not whether the presses reached any window.
bool XDisplay::click(const QPoint& at, int count) {
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(m_c, &g_xtest);
    if (!xtest || !xtest->present)
        return false;
    // Sent as one batch: the X server takes the clicks in one go, so that
    // however loaded the machine, a double-click comes as one to the window
    // manager, never as two clicks too far apart.
    fakeInput(m_c, m_root, XCB_MOTION_NOTIFY, 0, at);
    for (int i = 0; i < count; ++i) {
        fakeInput(m_c, m_root, XCB_BUTTON_PRESS, 1, at);
        fakeInput(m_c, m_root, XCB_BUTTON_RELEASE, 1, at);
    }
    // A round trip: all of it has been handled.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    return !xcb_connection_has_error(m_c) && pointer() == at;
}

// Succeeds only when the pointer ends exactly at `at`.
bool XDisplay::movePointer(const QPoint& at) {
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(m_c, &g_xtest);
    if (!xtest || !xtest->present)
        return false;
    fakeInput(m_c, m_root, XCB_MOTION_NOTIFY, 0, at);
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    return !xcb_connection_has_error(m_c) && pointer() == at;
}

// The whole string is one xdotool argument, such as "alt+F4".
bool XDisplay::key(const QString& keys) {
    return xdotool({QStringLiteral("key"), keys});
}

bool XDisplay::activate(uint32_t window) {
    return xdotool({QStringLiteral("windowactivate"), QString::number(window)});
}

bool XDisplay::move(uint32_t window, const QPoint& to) {
    return xdotool({QStringLiteral("windowmove"), QString::number(window), QString::number(to.x()),
                    QString::number(to.y())});
}

bool XDisplay::iconify(uint32_t window) {
    return xdotool({QStringLiteral("windowminimize"), QString::number(window)});
}

// Only the first value of WM_STATE is read; 3 is the iconic state, and a window with no WM_STATE
// counts as not iconic.
bool XDisplay::iconic(uint32_t window) {
    const uint32_t state = atom("WM_STATE");
    auto r = reply(
        xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, state, state, 0, 2), nullptr));
    if (!r || r->type != state || xcb_get_property_value_length(r.get()) < 4)
        return false;
    const uint32_t iconicState = 3;
    return *static_cast<const uint32_t*>(xcb_get_property_value(r.get())) == iconicState;
}

bool XDisplay::showDesktop(int desktop) {
    return xdotool({QStringLiteral("set_desktop"), QString::number(desktop)});
}

// An absent property reads as desktop 0.
int XDisplay::currentDesktop() {
    return int(cardinals(m_root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL).value(0));
}

// message.window names the window the request is about. At most five data values fit, and the rest
// are dropped. The substructure masks on the root are what window managers listen on.
void XDisplay::sendToRoot(uint32_t window, const char* type, const QList<uint32_t>& data) {
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(type);
    for (int i = 0; i < data.size() && i < 5; ++i)
        message.data.data32[i] = data[i];
    xcb_send_event(m_c, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(m_c);
}

// The data are source 2 (pager), the current time, and 0 for the requester's own active window.
void XDisplay::requestActivation(uint32_t window) {
    const uint32_t fromPager = 2;
    sendToRoot(window, "_NET_ACTIVE_WINDOW", {fromPager, XCB_CURRENT_TIME, 0});
}

void XDisplay::sendToDesktop(uint32_t window, int desktop) {
    const uint32_t fromPager = 2;
    sendToRoot(window, "_NET_WM_DESKTOP", {uint32_t(desktop), fromPager});
}

// -1 when the window manager has set no desktop.
int XDisplay::desktopOf(uint32_t window) {
    const QList<uint32_t> v = cardinals(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
    return v.isEmpty() ? -1 : int(v[0]);
}

// Sent to the window itself with an empty event mask, which X delivers to the window's creator.
void XDisplay::requestClose(uint32_t window) {
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(m_c);
}

// The round trip makes the focus change happen before the call returns.
void XDisplay::focus(uint32_t window) {
    xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

// The title is set both as UTF-8 _NET_WM_NAME and as legacy WM_NAME, so a window manager that
// reads either shows it. The round trip after mapping means the window exists when its id is
// returned, though it may not be framed yet.
uint32_t XDisplay::openWindow(const QString& title, const QRect& place) {
    const uint32_t id = xcb_generate_id(m_c);
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, id, m_root, int16_t(place.x()), int16_t(place.y()),
                      uint16_t(place.width()), uint16_t(place.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray name = title.toUtf8();
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_NAME"), atom("UTF8_STRING"),
                        8, uint32_t(name.size()), name.constData());
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(name.size()), name.constData());
    // Takes the keyboard when the window manager gives it (WM_HINTS input).
    const uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    // Nine 32-bit values fill the WM_HINTS property.
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        hints);
    xcb_map_window(m_c, id);
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    return id;
}

uint32_t XDisplay::inputFocus() {
    auto r = reply(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    return r ? r->focus : 0;
}

// Walks up the parents, at most 16 steps. For focus on a client inside frame F and other = F, the
// walk goes client, then F, and returns true. Reaching a root child without a match returns false,
// and window 0 returns false at once.
bool XDisplay::within(uint32_t window, uint32_t other) {
    for (int depth = 0; window && depth < 16; ++depth) {
        if (window == other)
            return true;
        auto r = reply(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr));
        if (!r || r->parent == m_root)
            return false;
        window = r->parent;
    }
    return false;
}

namespace {

// RandR, spoken directly like the test extension: its header is not
// everywhere, the one request is simple.
xcb_extension_t g_randr = {"RANDR", 0};

} // namespace

// Empty when RandR is absent or the request fails.
QList<QRect> XDisplay::monitors() {
    QList<QRect> out;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(m_c, &g_randr);
    if (!randr || !randr->present)
        return out;
    struct GetMonitors {
        uint8_t major;
        uint8_t minor;
        uint16_t length;
        uint32_t window;
        uint8_t active;
        uint8_t pad[3];
    } request{};
    static_assert(sizeof(GetMonitors) == 12);
    request.window = m_root;
    request.active = 1;
    static const xcb_protocol_request_t kind = {1, &g_randr, 42 /* GetMonitors */, 0};
    struct iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    // The request is sent checked, so an error comes back through error instead of the event
    // queue; it is freed and treated as no answer.
    const unsigned int sequence = xcb_send_request(m_c, XCB_REQUEST_CHECKED, parts + 2, &kind);
    xcb_generic_error_t* error = nullptr;
    auto* answer = static_cast<uint8_t*>(xcb_wait_for_reply(m_c, sequence, &error));
    std::free(error);
    if (!answer)
        return out;
    // Offset 4 holds the reply length in 4-byte units after the 32-byte header, and offset 12
    // holds the monitor count.
    uint32_t length = 0, count = 0;
    std::memcpy(&length, answer + 4, 4);
    std::memcpy(&count, answer + 12, 4);
    const size_t end = 32 + size_t(length) * 4;
    size_t at = 32;
    // Each monitor takes a 24-byte record plus 4 bytes per output, so two monitors with one output
    // each start at 32 and 60. The bound stops the loop on a short reply.
    for (uint32_t i = 0; i < count && at + 24 <= end; ++i) {
        uint16_t outputs = 0, width = 0, height = 0;
        int16_t x = 0, y = 0;
        std::memcpy(&outputs, answer + at + 6, 2);
        std::memcpy(&x, answer + at + 8, 2);
        std::memcpy(&y, answer + at + 10, 2);
        std::memcpy(&width, answer + at + 12, 2);
        std::memcpy(&height, answer + at + 14, 2);
        const QRect monitor(x, y, width, height);
        // A nonzero byte at offset 4 puts the monitor first; the others keep the server's order.
        if (answer[at + 4])
            out.prepend(monitor);
        else
            out.append(monitor);
        at += 24 + size_t(outputs) * 4;
    }
    std::free(answer);
    return out;
}

// Returns true at once without the extended hints, and otherwise waits up to ms for the window
// manager to answer a frame-extents request.
bool XDisplay::windowManagerCaughtUp(int ms) {
    // A window manager without the extended hints answers no request of
    // this kind: the X server's round trip is all there is to wait for.
    if (!extendedHints()) {
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        return true;
    }
    // Window managers answer a frame-extents request also for a window they
    // do not manage: they set the property on it. Fluxbox answers only for
    // its own windows and for the root window.
    if (!m_probe) {
        m_probe = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_probe, m_root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QList<uint32_t> check =
            cardinals(m_root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
        if (!check.isEmpty() && title(check[0]) == QLatin1String("Fluxbox"))
            m_answered = m_root;
        else
            m_answered = m_probe;
    }
    const uint32_t target = m_answered;
    // Deleting the property first means the loop sees only the answer to this request, which the
    // window manager writes after handling everything queued before it.
    xcb_delete_property(m_c, target, atom("_NET_FRAME_EXTENTS"));
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(m_c, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(m_c);
    QElapsedTimer clock;
    clock.start();
    // Polls with one round trip every 2 ms; with ms = 500 it gives up a little after 500 ms and
    // returns false.
    while (cardinals(target, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).size() != 4) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace desktoptest
