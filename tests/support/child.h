#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace testsupport {

// The variables that preload `library` into a program a test starts. In a
// build with the address sanitizer, whose runtime checks that it comes
// first, they also tell it that a preloaded library may come before it.
QList<std::pair<const char*, QByteArray>> preloadVariables(const QByteArray& library);

// Whether this build carries the address sanitizer, which cannot start
// under a limit on the address space.
constexpr bool addressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

// Runs work in a copy of this test process and waits at most `seconds` for
// it: the way to test a step that could hang, or that has to run with other
// rights, without taking the test program down with it. Gives the child's
// exit code (what work returned; 99 when it threw), or nothing when it did
// not end in time (it is killed then) or died of a signal.
std::optional<int> runInChild(const std::function<int()>& work, int seconds);

// Runs work as the unprivileged user "nobody" in a child (see runInChild)
// when this process runs as root, so that file permissions count; runs it
// here otherwise. Gives false, with a message added to the test, when the
// rights could not be dropped or the work failed or hung.
bool runUnprivileged(const std::function<void()>& work, int seconds);

// In this process, a private view of the mounts where the program's own
// account may mount (a user namespace of its own where it is not root), so
// that a test can mount a small file system (a stick, a full disk). False
// when the system allows none. Call it in a child (runInChild).
bool privateMounts();

// Runs `action` on a helper thread as soon as the thread that made the
// object is seen asleep in a wait (the busy wait for a database lock, say),
// and at the latest when finish() is called or the object ends. So a test
// holds a lock exactly until the program waits for it, whatever the load.
class WhenWaiting {
public:
    explicit WhenWaiting(std::function<void()> action);
    ~WhenWaiting();
    WhenWaiting(const WhenWaiting&) = delete;
    WhenWaiting& operator=(const WhenWaiting&) = delete;

    // Runs the action now unless it ran; gives whether it ran because the
    // thread was seen waiting.
    bool finish();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace testsupport
