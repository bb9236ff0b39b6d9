// The commands that replace or delete a database file, killed before each
// call that changes a file, or meeting a full disk from that call on, over
// the files where a database and its log could part: a log holding a
// committed row that the file does not, a journal a killed writer left, a
// name of a file that has others. After every fault the database reads, as
// the next program to open it reads it, either as it was before the command
// or as the command makes it; its source never changes; a file another
// name shows stays as it was; and the next run finishes the work, leaving
// nothing it could not tell for its own.

#include "app/data/datafile.h"
#include "app/data/filework.h"
#include "platform/db/database.h"
#include "tests/app/data/afterfault.h"
#include "tests/app/data/killhook.h"
#include "tests/support/craft.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using killhook::reads;
using killhook::Suffixes;

using killhook::Fault;

// What lies at a name before the command.
enum class State {
    Missing,
    Rollback,        // a database, nothing beside it
    Log,             // in write-ahead-log mode, a committed row only in its log
    HotJournal,      // a write killed half-way: its pages in the file, the old ones in the journal
    HardLinkLog,     // Log, the file having another name elsewhere
    HardLinkJournal, // HotJournal, the same
    // No file, but the journal and log of one deleted by a killed run:
    // played into the next file of the name, they would bring its rows.
    Orphans,
};

const char* name(State s) {
    switch (s) {
    case State::Missing:
        return "Missing";
    case State::Rollback:
        return "Rollback";
    case State::Log:
        return "Log";
    case State::HotJournal:
        return "HotJournal";
    case State::HardLinkLog:
        return "HardLinkLog";
    case State::HardLinkJournal:
        return "HardLinkJournal";
    case State::Orphans:
        return "Orphans";
    }
    return "";
}

enum class Command {
    Create, // Create new database
    Delete, // Delete database
    Import, // a copy from the stick into the program folder
    Export, // a copy from the program folder onto the stick
};

const char* name(Command c) {
    switch (c) {
    case Command::Create:
        return "Create";
    case Command::Delete:
        return "Delete";
    case Command::Import:
        return "Import";
    case Command::Export:
        return "Export";
    }
    return "";
}

struct Case {
    Command command;
    State source; // Missing for Create and Delete
    State target;
    Fault fault;
    // The faults of this case: every `shards`-th call, from call `shard` + 1.
    int shard = 0;
    int shards = 1;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << name(c.command) << " " << name(c.source) << " onto " << name(c.target)
        << (c.fault == Fault::Kill ? " killed" : " disk full") << ", part " << c.shard + 1 << " of "
        << c.shards;
}

bool hardLink(State s) {
    return s == State::HardLinkLog || s == State::HardLinkJournal;
}

// How a run of the command in a child ended.
struct Ending {
    bool killed = false;
    int status = -1; // 0 done, 1 a Failure, 2 anything else
    long calls = 0;  // the calls it counted, when it ended of itself
    std::string message;
};

class KillSweep : public testsupport::SandboxTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        const Case c = GetParam();
        QDir().mkpath(path("templates"));
        makeState(c.target, path("templates/target.mdb"));
        if (c.source != State::Missing)
            makeState(c.source, path("templates/source.mdb"));
        valdrix::CreateBalanceSheetDatabase(path("templates/empty.mdb"));
        fresh = reads(path("templates/empty.mdb"), path("scratch"));
        lay();
        before = reads(target(), path("scratch"));
        switch (c.command) {
        case Command::Create:
            after = fresh;
            break;
        case Command::Delete:
            after = {"<no file>"};
            break;
        default:
            after = reads(source(), path("scratch"));
            break;
        }
        ASSERT_NE(before, after);
        for (const QStringList& state : {before, after})
            for (const QString& line : state)
                ASSERT_FALSE(line.startsWith("<not") || line.startsWith("<unr"))
                    << line.toStdString();
    }

    QString programFolderFile() const { return programFolder() + "/Yearly Balance Sheets.mdb"; }
    QString stickFile() const { return path("stick/Yearly Balance Sheets.mdb"); }
    QString otherName() const { return path("elsewhere/mine.mdb"); }

    QString target() const {
        return GetParam().command == Command::Export ? stickFile() : programFolderFile();
    }
    QString source() const {
        return GetParam().command == Command::Export ? programFolderFile() : stickFile();
    }

    // A database of the program's form with enough rows to fill pages, in
    // the state asked for.
    static void makeState(State state, const QString& file) {
        if (state == State::Missing)
            return;
        if (state == State::Orphans) {
            makeState(State::HotJournal, file);
            ASSERT_TRUE(QFile::rename(file + "-journal", file + ".journal"));
            ASSERT_TRUE(QFile::remove(file));
            makeState(State::Log, file);
            ASSERT_TRUE(QFile::remove(file));
            ASSERT_TRUE(QFile::rename(file + ".journal", file + "-journal"));
            return;
        }
        valdrix::CreateBalanceSheetDatabase(file);
        QString sql = "BEGIN;";
        for (int firm = 0; firm < 30; ++firm) {
            sql += QString("INSERT INTO tab1 (\"firm's name\", period1, period2) VALUES "
                           "('FIRM%1', '2001', '2002');")
                       .arg(firm);
            for (const char* period : {"2001", "2002"})
                sql += QString("INSERT INTO tab2 VALUES ('FIRM%1', '%2', '1000', '300', '200', "
                               "'120', '50', '100', '400', '1000', '200', '300', '10', '40', "
                               "'EURO', '1', '0', '0');")
                           .arg(firm)
                           .arg(period);
        }
        testsupport::craft(file, sql + "COMMIT;");
        // What sets this file apart from every other one.
        testsupport::craft(file, "UPDATE tab2 SET \"share graph location\" = '" +
                                     QFileInfo(file).baseName() + "'");
        switch (state) {
        case State::Log:
        case State::HardLinkLog:
            testsupport::leaveWalRows(
                file, "INSERT INTO tab1 (\"firm's name\", period1) VALUES ('LOGGED', '2024');"
                      "UPDATE tab2 SET \"total revenues\" = '2024' WHERE \"firm's name\" = "
                      "'FIRM7'");
            break;
        case State::HotJournal:
        case State::HardLinkJournal:
            testsupport::leaveHotJournal(file, "UPDATE tab2 SET \"total revenues\" = 'DEAD';"
                                               "DELETE FROM tab1 WHERE \"firm's name\" = 'FIRM3'");
            break;
        default:
            break;
        }
    }

    // The files as the command finds them, afresh.
    void lay() {
        for (const char* folder : {"stick", "program", "elsewhere"})
            QDir(path(folder)).removeRecursively();
        for (const char* folder : {"stick", "program", "elsewhere"})
            QDir().mkpath(path(folder));
        const Case c = GetParam();
        for (const char* suffix : Suffixes) {
            QFile::copy(path("templates/target.mdb") + suffix, target() + suffix);
            if (c.source != State::Missing)
                QFile::copy(path("templates/source.mdb") + suffix, source() + suffix);
        }
        if (hardLink(c.target)) {
            ASSERT_EQ(::link(QFile::encodeName(target()).constData(),
                             QFile::encodeName(otherName()).constData()),
                      0);
        }
        sourceBytes = digests(source());
        otherBytes = testsupport::digest(otherName());
    }

    static QStringList digests(const QString& file) {
        QStringList out;
        for (const char* suffix : Suffixes)
            out << QString(suffix) + " " + testsupport::digest(file + suffix).toHex();
        return out;
    }

    void command() const {
        switch (GetParam().command) {
        case Command::Create:
            valdrix::CreateDatabaseFileSafely(target());
            break;
        case Command::Delete:
            valdrix::DeleteDatabaseFile(target());
            break;
        default:
            valdrix::CopyDatabaseReplacing(source(), target());
            break;
        }
    }

    // Runs the command in a child with the fault at call `at`.
    Ending runFaulted(Fault fault, long at) const {
        int up[2];
        if (pipe(up) != 0)
            return {};
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(up[0]);
            killhook::arm(fault, at);
            int status = 0;
            std::string message;
            try {
                command();
            } catch (const platform::Failure& failure) {
                status = 1;
                message = failure.message().toStdString();
            } catch (...) {
                status = 2;
            }
            const long calls = killhook::counted();
            killhook::disarm();
            const std::string report = std::to_string(calls) + " " + message;
            (void)!write(up[1], report.data(), report.size());
            _exit(status);
        }
        close(up[1]);
        Ending run;
        std::string report;
        char buffer[512];
        // Bounded: a child that hangs is a failure, not a test that waits.
        for (pollfd ready{up[0], POLLIN, 0}; poll(&ready, 1, 60000) == 1;) {
            const ssize_t got = read(up[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            report.append(buffer, size_t(got));
        }
        close(up[0]);
        int status = 0;
        pid_t ended = 0;
        for (int waited = 0; (ended = waitpid(pid, &status, WNOHANG)) == 0 && waited < 60000;
             waited += 5)
            usleep(5000);
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the command did not end within a minute (call " << at << ")";
            return run;
        }
        run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.calls = std::atol(report.c_str());
        const size_t space = report.find(' ');
        run.message = space == std::string::npos ? "" : report.substr(space + 1);
        return run;
    }

    // Every hidden temporary beside the target is one a later run knows for
    // its own by its content.
    void expectOnlyTemporariesOfOurs(const std::string& when) const {
        const QDir folder = QFileInfo(target()).dir();
        for (const QString& entry :
             folder.entryList({".*.part*"}, QDir::Files | QDir::Hidden | QDir::System)) {
            QString database = folder.filePath(entry);
            for (const char* suffix : {"-journal", "-wal", "-shm"})
                if (database.endsWith(suffix))
                    database.chop(int(std::strlen(suffix)));
            EXPECT_TRUE(platform::isOurTemporary(database))
                << when << ": " << entry.toStdString() << " is left, and is no temporary of ours";
        }
    }

    // How a reading differs from both: the first few lines each lacks.
    std::string difference(const QStringList& now) const {
        std::string out;
        for (const auto& [what, state] :
             {std::pair{"before", &before}, std::pair{"after", &after}}) {
            int shown = 0;
            for (const QString& line : now) {
                if (!state->contains(line) && shown++ < 3)
                    out += std::string("\n  not ") + what + ": " + line.left(80).toStdString();
            }
            for (const QString& line : *state) {
                if (!now.contains(line) && shown++ < 6)
                    out +=
                        std::string("\n  missing of ") + what + ": " + line.left(80).toStdString();
            }
        }
        return out;
    }

    QStringList before;
    QStringList after;
    // What a database made afresh reads.
    QStringList fresh;
    QStringList sourceBytes;
    QByteArray otherBytes;
};

TEST_P(KillSweep, EveryFaultLeavesTheDatabaseAsItWasOrAsTheCommandMakesIt) {
    const Case c = GetParam();
    // The calls of a whole run.
    const Ending whole = runFaulted(Fault::Kill, -1);
    ASSERT_EQ(whole.status, 0) << whole.message;
    ASSERT_GT(whole.calls, 0);
    EXPECT_EQ(reads(target(), path("scratch")), after);

    int neither = 0;
    for (long at = 1 + c.shard; at <= whole.calls; at += c.shards) {
        lay();
        const std::string when = std::string(c.fault == Fault::Kill ? "killed" : "disk full") +
                                 " at call " + std::to_string(at) + " of " +
                                 std::to_string(whole.calls);
        const Ending run = runFaulted(c.fault, at);
        if (c.fault == Fault::Kill) {
            EXPECT_TRUE(run.killed || run.status == 0) << when << ": " << run.message;
        } else {
            EXPECT_TRUE(run.status == 0 || run.status == 1) << when << ": " << run.message;
        }
        const QStringList now = reads(target(), path("scratch"));
        if (now != before && now != after) {
            ++neither;
            ADD_FAILURE() << when << ": the database reads neither as before nor as after:"
                          << difference(now) << "\n  " << now.size() << " lines";
        }
        if (run.status == 0) {
            EXPECT_EQ(now, after) << when << ": done, but the database does not read so";
        }
        EXPECT_EQ(digests(source()), sourceBytes) << when << ": the source changed";
        EXPECT_EQ(testsupport::digest(otherName()), otherBytes)
            << when << ": the file's other name changed";
        if (c.fault == Fault::DiskFull && run.status == 1) {
            // A failure clears up what it made.
            expectOnlyTemporariesOfOurs(when);
            const QDir folder = QFileInfo(target()).dir();
            EXPECT_EQ(folder.entryList({".*.part*"}, QDir::Files | QDir::Hidden | QDir::System),
                      QStringList())
                << when;
        }

        // The next run, on what the fault left.
        expectOnlyTemporariesOfOurs(when);
        if (c.command == Command::Create) {
            if (!QFileInfo::exists(target()))
                command();
            EXPECT_EQ(reads(target(), path("scratch")), after) << when;
        } else if (c.command == Command::Delete) {
            if (QFileInfo::exists(target()) || QFileInfo(target()).isSymLink()) {
                valdrix::DeleteDatabaseFile(target());
            }
            // A file made afresh at the name reads empty: nothing of the
            // old one is played into it.
            valdrix::CreateDatabaseFileSafely(target());
            EXPECT_EQ(reads(target(), path("scratch")), fresh) << when;
        } else {
            try {
                command();
            } catch (const platform::Failure& failure) {
                ADD_FAILURE() << when
                              << ": the next run failed: " << failure.message().toStdString();
            }
            EXPECT_EQ(reads(target(), path("scratch")), after) << when << ": after the next run";
            EXPECT_EQ(testsupport::digest(otherName()), otherBytes) << when;
        }
        if (HasFailure() && neither == 0 && at > 3)
            break; // one case shows it
    }
    RecordProperty("calls", int(whole.calls));
    RecordProperty("neither", neither);
    std::printf("%s, %s, part %d of %d: %ld calls, %d faults leave the database as neither "
                "before nor after\n",
                name(c.command), name(c.target), c.shard + 1, c.shards, whole.calls, neither);
    EXPECT_EQ(neither, 0);
}

std::vector<Case> everyCase() {
    std::vector<Case> cases;
    // A copy makes many calls: its faults are spread over three cases, so
    // that each ends well within its time on a busy machine.
    const auto copy = [&](Command command, State source, State target, Fault fault) {
        for (int shard = 0; shard < 3; ++shard)
            cases.push_back({command, source, target, fault, shard, 3});
    };
    for (const Fault fault : {Fault::Kill, Fault::DiskFull}) {
        cases.push_back({Command::Create, State::Missing, State::Orphans, fault});
        for (const State target :
             {State::Rollback, State::Log, State::HotJournal, State::HardLinkLog})
            cases.push_back({Command::Delete, State::Missing, target, fault});
        for (const State target :
             {State::Log, State::HotJournal, State::HardLinkLog, State::HardLinkJournal})
            copy(Command::Import, State::Rollback, target, fault);
        for (const State target : {State::Missing, State::Rollback, State::Log, State::HotJournal})
            copy(Command::Export, State::Log, target, fault);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Every, KillSweep, ::testing::ValuesIn(everyCase()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             const Case& c = info.param;
                             return std::string(name(c.command)) + "_" + name(c.source) + "_onto_" +
                                    name(c.target) + "_" +
                                    (c.fault == Fault::Kill ? "Killed" : "DiskFull") +
                                    (c.shards > 1 ? "_" + std::to_string(c.shard + 1) : "");
                         });

} // namespace
