#include "platform/ui/toplevel.h"

#include "platform/ui/toplevel_p.h"

namespace platform::ui {

namespace {

const char* const kRoleName = "vdxWindowRole";

// Holds a window's role for the parts of the window keeping; goes with the
// window.
class RoleHolder : public QObject {
public:
    RoleHolder(QWidget* window, const WindowRole& role) : QObject(window), m_role(role) {
        setObjectName(QLatin1String(kRoleName));
    }
    const WindowRole& role() const { return m_role; }

private:
    WindowRole m_role;
};

} // namespace

namespace detail {

const WindowRole* roleOf(const QWidget* window) {
    const auto* holder = window ? window->findChild<RoleHolder*>(QLatin1String(kRoleName),
                                                                 Qt::FindDirectChildrenOnly)
                                : nullptr;
    return holder ? &holder->role() : nullptr;
}

QList<QPointer<QWidget>> ownerChain(const QWidget* window) {
    QList<QPointer<QWidget>> chain;
    const WindowRole* role = roleOf(window);
    QWidget* owner = role && role->owner ? role->owner() : nullptr;
    for (int depth = 0; owner && depth < 16; ++depth) {
        owner = owner->window();
        if (owner == window || chain.contains(owner))
            break;
        chain.append(owner);
        const WindowRole* next = roleOf(owner);
        owner = next && next->owner ? next->owner() : nullptr;
    }
    return chain;
}

QWidget* firstShown(const QList<QPointer<QWidget>>& chain) {
    for (const QPointer<QWidget>& owner : chain)
        if (owner && owner->isVisible() && !owner->isMinimized())
            return owner;
    return nullptr;
}

} // namespace detail

void adoptWindow(QWidget* window, const WindowRole& role) {
    if (!window || detail::roleOf(window))
        return;
    // The window manager keeps only transient windows over their owner.
    if (role.owner && (window->windowFlags() & Qt::WindowType_Mask) == Qt::Window)
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    new RoleHolder(window, role);
    // The later one sees a window's events first: the window stands above
    // its owner before it is sized and placed.
    detail::keepPlaced(window);
    detail::keepFocus(window);
}

} // namespace platform::ui
