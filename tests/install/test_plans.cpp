// The installation's and the repair's plans on their own, without the
// wizard windows that step through them, and the installers' lock.
#include "tests/install/installfixture.h"

#include "install/cabtools/cabinet.h"
#include "install/common/installlock.h"
#include "install/common/installpaths.h"
#include "install/common/installplan.h"
#include "install/common/module1.h"
#include "install/common/programfolder.h"
#include "install/common/record.h"
#include "install/common/restoreplan.h"
#include "platform/system/fileops.h"
#include "platform/system/locations.h"
#include "platform/system/process.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/stat.h>

namespace fo = platform::fileops;

class PlansTest : public InstallTest {
protected:
    // The places of an installation in the sandbox, as setup sets them.
    void usePlaces() {
        install::InstallDir = installDir();
        install::SystemFolder = systemFolder();
        install::UseCurrentPlaces();
        QDir().mkpath(installDir());
        QDir().mkpath(systemFolder());
    }
};

// The installation's steps: the copies with their labels and bar, then the
// restore set up to a cabinet maker that runs, and the payload cleared of
// what setup knows.
TEST_F(PlansTest, InstallPlanCopiesThenMakesTheRestoreSet) {
    const QMap<QString, QByteArray> files = makePayload();
    usePlaces();
    write(payload() + "/mine.txt", "the user's");
    install::InstallPlan plan(payload());
    const QList<install::PlanStep> copies = plan.copySteps();
    // The program folder's top files, the program, its sub-folders, four
    // components, the runtime library and the uninstaller.
    ASSERT_EQ(copies.size(), install::ProgramFolderTopFiles().size() + 1 +
                                 install::ProgramFolderSubfolders().size() + 6);
    QStringList failures;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(copies[i].bar, 230 * (i + 1));
        EXPECT_TRUE(install::RunPlanStep(copies[i], failures)) << copies[i].name.toStdString();
    }
    const qsizetype program = install::ProgramFolderTopFiles().size();
    EXPECT_EQ(copies[program].name, "valdrix 3.0.exe");
    EXPECT_EQ(copies[program].destination, installDir());
    EXPECT_EQ(copies.last().name, "uninstallvdx3.exe");
    EXPECT_EQ(copies.last().destination, systemFolder());
    EXPECT_EQ(read(installDir() + "/valdrix 3.0.exe"), files["valdrix 3.0.exe"]);
    EXPECT_EQ(read(installDir() + "/guide/guide.htm"), files["guide/guide.htm"]);
    EXPECT_EQ(read(systemFolder() + "/msvbvm60.dll"), files["msv/msvbvm60.dll"]);

    for (const install::PlanStep& step : plan.restoreSetSteps())
        install::RunPlanStep(step, failures);
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
    EXPECT_TRUE(plan.restoreFolderOk());
    QStringList lines = QString::fromLocal8Bit(read(payload() + "/rip.ddf")).split("\r\n");
    lines.removeLast();
    EXPECT_EQ(lines, plan.directiveLines());
    EXPECT_EQ(lines.size(), 12 + install::InstallPlan::CabinetFiles().size());
    // The cabinet's files and the extractor.
    EXPECT_EQ(plan.packed().size(), install::InstallPlan::CabinetFiles().size() + 1);
    EXPECT_EQ(plan.packed().value("valdrix3.0.exe").size, files["valdrix 3.0.exe"].size());
    ASSERT_GT(plan.makecab(), 0);
    tickWhile([&] { return platform::IsProcessRunning(plan.makecab(), 0); }, [] {},
              "the cabinet maker");
    QString cause;
    EXPECT_TRUE(plan.takeCabinet(false, &cause)) << cause.toStdString();
    EXPECT_TRUE(plan.packed().contains("rip.cab"));
    for (const install::PlanStep& step : plan.payloadCleanupSteps())
        install::RunPlanStep(step, failures);
    EXPECT_EQ(QDir(payload()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"mine.txt"});
}

// A step that fails lists its line, naming the disk when that was full; a
// cabinet maker that wrote nothing is named with its own words.
TEST_F(PlansTest, FailedStepsAreListedWithTheirCause) {
    QStringList failures;
    install::RunPlanStep(
        {"a", "b", 230, "the file a", [&] { throw fo::DiskFull("no room", path("")); }}, failures);
    install::RunPlanStep({"c", "d", 460, "the file c", [] { throw platform::Failure("anything"); }},
                         failures);
    install::RunPlanStep({"e", "f", 690, QString(), [] { throw platform::Failure("quiet"); }},
                         failures);
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures[0], "the file a (the disk of " + fo::mountPointOf(path("")) + " is full)");
    EXPECT_EQ(failures[1], "the file c");

    makePayload();
    usePlaces();
    QFile::remove(payload() + "/makecab.exe");
    install::InstallPlan plan(payload());
    failures.clear();
    for (const install::PlanStep& step : plan.restoreSetSteps())
        install::RunPlanStep(step, failures);
    QString cause;
    EXPECT_FALSE(plan.takeCabinet(false, &cause));
    EXPECT_EQ(cause, payload() + "/makecab.exe could not be started");
}

// The repair's restore on its own: from a working folder as the extractor
// leaves it, each file back when it is whole; a damaged one is named with
// the cabinet, a full disk never blames the cabinet.
TEST_F(PlansTest, RestorePlanCopiesWhatCameOutWhole) {
    const QMap<QString, QByteArray> files = installProduct();
    install::InstallDir = installDir();
    install::SystemFolder = systemFolder();
    install::UseRecordedPlaces();
    const QString work = install::WorkFolderPath();
    QDir().mkpath(work);
    QStringList failed;
    cabtools::extractCabinet(systemFolder() + "/ripvdx3/rip.cab", "*", work, &failed);
    ASSERT_TRUE(failed.isEmpty());
    write(work + "/noimage.jpg", "not what setup packed");
    QFile::remove(installDir() + "/noimage.jpg");
    QFile::remove(installDir() + "/valdrix 3.0.exe");
    QFile::remove(systemFolder() + "/msowc.dll");

    install::Extraction extraction;
    extraction.workOk = extraction.started = extraction.cabinetOk = true;
    extraction.exitCode = 0;
    install::RestorePlan plan(extraction, true);
    plan.prepare();
    ASSERT_EQ(plan.files().size(), install::RestoredFiles().size());
    for (qsizetype i = 0; i < plan.files().size(); ++i)
        plan.restore(i);
    EXPECT_EQ(plan.failures(), (QStringList{"the restore files (rip.cab): " + systemFolder() +
                                                "/ripvdx3/rip.cab is damaged",
                                            "noimage.jpg"}));
    EXPECT_FALSE(exists(installDir() + "/noimage.jpg"));
    EXPECT_EQ(read(installDir() + "/valdrix 3.0.exe"), files["valdrix 3.0.exe"]);
    EXPECT_TRUE(QFileInfo(installDir() + "/valdrix 3.0.exe").isExecutable());
    EXPECT_EQ(read(systemFolder() + "/msowc.dll"), files["msowc.dll"]);
    EXPECT_TRUE(plan.programThere());
    EXPECT_FALSE(plan.diskFull());
    EXPECT_TRUE(install::ClearWorkFolder(work));
    EXPECT_FALSE(exists(work));

    // The extractor found no room: nothing came out, and the disk is named.
    QDir().mkpath(work);
    extraction.exitCode = install::kExpandNoRoom;
    install::RestorePlan full(extraction, true);
    for (qsizetype i = 0; i < full.files().size(); ++i)
        full.restore(i);
    const QStringList lines = full.failures();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], "the restore files (rip.cab), not unpacked: the disk of " +
                            fo::mountPointOf(work) + " is full");
    EXPECT_FALSE(lines.join("\n").contains("damaged"));
}

// One installer at a time: a second lock on the same file is refused until
// the first lets go; the lock file is used only as a plain file of ours.
TEST_F(PlansTest, InstallLockIsHeldByOneAtATime) {
    install::InstallLock first, second;
    EXPECT_EQ(first.take(), "");
    EXPECT_TRUE(first.held());
    EXPECT_EQ(second.take(), "Another setup or uninstaller of Valdrix 3.0 is at work.\n"
                             "Wait until it has ended, then start this one again.");
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_EQ(second.take(), "");
    second.release();

    const QString file = install::InstallLock::file();
    QFile::remove(file);
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    install::InstallLock third;
    EXPECT_EQ(third.take(), "The lock file of the installers\n" + file +
                                "\ncannot be used: it is not a plain file of yours, impossible "
                                "to continue");
    QFile::remove(file);
    write("elsewhere", "x");
    ASSERT_TRUE(QFile::link(path("elsewhere"), file));
    EXPECT_TRUE(third.take().startsWith("The lock file of the installers\n" + file));
    EXPECT_EQ(read(path("elsewhere")), "x");
}

// What the file-name encoding cannot carry whole, or a NUL, is no place.
TEST_F(PlansTest, PathsThatFileNamesCannotCarryAreRefused) {
    EXPECT_EQ(install::UncarriedPathRefusal(path("a b/Valdrix 3.0")), "");
    EXPECT_EQ(install::UncarriedPathRefusal(path("a") + QChar(0) + "/b"),
              "it holds a NUL character");
    EXPECT_EQ(install::UncarriedPathRefusal(path("a") + QChar(0xD800) + "/b"),
              "it holds characters that file names cannot carry");
    EXPECT_EQ(install::InstallFolderRefusal(path("a") + QChar(0) + "/Valdrix 3.0"),
              "it holds a NUL character");
    EXPECT_EQ(
        install::PlaceRefusal(path("a") + QChar(0) + "/windows/system32", "windows/system32", 2),
        "it holds a NUL character");
}
