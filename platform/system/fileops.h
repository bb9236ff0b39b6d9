#pragma once

#include "platform/system/filefacts.h"
#include "platform/value/failure.h"

#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// File operations of the installer programs, in the form the scripting file
// object offers them. Each throws platform::Failure when it fails. None of
// them follows a symbolic link that it meets inside a folder.
namespace fileops {

bool fileExists(const QString& path);   // a file (not a folder)
bool folderExists(const QString& path); // a folder
bool isSymLink(const QString& path);

// Makes one folder; fails when it exists or its parent is missing, with
// DiskFull when its disk has no room for it.
void makeFolder(const QString& path);
// Removes an empty folder.
void removeEmptyFolder(const QString& path);

// Opens a file for reading only when it is a regular file itself: no link
// is followed, and a named pipe, device or folder is refused before it can
// block (see openRegularFile()). Gives the descriptor (close-on-exec);
// Failure names the path and why ("... is not a regular file"). The facts
// of the file opened go into `facts`.
int openToRead(const QString& path, FileFacts* facts = nullptr);
// Reads such a file whole; Failure also when it holds more than `limit`
// bytes. It takes no more memory than the file holds, whatever the limit.
// The facts of the file read (its owner, its mode) go into `facts`.
QByteArray readWholeFile(const QString& path, qint64 limit, FileFacts* facts = nullptr);

// A write that failed because the disk holding `folder` has no room left
// (or the user's quota there is used up).
class DiskFull : public Failure {
public:
    DiskFull(const QString& message, const QString& folder, bool quota = false);
    QString folder() const { return m_folder; }
    // The folder where that disk is mounted, as the message names it.
    QString disk() const;
    // "the disk of /home is full", or, when the user's quota there was the
    // limit, "your quota on the disk of /home is used up".
    QString line() const;

private:
    QString m_folder;
    bool m_quota;
};
// The folder where the file system holding `path` (or the nearest folder
// above it that exists) is mounted.
QString mountPointOf(const QString& path);
// "the disk of /home is full", naming where the disk holding `folder` is
// mounted.
QString diskFullLine(const QString& folder);

// The temporary a copy or write of `target` goes through until it is
// renamed onto it: ".NAME-XXXXXX" beside it. A kill leaves at most that.
bool isTemporaryOf(const QString& target, const QString& entryName);

// Copies a regular file (no link, see openToRead) over any file of that
// name, keeping its permission bits (the executable bit among them). The
// copy is written beside the target and renamed onto it, so a program that
// runs from the target is not hurt. DiskFull when the target's disk is.
void copyFile(const QString& source, const QString& target);
// Writes a file whole the same way, with the given permissions: a link or
// anything else at the target is replaced, never written through.
void writeFile(const QString& target, const QByteArray& data, QFileDevice::Permissions permissions);
// Copies a folder with all it holds. A destination ending in a separator is
// the folder to copy into (the copy keeps the source's name); otherwise it
// is the copy's own path. Existing files are replaced.
void copyFolder(const QString& source, const QString& destination);
// The names in a folder as bytes, as the folder lists them: a name that is
// not UTF-8 text is still one of its entries, and nothing is stat'ed (a
// link into a stalled mount is never followed). None when it cannot be read.
QList<QByteArray> entryNames(const QByteArray& folder);
// Renames a file; fails when the new name exists.
void renameFile(const QString& from, const QString& to);

// Deletes a file, read-only or not.
void deleteFile(const QString& path);
// Deletes a folder with everything in it, read-only entries too. A symbolic
// link is deleted itself, never what it points to. Fails when the folder is
// missing or something in it could not be deleted.
void deleteFolder(const QString& path);

// The first ordinary file (no folder, no hidden file, no link) of a folder
// whose name matches a wildcard pattern, compared without regard to case, a
// name that is not UTF-8 text among them; "" when none.
QString firstMatch(const QString& folder, const QString& pattern);

// Starts a program without a window, not waiting for it, and returns its
// process id. The arguments pass as they are, never through a shell. Its
// error output goes to `errorOutput` when that is a descriptor, else
// nowhere. It ends with the program that started it: a tool of a setup
// that was killed does not write on behind the next run's back.
pid_t startHidden(const QString& program, const QStringList& arguments, int errorOutput = -1);
// Ends such a program that has outlived its deadline, and reaps it.
void stopHidden(pid_t pid);

} // namespace fileops
} // namespace platform
