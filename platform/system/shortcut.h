#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace platform {

// What a Windows ".lnk" shortcut says. On Linux the shortcut file is a
// freedesktop desktop entry at the same place with the same base name and
// the ".desktop" extension, the only files that desktops and menus list.
struct Shortcut {
    QString targetPath;
    QString iconLocation; // an icon file or an icon name of the theme
    QString workingDirectory;
    QString description;
    QString arguments;  // appended to the command as given
    QString categories; // menu categories, e.g. "Office;Finance;"
};

// The name earlier versions gave the same shortcut: "X.desktop" becomes
// "X.lnk".
QString oldShortcutName(const QString& entryName);

// The desktop entry for a shortcut at linkPath, an application entry with
// Exec, Path, Icon and Comment: a program target is run itself, a page
// (".htm", ".html") is opened with xdg-open. The entry's Name is the file
// name without its extension.
QString desktopEntryText(const QString& linkPath, const Shortcut& shortcut);

// Writes (or rewrites) the shortcut file and makes it executable for its
// owner, as desktops want of launchers. Throws platform::Failure.
void saveShortcut(const QString& linkPath, const Shortcut& shortcut);

// Whether a file is a desktop entry of ours: a regular file (no link) that
// starts as desktopEntryText writes it.
bool isShortcutFile(const QString& path);

// Writes a file of a shortcut (an entry, its icon) as a new file beside it
// renamed into place: a link found at the path is replaced, never written
// through, and no half-written file is left. Throws platform::Failure.
void replaceFile(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions);

} // namespace platform
