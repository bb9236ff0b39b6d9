/*
 * Helpers that run test steps outside the normal flow of the test process. runInChild forks and
 * polls against a deadline for the child's end, and runUnprivileged builds on it to run work as
 * "nobody". privateMounts gives the calling process a mount namespace of its own. WhenWaiting
 * shares one State between its watcher thread and finish(); its mutex lets the action run once,
 * from whichever of the two gets there first.
 */
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

QList<std::pair<const char*, QByteArray>> preloadVariables(const QByteArray& library) {
    QList<std::pair<const char*, QByteArray>> out{{"LD_PRELOAD", library}};
    if (addressSanitizer()) {
        // An existing setting is kept: "detect_leaks=0" becomes
        // "detect_leaks=0:verify_asan_link_order=0".
        QByteArray options = qgetenv("ASAN_OPTIONS");
        if (!options.isEmpty())
            options += ':';
        out.append({"ASAN_OPTIONS", options + "verify_asan_link_order=0"});
    }
    return out;
}

std::optional<int> runInChild(const std::function<int()>& work, int seconds) {
    // Flushing first keeps buffered output from being written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        int code = 99;
        try {
            code = work();
        } catch (...) {
        }
        std::fflush(nullptr);
        // _exit skips the atexit handlers and static destructors of the copied test program.
        _exit(code);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs, so the loop checks every 20 ms and kills
    // and reaps the child at the deadline.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

bool runUnprivileged(const std::function<void()>& work, int seconds) {
    // When not root, the work runs here; the result is the test's failure flag, which an earlier
    // failure in the same test also sets.
    if (geteuid() != 0) {
        work();
        return !::testing::Test::HasFailure();
    }
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) {
        ADD_FAILURE() << "there is no user \"nobody\" to run as";
        return false;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const std::optional<int> code = runInChild(
        [&] {
            // Groups must be dropped before the user id: once setresuid has run, the child no
            // longer has the right to change them.
            if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                setresuid(uid, uid, uid) != 0) {
                std::fprintf(stderr, "cannot drop the rights of root\n");
                return 2;
            }
            work();
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        seconds);
    // An empty optional compares unequal to 0, so a hang lands here too, and the message tells the
    // two cases apart by whether a code came back.
    if (code != 0)
        ADD_FAILURE() << "the unprivileged run "
                      << (code ? "failed (see its messages above)" : "did not end");
    return code == 0;
}

namespace {

// Writes text into a file of /proc; false when it cannot.
bool writeProc(const char* file, const std::string& text) {
    const int fd = open(file, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

} // namespace

bool privateMounts() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    // Root needs only a new mount namespace; any other account first needs a user namespace of its
    // own.
    const int flags = uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
    if (unshare(flags) != 0)
        return false;
    // The kernel requires "deny" in setgroups before an unprivileged process may write gid_map;
    // each map sends the account's own id to itself.
    if (uid != 0 &&
        (!writeProc("/proc/self/setgroups", "deny") ||
         !writeProc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
         !writeProc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")))
        return false;
    // Making every mount private and recursive keeps mounts made here from propagating outside
    // this namespace.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

struct WhenWaiting::State {
    std::function<void()> action;
    std::mutex lock;
    bool ran = false;
    bool sawWait = false;
    std::atomic<bool> stop{false};
    std::thread watcher;

    // The first caller runs the action and records whether a wait was seen; every later caller
    // returns at once.
    void runOnce(bool waiting) {
        const std::lock_guard<std::mutex> guard(lock);
        if (ran)
            return;
        ran = true;
        sawWait = waiting;
        action();
    }
};

namespace {

// Whether the thread sleeps in nanosleep() or clock_nanosleep(), as the
// busy wait of a lock does between its tries (Linux x86-64 and arm64).
bool asleep(long thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    if (!(in >> number))
        return false; // "running"
#if defined(__x86_64__)
    return number == 35 || number == 230;
#else
    return number == 101 || number == 115;
#endif
}

} // namespace

WhenWaiting::WhenWaiting(std::function<void()> action) : m_state(std::make_shared<State>()) {
    m_state->action = std::move(action);
    // This is the id of the constructing thread, which the /proc task path names; the watcher
    // thread has its own.
    const long thread = syscall(SYS_gettid);
    m_state->watcher = std::thread([state = m_state, thread] {
        while (!state->stop) {
            if (asleep(thread)) {
                state->runOnce(true);
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
}

WhenWaiting::~WhenWaiting() {
    finish();
}

// Joining before runOnce(false) keeps a late run by the watcher out. If the watcher already ran,
// sawWait stays true, and a second call, as from the destructor, changes nothing.
bool WhenWaiting::finish() {
    m_state->stop = true;
    if (m_state->watcher.joinable())
        m_state->watcher.join();
    m_state->runOnce(false);
    return m_state->sawWait;
}

} // namespace testsupport
