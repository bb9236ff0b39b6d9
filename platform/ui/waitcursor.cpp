/*
 * A file-wide flag keeps at most one wait cursor on Qt's override stack: repeated set() calls need
 * one restore(), and an unmatched restore() does nothing.
 */
#include "platform/ui/waitcursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform::ui {

namespace {
bool g_active = false;
}

void WaitCursor::set() {
    if (g_active)
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    g_active = true;
}

void WaitCursor::restore() {
    if (!g_active)
        return;
    QGuiApplication::restoreOverrideCursor();
    g_active = false;
}

bool WaitCursor::active() {
    return g_active;
}

} // namespace platform::ui
