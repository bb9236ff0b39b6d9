// Delete, Create, Import and Export while another program repoints a link
// on the way to a file, or swaps a folder on the way for another, before
// each file operation the command makes (its looks at names included). A
// command acts on the folder it checked: no other folder's file changes, a
// success is only reported for work done, and a refusal says why. The
// sources never change, and nothing the command made is left behind.

#include "app/data/datafile.h"
#include "app/data/filework.h"
#include "tests/app/data/afterfault.h"
#include "tests/app/data/killhook.h"
#include "tests/support/craft.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <cstdio>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

namespace {

using killhook::Command;
using killhook::Ending;
using killhook::makeState;
using killhook::name;
using killhook::reads;
using killhook::State;
using killhook::Suffixes;

// What another program changes on the way, once, before the chosen call.
enum class Way {
    TargetFolderLink, // "data", the link naming the target's folder, made to name another
    TargetFolderSwap, // the target's folder and another trade places
    TargetLink,       // the target, a link to a file elsewhere, made to lead to another
    SourceFolderLink,
    SourceFolderSwap,
    SourceLink,
};

const char* name(Way w) {
    switch (w) {
    case Way::TargetFolderLink:
        return "TargetFolderLink";
    case Way::TargetFolderSwap:
        return "TargetFolderSwap";
    case Way::TargetLink:
        return "TargetLink";
    case Way::SourceFolderLink:
        return "SourceFolderLink";
    case Way::SourceFolderSwap:
        return "SourceFolderSwap";
    case Way::SourceLink:
        return "SourceLink";
    }
    return "";
}

struct Case {
    Command command;
    State source; // Missing for Create and Delete
    State target; // as found in each folder the target's name may reach
    Way way;
    // The calls of this case: every `shards`-th, from call `shard` + 1.
    int shard = 0;
    int shards = 1;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << name(c.command) << " " << killhook::name(c.source) << " onto "
        << killhook::name(c.target) << ", " << name(c.way) << ", part " << c.shard + 1 << " of "
        << c.shards;
}

// The folders: the target's name reaches a file in "A" (or, once changed,
// in "B"); the source's in "S" (or "T"); a link's target lies in "E1" (or
// "E2"); a file's other name in "elsewhere". Each folder carries a file
// naming it, so that it is known wherever a swap put it.
constexpr const char* Folders[] = {"A", "B", "S", "T", "E1", "E2", "elsewhere"};

class RaceSweep : public testsupport::SandboxTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        const Case c = GetParam();
        QDir().mkpath(path("templates"));
        // Every file apart: its rows carry its template's name.
        for (const char* folder : {"A", "B"})
            makeState(c.target, templateOf(folder));
        for (const char* folder : {"S", "T", "E1", "E2"})
            makeState(c.source == State::Missing ? State::Rollback : c.source, templateOf(folder));
        valdrix::CreateBalanceSheetDatabase(path("templates/empty.mdb"));
        fresh = reads(path("templates/empty.mdb"), path("scratch"));
        for (const char* folder : {"A", "B", "S", "T", "E1", "E2"})
            readings[folder] = reads(templateOf(folder), path("scratch"));
        lay();
        laid = everyFolder();
        change();
        changedOnTheWay = everyFolder();
    }

    QString templateOf(const char* folder) const {
        return path(QString("templates/%1.mdb").arg(folder));
    }

    // The names the command is given.
    QString target() const {
        switch (GetParam().way) {
        case Way::TargetFolderLink:
            return path("data/work.mdb");
        default:
            return path("A/work.mdb");
        }
    }
    QString source() const {
        switch (GetParam().way) {
        case Way::SourceFolderLink:
            return path("stick/work.mdb");
        default:
            return path("S/work.mdb");
        }
    }

    // The files as the command finds them, afresh.
    void lay() {
        for (const char* folder : Folders)
            QDir(path(folder)).removeRecursively();
        for (const char* link : {"data", "stick"})
            QFile::remove(path(link));
        const Case c = GetParam();
        for (const char* folder : Folders) {
            QDir().mkpath(path(folder));
            QFile mark(path(folder) + "/folder");
            ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
            mark.write(folder);
        }
        const auto put = [&](const char* folder, const QString& at) {
            for (const char* suffix : Suffixes)
                QFile::copy(templateOf(folder) + suffix, at + suffix);
        };
        if (c.way == Way::TargetLink) {
            put("E1", path("E1/work.mdb"));
            put("E2", path("E2/work.mdb"));
            ASSERT_TRUE(QFile::link("../E1/work.mdb", path("A/work.mdb")));
        } else {
            put("A", path("A/work.mdb"));
            put("B", path("B/work.mdb"));
        }
        if (c.command == Command::Import || c.command == Command::Export) {
            if (c.way == Way::SourceLink) {
                put("E1", path("E1/work.mdb"));
                put("E2", path("E2/work.mdb"));
                ASSERT_TRUE(QFile::link("../E1/work.mdb", path("S/work.mdb")));
            } else {
                put("S", path("S/work.mdb"));
                put("T", path("T/work.mdb"));
            }
        }
        if (killhook::hardLink(c.target)) {
            for (const char* folder : {"A", "B"}) {
                ASSERT_EQ(
                    ::link(QFile::encodeName(path(folder) + "/work.mdb").constData(),
                           QFile::encodeName(path("elsewhere/") + folder + ".mdb").constData()),
                    0);
            }
        }
        ASSERT_TRUE(QFile::link("A", path("data")));
        ASSERT_TRUE(QFile::link("S", path("stick")));
    }

    // What another program does on the way, once.
    void change() const {
        // A link that is gone is not made again: the command deleted it.
        const auto repoint = [&](const char* link, const char* to) {
            if (!QFileInfo(path(link)).isSymLink())
                return;
            const QByteArray fresh = QFile::encodeName(path(link) + ".new");
            ::unlink(fresh.constData());
            if (::symlink(to, fresh.constData()) != 0 ||
                ::rename(fresh.constData(), QFile::encodeName(path(link)).constData()) != 0)
                std::perror("repoint");
        };
        const auto swap = [&](const char* one, const char* other) {
            if (::renameat2(AT_FDCWD, QFile::encodeName(path(one)).constData(), AT_FDCWD,
                            QFile::encodeName(path(other)).constData(), RENAME_EXCHANGE) != 0)
                std::perror("swap");
        };
        switch (GetParam().way) {
        case Way::TargetFolderLink:
            repoint("data", "B");
            break;
        case Way::TargetFolderSwap:
            swap("A", "B");
            break;
        case Way::TargetLink:
            repoint("A/work.mdb", "../E2/work.mdb");
            break;
        case Way::SourceFolderLink:
            repoint("stick", "T");
            break;
        case Way::SourceFolderSwap:
            swap("S", "T");
            break;
        case Way::SourceLink:
            repoint("S/work.mdb", "../E2/work.mdb");
            break;
        }
    }

    void command() const { killhook::run(GetParam().command, source(), target()); }

    // Every file of a folder, by name, with its bytes' digest (a link as
    // where it leads).
    static QMap<QString, QString> contents(const QString& folder) {
        QMap<QString, QString> out;
        const QDir dir(folder);
        for (const QString& entry :
             dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const QFileInfo info(dir.filePath(entry));
            out[entry] = info.isSymLink() ? "-> " + info.symLinkTarget()
                                          : QString(testsupport::digest(info.filePath()).toHex());
        }
        return out;
    }

    // Where each folder is now: its name, found by the file naming it.
    QMap<QString, QString> whereabouts() const {
        QMap<QString, QString> at;
        for (const char* folder : Folders) {
            QFile mark(path(folder) + "/folder");
            if (mark.open(QIODevice::ReadOnly))
                at[QString::fromUtf8(mark.readAll())] = path(folder);
        }
        return at;
    }

    // Every folder's files, wherever it is now.
    QMap<QString, QMap<QString, QString>> everyFolder() const {
        QMap<QString, QMap<QString, QString>> out;
        const QMap<QString, QString> at = whereabouts();
        for (auto folder = at.cbegin(); folder != at.cend(); ++folder)
            out[folder.key()] = contents(folder.value());
        return out;
    }

    // What a run did, judged by what each folder holds now: empty when it
    // kept to the rules.
    std::string judge(const Ending& run) {
        const Case c = GetParam();
        const QMap<QString, QString> at = whereabouts();
        const QMap<QString, QMap<QString, QString>> now = everyFolder();
        std::string wrong;
        QStringList changed;
        for (const char* folder : Folders) {
            if (!at.contains(folder)) {
                wrong += std::string("\n  the folder ") + folder + " is gone";
                continue;
            }
            for (const QString& entry : now[folder].keys())
                if (entry.contains(".part"))
                    wrong += "\n  left in " + std::string(folder) + ": " + entry.toStdString();
            // As it was, or as the other program's change alone left it.
            if (now[folder] != laid[folder] && now[folder] != changedOnTheWay[folder])
                changed << folder;
        }
        // Only the target's folder as the command found it may change;
        // sources, the files links lead to, and other names never do.
        const bool eitherTarget = c.way == Way::TargetFolderLink || c.way == Way::TargetFolderSwap;
        const QStringList mayChange = eitherTarget ? QStringList{"A", "B"} : QStringList{"A"};
        for (const QString& folder : std::as_const(changed))
            if (!mayChange.contains(folder))
                wrong += "\n  the folder " + folder.toStdString() + " changed";
        if (changed.size() > 1)
            wrong += "\n  more than one folder changed: " + changed.join(", ").toStdString();

        const bool done = run.status == 0;
        if (run.status != 0 && run.status != 1)
            wrong += "\n  the command ended with neither success nor a message";
        if (run.status == 1 && run.message.empty())
            wrong += "\n  a failure without a message";
        if (changed.isEmpty() || !mayChange.contains(changed.first())) {
            if (done)
                wrong += "\n  success reported, and the target's folder did not change";
            return wrong;
        }

        // What the target's name reads now in the folder that changed: as
        // the command makes it after a success, else as before or after.
        const QString folder = changed.first();
        const QString file = at[folder] + "/work.mdb";
        const QStringList reading = reads(file, path("scratch"));
        QList<QStringList> after;
        switch (c.command) {
        case Command::Create:
            after << fresh;
            break;
        case Command::Delete:
            after << QStringList{"<no file>"};
            for (const char* suffix : {"-journal", "-wal", "-shm"})
                if (done && QFileInfo::exists(file + suffix))
                    wrong += "\n  deleted, and its " + std::string(suffix) + " is left";
            break;
        default:
            for (const char* from : {"S", "T", "E1", "E2"})
                after << readings[from];
            break;
        }
        QList<QStringList> before = {readings[folder]};
        if (c.way == Way::TargetLink)
            before << readings["E1"] << readings["E2"];
        if (done && !after.contains(reading))
            wrong += "\n  success reported, and " + folder.toStdString() +
                     "/work.mdb does not read as the command makes it";
        if (!done && !after.contains(reading) && !before.contains(reading))
            wrong +=
                "\n  " + folder.toStdString() + "/work.mdb reads neither as before nor as after";
        return wrong;
    }

    // Each folder's files as laid, and as the other program's change alone
    // leaves them.
    QMap<QString, QMap<QString, QString>> laid;
    QMap<QString, QMap<QString, QString>> changedOnTheWay;
    // What each folder's database reads as laid (by the folder's name).
    QMap<QString, QStringList> readings;
    QStringList fresh;
};

TEST_P(RaceSweep, ACommandActsOnTheFolderItCheckedOrSaysWhyNot) {
    const Case c = GetParam();
    // The calls of a whole run, nothing changed on the way.
    const Ending whole =
        killhook::runArmed([] { killhook::armAction(-1, nullptr); }, [this] { command(); });
    ASSERT_EQ(whole.status, 0) << whole.message;
    ASSERT_GT(whole.calls, 0);
    ASSERT_EQ(judge(whole), "");

    int wrong = 0;
    QSet<QString> refusals;
    for (long at = 1 + c.shard; at <= whole.calls; at += c.shards) {
        lay();
        const Ending run = killhook::runArmed(
            [this, at] { killhook::armAction(at, [this] { change(); }); }, [this] { command(); });
        const std::string found = judge(run);
        if (run.status == 1)
            refusals << QString::fromStdString(run.message);
        if (!found.empty()) {
            ++wrong;
            ADD_FAILURE() << "changed before call " << at << " of " << whole.calls << " ("
                          << (run.status == 0 ? "success" : run.message) << "):" << found;
        }
        if (wrong >= 3)
            break; // they show it
    }
    std::printf("%s, %s, part %d of %d: %ld calls, %d wrong, %d kinds of refusal\n",
                name(c.command), name(c.way), c.shard + 1, c.shards, whole.calls, wrong,
                int(refusals.size()));
    for (const QString& refusal : std::as_const(refusals))
        std::printf("  refused: %s\n", qPrintable(refusal));
    EXPECT_EQ(wrong, 0);
}

std::vector<Case> everyCase() {
    std::vector<Case> cases;
    // The calls of a case are spread over shards of sixty or so, so that
    // each ends well within its time on a busy machine.
    const auto add = [&](Command command, State source, State target, Way way, int shards) {
        for (int shard = 0; shard < shards; ++shard)
            cases.push_back({command, source, target, way, shard, shards});
    };
    for (const Way way : {Way::TargetFolderLink, Way::TargetFolderSwap, Way::TargetLink})
        add(Command::Delete, State::Missing, State::Log, way, way == Way::TargetLink ? 1 : 3);
    add(Command::Delete, State::Missing, State::HardLinkLog, Way::TargetFolderLink, 3);
    for (const Way way : {Way::TargetFolderLink, Way::TargetFolderSwap})
        add(Command::Create, State::Missing, State::Missing, way, 2);
    for (const Way way : {Way::TargetFolderLink, Way::TargetFolderSwap, Way::TargetLink,
                          Way::SourceFolderLink, Way::SourceFolderSwap, Way::SourceLink})
        add(Command::Import, State::Rollback, State::Log, way, 3);
    add(Command::Import, State::Rollback, State::HardLinkLog, Way::TargetFolderLink, 5);
    for (const Way way : {Way::TargetFolderLink, Way::SourceFolderLink, Way::SourceFolderSwap})
        add(Command::Export, State::Log, State::Missing, way, 4);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Every, RaceSweep, ::testing::ValuesIn(everyCase()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             const Case& c = info.param;
                             return std::string(name(c.command)) + "_" + killhook::name(c.target) +
                                    "_" + name(c.way) +
                                    (c.shards > 1 ? "_" + std::to_string(c.shard + 1) : "");
                         });

} // namespace
