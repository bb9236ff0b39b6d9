#pragma once

#include <cstdint>

namespace common {

// Whether a process of that id still exists (can still be signalled).
// A pid of 0 or less is never running. The wait is accepted for the
// callers' sake; every caller passes 0 and the answer is immediate.
bool IsProcessRunning(int32_t pid, int32_t waitMs);

} // namespace common
