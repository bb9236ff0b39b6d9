#pragma once
// Scaffolding for what shows the windows without a window system (the
// tests and guidepictures), kept out of the program's own libraries.

#include <QString>

namespace offscreen {

// Has Qt draw on its offscreen platform, on a screen as large as a common
// desktop's, described in a file made in `folder`: on the platform's small
// default screen the windows would shrink to fit it. Call before the
// application object is made.
void useDesktopSizedScreen(const QString& folder);

} // namespace offscreen
