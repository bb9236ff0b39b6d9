#include "platform/ui/toplevel.h"

#include "platform/ui/toplevel_p.h"
#include "platform/ui/toplevel_x11.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>
#include <utility>

// Where the keys go. A window that greys (disables) the window it stands
// above is that window's modal transient, and says so to the window manager,
// which then hands activation on itself where it honours that. On top of it
// the program answers, once each, the events that tell of an activation of a
// greyed window: the window it waits for is activated instead. Nothing here
// counts time: an answer comes however late the event does, no event is
// answered twice, and an answer (which activates a window that takes input)
// never brings on another: no loop to cut by a clock.

namespace platform::ui {

namespace {

const char* const kLinkName = "vdxWindowLink";

// The kept windows, and the windows activation went back to, the one shown
// or used (a click, a key) last at the end. What the window manager
// activates on its own does not count: a greyed window's modal transient
// that it activates in the greyed window's place is not where the user
// worked.
QList<QPointer<QWidget>>& recentWindows() {
    static QList<QPointer<QWidget>> list;
    return list;
}

void touch(QWidget* window) {
    QList<QPointer<QWidget>>& list = recentWindows();
    list.removeIf([window](const QPointer<QWidget>& w) { return !w || w == window; });
    list.append(window);
}

// The window shown or used last that is shown and takes input, other than
// `besides`.
QWidget* lastUsable(const QWidget* besides = nullptr) {
    const QList<QPointer<QWidget>>& list = recentWindows();
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (*it && *it != besides && (*it)->isVisible() && (*it)->isEnabled())
            return *it;
    return nullptr;
}

// The window a greyed window of the program waits for: the modal dialog
// up, else the window shown or used last that takes input.
QWidget* waitedFor(const QWidget* greyed) {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return lastUsable(greyed);
}

// The top-level widget of the program whose X window is `id`.
QWidget* programWindow(uint32_t id) {
    if (!id)
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (x11::windowId(w) == id)
            return w;
    return nullptr;
}

// Answers the activations of greyed windows. What tells of one: a program
// (a pager, a task list) asking the window manager to activate a greyed
// window, a click on it, the keyboard coming to it (FocusIn), the window
// manager naming it its active window, and the window it waits for coming
// up while it has the keyboard. A window manager that honours the modal
// hint activates the greyed window's modal transient itself; the answer
// then takes the activation on to where the user worked last (the report
// over the analysis window, say). Each such event is answered once, by
// activating the window the greyed one waits for; the events of one batch
// are answered together.
class GreyedHandBack : public QObject, public QAbstractNativeEventFilter {
public:
    GreyedHandBack() : QObject(qApp) {
        if (!x11::onX())
            return;
        m_activeAtom = x11::atom("_NET_ACTIVE_WINDOW");
        m_inputOpcode = x11::inputExtensionOpcode();
        m_lastActive = x11::activeWindow();
        qApp->installNativeEventFilter(this);
        x11::watchActivationRequests(this, [this](uint32_t id) { activated(programWindow(id)); });
    }
    // Run as the application object goes, when qApp is already null; the
    // base class then takes the filter off the event dispatcher itself.
    ~GreyedHandBack() override {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    // Notes a sign that `greyed` was activated; the signs are answered once
    // the events at hand have run.
    void activated(QWidget* greyed) {
        if (greyed && !greyed->isEnabled() && !m_signs.contains(greyed)) {
            m_signs.append(greyed);
            m_answer.ask();
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        auto* e = static_cast<xcb_generic_event_t*>(message);
        switch (e->response_type & 0x7f) {
        case XCB_FOCUS_IN: {
            // The keyboard came to the window; not a grab that starts or
            // ends (a key the window manager watches), not the pointer's.
            const auto* f = reinterpret_cast<xcb_focus_in_event_t*>(e);
            if (f->mode != XCB_NOTIFY_MODE_GRAB && f->mode != XCB_NOTIFY_MODE_UNGRAB &&
                f->detail != XCB_NOTIFY_DETAIL_POINTER && f->detail != XCB_NOTIFY_DETAIL_INFERIOR)
                activated(programWindow(f->event));
            break;
        }
        case XCB_BUTTON_PRESS:
            activated(programWindow(reinterpret_cast<xcb_button_press_event_t*>(e)->event));
            break;
        case XCB_GE_GENERIC: {
            // Qt takes the pointer through the input extension where the
            // server has it: a device event, its window at byte 24.
            const auto* bytes = reinterpret_cast<const uint8_t*>(e);
            uint16_t eventType = 0;
            uint32_t window = 0;
            std::memcpy(&eventType, bytes + 8, sizeof eventType);
            std::memcpy(&window, bytes + 24, sizeof window);
            const uint16_t kButtonPress = 4;
            if (m_inputOpcode && bytes[1] == m_inputOpcode && eventType == kButtonPress)
                activated(programWindow(window));
            break;
        }
        case XCB_PROPERTY_NOTIFY:
            if (reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == m_activeAtom) {
                m_activeChanged = true;
                m_answer.ask();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void answer() {
        // The window manager names another active window: an activation
        // where that is a greyed window.
        if (m_activeChanged) {
            m_activeChanged = false;
            const uint32_t active = x11::activeWindow();
            if (active != m_lastActive)
                activated(programWindow(active));
            m_lastActive = active;
        }
        const QList<QPointer<QWidget>> signs = std::exchange(m_signs, {});
        QList<QWidget*> answered;
        for (const QPointer<QWidget>& greyed : signs) {
            // Still greyed, and on screen as the X server says (not
            // iconified, not on another desktop).
            if (!greyed || !greyed->isVisible() || greyed->isEnabled() || !x11::viewable(greyed))
                continue;
            QWidget* target = waitedFor(greyed);
            if (!target || target->window() == greyed || answered.contains(target->window()))
                continue;
            answered.append(target->window());
            x11::activate(target->window());
        }
    }

    uint32_t m_activeAtom = 0;
    uint32_t m_lastActive = 0;
    uint8_t m_inputOpcode = 0;
    bool m_activeChanged = false;
    QList<QPointer<QWidget>> m_signs;
    detail::LaterStep m_answer{this, [this] { answer(); }};
};

GreyedHandBack& handBack() {
    static QPointer<GreyedHandBack> one;
    if (!one)
        one = new GreyedHandBack;
    return *one;
}

class OwnerLink;

OwnerLink* linkOf(const QWidget* window) {
    return window
               ? window->findChild<OwnerLink*>(QLatin1String(kLinkName), Qt::FindDirectChildrenOnly)
               : nullptr;
}

// What a kept window is to the window it stands above: its transient, kept
// over it by the window manager, and its modal transient while that window
// is greyed; on closing, the window that hands the activation back to it.
class OwnerLink : public QObject {
public:
    explicit OwnerLink(QWidget* window) : QObject(window) {
        setObjectName(QLatin1String(kLinkName));
        window->installEventFilter(this);
    }

    // Tells the window manager whether the window is modal now: while it is
    // shown over its greyed owner. Not while windows of its own stand above
    // it (a report, a picture): a window manager may raise a modal window
    // over its own transients (openbox does), and they would be buried.
    void updateModal(bool mapped) {
        bool modal = m_shown && m_owner && !m_owner->isEnabled();
        for (QWidget* other : QApplication::topLevelWidgets())
            if (OwnerLink* link = linkOf(other);
                modal && link && link != this && link->m_shown && link->m_owner == window())
                modal = false;
        if (modal != m_modal || !mapped) {
            m_modal = modal;
            x11::setModal(window(), modal, mapped);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QWidget* w = window();
        if (watched == w) {
            switch (event->type()) {
            case QEvent::Show:
                shown();
                break;
            case QEvent::Hide:
                hidden(event->spontaneous());
                break;
            default:
                break;
            }
        } else if (watched == m_owner && event->type() == QEvent::EnabledChange) {
            updateModal(true);
        } else if (watched == w->windowHandle() && event->spontaneous() &&
                   (event->type() == QEvent::MouseButtonPress ||
                    event->type() == QEvent::KeyPress)) {
            touch(w);
        } else if (watched == w->windowHandle() && event->type() == QEvent::Expose &&
                   w->windowHandle()->isExposed() && !m_exposed) {
            m_exposed = true;
            // Up while the greyed window it stands above has the keyboard:
            // the keys come here, not to a window that takes none.
            if (m_owner && x11::inputFocus() == x11::windowId(m_owner))
                handBack().activated(m_owner);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window() const { return static_cast<QWidget*>(parent()); }

    // Runs inside the showing, before the window is mapped.
    void shown() {
        QWidget* w = window();
        touch(w);
        m_exposed = false;
        m_shown = true;
        // Kept from the showing: by the time the window closes, an owner
        // may be gone, and its own owner stands in.
        m_owners = detail::ownerChain(w);
        QWidget* owner = detail::firstShown(m_owners);
        if (QWindow* handle = w->windowHandle()) {
            if (handle != m_handle) {
                m_handle = handle;
                handle->installEventFilter(this);
            }
            handle->setTransientParent(owner ? owner->windowHandle() : nullptr);
        }
        if (m_owner != owner) {
            if (m_owner)
                m_owner->removeEventFilter(this);
            m_owner = owner;
            if (owner)
                owner->installEventFilter(this);
        }
        updateModal(false);
        if (OwnerLink* above = linkOf(m_owner))
            above->updateModal(true);
    }

    void hidden(bool bySystem) {
        m_exposed = false;
        if (!bySystem) {
            m_shown = false;
            if (OwnerLink* above = linkOf(m_owner))
                above->updateModal(true);
        }
        // Closed or hidden while the user worked in it (or in a window that
        // went just before): the window it belongs to takes over, not
        // whatever window the window manager picks (a greyed one, or none).
        // Not while the user works in another program or another window of
        // the program, nor when the window system hides it (iconified,
        // another desktop shown).
        if (!bySystem && hadKeyboard())
            returnActivation(detail::firstShown(m_owners));
    }

    // Whether the keyboard was in the window as it went, as the X server
    // says: Qt learns that the keyboard left the program only a moment
    // later. The window is unmapped by now; the keyboard has gone to its
    // frame or nowhere, unless another window has it: one of the program's
    // that is still shown, or another program's.
    bool hadKeyboard() const {
        if (!x11::onX()) {
            QWindow* focus = QGuiApplication::focusWindow();
            return focus && (focus == window()->windowHandle() || !focus->isVisible());
        }
        const uint32_t focus = x11::inputFocus();
        if (x11::noKeyboardWindow(focus))
            return true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (const uint32_t id = x11::windowId(w); id && x11::within(id, focus))
                return w == window() || !w->isVisible();
        return !x11::inClientWindow(focus);
    }

    QList<QPointer<QWidget>> m_owners;
    QPointer<QWidget> m_owner;
    QPointer<QWindow> m_handle;
    bool m_shown = false;
    bool m_modal = false;
    bool m_exposed = false;
};

} // namespace

namespace detail {

void keepFocus(QWidget* window) {
    if (!linkOf(window)) {
        handBack();
        new OwnerLink(window);
    }
}

} // namespace detail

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

void returnActivation(QWidget* owner) {
    // A greyed owner hands on to the window it waits for.
    if (owner && !owner->isEnabled())
        owner = waitedFor(owner);
    if (!owner || !owner->isVisible() || !owner->isEnabled())
        return;
    QWidget* window = owner->window();
    // The window that greyed windows wait for from now on, also when the
    // window manager activates one of them instead (some do, a moment
    // later).
    touch(window);
    x11::activate(window);
}

} // namespace platform::ui
