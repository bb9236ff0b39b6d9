// Keys typed while a box the typing itself brought up is on its way and on
// screen. A modal box blocks every other window of the program from its
// showing on, and the keys that reach the X server before the window
// manager hands it the keyboard go to a blocked window, where Qt drops
// them before any filter of the program sees them; those that come after
// go to the box and answer it. So they are taken where the X server hands
// them to the program, before Qt, and sent back to the window they were
// typed for once the box has gone: through the X server again, each as it
// was (its key, its modifiers, its time), so that Qt reads them as typed,
// and in their order, the keys typed meanwhile held back behind them.
//
// Until the user has seen the box. Which keys were typed ahead and which
// answer it is told by the X server's own times of the key presses, never
// by how fast this program reads them: the held stream ends at the first
// key pressed after a pause with the box on screen, and that key and all
// after it go to the box. The pause is counted from the later of the last
// key pressed and the box's coming on screen (when it got the keyboard),
// so a pause in the typing before the box could be seen counts for
// nothing. A second is longer than a practised typist leaves between the
// keys of a run of figures, and shorter than it takes to read the box
// before answering it. A program that is slow to read the keys changes
// nothing; a typist stalled for a second within a run (or a server that
// stalls) ends the run, as a pause of the user's does.

#include "platform/ui/textentry.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

namespace platform::ui {

namespace {

xcb_connection_t* qtConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The mark on a key this program sent back to itself (a byte the protocol
// leaves unused and the server passes on as given).
constexpr uint8_t kSentBack = 0xA5;

// The pause after which a key pressed with the box on screen answers it,
// in the X server's milliseconds.
constexpr int32_t kReadPause = 1000;

// Whether X time a lies at least `span` ms after b (the times wrap).
bool atLeastAfter(xcb_timestamp_t a, xcb_timestamp_t b, int32_t span) {
    return int32_t(a - b) >= span;
}

class KeyHold : public QObject, public QAbstractNativeEventFilter {
public:
    static KeyHold& instance() {
        static KeyHold hold;
        return hold;
    }

    // From now on the keys on their way to Qt are known, so that a box
    // coming up finds those Qt has not delivered yet.
    void watch() {
        if (m_watching || !qtConnection())
            return;
        m_watching = true;
        QCoreApplication::instance()->installNativeEventFilter(this);
        QCoreApplication::instance()->installEventFilter(this);
    }

    void begin(xcb_connection_t* c, QWidget* window) {
        watch();
        if (m_depth++ > 0)
            return;
        m_connection = c;
        m_window = window;
        m_seen = Seen::No;
        m_answering = false;
        readKeyboardMap();
        internStampAtom();
        // Those read before the box comes up but not delivered yet: Qt
        // would hand them to a window the box blocks, which drops them.
        m_caught.assign(m_onTheirWay.begin(), m_onTheirWay.end());
        m_held = m_caught;
        m_onTheirWay.clear();
    }

    void end() {
        if (--m_depth > 0)
            return;
        m_seen = Seen::No;
        m_answering = false;
        m_caught.clear();
        sendBack();
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_FOCUS_IN) {
            boxMayHaveTheKeyboard(*reinterpret_cast<xcb_focus_in_event_t*>(event));
            return false;
        }
        if (kind == XCB_PROPERTY_NOTIFY)
            return stamped(*reinterpret_cast<xcb_property_notify_event_t*>(event));
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if ((event->response_type & 0x80) && key->pad0 == kSentBack && m_underway > 0) {
            --m_underway; // back as typed: Qt takes it
        } else {
            // Only the server's own key presses carry its times; one another
            // program sent may say any time.
            if (kind == XCB_KEY_PRESS && !(event->response_type & 0x80))
                typed(*key);
            if (m_depth > 0 ? !m_answering && !goesToTheBox(*key) : m_underway > 0 && m_window) {
                m_held.push_back(*key);
                // Typed while the held keys are on their way back: behind them.
                if (m_depth == 0)
                    sendBack();
                return true;
            }
            if (m_depth == 0)
                m_underway = 0; // nowhere left to come back to
        }
        m_onTheirWay.push_back(*key);
        if (m_onTheirWay.size() > 256)
            m_onTheirWay.pop_front();
        return false;
    }

protected:
    // A key Qt delivers has left the way; one caught on it and delivered
    // after all (no box blocked its window) stays held, so that it comes
    // once.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) ||
            !event->spontaneous() || !watched->isWindowType())
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const uint8_t kind = event->type() == QEvent::KeyPress ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        const auto same = [&](const xcb_key_press_event_t& k) {
            return (k.response_type & 0x7f) == kind && k.detail == key->nativeScanCode() &&
                   k.time == key->timestamp();
        };
        // A key pressed after the one that answered the box: it closes, or
        // its button's click is on its way (a letter's), and would drop the
        // key. It was typed for the window behind, as the held ones were.
        const bool afterTheAnswer =
            m_depth > 0 && m_answering && event->type() == QEvent::KeyPress && boxAnswered();
        for (auto it = m_onTheirWay.begin(); it != m_onTheirWay.end(); ++it) {
            if (same(*it)) {
                if (afterTheAnswer)
                    m_held.push_back(*it);
                m_onTheirWay.erase(m_onTheirWay.begin(), it + 1);
                return afterTheAnswer || std::any_of(m_caught.begin(), m_caught.end(), same);
            }
        }
        return std::any_of(m_caught.begin(), m_caught.end(), same);
    }

private:
    // A key pressed on the keyboard: after a pause with the box on screen it
    // answers the box, and so does every key after it.
    void typed(const xcb_key_press_event_t& key) {
        if (m_depth > 0 && !m_answering && m_seen == Seen::Yes) {
            const xcb_timestamp_t since =
                m_typedAny && atLeastAfter(m_lastPress, m_seenAt, 0) ? m_lastPress : m_seenAt;
            m_answering = atLeastAfter(key.time, since, kReadPause);
        }
        if (!m_typedAny || atLeastAfter(key.time, m_lastPress, 0))
            m_lastPress = key.time;
        m_typedAny = true;
    }

    // The box is gone, or one of its buttons is down: a click under way (a
    // letter's, which lands a moment later) or a Space not yet released.
    static bool boxAnswered() {
        const QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return true;
        const QList<QAbstractButton*> buttons = box->findChildren<QAbstractButton*>();
        return std::any_of(buttons.begin(), buttons.end(),
                           [](const QAbstractButton* b) { return b->isDown(); });
    }

    // The box has the keyboard: from when the X server says so, by its own
    // clock, is asked of it (a property of ours appended with nothing, whose
    // notice carries the server's time).
    void boxMayHaveTheKeyboard(const xcb_focus_in_event_t& focus) {
        const QWidget* box = QApplication::activeModalWidget();
        if (m_depth == 0 || m_seen != Seen::No || !m_window || !m_connection ||
            m_stampAtom == XCB_ATOM_NONE || !box || box->window() == m_window ||
            focus.event != xcb_window_t(box->window()->internalWinId()) ||
            focus.detail == XCB_NOTIFY_DETAIL_POINTER ||
            focus.detail == XCB_NOTIFY_DETAIL_POINTER_ROOT ||
            focus.detail == XCB_NOTIFY_DETAIL_NONE)
            return;
        m_seen = Seen::Asked;
        m_stampWindow = xcb_window_t(m_window->winId());
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_stampWindow, m_stampAtom,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_connection);
    }

    // The notice of that property, which is the program's own business.
    bool stamped(const xcb_property_notify_event_t& notice) {
        if (m_stampAtom == XCB_ATOM_NONE || notice.atom != m_stampAtom)
            return false;
        if (m_depth > 0 && m_seen == Seen::Asked && notice.window == m_stampWindow) {
            m_seen = Seen::Yes;
            m_seenAt = notice.time;
        }
        return true;
    }

    void internStampAtom() {
        if (m_stampAtom != XCB_ATOM_NONE)
            return;
        static const char name[] = "_VALDRIX_KEY_HOLD_TIME";
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        if (!reply)
            return;
        m_stampAtom = reply->atom;
        std::free(reply);
    }

    // Keys with Alt (a button's own key) and the modifiers alone, which
    // type nothing.
    bool goesToTheBox(const xcb_key_press_event_t& key) const {
        if (key.state & XCB_MOD_MASK_1)
            return true;
        const int index = (int(key.detail) - m_firstKeycode) * m_symbolsPerKey;
        if (index < 0 || index >= int(m_symbols.size()))
            return false;
        const xcb_keysym_t symbol = m_symbols[size_t(index)];
        // Shift, Control, Caps Lock, Meta, Alt, Super and Hyper; the ISO level
        // shifts and locks; Mode_switch and Num_Lock.
        return (symbol >= 0xffe1 && symbol <= 0xffee) || (symbol >= 0xfe01 && symbol <= 0xfe13) ||
               symbol == 0xff7e || symbol == 0xff7f;
    }

    void readKeyboardMap() {
        m_symbols.clear();
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        m_firstKeycode = setup->min_keycode;
        const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count),
            nullptr);
        if (!reply)
            return;
        m_symbolsPerKey = reply->keysyms_per_keycode;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
        m_symbols.assign(symbols, symbols + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }

    void sendBack() {
        if (!m_window || !m_connection) {
            m_held.clear();
            return;
        }
        const xcb_window_t target = xcb_window_t(m_window->winId());
        for (xcb_key_press_event_t key : m_held) {
            key.response_type &= 0x7f;
            key.event = target;
            key.child = XCB_NONE;
            key.pad0 = kSentBack;
            xcb_send_event(m_connection, 0, target, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&key));
            ++m_underway;
        }
        m_held.clear();
        xcb_flush(m_connection);
    }

    bool m_watching = false;
    int m_depth = 0; // boxes up
    // Whether the box is known to have the keyboard, and since when.
    enum class Seen { No, Asked, Yes } m_seen = Seen::No;
    xcb_timestamp_t m_seenAt = 0;
    // The keys pressed go to the box from now on.
    bool m_answering = false;
    bool m_typedAny = false;
    xcb_timestamp_t m_lastPress = 0;
    xcb_atom_t m_stampAtom = XCB_ATOM_NONE;
    xcb_window_t m_stampWindow = XCB_WINDOW_NONE;
    int m_underway = 0; // keys sent back and not yet come
    // Keys passed to Qt and not delivered yet, in their order.
    std::deque<xcb_key_press_event_t> m_onTheirWay;
    // Those of them a box's coming up caught, and every key held.
    std::vector<xcb_key_press_event_t> m_caught;
    std::vector<xcb_key_press_event_t> m_held;
    xcb_connection_t* m_connection = nullptr;
    QPointer<QWidget> m_window;
    std::vector<xcb_keysym_t> m_symbols;
    int m_firstKeycode = 0;
    int m_symbolsPerKey = 0;
};

} // namespace

void watchTypedKeys() {
    KeyHold::instance().watch();
}

void holdTypedKeys(QWidget* window, const std::function<void()>& modal) {
    xcb_connection_t* c = window ? qtConnection() : nullptr;
    if (!c || !window->window()->testAttribute(Qt::WA_WState_Created)) {
        modal();
        return;
    }
    KeyHold& hold = KeyHold::instance();
    hold.begin(c, window->window());
    struct End {
        KeyHold& hold;
        ~End() { hold.end(); }
    } end{hold};
    modal();
}

} // namespace platform::ui
