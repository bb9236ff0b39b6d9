#include "platform/system/fileops.h"
#include "platform/value/failure.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/wait.h>

namespace fo = platform::fileops;
using platform::Failure;

class FileOpsTest : public testsupport::SandboxTest {
protected:
    void write(const QString& name, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray read(const QString& name) {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(FileOpsTest, MakeFolderIsOneLevelAndNeverExisting) {
    fo::makeFolder(path("a"));
    EXPECT_TRUE(fo::folderExists(path("a")));
    EXPECT_THROW(fo::makeFolder(path("a")), Failure);
    EXPECT_THROW(fo::makeFolder(path("x/y")), Failure);
    fo::removeEmptyFolder(path("a"));
    EXPECT_FALSE(fo::folderExists(path("a")));
}

TEST_F(FileOpsTest, CopyReplacesAndKeepsTheExecutableBit) {
    write("src/prog", "new");
    QFile::setPermissions(path("src/prog"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write("dst/prog", "old");
    fo::copyFile(path("src/prog"), path("dst/prog"));
    EXPECT_EQ(read("dst/prog"), "new");
    EXPECT_TRUE(QFile(path("dst/prog")).permissions() & QFile::ExeOwner);
    EXPECT_EQ(QDir(path("dst")).entryList(QDir::Files | QDir::Hidden), QStringList{"prog"});
    EXPECT_THROW(fo::copyFile(path("src/missing"), path("dst/x")), Failure);
    EXPECT_THROW(fo::copyFile(path("src/prog"), path("nofolder/x")), Failure);
}

TEST_F(FileOpsTest, CopyFolderIntoAFolderKeepsItsName) {
    write("p/guide/guide.htm", "g");
    write("p/guide/img/1.gif", "1");
    fo::makeFolder(path("inst"));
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
    EXPECT_THROW(fo::renameFile(path("a"), path("b")), Failure);
    fo::renameFile(path("a"), path("c"));
    EXPECT_EQ(read("c"), "1");
}

TEST_F(FileOpsTest, DeleteFolderNeverFollowsLinks) {
    write("keep/precious", "p");
    write("del/sub/file", "f");
    write("del/ro", "r");
    QFile::link(path("keep"), path("del/link-to-keep"));
    QFile::link(path("keep/precious"), path("del/sub/link-to-file"));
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
    EXPECT_THROW(fo::deleteFile(path("keep")), Failure);
}

TEST_F(FileOpsTest, FirstMatchSeesOrdinaryFilesOnly) {
    fo::makeFolder(path("d"));
    EXPECT_EQ(fo::firstMatch(path("d"), "*.mdb"), "");
    fo::makeFolder(path("d/folder.mdb"));
    write("d/.hidden.mdb", "");
    write("d/other.txt", "");
    write("elsewhere.mdb", "");
    QFile::link(path("elsewhere.mdb"), path("d/link.mdb"));
    EXPECT_EQ(fo::firstMatch(path("d"), "*.mdb"), "");
    write("d/Yearly Balance Sheets.MDB", "");
    EXPECT_EQ(fo::firstMatch(path("d"), "*.mdb"), "Yearly Balance Sheets.MDB");
}

TEST_F(FileOpsTest, StartHiddenGivesAWatchablePid) {
    // It runs until the test lets it end, however long the check takes.
    const QString go = path("go");
    pid_t pid = fo::startHidden("/bin/sh", {"-c", "until [ -e \"$0\" ]; do sleep 0.01; done", go});
    ASSERT_GT(pid, 0);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0); // still running, and our child
    write("go", "");
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_THROW(fo::startHidden(path("no-such-program"), {}), Failure);
}

TEST_F(FileOpsTest, AFileTooLargeIsNamedAsItIs) {
    // A "%2" in the name is part of the name, not a place for the limit.
    write("growth 10%2 more.txt", "0123456789");
    try {
        fo::readPlainFile(path("growth 10%2 more.txt"), 4);
        FAIL() << "read beyond its limit";
    } catch (const Failure& f) {
        EXPECT_EQ(f.message(), path("growth 10%2 more.txt") + " is larger than 4 bytes");
    }
}
