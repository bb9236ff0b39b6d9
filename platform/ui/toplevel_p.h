#pragma once

// Shared by the parts of the window keeping (toplevel.cpp: roles and
// owners; toplevel_placement.cpp: sizes and places; toplevel_focus.cpp:
// where the keys go). Not for use outside them.

#include "platform/ui/toplevel.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace platform::ui::detail {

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

// The role a window was given, or null for a window that has none.
const WindowRole* roleOf(const QWidget* window);

// The window's owner, that owner's own owner, and so on up.
QList<QPointer<QWidget>> ownerChain(const QWidget* window);

// The first window of the chain that is shown now (not hidden, not
// iconified), or null.
QWidget* firstShown(const QList<QPointer<QWidget>>& chain);

// Sizing and placing (toplevel_placement.cpp): made once for a window with
// a role, before its first showing.
void keepPlaced(QWidget* window);

// Where the keys go (toplevel_focus.cpp): made once for a window with a
// role, before its first showing.
void keepFocus(QWidget* window);

} // namespace platform::ui::detail
