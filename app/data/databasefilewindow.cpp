#include "app/data/databasefilewindow.h"

#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "platform/value/failure.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTimer>

namespace valdrix {

DatabaseFileWindow::DatabaseFileWindow(QWidget* parent, MainWindow main)
    : QWidget(parent), m_main(main) {}

void DatabaseFileWindow::finishSetup() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    trackMouse(this, nullptr);
}

void DatabaseFileWindow::trackMouse(QWidget* w, std::function<void()> handler) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
    if (handler)
        m_mouseMove.insert(w, std::move(handler));
}

Form1* DatabaseFileWindow::mainWindow() {
    return form1().peek();
}

void DatabaseFileWindow::writeHint(const QString& text) {
    if (Form1* main = mainWindow())
        main->setHint(text);
}

void DatabaseFileWindow::runActivation() {
    m_activationDue = false;
    platform::skip([&] { Form_Activate(); });
}

void DatabaseFileWindow::Form_Unload() {
    if (m_main != MainWindow::Held)
        return;
    if (Form1* main = mainWindow())
        main->setEnabled(true);
}

void DatabaseFileWindow::closeEvent(QCloseEvent* event) {
    platform::skip([&] { Form_Unload(); });
    event->accept();
}

void DatabaseFileWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Shown: the activation runs once, when the window becomes active or,
    // where nothing activates it (no window manager), right after.
    m_activationDue = true;
    QTimer::singleShot(0, this, [this] {
        if (m_activationDue)
            runActivation();
    });
}

void DatabaseFileWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        if (m_activationDue)
            runActivation();
        return;
    }
    // Leaving for another window of ours (not a box or picker over us)
    // makes the return an activation.
    QWidget* now = QApplication::activeWindow();
    if (now && now != this && !qobject_cast<QDialog*>(now))
        m_activationDue = true;
}

bool DatabaseFileWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        // Only the control right under the mouse writes its hint: a move
        // that a child (a label, say) passed up writes nothing.
        auto* w = qobject_cast<QWidget*>(watched);
        const auto handler = m_mouseMove.value(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (handler && w && !w->childAt(at))
            platform::skip([&] { handler(); });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace valdrix
