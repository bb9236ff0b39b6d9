// How another process's descriptor is matched with a file from what /proc
// says of it alone (its fdinfo, its mount table, the target its link
// shows), never by a look at the open file, which on a stalled network or
// FUSE mount would never return.

#include "platform/db/openers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::sqlite::opened::FdInfo;
using platform::sqlite::opened::FileId;
using platform::sqlite::opened::mountDevice;
using platform::sqlite::opened::parseFdInfo;
using platform::sqlite::opened::sameFile;

// The mount table of the other process: its root, a bind mount of a
// folder of the same file system, and a file system of its own.
const char* const MountInfo = "29 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "41 29 8:1 /home/u/data /mnt/data rw shared:1 - ext4 /dev/sda1 rw\n"
                              "50 29 0:45 / /tmp rw,nosuid - tmpfs tmpfs rw\n";

FileId ours() {
    FileId id;
    id.inode = 1234;
    id.mount = 29;
    id.knowsDevice = true;
    id.major = 8;
    id.minor = 1;
    id.path = "/home/u/data/Yearly Balance Sheets.mdb";
    return id;
}

TEST(OpenedElsewhere, ReadsTheInodeAndMountOfADescriptor) {
    const FdInfo now = parseFdInfo("pos:\t4096\nflags:\t0100002\nmnt_id:\t29\nino:\t1234\n");
    EXPECT_TRUE(now.knowsInode);
    EXPECT_EQ(now.inode, 1234u);
    EXPECT_EQ(now.mount, 29);
    // Before 5.14 the kernel gives no inode.
    const FdInfo old = parseFdInfo("pos:\t0\nflags:\t02\nmnt_id:\t29\n");
    EXPECT_FALSE(old.knowsInode);
    // The lines an epoll or inotify descriptor adds name the inodes of
    // other files, in hexadecimal, never at the start of a line.
    const FdInfo epoll =
        parseFdInfo("pos:\t0\nflags:\t02\nmnt_id:\t15\nino:\t77\n"
                    "tfd:        5 events:       19 data: 5 pos:0 ino:4d2 sdev:801\n"
                    "inotify wd:1 ino:4d2 sdev:800001 mask:fce ignored_mask:0\n");
    EXPECT_EQ(epoll.inode, 77u);
    EXPECT_FALSE(parseFdInfo("").knowsInode);
    EXPECT_FALSE(parseFdInfo("ino:\tgarbage\n").knowsInode);

    unsigned major = 0;
    unsigned minor = 0;
    EXPECT_TRUE(mountDevice(MountInfo, 50, &major, &minor));
    EXPECT_EQ(major, 0u);
    EXPECT_EQ(minor, 45u);
    EXPECT_FALSE(mountDevice(MountInfo, 4, &major, &minor));
    EXPECT_FALSE(mountDevice("", 29, &major, &minor));
}

TEST(OpenedElsewhere, MatchesADescriptorByWhatProcSaysOfIt) {
    struct Case {
        const char* what;
        const char* fdinfo;
        const char* mountinfo;
        const char* link;
        bool same;
        bool asksMounts;
        bool asksLink;
    };
    const Case cases[] = {
        {"the file, through the same mount", "pos:\t0\nflags:\t02\nmnt_id:\t29\nino:\t1234\n",
         MountInfo, "/home/u/data/Yearly Balance Sheets.mdb", true, false, false},
        {"another file", "pos:\t0\nflags:\t02\nmnt_id:\t29\nino:\t1235\n", MountInfo,
         "/home/u/data/Yearly Balance Sheets.mdb", false, false, false},
        {"the file, through a bind mount", "pos:\t0\nflags:\t02\nmnt_id:\t41\nino:\t1234\n",
         MountInfo, "/mnt/data/Yearly Balance Sheets.mdb", true, true, false},
        {"the same inode on another file system", "pos:\t0\nflags:\t02\nmnt_id:\t50\nino:\t1234\n",
         MountInfo, "/tmp/x", false, true, false},
        {"a mount the table does not show: the path decides",
         "pos:\t0\nflags:\t02\nmnt_id:\t77\nino:\t1234\n", MountInfo,
         "/home/u/data/Yearly Balance Sheets.mdb", true, true, true},
        {"an older kernel, the same path", "pos:\t0\nflags:\t02\nmnt_id:\t29\n", MountInfo,
         "/home/u/data/Yearly Balance Sheets.mdb", true, false, true},
        {"an older kernel, another path", "pos:\t0\nflags:\t02\nmnt_id:\t29\n", MountInfo,
         "/home/u/data/Other.mdb", false, false, true},
        {"a descriptor that is gone", "", "", "", false, false, true},
    };
    for (const Case& c : cases) {
        bool askedMounts = false;
        bool askedLink = false;
        const std::string table = c.mountinfo;
        const bool same = sameFile(
            ours(), parseFdInfo(c.fdinfo),
            [&]() -> const std::string& {
                askedMounts = true;
                return table;
            },
            [&] {
                askedLink = true;
                return std::string(c.link);
            });
        EXPECT_EQ(same, c.same) << c.what;
        EXPECT_EQ(askedMounts, c.asksMounts) << c.what;
        EXPECT_EQ(askedLink, c.asksLink) << c.what;
    }
}

// Our own file's mount unknown (a kernel without it in statx): the path
// decides for a descriptor whose inode matches.
TEST(OpenedElsewhere, WithoutOurMountThePathDecides) {
    FileId id = ours();
    id.mount = -1;
    id.knowsDevice = false;
    const auto table = [] { return std::string(MountInfo); };
    EXPECT_TRUE(sameFile(id, parseFdInfo("mnt_id:\t29\nino:\t1234\n"), table,
                         [] { return std::string("/home/u/data/Yearly Balance Sheets.mdb"); }));
    EXPECT_FALSE(sameFile(id, parseFdInfo("mnt_id:\t29\nino:\t1234\n"), table,
                          [] { return std::string("/home/u/data/Other.mdb"); }));
}

} // namespace
