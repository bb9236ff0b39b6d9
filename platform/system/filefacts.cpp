/*
 * Turns stat results into FileFacts and opens regular files under checks. Every look, whether by
 * path, by folder and name, or by descriptor, ends in fileFacts(const struct stat&), and a failed
 * look becomes Missing facts that carry its errno. openRegularFileAt first looks at the name and
 * refuses by kind, names and owner. It then opens without blocking, judges the descriptor's own
 * file by the same checks, and only then clears O_NONBLOCK and hands the descriptor over.
 */
#include "platform/system/filefacts.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Character and block devices both become Device; any file type not listed becomes Other.
FileKind kindOfMode(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return FileKind::Regular;
    case S_IFDIR:
        return FileKind::Folder;
    case S_IFLNK:
        return FileKind::Link;
    case S_IFIFO:
        return FileKind::Pipe;
    case S_IFSOCK:
        return FileKind::Socket;
    case S_IFCHR:
    case S_IFBLK:
        return FileKind::Device;
    default:
        return FileKind::Other;
    }
}

// Kind stays Missing from its default, so exists() is false and only the error tells why.
FileFacts missing(int error) {
    FileFacts facts;
    facts.error = error;
    return facts;
}

// A null or empty name is reported as ENOENT without a system call; follow chooses whether fstatat
// resolves a last symbolic link.
FileFacts looked(int folder, const char* name, bool follow) {
    struct stat st {};
    if (!name || !*name || ::fstatat(folder, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return missing(name && *name ? errno : ENOENT);
    return fileFacts(st);
}

// The checks run in the order the refusals are listed, so a folder owned by another user reports
// NotRegular, not OtherOwner.
OpenRefusal refusalOf(const FileFacts& facts, FileChecks checks) {
    if (!facts.regular())
        return OpenRefusal::NotRegular;
    if (checks.testFlag(FileCheck::SingleName) && !facts.singleName())
        return OpenRefusal::OtherNames;
    if (checks.testFlag(FileCheck::OwnedByUs) && !facts.ownedByUs())
        return OpenRefusal::OtherOwner;
    return OpenRefusal::None;
}

} // namespace

// Missing facts keep owner 0, so without exists() a missing file would count as ours in a process
// running as root.
bool FileFacts::ownedByUs() const {
    return exists() && owner == ::geteuid();
}

FileFacts fileFacts(const struct stat& st) {
    FileFacts facts;
    facts.kind = kindOfMode(st.st_mode);
    facts.error = 0;
    facts.names = st.st_nlink;
    facts.owner = st.st_uid;
    // mode keeps only the permission bits; allocated counts st_blocks in 512-byte units, so 8
    // blocks give 4096 bytes.
    facts.mode = st.st_mode & 07777;
    facts.size = qint64(st.st_size);
    facts.allocated = qint64(st.st_blocks) * 512;
    facts.modified = qint64(st.st_mtime);
    facts.device = st.st_dev;
    facts.inode = st.st_ino;
    return facts;
}

FileFacts fileFacts(const QString& path) {
    return looked(AT_FDCWD, QFile::encodeName(path).constData(), false);
}

FileFacts fileFactsLedTo(const QString& path) {
    return looked(AT_FDCWD, QFile::encodeName(path).constData(), true);
}

// A negative descriptor is reported as EBADF without calling fstat.
FileFacts fileFacts(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return missing(fd < 0 ? EBADF : errno);
    return fileFacts(st);
}

FileFacts fileFactsAt(int folder, const char* name) {
    return looked(folder, name, false);
}

FileFacts fileFactsLedToAt(int folder, const char* name) {
    return looked(folder, name, true);
}

OpenedFile openRegularFileAt(int folder, const char* name, FileChecks checks, GiveBack giveBack) {
    // The same choice governs both the look and the open, so both treat a link at the name the
    // same way.
    const bool follow = !checks.testFlag(FileCheck::NoFollow);
    OpenedFile opened;
    opened.facts = looked(folder, name, follow);
    if (!opened.facts.exists()) {
        opened.error = opened.facts.error;
        return opened;
    }
    // Refusing from the first look means a folder, pipe or device is never opened at all.
    opened.refusal = refusalOf(opened.facts, checks);
    if (opened.refusal != OpenRefusal::None)
        return opened;
    // O_NONBLOCK keeps the open of a pipe swapped in at the name from waiting for a writer;
    // O_NOFOLLOW makes a link now at the name fail with ELOOP.
    const int fd =
        ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        opened.error = errno;
        // The earlier facts stay and only their kind changes, so the caller sees a Link refused as
        // NotRegular rather than a failed open.
        if (!follow && opened.error == ELOOP) { // a link now
            opened.facts.kind = FileKind::Link;
            opened.refusal = OpenRefusal::NotRegular;
        } else {
            opened.facts = missing(opened.error);
            opened.refusal = OpenRefusal::CannotOpen;
        }
        return opened;
    }
    // The file actually opened is judged again, so a name replaced between the look and the open
    // is refused by the same checks.
    opened.facts = fileFacts(fd);
    opened.refusal =
        opened.facts.exists() ? refusalOf(opened.facts, checks) : OpenRefusal::CannotOpen;
    if (opened.refusal != OpenRefusal::None) {
        opened.error = opened.facts.error;
        giveBack ? giveBack(fd) : void(::close(fd));
        return opened;
    }
    // Reads wait for the disk again, as for any file.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Only this path sets fd, so ok() is true only here, and the caller then owns the descriptor.
    opened.fd = fd;
    return opened;
}

OpenedFile openRegularFile(const QString& path, FileChecks checks, GiveBack giveBack) {
    return openRegularFileAt(AT_FDCWD, QFile::encodeName(path).constData(), checks, giveBack);
}

} // namespace platform
