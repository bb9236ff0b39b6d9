// The locks of this process's own handles: on Linux, closing any
// descriptor of a file ends every lock the process holds on it, so a look
// at a file that a connection of ours has open (a second connection, the
// look for another program's hold, a copy for Import or Export) must leave
// that connection's locks as they were. Another program (the sqlite3
// shell) shows whether they still hold.

#include "dbfixture.h"

#include "platform/db/sqlite_p.h"

#include <QFileInfo>
#include <QProcess>

#include <functional>

namespace {

// What the sqlite3 shell, another program, prints for `sql` on `file`.
std::string shell(const QString& file, const QString& sql) {
    QProcess p;
    p.start("sqlite3", {"-cmd", ".timeout 0", file, sql});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())
        .trimmed()
        .toStdString();
}

bool haveShell(const QString& file) {
    return shell(file, "SELECT 1") == "1";
}

} // namespace

// The main window is inside a write when a second connection of this
// process (the analysis, the report) opens the same file: another program
// still cannot write until ours is committed, and the commit holds.
TEST_F(DbTest, ASecondConnectionKeepsTheFirstOnesWriteLock) {
    if (!haveShell(file))
        GTEST_SKIP() << "no sqlite3 shell";
    cn.open();
    cn.beginTransaction();
    cn.execute("INSERT INTO t VALUES ('mine', '1')");
    const QString other = "INSERT INTO t VALUES ('theirs', '2'); SELECT 'written'";
    ASSERT_NE(shell(file, other), "written");
    platform::Connection second;
    second.setConnectionString(platform::Connection::prefix() + file);
    EXPECT_EQ(failureOf([&] { second.open(); }), "no failure");
    second.close();
    EXPECT_NE(shell(file, other), "written") << "another program wrote during our write";
    EXPECT_EQ(failureOf([&] { cn.commit(); }), "no failure");
    cn.close();
    EXPECT_EQ(shell(file, "SELECT group_concat(name) FROM t"), "mine");
}

// In write-ahead-log mode every handle holds a lock on the log's shared
// memory: while ours is open, no other program may take the file out of
// that mode, whatever this process looked at meanwhile.
TEST_F(DbTest, LookingAtAnOpenFileKeepsTheConnectionsLocks) {
    if (!haveShell(file))
        GTEST_SKIP() << "no sqlite3 shell";
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"a second connection",
         [&] {
             platform::Connection second;
             second.setConnectionString(platform::Connection::prefix() + file);
             second.open();
             second.close();
         }},
        {"the look for another program's hold",
         [&] { EXPECT_FALSE(platform::databaseFileInUse(file)); }},
        {"a copy of the file", [&] { platform::compactDatabase(file, path("copy.mdb")); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(file + suffix);
        QFile::remove(path("copy.mdb"));
        platform::createDatabase(file, {{"t", {"name", "n"}}});
        testsupport::leaveWalRows(file, "INSERT INTO t VALUES ('logged', '1')");
        cn.open();
        EXPECT_EQ(scanNames().join(","), "logged");
        EXPECT_NE(shell(file, "PRAGMA journal_mode=DELETE"), "delete");
        EXPECT_EQ(failureOf(step.step), "no failure");
        EXPECT_NE(shell(file, "PRAGMA journal_mode=DELETE"), "delete")
            << "the open connection's locks are gone";
        EXPECT_EQ(failureOf([&] { addRows({"after"}); }), "no failure");
        cn.close();
        EXPECT_EQ(shell(file, "SELECT group_concat(name) FROM t"), "logged,after");
    }
}

// The same in rollback mode, the connection inside a write: a copy of the
// file (Export) waits for the write, and the write keeps its lock.
TEST_F(DbTest, ACopyOfAFileInAWriteOfOursKeepsTheWriteLock) {
    if (!haveShell(file))
        GTEST_SKIP() << "no sqlite3 shell";
    addRows({"old"});
    cn.open();
    cn.beginTransaction();
    cn.execute("INSERT INTO t VALUES ('mine', '1')");
    const QString other = "INSERT INTO t VALUES ('theirs', '2'); SELECT 'written'";
    (void)failureOf([&] { platform::compactDatabase(file, path("copy.mdb")); });
    (void)platform::databaseFileInUse(file);
    EXPECT_NE(shell(file, other), "written") << "another program wrote during our write";
    EXPECT_EQ(failureOf([&] { cn.commit(); }), "no failure");
    cn.close();
    EXPECT_EQ(shell(file, "SELECT group_concat(name) FROM t"), "old,mine");
}
