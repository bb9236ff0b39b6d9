/*
 * Tests how programs are started and handed arguments: startDetached, findProgramOnPath and
 * openWithDefaultApplication, including the verdict callback that reports whether an opener
 * succeeded. The fixture puts a sandbox bin folder first on PATH and restores the old PATH in
 * TearDown. Recorder scripts placed in bin write their arguments to record.txt, and recorded()
 * waits for that file to appear. makeOpener narrows PATH to bin alone, so the only xdg-open found
 * is the test's own script.
 */
#include "platform/system/process.h"

#include "tests/support/events.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <optional>

namespace {

// A sandbox with a bin folder first on PATH; scripts put there record their
// arguments, one a line, into a file.
class ProcessTest : public testsupport::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The old PATH is saved only after the base SetUp has run, and TearDown restores it before
        // the sandbox goes, so later tests see the original search path.
        oldPath = qgetenv("PATH");
        bin = path("bin");
        QDir().mkpath(bin);
        // bin comes first, so a script there hides any system program with the same name.
        qputenv("PATH", (bin + ":" + QString::fromLocal8Bit(oldPath)).toLocal8Bit());
    }

    void TearDown() override {
        qputenv("PATH", oldPath);
        SandboxTest::TearDown();
    }

    QString makeRecorder(const QString& name) {
        const QString script = bin + "/" + name;
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Writing to a .tmp file and then renaming it makes record.txt appear whole; recorded()
        // waits only for the file to exist, so it never reads half the arguments.
        f.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                        "mv '%1.tmp' '%1'\n")
                    .arg(record())
                    .toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        return script;
    }

    // The only opener on PATH: runs `body` after writing its pid to pid.txt.
    void makeOpener(const QString& body) {
        // PATH is reduced to bin alone, so no xdg-open installed on the system can answer in place
        // of the script.
        qputenv("PATH", bin.toLocal8Bit());
        const QString script = bin + "/xdg-open";
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // $$ is the script's own pid, written before the body runs.
        f.write(QString("#!/bin/sh\necho $$ > '%1'\n%2\n").arg(path("pid.txt"), body).toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    QString record() const { return path("record.txt"); }

    // The arguments the recorder got, once it has run.
    QStringList recorded() {
        // If the file never appears, the open below fails and "<not run>" is returned, which
        // matches no expected list.
        testsupport::waitFor([&] { return QFileInfo::exists(record()); });
        QFile f(record());
        if (!f.open(QIODevice::ReadOnly))
            return {"<not run>"};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        // The final newline leaves an empty last piece, e.g. "a\nb\n" splits into ["a", "b", ""],
        // so it is dropped.
        lines.removeLast();
        return lines;
    }

    QByteArray oldPath;
    QString bin;
};

} // namespace

TEST_F(ProcessTest, StartDetachedPassesArgumentsUntouched) {
    const QString recorder = makeRecorder("recorder");
    // If a shell ever saw these arguments, $(touch hacked) would create a file named hacked; the
    // empty argument must also arrive as one line.
    const QStringList args = {"plain", "with space", "$(touch hacked)", "it's \"quoted\"", ""};
    qint64 pid = 0;
    ASSERT_TRUE(platform::startDetached(recorder, args, &pid));
    EXPECT_GT(pid, 0);
    EXPECT_EQ(recorded(), args);
    EXPECT_FALSE(QFileInfo::exists(path("hacked")));
    // The check also looks in programFolder(), in case a shell ran with that folder as its working
    // directory.
    EXPECT_FALSE(QFileInfo::exists(programFolder() + "/hacked"));
}

TEST_F(ProcessTest, StartDetachedFailsForMissingPrograms) {
    qint64 pid = 0;
    EXPECT_FALSE(platform::startDetached(path("no-such-program"), {}, &pid));
    EXPECT_FALSE(platform::startDetached("", {}, &pid));
}

TEST_F(ProcessTest, FindProgramTakesTheFirstCandidateFound) {
    const QString recorder = makeRecorder("vdx-calc");
    QFile plain(bin + "/not-executable");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // not-executable exists in bin but is passed over, and vdx-calc is taken because it comes
    // before sh in the list.
    EXPECT_EQ(platform::findProgramOnPath({"vdx-missing", "not-executable", "vdx-calc", "sh"}),
              recorder);
    EXPECT_EQ(platform::findProgramOnPath({recorder}), recorder);
    // An absolute path that is not executable is rejected just like a missing one.
    EXPECT_EQ(platform::findProgramOnPath({bin + "/not-executable", "vdx-missing"}), "");
    EXPECT_EQ(platform::findProgramOnPath({}), "");
}

TEST_F(ProcessTest, OpenWithDefaultApplicationHandsOverOneSafeArgument) {
    makeRecorder("xdg-open");
    struct Case {
        QString target;
        QString expected;
    };
    const QString cwd = QDir::currentPath();
    // Targets starting with "-" are expected to arrive prefixed with the current directory, so the
    // opener cannot take them as options. Shell characters and URLs must arrive unchanged.
    const Case cases[] = {
        {"/home/u/guide/guide.htm", "/home/u/guide/guide.htm"},
        {"/x/a file; rm -rf ~.htm", "/x/a file; rm -rf ~.htm"},
        {"https://example.com/a?b=1&c=2", "https://example.com/a?b=1&c=2"},
        {"--help", cwd + "/--help"},
        {"-x.htm", cwd + "/-x.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        // Removing the old record makes recorded() wait for this case's own run.
        QFile::remove(record());
        ASSERT_TRUE(platform::openWithDefaultApplication(c.target));
        EXPECT_EQ(recorded(), QStringList{c.expected});
    }
    EXPECT_FALSE(platform::openWithDefaultApplication(""));
}

TEST_F(ProcessTest, OpenWithDefaultApplicationFailsWithoutAnOpener) {
    qputenv("PATH", bin.toLocal8Bit());
    EXPECT_FALSE(platform::openWithDefaultApplication("/x/guide.htm"));
}

TEST_F(ProcessTest, TheOpenersVerdictComesFromItsExitStatus) {
    struct Case {
        const char* what;
        QString opener; // "" for none on PATH
        bool started;
        bool opened;
    };
    // started is the return value; opened is the verdict, which comes from the opener's exit
    // status. Even when no opener is installed, a false verdict is still delivered.
    const Case cases[] = {
        {"opened", "exit 0", true, true},
        {"no method available", "echo 'xdg-open: no method available' >&2; exit 3", true, false},
        {"file missing", "exit 2", true, false},
        {"no opener installed", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeOpener(c.opener);
        if (c.opener.isEmpty())
            QFile::remove(bin + "/xdg-open");
        std::optional<bool> verdict;
        EXPECT_EQ(platform::openWithDefaultApplication("/x/guide.htm",
                                                       [&](bool opened) { verdict = opened; }),
                  c.started);
        // The callback must not run during the call; it runs later from the event loop.
        EXPECT_FALSE(verdict.has_value()) << "the verdict comes from the event loop";
        ASSERT_TRUE(testsupport::waitFor([&] { return verdict.has_value(); }));
        EXPECT_EQ(*verdict, c.opened);
    }
}

// The verdict is what the opener says, however late it says it: no clock
// takes a running opener for one that succeeded, nor drops a late failure.
// Here both end later than any wait on a clock did (xdg-open was seen to
// take 9 to 24 s to fail on a busy machine); nothing waits for them.
TEST_F(ProcessTest, TheVerdictIsWhatTheOpenerSaysHoweverLate) {
    qputenv("PATH", bin.toLocal8Bit());
    QFile f(bin + "/xdg-open");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString("#!/bin/sh\necho $$ > '%1/'\"${1##*/}\".pid\n/bin/sleep 11\n"
                    "case \"$1\" in *fails*) exit 3;; esac\nexit 0\n")
                .arg(sandbox())
                .toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);

    struct Opening {
        QString page;
        bool opened;
        std::optional<bool> verdict;
        bool ranWhenGiven = true;
    };
    Opening openings[] = {{"/x/fails.htm", false, std::nullopt, true},
                          {"/x/opens.htm", true, std::nullopt, true}};
    for (Opening& o : openings) {
        ASSERT_TRUE(platform::openWithDefaultApplication(o.page, [&o, this](bool opened) {
            o.verdict = opened;
            QFile pid(path(QFileInfo(o.page).fileName() + ".pid"));
            // True while the opener's /proc entry still exists when the verdict arrives; an
            // unreadable pid file counts as ended.
            o.ranWhenGiven = !pid.open(QIODevice::ReadOnly) ||
                             QFileInfo::exists("/proc/" + QString(pid.readAll().trimmed()));
        }));
        EXPECT_FALSE(o.verdict.has_value()) << "the opener was waited for";
    }
    for (Opening& o : openings) {
        SCOPED_TRACE(o.page.toStdString());
        // Both openers run at once, so each wait is long enough to cover the 11 s sleep on a slow
        // machine.
        ASSERT_TRUE(testsupport::waitFor([&] { return o.verdict.has_value(); }, 90000));
        EXPECT_EQ(*o.verdict, o.opened);
        EXPECT_FALSE(o.ranWhenGiven) << "the verdict came before the opener ended";
    }
}

TEST_F(ProcessTest, AnOpenerThatKeepsRunningHoldsUpNothing) {
    // Some openers wait for the browser they started.
    makeOpener("exec /bin/sleep 60");
    pid_t pid = 0;
    std::optional<bool> verdictWhileRunning;
    ASSERT_TRUE(platform::openWithDefaultApplication("/x/guide.htm", [&](bool) {
        // pid is still 0 if the verdict arrives before pid.txt has been read, and that counts as
        // running.
        verdictWhileRunning = pid == 0 || QFileInfo::exists(QString("/proc/%1").arg(pid));
    }));
    // A size above 1 means the pid digits and the newline have been written, not just an empty
    // file created.
    ASSERT_TRUE(testsupport::waitFor([&] { return QFileInfo(path("pid.txt")).size() > 1; }));
    QFile f(path("pid.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    pid = pid_t(f.readAll().trimmed().toLongLong());
    ASSERT_GT(pid, 0);
    // Back before the opener ended: it was not waited for.
    EXPECT_TRUE(platform::IsProcessRunning(pid, 0));
    // It runs in a session of its own, so the terminal's Ctrl+C spares it.
    EXPECT_EQ(getsid(pid), pid);
    ::kill(pid, SIGKILL);
    // The verdict must come only after the killed opener has been reaped, when its /proc entry is
    // gone.
    ASSERT_TRUE(testsupport::waitFor([&] { return verdictWhileRunning.has_value(); }));
    EXPECT_FALSE(*verdictWhileRunning) << "the verdict waited for the opener's end";
}
