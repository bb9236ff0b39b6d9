// The install's life cycle: a run of setup, repair or removal meeting what
// an earlier one left (cut short, run twice, run at once, in another
// environment), and a record or disk that is not what it should be.
#include "tests/install/installfixture.h"
#include "tests/support/child.h"

#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/common/record.h"
#include "install/setup/form1.h"
#include "install/setup/module1.h"
#include "install/uninstall/form1.h"
#include "install/uninstall/module1.h"
#include "platform/system/locations.h"
#include "platform/system/registry.h"
#include "platform/system/settingsstore.h"

#include "ui_form1.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <csignal>
#include <cstdio>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::RegistryStore;
using platform::RegistryValue;
using platform::ui::Answer;
using platform::ui::Icon;

class LifecycleTest : public InstallTest {
protected:
    // A repair, in a child, with the restore folder on a small disk of its
    // own (tmpfs `options`, `size` made to hold the restore set when it
    // names none) holding the restore set: 0 when `ok` holds of its box and
    // last words, 1 when not, 2 when no disk can be mounted here.
    std::optional<int>
    repairOnASmallDisk(QByteArray options,
                       const std::function<bool(const QString&, const QString&)>& ok) {
        const QString restore = systemFolder() + "/ripvdx3";
        return testsupport::runInChild(
            [&] {
                const QByteArray cab = read(restore + "/rip.cab");
                const QByteArray tool = read(restore + "/expand.exe");
                const auto pages = [](qsizetype n) { return (n + 4095) / 4096 * 4096; };
                if (!options.contains("size="))
                    options += ",size=" +
                               QByteArray::number(pages(cab.size()) + pages(tool.size()) + 4096);
                if (!testsupport::privateMounts() ||
                    ::mount("full", QFile::encodeName(restore).constData(), "tmpfs", 0,
                            options.constData()) != 0)
                    return 2;
                write(restore + "/rip.cab", cab);
                write(restore + "/expand.exe", tool, true);
                uninstall::Form1 f;
                if (!f.Form_Load())
                    return 3;
                f.ui()->Option2->setChecked(true);
                f.on_Command5_clicked();
                tickWhile([&] { return f.timer2On(); }, [&] { f.on_Timer2_timeout(); },
                          "the repair");
                dialogs.expectMessage(Answer::Ok);
                f.on_Timer3_timeout();
                const QString said = dialogs.messages().value(0).text;
                std::printf("%s\n%s\n", qPrintable(said), qPrintable(f.ui()->Label6->text()));
                return ok(said, f.ui()->Label6->text()) ? 0 : 1;
            },
            120);
    }

    // The uninstaller run to its finish page with REMOVE (past the databases
    // page) or REPAIR; a box is expected when `box`.
    std::unique_ptr<uninstall::Form1> runUninstaller(bool repair, bool box) {
        auto f = std::make_unique<uninstall::Form1>();
        EXPECT_TRUE(f->Form_Load());
        f->ui()->Option2->setChecked(repair);
        f->on_Command5_clicked();
        if (f->topPage() == "Frame2")
            f->on_Command1_clicked();
        tickWhile([&] { return f->timer2On(); }, [&] { f->on_Timer2_timeout(); }, "the repair");
        if (box)
            dialogs.expectMessage(Answer::Ok);
        if (f->timer1On())
            f->on_Timer1_timeout();
        if (f->timer3On())
            f->on_Timer3_timeout();
        uninstall::ResetProgramValues();
        install::resetProgramEnded();
        return f;
    }
    // A setup, in a child, killed once it has copied the program and
    // started the cabinet maker, before it finishes.
    void killSetupAfterItsCopies() {
        const std::optional<int> killed = testsupport::runInChild(
            [&] {
                setup::Form1 f;
                if (!f.Form_Load())
                    return 1;
                f.on_Command1_clicked();
                f.on_Command4_clicked();
                f.on_Command9_clicked();
                ::raise(SIGKILL);
                return 2;
            },
            60);
        EXPECT_FALSE(killed.has_value()) << "the setup was not killed where it should be";
    }
    // Nothing of the product is left where setup puts it.
    void expectNothingLeft() {
        for (const QString& part :
             QStringList{installDir(), systemFolder() + "/ripvdx3", menuFolder(),
                         menuDirectoryFile(), mergedMenuFile()} +
                 shortcutEntries())
            EXPECT_FALSE(exists(part)) << part.toStdString();
        EXPECT_FALSE(recordKey());
    }
    // The record with only the values named, as a setup cut short or an
    // earlier one left it.
    void keepRecordValues(const QStringList& names) {
        RegistryStore store = RegistryStore::forRoot(RegistryStore::Root::LocalMachine);
        QList<std::pair<QString, RegistryValue>> kept;
        for (const QString& name : names)
            if (auto v = store.value(install::kUninstallKey, name))
                kept.append({name, *v});
        store.deleteKey(install::kUninstallKey);
        store.createKey(install::kUninstallKey);
        if (!kept.isEmpty())
            store.setValues(install::kUninstallKey, kept);
    }
};

// A setup killed after its copies, before its finish: the next setup says
// where that installation is recorded (the folder exists: "does not exist"
// would be false), and the removal takes all of it.
TEST_F(LifecycleTest, SetupKilledBeforeItsFinishIsRecordedAndRemoved) {
    makePayload();
    killSetupAfterItsCopies();
    ASSERT_TRUE(exists(installDir() + "/valdrix 3.0.exe"));
    {
        setup::Form1 next;
        dialogs.expectMessage(Answer::Ok);
        EXPECT_FALSE(next.Form_Load());
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages()[0].text,
                  "A setup of Valdrix 3.0 into\n" + installDir() +
                      "\ndid not finish. Before you install again, remove what it left:\nstart " +
                      systemFolder() + "/uninstallvdx3.exe and choose REMOVE.");
        EXPECT_EQ(ended, 1);
    }
    install::resetProgramEnded();
    // A repair finds no whole installation: it says so, changes nothing and
    // leaves the choice open for the removal.
    const QStringList before = folders();
    {
        uninstall::Form1 r;
        ASSERT_TRUE(r.Form_Load());
        r.ui()->Option2->setChecked(true);
        dialogs.expectMessage(Answer::Ok);
        r.on_Command5_clicked();
        ASSERT_EQ(dialogs.messages().size(), 2);
        EXPECT_EQ(dialogs.messages()[1].text,
                  "The setup of Valdrix 3.0 into\n" + installDir() +
                      "\ndid not finish: there is no whole installation to repair.\n"
                      "Choose REMOVE to take away what it left, then run setup again.");
        EXPECT_EQ(r.topPage(), "Frame1");
        EXPECT_FALSE(r.timer2On());
        EXPECT_EQ(folders(), before);
        r.ui()->Option1->setChecked(true);
        r.on_Command5_clicked();
        if (r.topPage() == "Frame2")
            r.on_Command1_clicked();
        if (r.timer1On())
            r.on_Timer1_timeout();
        EXPECT_TRUE(r.failures().isEmpty()) << r.failures().join("\n").toStdString();
        EXPECT_EQ(r.ui()->Label2->text(), "Valdrix 3.0 removed with success");
    }
    expectNothingLeft();
}

// The record lies where the account's home is, not where XDG_STATE_HOME or
// HOME point: repair and removal find it whatever those say later.
TEST_F(LifecycleTest, RecordIsFoundWhateverTheStateFolderAndHomeSay) {
    const QList<std::pair<const char*, QList<std::pair<const char*, QByteArray>>>> cases = {
        {"another XDG_STATE_HOME", {{"XDG_STATE_HOME", QFile::encodeName(path("state2"))}}},
        {"XDG_STATE_HOME unset", {{"XDG_STATE_HOME", {}}}},
        {"another HOME", {{"HOME", QFile::encodeName(path("home2"))}}},
    };
    for (const auto& [what, later] : cases) {
        SCOPED_TRACE(what);
        outsideSandbox({{"XDG_STATE_HOME", QFile::encodeName(path("state1"))}});
        const QMap<QString, QByteArray> files = installProduct();
        QFile::remove(installDir() + "/noimage.jpg");
        setEnvironment(later);
        auto r = runUninstaller(true, false);
        EXPECT_TRUE(r->failures().isEmpty()) << r->failures().join("\n").toStdString();
        EXPECT_EQ(read(installDir() + "/noimage.jpg"), files["noimage.jpg"]);
        auto u = runUninstaller(false, false);
        EXPECT_TRUE(u->failures().isEmpty()) << u->failures().join("\n").toStdString();
        EXPECT_FALSE(exists(installDir()));
        EXPECT_FALSE(recordKey());
    }
}

// Setup and removal apply one rule to the install folder: setup refuses on
// the folder page what the removal would leave in place.
TEST_F(LifecycleTest, FolderOfAnotherNameIsRefusedOnTheFolderPage) {
    makePayload();
    const QStringList before = folders();
    for (const QString& folder : {path("home/Programs/MyApps"), path("home/Programs/Valdrix")}) {
        SCOPED_TRACE(folder.toStdString());
        setup::Form1 f;
        ASSERT_TRUE(f.Form_Load());
        f.on_Command1_clicked();
        f.findChild<QLineEdit*>("Text1")->setText(folder);
        dialogs.expectMessage(Answer::Ok);
        f.on_Command4_clicked();
        EXPECT_EQ(f.topPage(), "Frame1");
        ASSERT_FALSE(dialogs.messages().isEmpty());
        EXPECT_EQ(dialogs.messages().last().text,
                  "The directory\n" + folder +
                      "\ncannot be the installation directory: its name is not Valdrix 3.0.\n"
                      "Click BROWSE to select another one (its name is always Valdrix 3.0).");
        EXPECT_EQ(dialogs.messages().last().title, "Attention");
    }
    EXPECT_EQ(folders(), before);
}

// Two setups at once: the second is refused while the first works, and an
// uninstaller too; the first finishes alone.
TEST_F(LifecycleTest, SecondSetupAtOnceIsRefused) {
    makePayload();
    setup::Form1 first, second;
    ASSERT_TRUE(first.Form_Load());
    ASSERT_TRUE(second.Form_Load());
    for (setup::Form1* f : {&first, &second}) {
        f->on_Command1_clicked();
        f->on_Command4_clicked();
        ASSERT_EQ(f->topPage(), "Frame5");
    }
    first.on_Command9_clicked();
    ASSERT_TRUE(first.installing());
    // It names the installation at work: the first's record comes first.
    const QString busy = "Another setup or uninstaller of Valdrix 3.0 is at work on the "
                         "installation recorded in\n" +
                         installDir() + "\nWait until it has ended, then start this one again.";
    dialogs.expectMessage(Answer::Ok);
    second.on_Command9_clicked();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, busy);
    EXPECT_EQ(dialogs.messages()[0].title, "Error");
    EXPECT_FALSE(second.installing());
    EXPECT_EQ(ended, 1);
    {
        uninstall::Form1 u;
        ASSERT_TRUE(u.Form_Load());
        dialogs.expectMessage(Answer::Ok);
        u.on_Command5_clicked();
        EXPECT_EQ(dialogs.messages().last().text, busy);
        EXPECT_EQ(ended, 2);
    }
    tickWhile([&] { return first.timerOn(); }, [&] { first.on_Timer1_timeout(); }, "setup");
    EXPECT_EQ(first.topPage(), "Frame8");
    EXPECT_TRUE(first.failures().isEmpty()) << first.failures().join("\n").toStdString();
    EXPECT_EQ(record("dirinst"), installDir());
    EXPECT_EQ(dialogs.messages().size(), 2);
}

// A setup after an installation says where that one is recorded, before it
// makes anything: another would take its record, and the first could no
// longer be removed (also when the second went inside the first).
TEST_F(LifecycleTest, SetupSaysWhereAnInstallationIsRecorded) {
    installProduct();
    makePayload();
    const QStringList before = folders();
    setup::Form1 f;
    dialogs.expectMessage(Answer::Ok);
    EXPECT_FALSE(f.Form_Load());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, "Valdrix 3.0 is installed already in\n" + installDir() +
                                              "\nTo install it again, first remove it:\nstart " +
                                              systemFolder() +
                                              "/uninstallvdx3.exe and choose REMOVE.");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(folders(), before);
    EXPECT_EQ(record("dirinst"), installDir());
    // Nor when one is recorded between the loading and the installation
    // (another setup that ended meanwhile): the record is read again then.
    install::resetProgramEnded();
    dialogs.clear();
    auto removed = runUninstaller(false, false);
    setup::Form1 g;
    ASSERT_TRUE(g.Form_Load());
    g.on_Command1_clicked();
    QDir().mkpath(path("home/Elsewhere"));
    g.findChild<QLineEdit*>("Text1")->setText(path("home/Elsewhere/Valdrix 3.0"));
    g.on_Command4_clicked();
    ASSERT_EQ(g.topPage(), "Frame5");
    RegistryStore store = RegistryStore::forRoot(RegistryStore::Root::LocalMachine);
    store.createKey(install::kUninstallKey);
    store.setValues(install::kUninstallKey,
                    {{"DisplayName", RegistryValue::fromText("Valdrix 3.0")},
                     {"dirinst", RegistryValue::fromText(installDir())},
                     {"state", RegistryValue::fromText("installed")}});
    dialogs.expectMessage(Answer::Ok);
    g.on_Command9_clicked();
    EXPECT_TRUE(dialogs.messages().last().text.startsWith("Valdrix 3.0 is installed already in\n" +
                                                          installDir()))
        << dialogs.messages().last().text.toStdString();
    EXPECT_FALSE(exists(path("home/Elsewhere/Valdrix 3.0")));
    EXPECT_EQ(record("dirinst"), installDir());
}

// A repair on a full disk names the disk, never the cabinet, lists only the
// files that are not intact in place, and advises what completes it.
TEST_F(LifecycleTest, RepairOnAFullDiskNamesTheDisk) {
    installProduct();
    QFile::remove(installDir() + "/noimage.jpg");
    const QString restore = systemFolder() + "/ripvdx3";
    // Room for the restore set's two files only.
    const std::optional<int> result =
        repairOnASmallDisk("mode=0755", [&](const QString& said, const QString& last) {
            // The intact files are not listed: only the one taken away.
            return said == "The repair could not restore:\nthe restore files (rip.cab), not "
                           "unpacked: the disk of " +
                               restore + " is full\nnoimage.jpg" &&
                   last == "Make room on the disk named before, then repair again.";
        });
    ASSERT_TRUE(result.has_value()) << "the repair did not end";
    if (*result == 2)
        GTEST_SKIP() << "no small disk can be mounted here";
    EXPECT_EQ(*result, 0);
}

// A record without its sums of the restore set, or cut short after three
// values (a setup killed during its last writes, or an earlier setup):
// what is ours goes all the same, by its place or by setup's mark.
TEST_F(LifecycleTest, RecordCutShortLeavesNothingOfOursBehind) {
    const QList<std::pair<const char*, QStringList>> cases = {
        {"without the sums",
         {"DisplayName", "UninstallString", "dirinst", "lnkdes", "lnkmen", "sysdir", "lnkdesdir",
          "lnkmendir", "mergedmenu"}},
        {"cut after three values", {"DisplayName", "UninstallString", "dirinst"}},
    };
    for (const auto& [what, values] : cases) {
        SCOPED_TRACE(what);
        installProduct();
        keepRecordValues(values);
        auto u = runUninstaller(false, false);
        EXPECT_TRUE(u->failures().isEmpty()) << u->failures().join("\n").toStdString();
        expectNothingLeft();
    }
}

// A recorded place holding a NUL (or what file names cannot carry) is
// refused: cut at the NUL it would name a folder of the user's.
TEST_F(LifecycleTest, RecordedPlaceHoldingANulIsRefused) {
    const QString mine = path("home/mine");
    const QString nul = mine + QChar(0);
    const QList<std::pair<const char*, QString>> cases = {
        {"dirinst", nul + "/Valdrix 3.0"},
        {"sysdir", nul + "/windows/system32"},
        {"sysdir", path("home/empty") + QChar(0) + "/windows/system32"},
        {"lnkdesdir", nul + "/Desktop"},
        {"lnkmendir", nul + "/applications/Valdrix 3.0"},
        {"mergedmenu", nul + "/menus/applications-merged/Valdrix 3.0.menu"},
    };
    for (const auto& [value, place] : cases) {
        SCOPED_TRACE(value);
        installProduct();
        QDir().mkpath(mine);
        QDir().mkpath(path("home/empty"));
        write(mine + "/Valdrix 3.0.desktop", "[Desktop Entry]\nX-Valdrix-Setup=Valdrix 3.0\n");
        setRecord(value, place);
        auto u = runUninstaller(false, true);
        EXPECT_TRUE(exists(mine + "/Valdrix 3.0.desktop"));
        EXPECT_TRUE(exists(path("home/empty")));
        EXPECT_TRUE(u->failures().join("\n").contains("it holds a NUL character"))
            << u->failures().join("\n").toStdString();
        // What the refused place held stays where it was, for the next round
        // to take away.
        for (const QString& part :
             QStringList{installDir(), systemFolder() + "/ripvdx3", menuFolder()})
            QDir(part).removeRecursively();
        for (const QString& part :
             QStringList{menuDirectoryFile(), mergedMenuFile()} + shortcutEntries())
            QFile::remove(part);
    }
    EXPECT_TRUE(exists(mine + "/Valdrix 3.0.desktop"));
}

// A file of the user's where the settings file of the record's place or
// of this session lies is not the program's settings: it stays, listed.
TEST_F(LifecycleTest, SettingsFileIsTakenOnlyWhenItIsOne) {
    const QString here = platform::IniSettingsStore::fileFor("Valdrix 3.0");
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"notes", "my notes about Valdrix\nnothing of a settings file\n"},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        installProduct();
        write(here, text);
        auto u = runUninstaller(false, true);
        EXPECT_EQ(read(here), text);
        EXPECT_EQ(u->failures(), QStringList{"the file " + here +
                                             ", left in place: it is no settings file of "
                                             "Valdrix 3.0"});
        QFile::remove(here);
    }
    // The program's own settings go.
    installProduct();
    ASSERT_TRUE(platform::SaveSetting("Valdrix 3.0", "recenti", "cercareg", "1"));
    auto u = runUninstaller(false, false);
    EXPECT_FALSE(exists(here));
}

// A record that is there but cannot be read is named as such, never taken
// for a removed installation; a named pipe in its place is refused at once,
// never waited on.
TEST_F(LifecycleTest, RecordThatCannotBeReadIsNamed) {
    const QString file = RegistryStore::forRoot(RegistryStore::Root::LocalMachine).file();
    struct Case {
        const char* what;
        std::function<void()> make;
        QString why;
    };
    const QList<Case> cases = {
        {"damaged", [&] { write(file, "{\"keys\": {\"software\\\\x\""); },
         "The registry file " + file + " is damaged"},
        {"empty", [&] { write(file, ""); }, "The registry file " + file + " is empty"},
        {"truncated", [&] { write(file, "{\"keys\": {}"); },
         "The registry file " + file + " is damaged"},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); },
         "The registry file " + file + " is not a plain file"},
        {"a folder", [&] { QDir().mkpath(file); },
         "The registry file " + file + " is not a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(QFileInfo(file).path()).removeRecursively();
        QDir().mkpath(QFileInfo(file).path());
        c.make();
        const std::optional<int> shown = testsupport::runInChild(
            [&] {
                uninstall::Form1 f;
                if (!f.Form_Load())
                    return 2;
                dialogs.expectMessage(Answer::Ok);
                f.on_Command5_clicked();
                const QString text = dialogs.messages().value(0).text;
                std::printf("%s\n", qPrintable(text));
                return text == "The install record cannot be read:\n" + c.why +
                                   "\nimpossible to continue"
                           ? 0
                           : 1;
            },
            30);
        ASSERT_TRUE(shown.has_value()) << "the uninstaller waited";
        EXPECT_EQ(*shown, 0);
    }
}

// With "View user guide" ticked and no program to show it, Exit says where
// the guide is, and ends.
TEST_F(LifecycleTest, GuideWithoutABrowserIsNamedAtExit) {
    makePayload();
    browser = false;
    setup::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command1_clicked();
    f.on_Command4_clicked();
    f.on_Command9_clicked();
    tickWhile([&] { return f.timerOn(); }, [&] { f.on_Timer1_timeout(); }, "setup");
    ASSERT_TRUE(f.findChild<QCheckBox*>("Check3")->isChecked());
    dialogs.expectMessage(Answer::Ok);
    f.on_Command10_clicked();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              "No program to show web pages was found. Open the user guide with a web "
              "browser:\n\n" +
                  installDir() + "/guide/guide.htm");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Exclamation);
    EXPECT_EQ(ended, 1);
}

// A setup started while another is at work must not tell the user that the
// working one "did not finish" and that its installation should be
// removed: it says that another setup is at work, as the installation page
// does.
TEST_F(LifecycleTest, SetupStartedWhileAnotherWorksDoesNotCallItCutShort) {
    makePayload();
    setup::Form1 first;
    ASSERT_TRUE(first.Form_Load());
    first.on_Command1_clicked();
    first.on_Command4_clicked();
    ASSERT_EQ(first.topPage(), "Frame5");
    first.on_Command9_clicked(); // copied, the cabinet maker at work
    ASSERT_TRUE(first.installing());
    ASSERT_TRUE(first.timerOn());
    {
        setup::Form1 second;
        dialogs.expectMessage(Answer::Ok);
        second.Form_Load();
        ASSERT_EQ(dialogs.messages().size(), 1);
        const QString said = dialogs.messages()[0].text;
        EXPECT_FALSE(said.contains("did not finish")) << said.toStdString();
        EXPECT_FALSE(said.contains("choose REMOVE")) << said.toStdString();
        EXPECT_EQ(said, "Another setup or uninstaller of Valdrix 3.0 is at work on the "
                        "installation recorded in\n" +
                            installDir() + "\nWait until it has ended, then start this one again.");
    }
    tickWhile([&] { return first.timerOn(); }, [&] { first.on_Timer1_timeout(); }, "setup");
    EXPECT_TRUE(first.failures().isEmpty()) << first.failures().join("\n").toStdString();
}

// A repair on a full disk where not even its working folder can be made
// (a disk with no room for one more folder, as a full ext4 disk or one out
// of inodes is): the disk is named and the advice is to make room, never
// "not a plain folder of yours" with "Remove Valdrix 3.0, then run setup
// again".
TEST_F(LifecycleTest, RepairOnADiskWithNoRoomForItsWorkingFolderNamesTheDisk) {
    installProduct();
    QFile::remove(installDir() + "/noimage.jpg");
    const QString restore = systemFolder() + "/ripvdx3";
    // Room for the restore set's two files, and for nothing more.
    const std::optional<int> result = repairOnASmallDisk(
        "size=64m,nr_inodes=3,mode=0755", [&](const QString& said, const QString& last) {
            return said.contains("the disk of " + restore + " is full") &&
                   !said.contains("not a plain folder of yours") &&
                   last == "Make room on the disk named before, then repair again.";
        });
    ASSERT_TRUE(result.has_value()) << "the repair did not end";
    if (*result == 2)
        GTEST_SKIP() << "no small disk can be mounted here";
    EXPECT_EQ(*result, 0);
}

// Setup on a full disk: the record, written first, cannot be written. The
// box names the full disk; it never says that the software may be
// installed already (nothing is recorded) nor leaves the user without the
// cause.
TEST_F(LifecycleTest, SetupOnAFullDiskNamesTheDisk) {
    makePayload();
    const QString state =
        QFileInfo(RegistryStore::forRoot(RegistryStore::Root::LocalMachine).file())
            .path(); // ".../registry"
    const QString folder = QFileInfo(state).path();
    QDir().mkpath(folder);
    const std::optional<int> result = testsupport::runInChild(
        [&] {
            // The record's folder on a disk with room for the lock file and
            // the registry folder only.
            if (!testsupport::privateMounts() ||
                ::mount("full", QFile::encodeName(folder).constData(), "tmpfs", 0,
                        "size=64m,nr_inodes=3,mode=0700") != 0)
                return 2;
            QDir().mkpath(state);
            write(folder + "/install.lock", "");
            setup::Form1 f;
            if (!f.Form_Load())
                return 3;
            f.on_Command1_clicked();
            f.on_Command4_clicked();
            if (f.topPage() != "Frame5")
                return 4;
            dialogs.expectMessage(Answer::Ok);
            f.on_Command9_clicked();
            const QString said = dialogs.messages().value(0).text;
            std::printf("%s\n", qPrintable(said));
            return said.contains("the disk of " + folder + " is full") &&
                           !said.contains("installed on your computer already")
                       ? 0
                       : 1;
        },
        120);
    ASSERT_TRUE(result.has_value()) << "setup did not end";
    if (*result == 2)
        GTEST_SKIP() << "no small disk can be mounted here";
    EXPECT_EQ(*result, 0);
    EXPECT_FALSE(exists(installDir()));
}

// An installation recorded by an earlier setup, run with XDG_STATE_HOME
// set, has its record in that state folder (where the earlier programs
// kept the registry). A setup in the same environment must still say where
// that installation is, not make a second one that no removal will name.
TEST_F(LifecycleTest, SetupSaysWhereAnEarlierSetupRecordedAnInstallation) {
    outsideSandbox({{"XDG_STATE_HOME", QFile::encodeName(path("oldstate"))}});
    makePayload();
    const QString earlier = path("oldstate/valdrix/registry/HKEY_LOCAL_MACHINE.json");
    QDir().mkpath(QFileInfo(earlier).path());
    QDir().mkpath(installDir());
    write(installDir() + "/valdrix 3.0.exe", "the program of an earlier setup");
    RegistryStore store(earlier);
    store.createKey(install::kUninstallKey);
    store.setValues(
        install::kUninstallKey,
        {{"DisplayName", RegistryValue::fromText("Valdrix 3.0")},
         {"UninstallString", RegistryValue::fromText(systemFolder() + "/uninstallvdx3.exe")},
         {"dirinst", RegistryValue::fromText(installDir())},
         {"lnkdes", RegistryValue::fromText("1")},
         {"lnkmen", RegistryValue::fromText("1")}});
    setup::Form1 f;
    dialogs.expectMessage(Answer::Ok);
    EXPECT_FALSE(f.Form_Load()) << "setup went on as if nothing were installed";
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith("Valdrix 3.0 is installed already in\n" +
                                                      installDir()))
        << dialogs.messages()[0].text.toStdString();
}

// A repair killed while it wrote a file back leaves that write's temporary
// ".NAME-XXXXXX" beside the file in the install folder (a copy of up to the
// program's size). The next repair, which completes the killed one, takes
// it away as it does those in the system folder.
TEST_F(LifecycleTest, RepairTakesWhatAKilledRepairLeftInTheInstallFolder) {
    const QMap<QString, QByteArray> files = installProduct();
    QFile::remove(installDir() + "/valdrix 3.0.exe");
    const QStringList left{installDir() + "/.valdrix 3.0.exe-Ab3xYz",
                           installDir() + "/guide/.guide.htm-Qw12er"};
    for (const QString& file : left)
        write(file, "half of a copy");
    auto r = runUninstaller(true, false);
    EXPECT_TRUE(r->failures().isEmpty()) << r->failures().join("\n").toStdString();
    EXPECT_TRUE(exists(installDir() + "/valdrix 3.0.exe"));
    for (const QString& file : left)
        EXPECT_FALSE(exists(file)) << file.toStdString();
}

// The install folder may not be a place of another part of the install:
// typed as the submenu's folder (".../applications/Valdrix 3.0"), setup
// would put the program there and the removal would take the folder whole,
// with the entries of the user's that lie in the submenu.
TEST_F(LifecycleTest, SubmenuFolderIsRefusedAsTheInstallFolder) {
    makePayload();
    QDir().mkpath(QFileInfo(menuFolder()).path());
    setup::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command1_clicked();
    f.findChild<QLineEdit*>("Text1")->setText(menuFolder());
    dialogs.expectMessage(Answer::Ok);
    f.on_Command4_clicked();
    EXPECT_EQ(f.topPage(), "Frame1") << "setup took the submenu's folder as the install folder";
    EXPECT_FALSE(exists(menuFolder()));
}

// A setup killed after its copies, then removed as the next setup advises:
// setup from the same payload installs again. The killed setup had renamed
// the program in the payload for its cabinet; the next one must not fail
// on "valdrix 3.0.exe" and leave an installation without its program.
TEST_F(LifecycleTest, SetupAfterAKilledSetupWasRemovedInstallsAgain) {
    makePayload();
    killSetupAfterItsCopies();
    auto u = runUninstaller(false, false);
    EXPECT_TRUE(u->failures().isEmpty()) << u->failures().join("\n").toStdString();
    expectNothingLeft();
    runSetup();
    EXPECT_TRUE(exists(installDir() + "/valdrix 3.0.exe"));
}

// The extractor killed while it works (the OOM killer, the user, a crash):
// the cabinet is intact, so the repair must not call it damaged and send
// the user to remove and install again. The hook of the kill sweep, handed
// down to the extractor, kills it at its first write.
TEST_F(LifecycleTest, RepairWhoseExtractorWasKilledDoesNotBlameTheCabinet) {
    installProduct();
    QFile::remove(installDir() + "/noimage.jpg");
    setEnvironment(testsupport::preloadVariables(VDX_BIN_DIR "/libkillhook.so") +
                   QList<std::pair<const char*, QByteArray>>{{"VDX_KILL_AFTER", "1"}});
    auto r = runUninstaller(true, true);
    const QString said = dialogs.messages().value(0).text;
    EXPECT_FALSE(said.contains("is damaged")) << said.toStdString();
    EXPECT_NE(r->ui()->Label6->text(), "Remove Valdrix 3.0, then run setup again.");
}

// No folder of another part of the install may hold the install folder:
// the menus' folders, the data folder with the system folder, the record's
// folder. The removal would take the user's files there with it.
TEST_F(LifecycleTest, FoldersOfOtherPartsAreRefusedAsTheInstallFolder) {
    makePayload();
    const QString record =
        QFileInfo(
            QFileInfo(RegistryStore::forRoot(RegistryStore::Root::LocalMachine).file()).path())
            .path();
    for (const QString& parent : {QFileInfo(menuDirectoryFile()).path(),
                                  QFileInfo(mergedMenuFile()).path(), systemFolder(), record}) {
        const QString folder = parent + "/Valdrix 3.0";
        SCOPED_TRACE(folder.toStdString());
        QDir().mkpath(parent);
        setup::Form1 f;
        ASSERT_TRUE(f.Form_Load());
        f.on_Command1_clicked();
        f.findChild<QLineEdit*>("Text1")->setText(folder);
        dialogs.clear();
        dialogs.expectMessage(Answer::Ok);
        f.on_Command4_clicked();
        EXPECT_EQ(f.topPage(), "Frame1");
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_TRUE(dialogs.messages()[0].text.contains("a folder of another part of the "
                                                        "installation"))
            << dialogs.messages()[0].text.toStdString();
        EXPECT_FALSE(exists(folder));
    }
}

// What a killed write of a shortcut left beside it goes with the next
// repair when it carries setup's mark (or nothing yet); a file of that name
// that is the user's, or a second name of another file, stays.
TEST_F(LifecycleTest, RepairTakesOnlyOurTemporariesBesideTheShortcuts) {
    installProduct();
    const QString desktop = QFileInfo(shortcutEntries().value(0)).path();
    const QString ours = desktop + "/.Valdrix 3.0.desktop-Ab3xYz";
    const QString empty = menuFolder() + "/.Guide.desktop-Zz9yQq";
    const QString users = desktop + "/.Valdrix 3.0.desktop-Us3rFl";
    const QString linked = menuFolder() + "/.Valdrix 3.0.desktop-L1nk3d";
    write(ours, "[Desktop Entry]\nName=Valdrix 3.0\nX-Valdrix-Setup=Valdrix 3.0\n");
    write(empty, "");
    write(users, "[Desktop Entry]\nName=my notes\n");
    write(path("keep.txt"), "[Desktop Entry]\nX-Valdrix-Setup=Valdrix 3.0\n");
    ASSERT_EQ(::link(QFile::encodeName(path("keep.txt")).constData(),
                     QFile::encodeName(linked).constData()),
              0);
    auto r = runUninstaller(true, false);
    EXPECT_TRUE(r->failures().isEmpty()) << r->failures().join("\n").toStdString();
    EXPECT_FALSE(exists(ours));
    EXPECT_FALSE(exists(empty));
    EXPECT_TRUE(exists(users));
    EXPECT_TRUE(exists(linked));
}
