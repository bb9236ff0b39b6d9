// Runs what is waiting in the event loop: delayed layouts, repaints. Header
// only, so that the bare Qt program of the start-up benchmark links Qt
// alone.

#pragma once

#include <QCoreApplication>
#include <QEventLoop>

namespace benchsupport {

inline void settle() {
    // Delayed layouts run on a zero timer and post the repaints they need.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace benchsupport
