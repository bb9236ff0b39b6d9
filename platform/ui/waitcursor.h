#pragma once

namespace platform::ui {

// The application's mouse pointer as one value: set() shows the hourglass,
// restore() the default pointer. Setting twice needs one restore; they never
// stack.
class WaitCursor {
public:
    static void set();
    static void restore();
    static bool active();
};

} // namespace platform::ui
