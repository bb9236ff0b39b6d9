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
// Which keys answer the box is told by what they are and by the order in
// which the X server hands them over, never by a clock: keys pressed before
// the box has the keyboard were typed ahead, and wait. Once it has it, a
// key that can answer it (Return, Space, Escape, Tab, Y, N) goes to it as
// long as nothing waits; a key that cannot (a digit, a separator, a minus,
// a letter) waits, and so does every key after it, however long the pause
// before it. The box then says that keys wait, and is answered with a
// click or Alt and a button's letter, which always go to it.

#include "platform/ui/textentry.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <set>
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
        m_seen = false;
        m_passed = 0;
        m_toTheBox.clear();
        m_said = nullptr;
        readKeyboardMap();
        // Those read before the box comes up but not delivered yet: Qt
        // would hand them to a window the box blocks, which drops them.
        m_caught.assign(m_onTheirWay.begin(), m_onTheirWay.end());
        m_held = m_caught;
        m_onTheirWay.clear();
    }

    void end() {
        if (--m_depth > 0)
            return;
        m_seen = false;
        m_passed = 0;
        m_toTheBox.clear();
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
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        if ((event->response_type & 0x80) && key->pad0 == kSentBack && m_underway > 0) {
            --m_underway; // back as typed: Qt takes it
        } else {
            if (m_depth > 0 ? waits(*key) : m_underway > 0 && m_window) {
                m_held.push_back(*key);
                // Typed while the held keys are on their way back: behind them.
                if (m_depth == 0)
                    sendBack();
                else
                    sayKeysWait();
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
            m_depth > 0 && m_passed > 0 && event->type() == QEvent::KeyPress && boxAnswered();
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
    // Whether a key read while the box is up waits for the window behind.
    // Alt with a letter and the modifiers alone go to the box; before it
    // has the keyboard every other key was typed ahead; after, a key that
    // can answer it goes to it while no key waits, and any other key waits
    // with every key after it. A key's release goes where its press went.
    bool waits(const xcb_key_press_event_t& key) {
        const bool press = (key.response_type & 0x7f) == XCB_KEY_PRESS;
        if (!press) {
            if (m_toTheBox.erase(key.detail) > 0)
                return false;
            return !goesToTheBox(key);
        }
        if (goesToTheBox(key))
            return false;
        if (m_seen && !keysWait() && answers(key)) {
            m_toTheBox.insert(key.detail);
            ++m_passed;
            return false;
        }
        return true;
    }

    bool keysWait() const {
        return std::any_of(m_held.begin(), m_held.end(), [](const xcb_key_press_event_t& k) {
            return (k.response_type & 0x7f) == XCB_KEY_PRESS;
        });
    }

    // The box says that keys wait, and how it is answered; once.
    void sayKeysWait() {
        if (!keysWait())
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (m_depth == 0 || !box || box == m_said)
                    return;
                m_said = box;
                box->setInformativeText(
                    QStringLiteral("The keys typed meanwhile wait for the window behind. Click a "
                                   "button, or press Alt and its underlined letter: then they "
                                   "follow."));
            },
            Qt::QueuedConnection);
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

    // The box has the keyboard: every key the X server hands over after
    // this notice was pressed with the box focused.
    void boxMayHaveTheKeyboard(const xcb_focus_in_event_t& focus) {
        const QWidget* box = QApplication::activeModalWidget();
        if (m_depth == 0 || m_seen || !m_window || !box || box->window() == m_window ||
            focus.event != xcb_window_t(box->window()->internalWinId()) ||
            focus.detail == XCB_NOTIFY_DETAIL_POINTER ||
            focus.detail == XCB_NOTIFY_DETAIL_POINTER_ROOT ||
            focus.detail == XCB_NOTIFY_DETAIL_NONE)
            return;
        m_seen = true;
        sayKeysWait();
    }

    xcb_keysym_t symbolOf(const xcb_key_press_event_t& key) const {
        const int index = (int(key.detail) - m_firstKeycode) * m_symbolsPerKey;
        if (index < 0 || index >= int(m_symbols.size()))
            return 0;
        return m_symbols[size_t(index)];
    }

    // Keys with Alt (a button's own key) and the modifiers alone, which
    // type nothing.
    bool goesToTheBox(const xcb_key_press_event_t& key) const {
        if (key.state & XCB_MOD_MASK_1)
            return true;
        const xcb_keysym_t symbol = symbolOf(key);
        // Shift, Control, Caps Lock, Meta, Alt, Super and Hyper; the ISO level
        // shifts and locks; Mode_switch and Num_Lock.
        return (symbol >= 0xffe1 && symbol <= 0xffee) || (symbol >= 0xfe01 && symbol <= 0xfe13) ||
               symbol == 0xff7e || symbol == 0xff7f;
    }

    // Keys that answer a box of buttons or move among them: Return and
    // Enter, Space, Escape, Tab and Shift+Tab, Y and N.
    bool answers(const xcb_key_press_event_t& key) const {
        switch (symbolOf(key)) {
        case 0xff0d: // Return
        case 0xff8d: // KP_Enter
        case 0x0020: // space
        case 0xff1b: // Escape
        case 0xff09: // Tab
        case 0xfe20: // ISO_Left_Tab
        case 0x0079: // y
        case 0x006e: // n
            return true;
        default:
            return false;
        }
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
    // Whether the box has the keyboard (the X server said so).
    bool m_seen = false;
    // Keys that went to the box, and those of them still down.
    int m_passed = 0;
    std::set<uint8_t> m_toTheBox;
    const QWidget* m_said = nullptr; // the box that says keys wait
    int m_underway = 0;              // keys sent back and not yet come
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
