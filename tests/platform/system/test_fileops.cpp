/*
 * Tests the file operations against a per-test sandbox: making and deleting folders, copying,
 * renaming, pattern matching, starting hidden programs, reading with a size limit, replacing files
 * through a temporary, and naming a full disk. Every path goes through the fixture's path(), so
 * nothing touches files outside the sandbox. Tests that need a memory limit, private mounts or a
 * process that is killed run their body through runInChild. In those bodies 2 means the setup
 * could not be made, and an empty result means the child ended without returning a code.
 */
#include "platform/system/fileops.h"
#include "platform/value/failure.h"
#include "tests/support/child.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fo = platform::fileops;
using platform::Failure;

class FileOpsTest : public testsupport::SandboxTest {
protected:
    void write(const QString& name, const QByteArray& data) {
        // Creates any missing parent folders first, so tests can write nested names such as
        // "src/prog" without making each folder themselves.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray read(const QString& name) {
        QFile f(path(name));
        // "<missing>" is returned when the file cannot be opened, so a missing file never compares
        // equal to content a test expects.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(FileOpsTest, MakeFolderIsOneLevelAndNeverExisting) {
    fo::makeFolder(path("a"));
    EXPECT_TRUE(fo::folderExists(path("a")));
    EXPECT_THROW(fo::makeFolder(path("a")), Failure);
    // "x" does not exist, so a two-level path must fail rather than create both folders.
    EXPECT_THROW(fo::makeFolder(path("x/y")), Failure);
    fo::removeEmptyFolder(path("a"));
    EXPECT_FALSE(fo::folderExists(path("a")));
}

TEST_F(FileOpsTest, CopyReplacesAndKeepsTheExecutableBit) {
    write("src/prog", "new");
    // Only the source gets the owner-execute bit; the check after the copy shows that copyFile
    // carries it over.
    QFile::setPermissions(path("src/prog"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write("dst/prog", "old");
    fo::copyFile(path("src/prog"), path("dst/prog"));
    EXPECT_EQ(read("dst/prog"), "new");
    EXPECT_TRUE(QFile(path("dst/prog")).permissions() & QFile::ExeOwner);
    // Hidden files are listed as well, so a temporary left beside the destination would show up
    // here.
    EXPECT_EQ(QDir(path("dst")).entryList(QDir::Files | QDir::Hidden), QStringList{"prog"});
    EXPECT_THROW(fo::copyFile(path("src/missing"), path("dst/x")), Failure);
    // The destination's folder does not exist, and copyFile must fail rather than create it.
    EXPECT_THROW(fo::copyFile(path("src/prog"), path("nofolder/x")), Failure);
}

TEST_F(FileOpsTest, CopyFolderIntoAFolderKeepsItsName) {
    write("p/guide/guide.htm", "g");
    write("p/guide/img/1.gif", "1");
    fo::makeFolder(path("inst"));
    // The trailing "/" makes the destination a folder to copy into, so the copy lands at
    // inst/guide.
    fo::copyFolder(path("p/guide"), path("inst") + "/");
    EXPECT_EQ(read("inst/guide/guide.htm"), "g");
    EXPECT_EQ(read("inst/guide/img/1.gif"), "1");
    write("p/guide/guide.htm", "g2");
    fo::copyFolder(path("p/guide"), path("inst") + "/"); // replaces
    EXPECT_EQ(read("inst/guide/guide.htm"), "g2");
    EXPECT_THROW(fo::copyFolder(path("p/none"), path("inst") + "/"), Failure);
}

TEST_F(FileOpsTest, RenameRefusesAnExistingName) {
    write("a", "1");
    write("b", "2");
    // "b" already exists, so the rename must throw and leave "a" in place for the next step.
    EXPECT_THROW(fo::renameFile(path("a"), path("b")), Failure);
    fo::renameFile(path("a"), path("c"));
    EXPECT_EQ(read("c"), "1");
}

TEST_F(FileOpsTest, DeleteFolderNeverFollowsLinks) {
    write("keep/precious", "p");
    write("del/sub/file", "f");
    write("del/ro", "r");
    // One link points at a folder outside the tree and one at a file outside it; deleting must
    // remove the links and leave their targets alone.
    QFile::link(path("keep"), path("del/link-to-keep"));
    QFile::link(path("keep/precious"), path("del/sub/link-to-file"));
    // With owner read and execute but no write, entries inside del/sub can only be removed once
    // its permissions are changed.
    QFile::setPermissions(path("del/sub"), QFile::ReadOwner | QFile::ExeOwner); // read-only
    fo::deleteFolder(path("del"));
    EXPECT_FALSE(QFileInfo::exists(path("del")));
    EXPECT_EQ(read("keep/precious"), "p");

    // A link named as the folder goes itself; its target stays.
    QFile::link(path("keep"), path("linkfolder"));
    fo::deleteFolder(path("linkfolder"));
    EXPECT_EQ(read("keep/precious"), "p");
    EXPECT_THROW(fo::deleteFolder(path("gone")), Failure);
    EXPECT_THROW(fo::deleteFile(path("gone")), Failure);
    // "keep" is a folder, so deleteFile must refuse it.
    EXPECT_THROW(fo::deleteFile(path("keep")), Failure);
}

TEST_F(FileOpsTest, FirstMatchSeesOrdinaryFilesOnly) {
    fo::makeFolder(path("d"));
    EXPECT_EQ(fo::firstMatch(path("d"), "*.mdb"), "");
    // A folder, a hidden file, a file with another extension and a link all sit here, and none of
    // them may count as a match.
    fo::makeFolder(path("d/folder.mdb"));
    write("d/.hidden.mdb", "");
    write("d/other.txt", "");
    write("elsewhere.mdb", "");
    QFile::link(path("elsewhere.mdb"), path("d/link.mdb"));
    EXPECT_EQ(fo::firstMatch(path("d"), "*.mdb"), "");
    write("d/Yearly Balance Sheets.MDB", "");
    // The extension differs only in case and the name has spaces, yet it matches; the bare file
    // name is returned, not the full path.
    EXPECT_EQ(fo::firstMatch(path("d"), "*.mdb"), "Yearly Balance Sheets.MDB");
}

TEST_F(FileOpsTest, StartHiddenGivesAWatchablePid) {
    // It runs until the test lets it end, however long the check takes.
    const QString go = path("go");
    // The script gets the go path as $0 and loops until that file exists, so the process stays
    // alive until the test writes it.
    pid_t pid = fo::startHidden("/bin/sh", {"-c", "until [ -e \"$0\" ]; do sleep 0.01; done", go});
    ASSERT_GT(pid, 0);
    int status = 0;
    // WNOHANG gives 0 only for a child of this process that is still running; a pid that is not
    // our child would give -1.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0); // still running, and our child
    write("go", "");
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    // A program that does not exist must throw rather than return a pid.
    EXPECT_THROW(fo::startHidden(path("no-such-program"), {}), Failure);
}

TEST_F(FileOpsTest, AFileTooLargeIsNamedAsItIs) {
    // A "%2" in the name is part of the name, not a place for the limit.
    write("growth 10%2 more.txt", "0123456789");
    try {
        // The file holds 10 bytes and the limit is 4.
        fo::readWholeFile(path("growth 10%2 more.txt"), 4);
        FAIL() << "read beyond its limit";
    } catch (const Failure& f) {
        // The expected message is the full path with "%2" intact, followed by " is larger than 4
        // bytes".
        EXPECT_EQ(f.message(), path("growth 10%2 more.txt") + " is larger than 4 bytes");
    }
}

// Reading takes no more memory than the file holds, whatever the limit
// asked for: under a memory limit a small file reads with a limit of 1 GiB.
TEST_F(FileOpsTest, ReadingTakesOnlyWhatTheFileHolds) {
    write("small.txt", "small");
    const std::optional<int> result = testsupport::runInChild(
        [&] {
            // Room for what the process holds now and 128 MiB more.
            QFile statm("/proc/self/statm");
            if (!statm.open(QIODevice::ReadOnly))
                return 2;
            // The first field of /proc/self/statm is the process's total size, counted in pages.
            const rlim_t pages = statm.readAll().split(' ').value(0).toULongLong();
            // For example, 50000 pages of 4096 bytes give 204800000 bytes, plus 134217728 for 128
            // MiB. Reserving 1 GiB for the read would exceed that address-space limit.
            const rlim_t bytes = pages * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(128) << 20);
            const rlimit limit{bytes, bytes};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                return 2;
            // Returns 1 when the read succeeds but the content differs, which keeps it apart from
            // a setup failure (2).
            return fo::readWholeFile(path("small.txt"), qint64(1) << 30) == "small" ? 0 : 1;
        },
        30);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 0);
}

// Written whole through a temporary beside it (".NAME-XXXXXX"), never
// through a link at its place; no temporary is left.
TEST_F(FileOpsTest, WriteFileReplacesWholeAndLeavesNoTemporary) {
    write("keep", "the user's");
    QDir().mkpath(path("dst"));
    // dst/file.txt is a link to "keep", so writing through the link would overwrite the other
    // file.
    ASSERT_TRUE(QFile::link(path("keep"), path("dst/file.txt")));
    fo::writeFile(path("dst/file.txt"), "ours", QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(read("dst/file.txt"), "ours");
    EXPECT_FALSE(QFileInfo(path("dst/file.txt")).isSymLink());
    EXPECT_EQ(read("keep"), "the user's");
    EXPECT_EQ(QDir(path("dst")).entryList(QDir::Files | QDir::Hidden), QStringList{"file.txt"});
    // Only "." plus the name, "-" and exactly six characters is taken as a temporary; the rejected
    // names have five or seven characters, no leading dot, a "/" or another name.
    EXPECT_TRUE(fo::isTemporaryOf(path("dst/file.txt"), ".file.txt-a1B2c3"));
    for (const char* other : {".file.txt-a1B2c", "file.txt-a1B2c3", ".file.txt-a1B2c3d",
                              ".file.txt-a1B2/3", ".other.txt-a1B2c3"})
        EXPECT_FALSE(fo::isTemporaryOf(path("dst/file.txt"), other)) << other;
}

// A disk that is full is named: where it is mounted.
TEST_F(FileOpsTest, AFullDiskIsNamed) {
    // 64 KiB cannot fit on the 16 KiB tmpfs mounted below.
    write("big", QByteArray(64 * 1024, 'x'));
    QDir().mkpath(path("small"));
    const std::optional<int> result = testsupport::runInChild(
        [&] {
            if (!testsupport::privateMounts() ||
                ::mount("small", QFile::encodeName(path("small")).constData(), "tmpfs", 0,
                        "size=16k") != 0)
                return 2;
            QDir().mkpath(path("small/sub"));
            // The path does not exist, yet its mount point must resolve to the tmpfs at "small".
            if (fo::mountPointOf(path("small/sub/none")) != path("small"))
                return 3;
            // The first pass copies and the second writes; each must throw DiskFull, and 4 reports
            // a write that fitted.
            for (int i = 0; i < 2; ++i)
                try {
                    if (i == 0)
                        fo::copyFile(path("big"), path("small/sub/big"));
                    else
                        fo::writeFile(path("small/sub/big"), QByteArray(64 * 1024, 'y'),
                                      QFile::ReadOwner);
                    return 4;
                } catch (const fo::DiskFull& full) {
                    // The error must name the mount point, the standard message must use it, and
                    // the failed write must leave no file or temporary in sub.
                    if (full.disk() != path("small") ||
                        fo::diskFullLine(full.folder()) !=
                            "the disk of " + path("small") + " is full" ||
                        !QDir(path("small/sub")).entryList(QDir::Files | QDir::Hidden).isEmpty())
                        return 5;
                }
            return 0;
        },
        30);
    ASSERT_TRUE(result.has_value());
    if (*result == 2)
        GTEST_SKIP() << "no small disk can be mounted here";
    EXPECT_EQ(*result, 0);
}

// A program started hidden ends with the program that started it: a tool
// of a setup that was killed does not write on behind the next run's back.
TEST_F(FileOpsTest, StartedProgramEndsWithItsStarter) {
    const std::optional<int> result = testsupport::runInChild(
        [&] {
            // The hidden tool's pid is written to a file, then the child kills itself with SIGKILL
            // so it never returns normally.
            const pid_t tool = fo::startHidden("/bin/sleep", {"60"});
            QFile out(path("tool.pid"));
            if (!out.open(QIODevice::WriteOnly))
                return 1;
            out.write(QByteArray::number(tool));
            out.close();
            ::raise(SIGKILL);
            return 1;
        },
        30);
    EXPECT_FALSE(result.has_value()); // killed
    const pid_t tool = pid_t(read("tool.pid").toInt());
    ASSERT_GT(tool, 0);
    // It was the killed program's child: it is killed with it, and init
    // reaps it (waited for at most a minute, however busy the machine).
    for (int i = 0; i < 6000 && ::kill(tool, 0) == 0; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(tool));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "))
            break;
        QThread::msleep(10);
    }
    QFile stat(QStringLiteral("/proc/%1/cmdline").arg(tool));
    // Passes once cmdline cannot be read or no longer starts with /bin/sleep, whether the tool has
    // been reaped or is a zombie with an empty command line.
    EXPECT_FALSE(stat.open(QIODevice::ReadOnly) && stat.readAll().startsWith("/bin/sleep"));
}
