#pragma once

#include "platform/ui/toplevel.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <variant>

namespace platform::ui {

// The one instance of a window class: created when first touched, destroyed
// by unload() or by the window's own closing, created afresh on the next
// touch. Values that must outlive the window live in Kept, which the holder
// keeps for the whole run. A holder made with a role gives it to each window
// it creates (its owner, placement and fitting; see toplevel.h).
template <class W, class Kept = std::monostate> class FormHolder {
public:
    FormHolder() = default;
    explicit FormHolder(WindowRole role) : m_role(std::move(role)) {}
    FormHolder(const FormHolder&) = delete;
    FormHolder& operator=(const FormHolder&) = delete;
    ~FormHolder() = default; // windows left at the end belong to Qt's teardown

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
    QPointer<W> m_window;
    Kept m_kept{};
    std::optional<WindowRole> m_role;
};

} // namespace platform::ui
