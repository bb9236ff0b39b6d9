#pragma once

// Whether another process has a file open, whatever it did with it yet: a
// program connected to a database but idle holds no lock, and only its
// descriptor shows it. Not part of the folder's interface.

#include <string>
#include <string_view>

namespace platform::sqlite {

// Whether a process other than this one has a descriptor open on the file
// of that name (its last component followed or not). Looked up in /proc of
// every process this user may look into (all of them for root); the
// processes of other users cannot make a log beside a file in this user's
// folder, and this process's own handles are its own to count. Another
// process's open files are never touched: a file open on a mount that no
// longer answers (a stalled network or FUSE mount) would hold a look at it
// forever. Each descriptor is known by what /proc says of it alone (its
// fdinfo, and the mount table of its process). False when the name shows
// no file.
bool openInAnotherProcess(const char* path, bool followLink);
// The same for a name in an open folder.
bool openInAnotherProcess(int folder, const char* name, bool followLink);

// The matching, free of /proc, for tests.
namespace opened {

// A file as /proc tells it apart: its inode, the mount it was reached
// through and the device of that mount's file system, and, where the
// kernel's fdinfo gives no inode (before 5.14), its path as /proc shows
// the target of a descriptor.
struct FileId {
    unsigned long long inode = 0;
    long mount = -1; // unknown
    bool knowsDevice = false;
    unsigned major = 0;
    unsigned minor = 0;
    std::string path;
};

// What /proc/<pid>/fdinfo/<n> says of a descriptor.
struct FdInfo {
    bool knowsInode = false;
    unsigned long long inode = 0;
    long mount = -1;
};
FdInfo parseFdInfo(std::string_view text);

// The device (major, minor) of a mount in a /proc/<pid>/mountinfo text;
// false when the mount is not there.
bool mountDevice(std::string_view mountinfo, long mount, unsigned* major, unsigned* minor);

// Whether the descriptor of `fdinfo` has the file `ours`. `mountinfo` and
// `linkText` give, when asked, the mount table of the descriptor's process
// and the target /proc shows for the descriptor (read without following
// it); asked only when the fdinfo alone cannot say.
template <class MountInfo, class LinkText>
bool sameFile(const FileId& ours, const FdInfo& theirs, MountInfo&& mountinfo,
              LinkText&& linkText) {
    if (theirs.knowsInode) {
        if (theirs.inode != ours.inode)
            return false;
        if (ours.mount >= 0 && theirs.mount == ours.mount)
            return true;
        unsigned major = 0;
        unsigned minor = 0;
        // Another mount of the same file system (a bind mount, another
        // namespace's) reaches the same file.
        if (ours.knowsDevice && theirs.mount >= 0 &&
            mountDevice(mountinfo(), theirs.mount, &major, &minor))
            return major == ours.major && minor == ours.minor;
    }
    // An older kernel: the path the kernel keeps for the open file, which
    // misses only a file it reached by another name.
    return !ours.path.empty() && linkText() == ours.path;
}

} // namespace opened

} // namespace platform::sqlite
