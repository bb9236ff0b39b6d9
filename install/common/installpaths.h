#pragma once

#include <QString>

namespace install {

// The program file in the install folder and the install folder's own name.
inline constexpr const char* kProgramFile = "valdrix 3.0.exe";
inline constexpr const char* kInstallFolderName = "Valdrix 3.0";
// The runtime library that the payload carries in its folder "msv".
inline constexpr const char* kRuntimeLibrary = "msvbvm60.dll";

// The "drive root" of a path, ending with a separator: the user's home for
// a path in the home or in one of our own private folders, else "/".
QString DriveRoot(const QString& path);

// Whether a folder may be deleted or written as the install folder: an
// absolute, normalised path that is not "/", not the home folder or above
// it, not one of the Windows, system, temporary or special folders nor
// above one of them, whose last part is "Valdrix 3.0", which is no
// symbolic link, and (when asked) holds the program file. A folder that
// does not exist passes only when the program file is not asked for.
bool IsValidatedInstallFolder(const QString& folder, bool requireProgramFile);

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
