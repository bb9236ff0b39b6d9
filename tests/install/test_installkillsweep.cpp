// Setup, the removal and the repair killed at any instant: before each of
// their file operations in turn (a hook counts them), and at random times.
// After a setup is killed the next setup and the removal run; after a
// repair, the next repair (which must complete it) and the removal; after a
// removal, the next removal. Then nothing of the product may be left but
// what the removal keeps by design, and nothing of the user's may have
// changed.
//
// CI runs a sample of the kill points; a longer run by hand:
//   VDX_KILL_SWEEP=all VDX_KILL_SWEEP_RANDOM=100 ./test_installkillsweep
// (every operation, then 100 random instants; VDX_KILL_SWEEP_SEED repeats
// the random instants of an earlier run).
#include "tests/install/installfixture.h"

#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/setup/form1.h"
#include "install/setup/module1.h"
#include "install/uninstall/form1.h"
#include "install/uninstall/module1.h"
#include "platform/system/fileops.h"
#include "platform/system/locations.h"
#include "tests/support/child.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <unistd.h>

using platform::ui::Answer;

namespace {

// What a kill left, and what the next runs made of it.
struct Outcome {
    QString killedAt;         // "operation 12" or "at 340 ms"
    int driverStatus;         // -1 when killed
    QString nextSetup;        // the next setup or repair: "refused: ...", "installed", ...
    QString againSetup;       // the setup after that one
    QStringList repairs;      // after a setup: what each of two repairs said
    QStringList removal;      // what it listed
    QStringList againRemoval; // what the removal after it said
    QStringList left;         // of the product, besides what is kept by design
    QStringList changed;      // of the user's
};

} // namespace

const QString kRecordedSetup = QStringLiteral("refused [Valdrix 3.0 is installed already in]");
const QString kUnfinishedSetup = QStringLiteral("refused [A setup of Valdrix 3.0 into]");
const QString kUnfinishedRepair = QStringLiteral("box: The setup of Valdrix 3.0 into");
const QString kRemovedAlready =
    QStringLiteral("box: Impossible to continue, maybe the software has been removed already");

class KillSweepTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        // The next runs meet boxes that depend on where the kill came.
        dialogs.onUnexpected = nullptr;
    }

    // A fresh sandbox for a round of a mode, with the payload and the
    // user's files.
    void enterRound(const QString& mode, int n) {
        m_round = path(QStringLiteral("%1-%2").arg(mode).arg(n));
        QDir().mkpath(m_round);
        setEnvironment({{"VALDRIX_SANDBOX", QFile::encodeName(m_round)}});
        setup::ResetProgramValues();
        uninstall::ResetProgramValues();
        install::resetProgramEnded();
        for (const char* folder :
             {"home/Programs", "home/Desktop", "home/.local/share/applications"})
            QDir().mkpath(m_round + "/" + folder);
        makePayload();
        const QMap<QString, QByteArray> mine{
            {"home/Desktop/notes.txt", "my notes\n"},
            {"home/Desktop/Other.desktop",
             "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/true\n"},
            {"home/.local/share/applications/mine.desktop",
             "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/true\n"},
            {"home/.local/share/desktop-directories/Mine.directory",
             "[Desktop Entry]\nType=Directory\nName=Mine\n"},
            {"home/Programs/Other/readme.txt", "another program\n"},
            {"config/mine.conf", "a=1\n"}};
        for (auto it = mine.begin(); it != mine.end(); ++it)
            write(m_round + "/" + it.key(), it.value());
        m_userFiles = mine;
        m_folders = roundFolders();
    }

    // Every folder of the round (relative), the payload's aside.
    QStringList roundFolders() const {
        QStringList all;
        QDirIterator it(m_round, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = QDir(m_round).relativeFilePath(it.next());
            if (f != "tmp" && !f.startsWith("tmp/"))
                all << f;
        }
        all.sort();
        return all;
    }

    // Runs setup, the removal or the repair (`mode`) in a program of its
    // own: killed before its `killAfter`-th file operation (0: not), or
    // after `killAtMs` (-1: not). Gives its status, -1 when it was killed;
    // the number of its file operations into `operations` when it ran to
    // its end.
    int runDriver(const QString& mode, long killAfter, int killAtMs, long* operations = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VALDRIX_SANDBOX", m_round);
        for (const auto& [name, value] :
             testsupport::preloadVariables(VDX_BIN_DIR "/libkillhook.so"))
            env.insert(QString::fromLatin1(name), QString::fromLocal8Bit(value));
        if (killAfter > 0)
            env.insert("VDX_KILL_AFTER", QString::number(killAfter));
        const QString count = m_round + "/tmp/operations";
        if (operations)
            env.insert("VDX_KILL_COUNT", count);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VDX_BIN_DIR "/installdriver"), {mode});
        if (!p.waitForStarted(30000)) {
            ADD_FAILURE() << "setup could not be started: " << p.errorString().toStdString();
            return -2;
        }
        // Only a program that was started: a pid of 0 would name this
        // process's own group.
        if (killAtMs >= 0 && !p.waitForFinished(killAtMs) && p.processId() > 0)
            ::kill(pid_t(p.processId()), SIGKILL);
        if (p.state() != QProcess::NotRunning) {
            EXPECT_TRUE(p.waitForFinished(120000)) << "setup did not end";
        }
        m_driverSaid = QString::fromLocal8Bit(p.readAllStandardOutput());
        if (operations)
            *operations = read(count).trimmed().toLong();
        return p.exitStatus() == QProcess::CrashExit ? -1 : p.exitCode();
    }

    // Waits until nothing the killed program started runs on (its tools
    // and what it forked die with it): no other process names the round's
    // folder or has a file of it open.
    void waitForTools() {
        QElapsedTimer clock;
        clock.start();
        const QByteArray round = QFile::encodeName(m_round);
        const QByteArray self = QByteArray::number(::getpid());
        for (;;) {
            bool running = false;
            // Names only, never the files they lead to: a file open on a
            // stalled mount would hold a stat of it forever.
            for (const QByteArray& pid : platform::fileops::entryNames("/proc")) {
                if (pid.toInt() <= 0 || pid == self)
                    continue;
                QFile cmdline("/proc/" + pid + "/cmdline");
                if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(round))
                    running = true;
                const QByteArray fds = "/proc/" + pid + "/fd/";
                for (const QByteArray& fd : platform::fileops::entryNames(fds)) {
                    char target[4096];
                    const ssize_t n = ::readlink((fds + fd).constData(), target, sizeof target);
                    running |= n > 0 && QByteArray(target, int(n)).startsWith(round);
                }
            }
            if (!running)
                return;
            if (clock.elapsed() > 60000) {
                ADD_FAILURE() << "a program of the killed run still runs after a minute";
                return;
            }
            QThread::msleep(20);
        }
    }

    // The next setup (to its end, when it installs): what it did, with the
    // first line of each box.
    QString nextSetup() {
        dialogs.clear();
        QString said;
        {
            setup::Form1 f;
            if (!f.Form_Load()) {
                said = "refused";
            } else {
                f.on_Command1_clicked();
                f.on_Command4_clicked();
                if (f.topPage() != "Frame5") {
                    said = "refused at the folder page";
                } else {
                    f.on_Command9_clicked();
                    tickWhile([&] { return f.timerOn(); }, [&] { f.on_Timer1_timeout(); },
                              "the next setup");
                    said = f.failures().isEmpty()
                               ? QStringLiteral("installed")
                               : "installed with failures: " + f.failures().join("; ");
                }
            }
            for (const auto& box : dialogs.messages())
                said += " [" + box.text.section('\n', 0, 0) + "]";
        }
        setup::ResetProgramValues();
        install::resetProgramEnded();
        return said;
    }

    // The uninstaller to its finish page with REMOVE or REPAIR; what it
    // listed, and the first line of any other box.
    QStringList uninstaller(bool repair) {
        dialogs.clear();
        QStringList said;
        {
            uninstall::Form1 u;
            if (u.Form_Load()) {
                u.findChild<QAbstractButton*>("Option2")->setChecked(repair);
                u.on_Command5_clicked();
                if (u.topPage() == "Frame2")
                    u.on_Command1_clicked();
                tickWhile([&] { return u.timer2On(); }, [&] { u.on_Timer2_timeout(); },
                          "the repair");
                if (u.timer1On())
                    u.on_Timer1_timeout();
                if (u.timer3On())
                    u.on_Timer3_timeout();
                said = u.failures();
            }
        }
        for (const auto& box : dialogs.messages())
            if (!box.text.startsWith("The removal could not take away") &&
                !box.text.startsWith("The repair could not restore"))
                said << "box: " + box.text.section('\n', 0, 0);
        uninstall::ResetProgramValues();
        install::resetProgramEnded();
        return said;
    }

    // What is left of the product besides what the removal keeps by
    // design, and what of the user's changed.
    void check(Outcome& o) {
        const QString system = "data/windows/system32/";
        QStringList kept{"state/registry/HKEY_LOCAL_MACHINE.json", "state/install.lock",
                         system + "uninstallvdx3.exe"};
        for (const char* c :
             {"msowc.dll", "comdlg32.ocx", "mscomctl.ocx", "mscomct2.ocx", "msvbvm60.dll"})
            kept << system + c;
        const QMap<QString, QByteArray> now = snapshot(m_round);
        for (auto it = now.begin(); it != now.end(); ++it) {
            if (it.key().startsWith("tmp/") || kept.contains(it.key()))
                continue;
            if (!m_userFiles.contains(it.key()))
                o.left << it.key();
        }
        for (auto it = m_userFiles.begin(); it != m_userFiles.end(); ++it)
            if (now.value(it.key(), "<gone>") != it.value())
                o.changed << it.key();
        const QStringList keptFolders{
            "data",           "data/windows", "data/windows/system32",           "state",
            "state/registry", "config/menus", "config/menus/applications-merged"};
        for (const QString& f : roundFolders())
            if (!m_folders.contains(f) && !keptFolders.contains(f))
                o.left << f + "/";
    }

    // The files of an installation that a repair restores, taken away.
    QStringList damage() {
        const QString folder = m_round + "/home/Programs/Valdrix 3.0";
        const QStringList gone{folder + "/noimage.jpg", folder + "/guide/guide.htm",
                               systemFolder() + "/msowc.dll"};
        for (const QString& f : gone)
            QFile::remove(f);
        return gone;
    }

    Outcome round(const QString& mode, int n, long killAfter, int killAtMs) {
        enterRound(mode, n);
        Outcome o;
        o.killedAt = mode + (killAfter > 0 ? QStringLiteral(" before operation %1").arg(killAfter)
                                           : QStringLiteral(" at %1 ms").arg(killAtMs));
        QStringList damaged;
        if (mode != "setup") {
            runSetup();
            if (mode == "repair")
                damaged = damage();
        }
        o.driverStatus = runDriver(mode, killAfter, killAtMs);
        waitForTools();
        if (mode == "setup") {
            // Each run twice: the second meets what the first made of it.
            o.nextSetup = nextSetup();
            o.againSetup = nextSetup();
            for (int i = 0; i < 2; ++i)
                o.repairs << uninstaller(true).join("; ");
        } else if (mode == "repair") {
            // The next repair completes what the killed one began.
            const QStringList repaired = uninstaller(true);
            o.nextSetup = repaired.isEmpty() ? QStringLiteral("repaired")
                                             : "repaired with: " + repaired.join("; ");
            for (const QString& f : damaged)
                if (!exists(f))
                    o.nextSetup += "; not restored: " + f;
        }
        o.removal = uninstaller(false);
        // A removal that was killed after it took the record has nothing
        // left to do: the next one has no record to work from.
        if (mode == "remove")
            o.removal.removeAll(kRemovedAlready);
        o.againRemoval = uninstaller(false);
        check(o);
        return o;
    }

    // Kills `mode` before each sampled operation and at random instants.
    void sweep(const QString& mode) {
        // A whole run first: how many file operations it makes, and how
        // long it takes here.
        enterRound(mode, 0);
        if (mode != "setup") {
            runSetup();
            if (mode == "repair")
                damage();
        }
        long operations = 0;
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(runDriver(mode, 0, -1, &operations), 0) << m_driverSaid.toStdString();
        const int wholeMs = int(clock.elapsed());
        ASSERT_GT(operations, 10);

        QList<long> points;
        const QByteArray sweep = qgetenv("VDX_KILL_SWEEP");
        if (sweep == "all") {
            for (long k = 1; k <= operations; ++k)
                points << k;
        } else {
            // The first operations, evenly spread ones, and the last.
            for (long k : {1L, 2L, 3L})
                points << k;
            const int spread = sweep.isEmpty() ? 8 : sweep.toInt();
            for (int i = 1; i < spread; ++i)
                points << operations * i / spread;
            points << operations;
        }
        const QByteArray randomKills = qgetenv("VDX_KILL_SWEEP_RANDOM");
        const int instants = randomKills.isEmpty() ? 3 : randomKills.toInt();
        const quint32 seed = qEnvironmentVariableIsSet("VDX_KILL_SWEEP_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("VDX_KILL_SWEEP_SEED"))
                                 : QRandomGenerator::global()->generate();
        std::printf("%s: %ld file operations, %d ms; %lld kill points, %d random instants "
                    "(seed %u)\n",
                    qPrintable(mode), operations, wholeMs, qlonglong(points.size()), instants,
                    seed);
        QRandomGenerator random(seed);

        int n = 0, clean = 0, truthful = 0;
        auto judge = [&](const Outcome& o) {
            report(o);
            EXPECT_TRUE(o.removal.isEmpty()) << o.killedAt.toStdString() << ": the removal listed "
                                             << o.removal.join("; ").toStdString();
            EXPECT_TRUE(o.left.isEmpty())
                << o.killedAt.toStdString() << ": left " << o.left.join(", ").toStdString();
            EXPECT_TRUE(o.changed.isEmpty())
                << o.killedAt.toStdString() << ": changed " << o.changed.join(", ").toStdString();
            const bool nextTrue =
                !(o.nextSetup.startsWith("installed with failures") ||
                  o.nextSetup.startsWith("repaired with") || o.nextSetup.contains("not restored"));
            EXPECT_TRUE(nextTrue) << o.killedAt.toStdString() << ": " << o.nextSetup.toStdString();
            // A setup after a setup always meets a record, the one it made
            // or the one the killed one left, and says where it lies.
            const bool againTrue = mode != "setup" || o.againSetup.startsWith(kRecordedSetup) ||
                                   o.againSetup.startsWith(kUnfinishedSetup);
            EXPECT_TRUE(againTrue) << o.killedAt.toStdString() << ": the setup after it "
                                   << o.againSetup.toStdString();
            // The removal after a whole removal finds nothing to remove, and
            // says so.
            const bool againRemovalTrue = o.againRemoval == QStringList{kRemovedAlready};
            EXPECT_TRUE(againRemovalTrue) << o.killedAt.toStdString() << ": the removal after it "
                                          << o.againRemoval.join("; ").toStdString();
            // A repair of what a setup cut short says that it did not finish
            // (nothing whole to repair) and changes nothing; of a whole
            // installation it finds nothing to restore.
            bool repairsTrue = true;
            for (const QString& r : o.repairs)
                repairsTrue &=
                    o.nextSetup.startsWith(kUnfinishedSetup) ? r == kUnfinishedRepair : r.isEmpty();
            EXPECT_TRUE(repairsTrue) << o.killedAt.toStdString() << ": the repairs said "
                                     << o.repairs.join(" | ").toStdString();
            const bool sound = nextTrue && againTrue && againRemovalTrue && repairsTrue;
            clean += o.removal.isEmpty() && o.left.isEmpty() && o.changed.isEmpty();
            truthful += sound;
        };
        for (long k : points)
            judge(round(mode, ++n, k, -1));
        for (int i = 0; i < instants; ++i)
            judge(round(mode, ++n, 0, int(random.bounded(wholeMs + 1))));
        std::printf("%s: %d kills, %d left nothing of the product and nothing of the user's "
                    "changed, %d with every later run saying what is true\n",
                    qPrintable(mode), n, clean, truthful);
    }

    static void report(const Outcome& o) {
        QString next = o.nextSetup;
        if (!o.againSetup.isEmpty())
            next += "; then " + o.againSetup;
        for (const QString& r : o.repairs)
            next += "; repair " + (r.isEmpty() ? QStringLiteral("clean") : r);
        std::printf(
            "kill %s: %s; next %s; removal %s; then %s; left %s; changed %s\n",
            qPrintable(o.killedAt),
            o.driverStatus < 0 ? "killed"
                               : qPrintable(QStringLiteral("it ended %1").arg(o.driverStatus)),
            qPrintable(next), o.removal.isEmpty() ? "clean" : qPrintable(o.removal.join("; ")),
            qPrintable(o.againRemoval.join("; ")),
            o.left.isEmpty() ? "nothing" : qPrintable(o.left.join(", ")),
            o.changed.isEmpty() ? "nothing" : qPrintable(o.changed.join(", ")));
        std::fflush(stdout);
    }

    QString m_round;
    QString m_driverSaid;
    QMap<QString, QByteArray> m_userFiles;
    QStringList m_folders;
};

TEST_F(KillSweepTest, NextSetupAndRemovalLeaveNothingAfterASetupKilledAnywhere) {
    sweep("setup");
}

TEST_F(KillSweepTest, NextRunsFinishARepairOrRemovalKilledAnywhere) {
    sweep("repair");
    sweep("remove");
}
