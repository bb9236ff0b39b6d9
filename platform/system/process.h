#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace platform {

// Starts a program on its own: it outlives us and nobody waits for it. The
// arguments go to it as they are, never through a shell. Returns false
// when it cannot be started; `pid` receives its process id.
bool startDetached(const QString& program, const QStringList& args = {}, qint64* pid = nullptr,
                   const QString& workingFolder = {});

// The first candidate that is an executable program, as a full path: a
// candidate holding a '/' is taken as a path, any other is looked for in
// the folders of PATH. "" when none is found.
QString findProgramOnPath(const QStringList& candidates);

// Opens a file, folder or URL with the user's default application
// (xdg-open) without waiting for it. A path is handed over as one absolute
// argument, so no text of it can pass for an option. Returns false when
// there is no opener or it cannot be started.
//
// `verdict`, when given, runs once on the event loop with what the opener
// says, whenever it says it: true when it ends well, false when it could not
// be started or ends with a failure status or a signal (xdg-open fails when
// nothing can open the target, at once or, on a busy machine, many seconds
// later). An opener that waits for the browser it starts gives its verdict
// when that ends. No clock decides it, nothing blocks meanwhile, and the
// opener is never stopped: it outlives the program.
bool openWithDefaultApplication(const QString& target,
                                std::function<void(bool opened)> verdict = {});

// Whether the process of that id still runs. A process that has ended is
// not running, even while nobody has reaped it yet (a zombie); an ended
// child of ours is reaped here. A pid of 0 or less never runs. With a wait
// above 0 the answer comes as soon as the process ends, or after waitMs.
bool IsProcessRunning(int32_t pid, int32_t waitMs);
// The exit code of a child of ours that IsProcessRunning found ended, given
// once; -1 when it was ended by a signal or its end is not known here.
int EndedChildExitCode(int32_t pid);

} // namespace platform
