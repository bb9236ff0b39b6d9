#pragma once

#include <QString>
#include <QStringList>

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
// (xdg-open), detached. A path is handed over as one absolute argument, so
// no text of it can pass for an option. Returns false when there is no
// opener or it cannot be started.
bool openWithDefaultApplication(const QString& target);

} // namespace platform
