/*
 * Records that the program has ended, then runs the installed end handler, or, when none is set,
 * quits the Qt event loop with exit code 0.
 */
#include "install/common/programend.h"

#include <QCoreApplication>

namespace install {

namespace {
bool g_ended = false;
std::function<void()>& handler() {
    static std::function<void()> h;
    return h;
}
} // namespace

void EndProgram() {
    g_ended = true;
    if (handler())
        handler()();
    else
        QCoreApplication::exit(0);
}

bool ProgramEnded() {
    return g_ended;
}

void setEndProgramHandler(std::function<void()> h) {
    handler() = std::move(h);
}

void resetProgramEnded() {
    g_ended = false;
}

} // namespace install
