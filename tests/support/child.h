#pragma once

#include <functional>
#include <optional>

namespace testsupport {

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

} // namespace testsupport
