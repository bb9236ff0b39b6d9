#pragma once

#include <functional>

namespace install {

// Ending an installer program from inside a handler: the program's main
// installs what hides and unloads its windows and quits the event loop;
// tests install a recorder. The caller returns at once afterwards.
void EndProgram();
bool ProgramEnded();
void setEndProgramHandler(std::function<void()> handler);
// Forgets an earlier end (tests run many programs in one process).
void resetProgramEnded();

} // namespace install
