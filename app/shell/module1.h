#pragma once

#include <QString>

#include <functional>

namespace valdrix {

// The program's main: the application object, the start-up, the event
// loop. However the loop ends (the last window closed, Exit, the session's
// end), every window and what the windows keep are destroyed before the
// application object. `started` runs after the start-up, before the loop
// (a test's steps). Gives the loop's exit code.
int runProgram(int& argc, char** argv, const std::function<void()>& started = {});

// The program's start-up: shows the splash (which loads the main window
// hidden), stamps the start time, prepares the settings store, the recent
// menu and the report folder, and returns before the splash's first tick.
void Main();

// The text of panel 2's tooltip: long date, " ( ", short time, " ) ".
QString startTimeText();

// Path of the report folder "\filereport" in the program folder.
QString reportFolder();

// Creates the report folder when nothing of that name exists; a file of
// that name, or a folder that cannot be made, leaves things as they are.
void ensureReportFolder();

} // namespace valdrix
