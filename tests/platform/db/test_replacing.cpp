// Replacing and deleting a database file while another program has it open
// but idle (connected, nothing read yet, so no lock), in either journal
// mode; and what a replace keeps of the file it writes into.

#include "platform/db/sqlite_p.h"
#include "tests/platform/db/dbfixture.h"
#include "tests/support/child.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

ino_t inodeOf(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
}

// Another program's idle handle is a hold like every other, in either
// journal mode: the usual wait, then "in use", the file as it was; one
// that closes while the command waits lets it go on. Its write after a
// refused command lands in the file.
TEST_F(DbTest, AProgramConnectedButIdleIsWaitedForInEitherMode) {
    addRows({"a"});
    const QString made = path("made.mdb");
    const QString inUse = "The file " + file + " is in use by another program";
    for (const bool log : {false, true}) {
        SCOPED_TRACE(log ? "write-ahead log" : "rollback journal");
        if (log)
            testsupport::craft(file, "PRAGMA journal_mode=WAL");
        for (const bool replace : {true, false}) {
            SCOPED_TRACE(replace ? "replaced" : "deleted");
            QFile::remove(made);
            platform::createDatabase(made, {{"t", {"name", "n"}}});
            testsupport::IdleProgram idle(file);
            ASSERT_TRUE(idle.connected());
            const QStringList before = scanNames();
            const std::string message = failureOf([&] {
                if (replace)
                    platform::moveDatabaseFile(made, file, true);
                else
                    platform::deleteDatabaseFile(file);
            });
            EXPECT_EQ(message, inUse.toStdString());
            EXPECT_EQ(scanNames(), before);
            EXPECT_EQ(idle.commit("INSERT INTO t VALUES ('theirs', '1')"), "ok");
            idle.release();
            EXPECT_EQ(scanNames(), before + QStringList{"theirs"});
            testsupport::craft(file, "DELETE FROM t WHERE name = 'theirs'");
        }
        // Gone while the command waits: it goes on.
        auto idle = std::make_unique<testsupport::IdleProgram>(file);
        ASSERT_TRUE(idle->connected());
        testsupport::WhenWaiting close([&] { idle.reset(); });
        platform::moveDatabaseFile(made, file, true);
        EXPECT_TRUE(close.finish()) << "the replace did not wait for the idle program";
        EXPECT_EQ(scanNames(), QStringList());
        addRows({"a"});
    }
}

// The program's own handles and descriptors are its own: a connection of
// this process left open on the file, idle, is no other program.
TEST_F(DbTest, ThisProcesssOwnHandlesAreNoOtherProgram) {
    addRows({"a"});
    cn.open();
    addRows({"b"}); // commits through the open connection, which stays
    const QString made = path("made.mdb");
    platform::createDatabase(made, {{"t", {"name", "n"}}});
    testsupport::craft(made, "INSERT INTO t VALUES ('new', '1')");
    platform::moveDatabaseFile(made, file, true);
    // The open connection sees the change as a change.
    EXPECT_EQ(scanNames(), QStringList{"new"});
    cn.close();
}

// A plain file the program may write is written where it is: the name keeps
// its file (a handle on it sees the new rows), in its journal mode and with
// its page size, whatever the log or journal beside it held; the file made
// for it is gone.
TEST_F(DbTest, AReplaceWritesIntoTheFileWhereItIs) {
    const QString made = path("made.mdb");
    const struct {
        const char* what;
        std::function<void()> leave;
        const char* mode;
    } states[] = {
        {"rows in its log, pages of 1 KB",
         [&] {
             testsupport::craft(file, "PRAGMA page_size=1024; VACUUM");
             testsupport::leaveWalRows(file, "INSERT INTO t VALUES ('logged', '1')");
         },
         "0202"},
        {"a live journal", [&] { testsupport::leaveHotJournal(file, "UPDATE t SET n = 'half'"); },
         "0101"},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.what);
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(file + suffix);
        platform::createDatabase(file, {{"t", {"name", "n"}}});
        addRows({"old"});
        state.leave();
        const QString pageSize = rawValue(file, "PRAGMA page_size");
        const ino_t inode = inodeOf(file);
        QFile::remove(made);
        platform::createDatabase(made, {{"t", {"name", "n"}}, {"u", {"x"}}});
        testsupport::craft(made, "INSERT INTO t VALUES ('new', '2')");
        platform::moveDatabaseFile(made, file, true);
        EXPECT_EQ(inodeOf(file), inode) << "the name has another file";
        EXPECT_FALSE(QFileInfo::exists(made));
        EXPECT_EQ(rawValue(file, "SELECT group_concat(name || n) FROM t"), "new2");
        EXPECT_EQ(rawValue(file, "SELECT count(*) FROM u"), "0");
        EXPECT_EQ(rawValue(file, "PRAGMA page_size"), pageSize);
        EXPECT_EQ(rawValue(file, "PRAGMA application_id"), "0");
        EXPECT_EQ(rawValue(file, "PRAGMA integrity_check"), "ok");
        EXPECT_FALSE(QFileInfo::exists(file + "-journal"));
        EXPECT_EQ(QDir(sandbox()).entryList({"*.part*"}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

// A file reached through a link to a folder whose name is in other bytes
// than UTF-8 is written where it is all the same: SQLite names the file by
// the folder's own bytes, and the name still shows that very file.
TEST_F(DbTest, AReplaceThroughALinkToAFolderNamedInOtherBytesWritesWhereItIs) {
    const QString books = folderNamedInOtherBytes();
    const QString target = books + "/firm.mdb";
    platform::createDatabase(target, {{"t", {"name", "n"}}});
    testsupport::craft(target, "INSERT INTO t VALUES ('old', '1')");
    const ino_t inode = inodeOf(target);
    ASSERT_NE(inode, ino_t(0));
    const QString made = path("made.mdb");
    platform::createDatabase(made, {{"t", {"name", "n"}}});
    testsupport::craft(made, "INSERT INTO t VALUES ('new', '2')");
    // The program's own connection, left open on the file, sees the change.
    platform::Connection own;
    own.setConnectionString(platform::Connection::prefix() + target);
    own.open();
    platform::moveDatabaseFile(made, target, true);
    EXPECT_EQ(inodeOf(target), inode) << "the name has another file";
    EXPECT_EQ(rawValue(target, "SELECT group_concat(name || n) FROM t"), "new2");
    platform::Recordset rs;
    rs.open("t", own);
    EXPECT_EQ(rs.value("name"), "new") << "the open connection reads the old file";
    rs.close();
    own.close();
}

// A file that is no database (any more) is replaced by a rename, as a file
// the program may not write is.
TEST_F(DbTest, AFileThatReadsAsNoDatabaseIsReplacedAsAName) {
    {
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::ReadWrite));
        broken.seek(100);
        broken.write(QByteArray(4000, 'x'));
    }
    ASSERT_NE(rawValue(file, "PRAGMA integrity_check"), "ok");
    const QString made = path("made.mdb");
    platform::createDatabase(made, {{"t", {"name", "n"}}}, platform::Mark::Keep);
    testsupport::craft(made, "INSERT INTO t VALUES ('new', '1')");
    platform::moveDatabaseFile(made, file, true);
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_EQ(rawValue(file, "SELECT name FROM t"), "new");
    EXPECT_EQ(rawValue(file, "PRAGMA application_id"), "0") << "the mark stayed";
}

// A program that connects to the file (a database browser opened, nothing
// read yet) while a replace makes the old file whole beside it (its log
// copied in, since the name has another and goes by a rename) is an open
// handle like every other: the replace says the file is in use, or the
// program's handle stays on the file that the name shows, and what it
// commits lands there, never beside the new file as the log of another.
TEST_F(DbTest, AProgramThatConnectsWhileAReplaceMakesTheOldFileWholeIsNotLeftOnIt) {
    addRows({"a"});
    testsupport::leaveWalRows(file, "INSERT INTO t VALUES ('logged', '1')");
    ASSERT_EQ(::link(QFile::encodeName(file).constData(),
                     QFile::encodeName(path("other name.mdb")).constData()),
              0);
    const QString made = path("made.mdb");
    platform::createDatabase(made, {{"t", {"name", "n"}}});
    testsupport::craft(made, "INSERT INTO t VALUES ('new', '2')");
    std::unique_ptr<testsupport::IdleProgram> idle;
    platform::sqlite::testing::whileCopyingSource = [&] {
        if (!idle)
            idle = std::make_unique<testsupport::IdleProgram>(file);
    };
    const std::string message = failureOf([&] { platform::moveDatabaseFile(made, file, true); });
    platform::sqlite::testing::whileCopyingSource = nullptr;
    ASSERT_TRUE(idle && idle->connected()) << "the old file was not made whole";
    if (message != "no failure") {
        EXPECT_EQ(message, ("The file " + file + " is in use by another program").toStdString());
        return;
    }
    EXPECT_EQ(idle->commit("INSERT INTO t VALUES ('theirs', '3')"), "ok");
    // What the next program to open the name reads, the other still there.
    EXPECT_EQ(rawValue(file, "PRAGMA integrity_check").toStdString(), "ok");
    EXPECT_EQ(rawValue(file, "SELECT group_concat(name || n) FROM t").toStdString(), "new2,theirs3")
        << "the other program's handle was left on the old file, its log beside the new one";
    idle->release();
    EXPECT_EQ(rawValue(file, "SELECT group_concat(name || n) FROM t").toStdString(), "new2,theirs3")
        << "the other program's commit went to a file the name no longer shows";
}

// A name that is a symbolic link goes as a link, but a program connected
// to the database through that name (nothing read yet) is an open handle on
// what the name shows, as for a name with other names: the replace says
// the file is in use, or the program's handle stays on what the name shows.
TEST_F(DbTest, AProgramConnectedThroughALinkIsNotLeftOnAFileTheNameNoLongerShows) {
    addRows({"a"});
    const QString link = path("link.mdb");
    ASSERT_TRUE(QFile::link(file, link));
    const QString made = path("made.mdb");
    platform::createDatabase(made, {{"t", {"name", "n"}}});
    testsupport::craft(made, "INSERT INTO t VALUES ('new', '2')");
    testsupport::IdleProgram idle(link);
    ASSERT_TRUE(idle.connected());
    const std::string message = failureOf([&] { platform::moveDatabaseFile(made, link, true); });
    if (message != "no failure") {
        EXPECT_EQ(message, ("The file " + link + " is in use by another program").toStdString());
        return;
    }
    EXPECT_EQ(idle.commit("INSERT INTO t VALUES ('theirs', '3')"), "ok");
    idle.release();
    EXPECT_EQ(rawValue(link, "SELECT group_concat(name || n) FROM t").toStdString(), "new2,theirs3")
        << "the other program's commit went to a file the name no longer shows";
}

} // namespace

// A database there, reached through a link to the folder or to the file,
// is copied with the rows only its log holds: the copy looks beside the
// file where it really is by a path that reaches it.
TEST_F(DbTest, ADatabaseInAFolderNamedInOtherBytesIsCopiedWithItsLog) {
    const QString books = folderNamedInOtherBytes();
    const QString inFolder = books + "/firm.mdb";
    const QString toFile = path("firm.mdb");
    ASSERT_EQ(::symlink("books/firm.mdb", QFile::encodeName(toFile).constData()), 0);
    platform::createDatabase(inFolder, {{"t", {"name", "n"}}});
    testsupport::craft(inFolder, "INSERT INTO t VALUES ('a', '1')");
    testsupport::leaveWalRows(inFolder, "UPDATE t SET n = 'logged'");
    for (const QString& source : {inFolder, toFile}) {
        SCOPED_TRACE(source.toStdString());
        const QString copy = path("copy.mdb");
        QFile::remove(copy);
        EXPECT_EQ(failureOf([&] { platform::compactDatabase(source, copy); }), "no failure");
        EXPECT_EQ(rawValue(copy, "SELECT group_concat(name || n) FROM t"), "alogged");
        EXPECT_TRUE(QFileInfo::exists(inFolder + "-wal"));
    }
}
