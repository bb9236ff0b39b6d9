/*
 * Decides whether some other process holds a descriptor on a file, using only what /proc reports.
 * identify builds a FileId for our file: its inode, its mount id, that mount's device from our
 * mount table, and its resolved path. openInAnotherProcess then walks the numeric entries of
 * /proc, skipping itself and processes it may not inspect, and parses each fdinfo entry. It hands
 * the comparison to sameFile, which asks for the process's mount table, read at most once per
 * process, or for a descriptor's link text only when fdinfo alone cannot decide.
 */
#include "platform/db/openers.h"

#include "platform/system/filefacts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef STATX_MNT_ID
// Used only as a request bit; a kernel that leaves the mount id unfilled clears it in stx_mask,
// which identify checks before using stx_mnt_id.
#define STATX_MNT_ID 0x00001000U
#endif

namespace platform::sqlite {

namespace {

// A folder read entry by entry, closed on every way out.
class Folder {
public:
    Folder(int at, const char* name) {
        const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // If fdopendir fails the descriptor is still ours and is closed here; on success the DIR
        // owns it and closedir releases it.
        if (fd >= 0 && !(m_dir = ::fdopendir(fd)))
            ::close(fd);
    }
    ~Folder() {
        if (m_dir)
            ::closedir(m_dir);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool ok() const { return m_dir != nullptr; }
    // Valid only when ok(); serves as the base for openat and readlinkat with names relative to
    // this folder.
    int fd() const { return ::dirfd(m_dir); }
    const char* next() {
        const dirent* entry = ::readdir(m_dir);
        return entry ? entry->d_name : nullptr;
    }

private:
    DIR* m_dir = nullptr;
};

// A process id: digits alone.
bool isProcess(const char* name) {
    // An empty name has no digits, so it is not a process.
    if (!*name)
        return false;
    for (const char* c = name; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

// A file of /proc read whole (up to `limit` bytes): text the kernel makes,
// never another file system's.
std::string readProc(int at, const char* name, size_t limit) {
    std::string text;
    // O_NOFOLLOW keeps a final link component from being followed.
    const int fd = ::openat(at, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return text;
    char buffer[4096];
    // The limit is checked before each read, so the text can exceed it by up to one buffer less a
    // byte. EINTR is retried, and any other error or end of file keeps what was read.
    while (text.size() < limit) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
    }
    ::close(fd);
    return text;
}

// The target /proc shows for a link of its own, read without following it.
std::string linkText(int at, const char* name) {
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(at, name, target, sizeof target);
    // Gives an empty string on error or for an empty target.
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

// A number after `key` at the start of a line of `text`.
bool field(std::string_view text, std::string_view key, unsigned long long* value) {
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        // Only the first line beginning with key counts: "ino:\t1234" gives 1234, while "ino:"
        // followed by no digit gives false without checking later lines.
        if (line.substr(0, key.size()) == key) {
            size_t i = key.size();
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i == line.size() || line[i] < '0' || line[i] > '9')
                return false;
            unsigned long long number = 0;
            for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
                number = number * 10 + unsigned(line[i] - '0');
            *value = number;
            return true;
        }
        // When the last line has no newline, end equals size, so the loop stops there.
        at = end + 1;
    }
    return false;
}

// The file as /proc tells it apart, from its status and this process's
// mount table; false when the name shows no regular file.
bool identify(int folder, const char* path, bool followLink, opened::FileId* id) {
    struct statx st {};
    // Anything that is not a regular file, such as a directory or socket, or a failed statx,
    // answers false.
    if (::statx(folder, path, followLink ? 0 : AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_INO | STATX_MNT_ID, &st) != 0 ||
        !S_ISREG(st.stx_mode))
        return false;
    id->inode = st.stx_ino;
    // Without a reported mount id, mount stays -1 and knowsDevice false, so sameFile can match
    // only by path.
    if (st.stx_mask & STATX_MNT_ID) {
        id->mount = long(st.stx_mnt_id);
        id->knowsDevice = opened::mountDevice(readProc(AT_FDCWD, "/proc/self/mountinfo", 1 << 24),
                                              id->mount, &id->major, &id->minor);
    }
    // The path the kernel keeps for it: the folder's, through /proc/self/fd.
    const std::string name =
        folder == AT_FDCWD ? std::string(path)
                           : "/proc/self/fd/" + std::to_string(folder) + "/" + std::string(path);
    // Resolving through /proc/self/fd yields the path the kernel keeps. A failure leaves path
    // empty, and sameFile then never matches by path.
    if (char* real = ::realpath(name.c_str(), nullptr)) {
        id->path = real;
        std::free(real);
    }
    return true;
}

} // namespace

namespace opened {

FdInfo parseFdInfo(std::string_view text) {
    FdInfo info;
    unsigned long long value = 0;
    // With no mnt_id line the mount stays -1, which sameFile treats as unknown.
    if (field(text, "mnt_id:", &value))
        info.mount = long(value);
    info.knowsInode = field(text, "ino:", &info.inode);
    return info;
}

bool mountDevice(std::string_view mountinfo, long mount, unsigned* major, unsigned* minor) {
    // Each line: mount id, parent id, major:minor, ...
    for (size_t at = 0; at < mountinfo.size();) {
        const size_t end = std::min(mountinfo.find('\n', at), mountinfo.size());
        const std::string line(mountinfo.substr(at, end - at));
        long id = -1;
        long parent = -1;
        unsigned first = 0;
        unsigned second = 0;
        // Lines that don't parse all four numbers are skipped. For example, "25 1 8:2 / / rw"
        // gives major 8 and minor 2 for mount 25.
        if (std::sscanf(line.c_str(), "%ld %ld %u:%u", &id, &parent, &first, &second) == 4 &&
            id == mount) {
            *major = first;
            *minor = second;
            return true;
        }
        at = end + 1;
    }
    return false;
}

} // namespace opened

bool openInAnotherProcess(const char* path, bool followLink) {
    return openInAnotherProcess(AT_FDCWD, path, followLink);
}

bool openInAnotherProcess(int folder, const char* name, bool followLink) {
    opened::FileId ours;
    if (!identify(folder, name, followLink, &ours))
        return false;
    Folder processes(AT_FDCWD, "/proc");
    if (!processes.ok())
        return false;
    const pid_t self = ::getpid();
    const uid_t user = ::geteuid();
    while (const char* pid = processes.next()) {
        if (!isProcess(pid) || std::atol(pid) == long(self))
            continue;
        // Root may look into every process; another user into its own.
        const FileFacts process = fileFactsAt(processes.fd(), pid);
        if (!process.exists() || (user != 0 && !process.ownedByUs()))
            continue;
        const std::string folder(pid);
        Folder descriptors(processes.fd(), (folder + "/fdinfo").c_str());
        if (!descriptors.ok())
            continue; // gone, or not ours to look into
        std::string mountinfo;
        bool mountsRead = false;
        // Read only when sameFile asks, and at most once per process; a failed read is cached as
        // empty text.
        const auto mounts = [&]() -> const std::string& {
            if (!mountsRead)
                mountinfo = readProc(processes.fd(), (folder + "/mountinfo").c_str(), 1 << 24);
            mountsRead = true;
            return mountinfo;
        };
        while (const char* fd = descriptors.next()) {
            // Skips the "." and ".." entries.
            if (fd[0] == '.')
                continue;
            const opened::FdInfo info = opened::parseFdInfo(readProc(descriptors.fd(), fd, 4096));
            if (opened::sameFile(ours, info, mounts, [&] {
                    return linkText(processes.fd(), (folder + "/fd/" + fd).c_str());
                }))
                return true;
        }
    }
    // Reached when no descriptor of any inspected process matches.
    return false;
}

} // namespace platform::sqlite
