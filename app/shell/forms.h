#pragma once

#include "platform/ui/formholder.h"

namespace valdrix {

class Form1;
class Form10;

// The one instance of each window of the program, reached by name. Other
// windows add their own holders next to their classes.
platform::ui::FormHolder<Form1>& form1();
platform::ui::FormHolder<Form10>& form10();

// How the program's windows stand to each other. Every holder of a window
// other than the main window and the splash is made with one of these.
enum class WindowKind {
    // A window the main window waits for: database file windows, the
    // analysis window, About (each disables the main window itself where it
    // should). Above the main window, centred, scrolled where the screen is
    // too small.
    WaitedFor,
    // An enlarged picture: above the analysis window that opened it, where
    // the window manager puts it, as large as its picture.
    Picture,
    // The report window: above the analysis window, or above the main
    // window while the analysis window stays hidden.
    Report,
};
platform::ui::WindowRole windowRole(WindowKind kind);

} // namespace valdrix
