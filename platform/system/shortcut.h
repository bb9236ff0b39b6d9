#pragma once

#include <QString>

namespace platform {

// What a Windows ".lnk" shortcut says. On Linux the shortcut file is a
// freedesktop desktop entry written at the same path (its ".lnk" name kept),
// so setup and uninstaller find it where they made it.
struct Shortcut {
    QString targetPath;
    QString iconLocation;
    QString workingDirectory;
    QString description;
    QString arguments; // appended to the command as given
};

// The desktop entry for a shortcut at linkPath: a program becomes
// Type=Application with Exec, Path, Icon and Comment; a page (".htm",
// ".html") becomes Type=Link to the page. The entry's Name is the link's
// file name without ".lnk".
QString desktopEntryText(const QString& linkPath, const Shortcut& shortcut);

// Writes (or rewrites) the shortcut file atomically and makes it executable
// for its owner, as desktops want of launchers. Throws platform::Failure.
void saveShortcut(const QString& linkPath, const Shortcut& shortcut);

} // namespace platform
