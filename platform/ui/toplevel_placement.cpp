#include "platform/ui/toplevel.h"

#include "platform/ui/toplevel_p.h"
#include "platform/ui/toplevel_x11.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWindow>

#include <algorithm>

// Sizes and places of top-level windows: each window placed on its first
// showing as its role says, by the frame the window manager draws, and kept
// on screen; the main window's normal geometry kept inside the available
// area.

namespace platform::ui {

namespace {

const char* const kKeeperName = "vdxWindowKeeper";

using detail::LaterStep;

// The frame of the last window that the window manager framed: the best
// guess for a window that is not on screen yet.
QMargins g_lastFrame;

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

class Keeper : public QObject {
public:
    Keeper(QWidget* window, const WindowRole& role) : QObject(window), m_role(role) {
        setObjectName(QLatin1String(kKeeperName));
        window->installEventFilter(this);
    }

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

    // Runs inside the showing, before the window reaches the screen.
    void shown() {
        QWidget* w = window();
        m_exposed = false;
        if (QWindow* handle = w->windowHandle(); handle && handle != m_handle) {
            m_handle = handle;
            handle->installEventFilter(this);
        }
        // A window opens on the monitor of the window it belongs to.
        if (!m_placed) {
            QWidget* owner = detail::firstShown(detail::ownerChain(w));
            m_home = owner ? screenOf(owner) : screenOf(w);
        }
        // Sized and placed by the frame the window manager will draw, not
        // by a guess: a window made as large as the screen may be framed
        // otherwise than one that fits.
        if (!m_placed && !(w->windowFlags() & Qt::FramelessWindowHint))
            m_askedFrame = x11::askFrame(w);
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

namespace detail {

void keepPlaced(QWidget* window) {
    if (const WindowRole* role = roleOf(window); role && !keeperOf(window))
        new Keeper(window, *role);
}

} // namespace detail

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
        if ((w->windowState() & Qt::WindowMaximized) && x11::windowManagerMaximises())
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
