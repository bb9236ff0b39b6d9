#pragma once

#include <QString>

#include <sys/stat.h>

namespace install {

// Why a path read from outside (the install record) cannot be used as a
// file name here, or "" when it can: a NUL would cut it short, and what the
// file-name encoding cannot carry whole would name another file.
QString UncarriedPathRefusal(const QString& path);

// The install folder's own name.
inline constexpr const char* kInstallFolderName = "Valdrix 3.0";

// The "drive root" of a path, ending with a separator: the user's home for
// a path in the home or in one of our own private folders, else "/".
QString DriveRoot(const QString& path);

// Why a folder may not be deleted or written as the install folder ("its
// name is not Valdrix 3.0"), or "" when it may: an absolute, normalised
// path whose last part is "Valdrix 3.0", that is not the home folder or
// above it, not one of the Windows, system, temporary or special folders
// nor above one of them, and that is no symbolic link and no file, and
// belongs to this user when it exists. What is in it does not count: a
// damaged installation is still one. Setup's folder page and the removal
// apply this one rule, so setup installs only where removal will remove.
QString InstallFolderRefusal(const QString& folder);
bool IsValidatedInstallFolder(const QString& folder);

// The one clean form of a folder typed or picked: absolute, without "."
// or ".." parts and without doubled or trailing separators; "" for a
// relative one.
QString CleanFolder(const QString& folder);
// A recorded folder without doubled or trailing separators and "." parts,
// which name the same folder whatever links lie on the way; one with a
// ".." part stays as it is (the install-folder rule refuses it).
QString RecordedFolder(const QString& folder);

// A name given as bytes, for a message: valid UTF-8 as text, every other
// byte, and every control character, as \xHH.
QString ShownName(const QByteArray& bytes);
// Why the folders of this environment cannot be worked in (a name that is
// not valid UTF-8, a folder that is not absolute, and for setup a name
// holding a control character, shown as \xHH, or a home at the root),
// naming the folder, as the text of an "Error" box; "" when they can. Only
// setup needs the temporary folder.
QString LocationsRefusal(bool forSetup);

// Why a path cannot stand in a desktop entry, naming the character ("the
// character \"%\"", "the control character U+001B"), or "" when it can.
// GLib looks the program of an entry up without undoing the "%%" that Exec
// asks for, so it hides such an entry; control characters are no text of
// an entry.
QString DesktopEntryRefusal(const QString& path);

// The first control character of a path, named ("the control character
// U+000A"), or "". No path that holds one goes into a file setup writes:
// it would end or split a line.
QString ControlCharacterIn(const QString& path);

// Why a place of the installation (recorded or derived) cannot be the one
// setup makes there, or "" when it can: it must be an absolute, clean path
// ending with `tail` ("windows/system32"; "" for any), and where they exist
// the folder above the tail and each of its parts must be folders of this
// user's, the last `own` parts (those setup makes itself) no links.
QString PlaceRefusal(const QString& place, const QString& tail, int own);
// The folder above `tail` in a place ending with it; "" when it does not.
QString PlaceRoot(const QString& place, const QString& tail);

// Whether a folder belongs to this user and no one else can write to it
// (and it is no symbolic link). Setup takes its payload only from such a
// folder inside such a temporary folder.
bool IsPrivateFolder(const QString& folder);

// Whether a path is a folder itself (no symbolic link) that belongs to this
// user. Setup and repair write and delete in the restore folder and its
// working folder only when they are such folders.
bool IsOwnFolder(const QString& folder);
// The line that lists such a folder refused, e.g. what = "restore folder".
QString NotOwnFolder(const QString& what, const QString& folder);

} // namespace install
