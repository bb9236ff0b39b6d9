#pragma once

// What a file is, looked at in one place: its kind, how many names it has,
// whether it is ours, its size; and the one open of a regular file with the
// checks a caller asks for. Every look at a file's kind, names or owner in
// the program goes through here, so each check has one name and one meaning.

#include <QFlags>
#include <QString>

#include <cerrno>

#include <sys/types.h>

struct stat;

namespace platform {

enum class FileKind { Missing, Regular, Folder, Link, Pipe, Socket, Device, Other };

struct FileFacts {
    FileKind kind = FileKind::Missing;
    int error = ENOENT; // why the look failed when Missing (ENOENT: nothing there)
    nlink_t names = 0;  // the names the file has (more than one: hard links)
    uid_t owner = 0;
    mode_t mode = 0; // the permission bits
    qint64 size = 0;
    qint64 allocated = 0; // the bytes it takes on its medium
    qint64 modified = 0;  // when it last changed, in seconds since 1970
    dev_t device = 0;
    ino_t inode = 0;

    bool exists() const { return kind != FileKind::Missing; }
    bool regular() const { return kind == FileKind::Regular; }
    bool folder() const { return kind == FileKind::Folder; }
    bool link() const { return kind == FileKind::Link; }
    // A regular file whose name is its only one: no hard link elsewhere
    // shares what is written through it.
    bool singleName() const { return regular() && names == 1; }
    // It belongs to the user this process acts as (the effective user).
    bool ownedByUs() const;
    // Both are the very same file (device and inode).
    bool sameFile(const FileFacts& other) const {
        return exists() && other.exists() && device == other.device && inode == other.inode;
    }
};

FileFacts fileFacts(const struct stat& st);
// The name itself: a last symbolic link is a Link, never followed.
FileFacts fileFacts(const QString& path);
// What the name leads to, links followed (Missing for a link leading
// nowhere): never a Link.
FileFacts fileFactsLedTo(const QString& path);
// An open descriptor's file.
FileFacts fileFacts(int fd);
// A name in an open folder, a last link not followed; and what it leads to.
FileFacts fileFactsAt(int folder, const char* name);
FileFacts fileFactsLedToAt(int folder, const char* name);

// What openRegularFile() checks beyond the file being a regular one.
enum class FileCheck : unsigned {
    NoFollow = 0x1,   // a last symbolic link is refused, never followed
    SingleName = 0x2, // a file with other names (hard links) is refused
    OwnedByUs = 0x4,  // a file of another user is refused
};
Q_DECLARE_FLAGS(FileChecks, FileCheck)
Q_DECLARE_OPERATORS_FOR_FLAGS(FileChecks)

// Why an open was refused: the first that holds, in this order.
enum class OpenRefusal {
    None,
    CannotOpen, // the look or the open failed: `error` says why
    NotRegular, // a link (under NoFollow), folder, pipe, device, socket
    OtherNames, // SingleName asked, and the file has more names
    OtherOwner, // OwnedByUs asked, and the file is another user's
};

struct OpenedFile {
    int fd = -1;
    // The file opened; when refused, what the name was (a Link under
    // NoFollow) or Missing when it could not be looked at.
    FileFacts facts;
    OpenRefusal refusal = OpenRefusal::CannotOpen;
    int error = 0; // errno of a CannotOpen

    bool ok() const { return fd >= 0; }
};

// Opens a file for reading only when it is a regular file that passes
// every check asked for; close-on-exec always. What is no regular file is
// never opened (a device's open may act, a pipe's writer would see a
// reader come); the open itself does not wait, and the descriptor is
// judged again by what it opened, so a name changed in between is refused
// too. A refused descriptor goes to `giveBack` (close() unless given: one
// of a file whose locks the caller keeps track of must not be closed
// behind its back).
using GiveBack = void (*)(int fd);
OpenedFile openRegularFile(const QString& path, FileChecks checks, GiveBack giveBack = nullptr);
// The same for a name in an open folder.
OpenedFile openRegularFileAt(int folder, const char* name, FileChecks checks,
                             GiveBack giveBack = nullptr);

} // namespace platform
