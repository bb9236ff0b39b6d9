#include "common/processalive.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <chrono>

namespace common {

static bool alive(pid_t pid)
{
    // Reap our own child if it has ended, so an exited child is not taken
    // for a running one while it lingers as a zombie.
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid)
        return false;
    if (kill(pid, 0) == 0)
        return true;
    return errno == EPERM; // exists, but belongs to someone else
}

bool IsProcessRunning(int32_t pid, int32_t waitMs)
{
    if (pid <= 0)
        return false;
    if (waitMs > 0) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (alive(pid) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return alive(pid);
}

} // namespace common
