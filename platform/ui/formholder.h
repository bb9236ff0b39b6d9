#pragma once

#include "platform/ui/toplevel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>
#include <variant>

namespace platform::ui {

// What every holder hands over at the end of the program (FormsScope): its
// window, and then what it keeps. Holders register themselves when made.
class HeldForms {
public:
    HeldForms(const HeldForms&) = delete;
    HeldForms& operator=(const HeldForms&) = delete;

    // Destroys the holder's window: loaded, or closed and not yet deleted.
    virtual void releaseWindow() = 0;
    // Drops what the holder keeps.
    virtual void releaseKept() = 0;

protected:
    HeldForms();
    ~HeldForms();
};

// Destroys every window a holder made, then what every holder keeps, while
// the application object still exists: a window's views may show what a
// holder keeps, and neither may be destroyed once the application is gone.
// Closing events are not sent: the program is ending.
void releaseForms();

// Made right after the application object by every program that uses
// holders, so that however its main ends (the event loop left because the
// last window closed, because the session ends or because quit() was
// called, or a failure thrown through), releaseForms() runs before the
// application object is destroyed.
class FormsScope {
public:
    FormsScope() = default;
    ~FormsScope() { releaseForms(); }
    FormsScope(const FormsScope&) = delete;
    FormsScope& operator=(const FormsScope&) = delete;
};

// The one instance of a window class: created when first touched, destroyed
// by unload() or by the window's own closing, created afresh on the next
// touch. Values that must outlive the window live in Kept, which the holder
// keeps until the end of the program. A holder made with a role gives it to
// each window it creates (its owner, placement and fitting; see toplevel.h).
template <class W, class Kept = std::monostate> class FormHolder : private HeldForms {
public:
    FormHolder() = default;
    explicit FormHolder(WindowRole role) : m_role(std::move(role)) {}
    FormHolder(const FormHolder&) = delete;
    FormHolder& operator=(const FormHolder&) = delete;
    ~FormHolder() {
        // FormsScope has released everything, unless the program ended
        // without leaving its main (exit() in the event loop) or a main went
        // without one. A window still here may show what is kept, and hold
        // what the libraries' own ends have let go of already: neither can
        // be destroyed safely now, so both are left to the end of the
        // process, still reachable.
        if (m_window) {
            [[maybe_unused]] static Kept* leftAtTheEnd = nullptr;
            leftAtTheEnd = new Kept(std::move(m_kept));
        }
    }

    // The window, loaded first when it is not.
    W& get() {
        if (!loaded()) {
            m_window = new W();
            // Qt clears this flag when the window closes, so a window that
            // was closed but not yet deleted counts as unloaded.
            m_window->setAttribute(Qt::WA_DeleteOnClose, true);
            if (m_role)
                adoptWindow(m_window, *m_role);
        }
        return *m_window;
    }
    W& operator()() { return get(); }
    W* operator->() { return &get(); }

    bool loaded() const { return m_window && m_window->testAttribute(Qt::WA_DeleteOnClose); }
    // The window when loaded, else nullptr; never loads it.
    W* peek() const { return loaded() ? m_window.data() : nullptr; }

    // Closes and destroys the window; a window whose close event refuses
    // stays loaded. Returns whether the window is gone.
    bool unload() {
        if (!loaded())
            return true;
        QPointer<W> w = m_window;
        if (!w->close())
            return false;
        delete w.data();
        m_window = nullptr;
        return true;
    }

    Kept& kept() { return m_kept; }

private:
    void releaseWindow() override {
        // A closed window waits for the event loop to delete it, which
        // may never come again.
        delete m_window.data();
        m_window = nullptr;
    }
    void releaseKept() override { m_kept = Kept{}; }

    QPointer<W> m_window;
    Kept m_kept{};
    std::optional<WindowRole> m_role;
};

} // namespace platform::ui
