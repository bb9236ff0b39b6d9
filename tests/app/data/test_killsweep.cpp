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

using killhook::Command;
using killhook::Ending;
using killhook::Fault;
using killhook::hardLink;
using killhook::makeState;
using killhook::name;
using killhook::reads;
using killhook::runArmed;
using killhook::State;
using killhook::Suffixes;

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

    void command() const { killhook::run(GetParam().command, source(), target()); }

    // Runs the command in a child with the fault at call `at`.
    Ending runFaulted(Fault fault, long at) const {
        return runArmed([=] { killhook::arm(fault, at); }, [this] { command(); });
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
            else
                EXPECT_THROW(command(), platform::Failure) << when;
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
        // The next run of a command on the folder took whatever the
        // killed one left.
        EXPECT_EQ(QFileInfo(target()).dir().entryList({".*.part*"},
                                                      QDir::Files | QDir::Hidden | QDir::System),
                  QStringList())
            << when << ": left after the next run";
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
