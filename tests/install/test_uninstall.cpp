/*
 * Drives uninstall::Form1 through its load, button and timer slots the way a user clicks through
 * it. It runs against a product that the InstallTest fixture installs in a sandbox, and checks
 * which page shows, what is deleted or kept, the failures list and the message boxes. Every
 * scenario first calls Form_Load. on_Command5_clicked then either shows the databases page Frame2
 * or removes everything at once and starts Timer1, whose timeout opens the finish page Frame5. The
 * install and uninstall globals and the program-ended state outlive a form, so tests that
 * uninstall more than once reset them with install::resetProgramEnded and
 * uninstall::ResetProgramValues between rounds.
 */
#include "tests/install/installfixture.h"

#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/uninstall/form1.h"
#include "install/uninstall/module1.h"
#include "platform/system/locations.h"
#include "platform/system/registry.h"
#include "platform/system/settingsstore.h"

#include "ui_form1.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using platform::ui::Answer;
using platform::ui::Icon;

// Sandbox paths of what the removal must take: the submenu folder under the user's applications
// folder, the desktop entry, and the settings file that IniSettingsStore picks for an application
// name.
class UninstallTest : public InstallTest {
protected:
    QString menu() const { return path("home/.local/share/applications/Valdrix 3.0"); }
    QString desktopLink() const { return path("home/Desktop/Valdrix 3.0.desktop"); }
    QString settingsFile(const char* app) const { return platform::IniSettingsStore::fileFor(app); }
};

// Right after loading, the first page is on top with Option1 checked and Option2 not.
TEST_F(UninstallTest, LoadShowsTheFirstPageWithRemove) {
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    // Form_Load must leave install::SystemFolder equal to the fixture's system folder, the folder
    // where the later checks look for ripvdx3 and uninstallvdx3.exe.
    EXPECT_EQ(install::SystemFolder, systemFolder());
    EXPECT_EQ(f.topPage(), "Frame1");
    EXPECT_EQ(f.windowTitle(), "Uninstall VALDRIX 3.0");
    EXPECT_TRUE(f.ui()->Option1->isChecked());
    EXPECT_FALSE(f.ui()->Option2->isChecked());
    EXPECT_EQ(f.ui()->Frame1->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(f.barWidth(), 15.0f);
    // The label texts carry runs of blanks (24, 8 and 6) between their parts, so they are built
    // with QString(n, ' ') to compare exactly.
    EXPECT_EQ(f.ui()->Label1->text(),
              " VALDRIX ver. 3.0" + QString(24, ' ') + "Windows ME - 2000 - XP - Server");
    EXPECT_EQ(f.ui()->Label5->text(),
              "These are databases used by Valdrix 3.0 for the analysis." + QString(8, ' ') +
                  "Click CANCEL to keep the databases in case you want to install the software "
                  "again. Use then the function (export database on floppy disk) of the software "
                  "to move the files somewhere else." +
                  QString(6, ' ') + "Click NEXT to remove also the databases.");
    // Label6 and Text2 name a folder left in place, and they stay hidden until a removal leaves
    // one.
    EXPECT_TRUE(f.ui()->Label6->isHidden());
    EXPECT_TRUE(f.ui()->Text2->isHidden());
    // Covered pages take no input.
    EXPECT_TRUE(f.ui()->Frame1->isEnabled());
    // Each page but Frame1 is checked by name; the streamed objectName tells which one failed.
    for (QFrame* p : {f.ui()->Frame2, f.ui()->Frame4, f.ui()->Frame5})
        EXPECT_FALSE(p->isEnabled()) << p->objectName().toStdString();
}

// A plain file named data sits where the fixture's folders would be, so the folder lookup yields
// nothing. Form_Load then returns false after exactly one message titled Error and ends the
// program once.
TEST_F(UninstallTest, FolderLookupYieldingNothingEndsAtLoading) {
    write("data", "a file where our private folders should be");
    uninstall::Form1 f;
    // Queues the Ok answer for the one message box that Form_Load shows.
    dialogs.expectMessage(Answer::Ok);
    EXPECT_FALSE(f.Form_Load());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, "Error");
    EXPECT_EQ(ended, 1);
}

// Nothing is installed, so there is no install record. Next shows one message, ends the program,
// and leaves the first page up with Timer1 stopped.
TEST_F(UninstallTest, WithoutTheRecordNothingHappens) {
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    dialogs.expectMessage(Answer::Ok);
    f.on_Command5_clicked();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              "Impossible to continue, maybe the software has been removed already");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(f.topPage(), "Frame1");
    EXPECT_FALSE(f.timer1On());
}

// Command4 cancels from the first page: the program ends while the record and the program file are
// untouched.
TEST_F(UninstallTest, CancelEndsWithEverythingInPlace) {
    installProduct();
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command4_clicked();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(recordKey());
    EXPECT_TRUE(exists(installDir() + "/valdrix 3.0.exe"));
}

// Two rounds: a second install and removal must succeed after the first, so nothing the first
// round left may get in the way. A setting of this product and one of another application are
// saved, so the removal can be seen taking only its own.
TEST_F(UninstallTest, InstallRemoveInstallAgainRemoveAgain) {
    for (int round = 0; round < 2; ++round) {
        QMap<QString, QByteArray> files = installProduct();
        ASSERT_TRUE(platform::SaveSetting("Valdrix 3.0", "s", "k", "v"));
        ASSERT_TRUE(platform::SaveSetting("Valdrix 2.0", "recenti", "cercareg", "1"));
        uninstall::Form1 f;
        ASSERT_TRUE(f.Form_Load());
        f.on_Command5_clicked();
        // After Next, the record has been read into install::InstallDir and the two shortcut
        // flags. With the default installProduct the flags read "1" and the folder, desktop entry
        // and menu folder are all found.
        EXPECT_EQ(install::InstallDir, installDir());
        EXPECT_EQ(uninstall::DesktopFlag, "1");
        EXPECT_EQ(uninstall::MenuFlag, "1");
        EXPECT_EQ(f.dirFound, 1);
        EXPECT_EQ(f.desktopLinkFound, 1);
        EXPECT_EQ(f.menuFolderFound, 1);
        EXPECT_EQ(f.topPage(), "Frame4");
        // The widths the progress bar took, starting from the 15 it is given at load (see the
        // first test).
        EXPECT_EQ(f.barSteps(), (QList<float>{15, 4000, 5980}));
        EXPECT_TRUE(f.timer1On());

        // Removed at once, before the finish page.
        EXPECT_FALSE(exists(installDir()));
        EXPECT_FALSE(exists(desktopLink()));
        EXPECT_FALSE(exists(menu()));
        EXPECT_FALSE(exists(systemFolder() + "/ripvdx3"));
        EXPECT_FALSE(recordKey());
        EXPECT_FALSE(exists(settingsFile("Valdrix 3.0")));
        // What it leaves: its own file, the components, the other settings.
        EXPECT_TRUE(exists(settingsFile("Valdrix 2.0")));
        // The uninstaller's own file and the shared components stay byte for byte as
        // installProduct wrote them, and the runtime library and the Programs parent folder
        // remain.
        EXPECT_EQ(read(systemFolder() + "/uninstallvdx3.exe"), files["uninstallvdx3.exe"]);
        for (const char* c : {"msowc.dll", "comdlg32.ocx", "mscomctl.ocx", "mscomct2.ocx"})
            EXPECT_EQ(read(systemFolder() + "/" + c), files[c]);
        EXPECT_TRUE(exists(systemFolder() + "/msvbvm60.dll"));
        EXPECT_TRUE(exists(path("home/Programs")));

        // One tick stops the timer and opens the finish page. Command3 then closes the program.
        f.on_Timer1_timeout();
        EXPECT_FALSE(f.timer1On());
        EXPECT_EQ(f.topPage(), "Frame5");
        EXPECT_EQ(f.ui()->Label2->text(), "Valdrix 3.0 removed with success");
        EXPECT_TRUE(f.ui()->Label6->isHidden());
        EXPECT_TRUE(f.ui()->Text2->isHidden());
        f.on_Command3_clicked();
        EXPECT_EQ(ended, 1);
        // Resetting the ended state and the fixture's counter lets the next round check ended == 1
        // again. No message box may appear in the whole round.
        install::resetProgramEnded();
        ended = 0;
        EXPECT_TRUE(dialogs.messages().isEmpty());
    }
}

// A database file in the install folder, here with the extension in capitals, turns Next into the
// warning page Frame2 instead of removing at once. firstMdb names the file and Text1 shows the
// folder.
TEST_F(UninstallTest, DatabasesPageWarnsFirst) {
    installProduct();
    write(installDir() + "/Yearly Balance Sheets.MDB", "db");
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command5_clicked();
    EXPECT_EQ(f.topPage(), "Frame2");
    EXPECT_EQ(f.firstMdb, "Yearly Balance Sheets.MDB");
    EXPECT_EQ(f.ui()->Text1->text(), installDir());
    EXPECT_FALSE(f.timer1On());
    // Back returns to the first page. A second Next scans again and lands on the same warning,
    // still without deleting anything.
    f.on_Command6_clicked(); // back
    EXPECT_EQ(f.topPage(), "Frame1");
    f.on_Command5_clicked(); // the scan again
    EXPECT_EQ(f.topPage(), "Frame2");
    EXPECT_TRUE(exists(installDir() + "/Yearly Balance Sheets.MDB"));
    // Command1 confirms removal including the databases, so the whole folder goes before the timer
    // runs.
    f.on_Command1_clicked(); // remove them too
    EXPECT_FALSE(exists(installDir()));
    f.on_Timer1_timeout();
    EXPECT_EQ(f.topPage(), "Frame5");
}

// Command2 on the warning page cancels: the program ends, and the record, the database and the
// restore set stay.
TEST_F(UninstallTest, DatabasesPageCancelKeepsEverything) {
    installProduct();
    write(installDir() + "/a.mdb", "db");
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command5_clicked();
    ASSERT_EQ(f.topPage(), "Frame2");
    f.on_Command2_clicked();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(recordKey());
    EXPECT_EQ(read(installDir() + "/a.mdb"), "db");
    EXPECT_TRUE(exists(systemFolder() + "/ripvdx3/rip.cab"));
}

// A hidden file and a folder whose name ends in .mdb do not count as databases, so no warning page
// shows and the removal runs at once.
TEST_F(UninstallTest, OnlyOrdinaryDatabaseFilesCount) {
    installProduct();
    write(installDir() + "/.hidden.mdb", "db");
    QDir().mkpath(installDir() + "/folder.mdb");
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command5_clicked();
    EXPECT_EQ(f.topPage(), "Frame4");
    EXPECT_FALSE(exists(installDir()));
}

TEST_F(UninstallTest, ShortcutsGoOnlyWhenTheRecordSaysSetupMadeThem) {
    // installProduct(false, false) writes a record saying setup made neither shortcut. Files made
    // afterwards under the same names are then not found and stay as written, while the record
    // itself is still removed.
    installProduct(false, false);
    // Made by someone else: the record says setup did not make them.
    write(desktopLink(), "mine");
    write(menu() + "/mine.lnk", "mine");
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command5_clicked();
    EXPECT_EQ(f.desktopLinkFound, 0);
    EXPECT_EQ(f.menuFolderFound, 0);
    EXPECT_EQ(read(desktopLink()), "mine");
    EXPECT_EQ(read(menu() + "/mine.lnk"), "mine");
    EXPECT_FALSE(recordKey());
}

// With the install folder and the restore folder already gone, dirFound stays 0 and the removal
// still reaches the progress page and deletes the record. No folder is named on the finish page.
TEST_F(UninstallTest, MissingInstallFolderAndSettings) {
    installProduct();
    QDir(installDir()).removeRecursively();
    QDir(systemFolder() + "/ripvdx3").removeRecursively();
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command5_clicked();
    EXPECT_EQ(f.dirFound, 0);
    EXPECT_EQ(install::NoSettingsKey, 1);
    EXPECT_EQ(f.topPage(), "Frame4");
    EXPECT_FALSE(recordKey());
    f.on_Timer1_timeout();
    EXPECT_TRUE(f.ui()->Text2->isHidden());
}

// The removal deletes only an install folder of this user's that passes the
// name and protected-folder checks; any other record leaves that folder
// alone, names it and why, and keeps the record and the restore set, so the
// removal or the repair can run again.
TEST_F(UninstallTest, RemovalLeavesAnyOtherFolderAlone) {
    // Each case writes another folder into the record as dirinst, names a file that must survive,
    // and gives the reason its failures entry must carry. The "above home" case uses the sandbox
    // itself, the parent of home. The "temporary folder" case chops the trailing separator that
    // tempFolder() ends with, since its marker is appended without one.
    const platform::Locations& l = platform::Locations::instance();
    const QString name = "its name is not Valdrix 3.0";
    const QString plain = "it is no plain absolute path";
    struct Case {
        const char* what;
        QString dirinst;
        QString marker; // a file that must survive
        QString why;
    };
    QList<Case> cases = {
        {"root", "/", l.homeFolder() + "/marker", name},
        {"home", l.homeFolder(), l.homeFolder() + "/marker", name},
        {"above home", sandbox(), l.homeFolder() + "/marker", name},
        {"system folder", l.systemFolder(), l.systemFolder() + "/uninstallvdx3.exe", name},
        {"temporary folder", l.tempFolder().chopped(1), l.tempFolder() + "marker", name},
        {"desktop", l.desktopFolder(), l.desktopFolder() + "/marker", name},
        {"wrong last part", path("home/Programs/Valdrix"),
         path("home/Programs/Valdrix/valdrix 3.0.exe"), name},
        {"link", path("home/Link/Valdrix 3.0"), installDir() + "/valdrix 3.0.exe",
         "it is a symbolic link"},
        {"not normalised", path("home/Programs/../Programs/Valdrix 3.0"),
         installDir() + "/valdrix 3.0.exe", plain},
        {"relative", "home/Programs/Valdrix 3.0", installDir() + "/valdrix 3.0.exe", plain},
    };
    // SCOPED_TRACE tags any failure with the case name, because the same assertions run for every
    // entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        installProduct();
        // Makes sure the marker exists: when read reports "<missing>" a new file is written,
        // otherwise the file's own bytes are written back.
        write(c.marker, read(c.marker) == "<missing>" ? "marker" : read(c.marker));
        // A folder whose last part differs from the install folder's gets a program file, for the
        // wrong-last-part case. A link named like the install folder points to the real one, for
        // the link case.
        write(path("home/Programs/Valdrix/valdrix 3.0.exe"), "x");
        QDir().mkpath(path("home/Link"));
        QFile::link(installDir(), path("home/Link/Valdrix 3.0"));
        setRecord("dirinst", c.dirinst);
        QByteArray before = read(c.marker);
        uninstall::Form1 f;
        ASSERT_TRUE(f.Form_Load());
        f.on_Command5_clicked();
        // The marker must be byte-identical, and the failures list must hold exactly one entry
        // naming the recorded folder and the reason.
        EXPECT_EQ(read(c.marker), before);
        EXPECT_EQ(f.failures(),
                  QStringList{"the folder " + c.dirinst + ", left in place: " + c.why});
        // The rest went, the record too: setup may run again.
        EXPECT_FALSE(recordKey());
        EXPECT_FALSE(exists(systemFolder() + "/ripvdx3"));
        dialogs.expectMessage(Answer::Ok);
        f.on_Timer1_timeout();
        EXPECT_EQ(f.topPage(), "Frame5");
        EXPECT_EQ(f.ui()->Label2->text(), "Valdrix 3.0 not completely removed");
        EXPECT_EQ(dialogs.messages().last().text,
                  "The removal could not take away:\n" + f.failures()[0]);
        // A folder left in place is named, never with the advice to remove it.
        if (QFileInfo::exists(c.dirinst)) {
            EXPECT_EQ(f.ui()->Label6->text(), "This folder was left in place:");
            EXPECT_FALSE(f.ui()->Label6->isHidden());
            EXPECT_FALSE(f.ui()->Text2->isHidden());
            EXPECT_EQ(f.ui()->Text2->text(), c.dirinst);
        }
        // Clean up for the next round.
        QDir(installDir()).removeRecursively();
        QFile::remove(path("home/Link/Valdrix 3.0"));
        install::resetProgramEnded();
        uninstall::ResetProgramValues();
    }
    // After every case, the shared markers in home and in the system folder are still there.
    EXPECT_TRUE(exists(l.homeFolder() + "/marker"));
    EXPECT_TRUE(exists(l.systemFolder() + "/uninstallvdx3.exe"));
}

// An earlier version named the shortcuts ".lnk": its install goes whole.
TEST_F(UninstallTest, ShortcutsOfAnEarlierVersionAreRemovedToo) {
    // The desktop entry and the three menu entries are renamed to .lnk. The removal must find and
    // delete them with no failure and report success.
    installProduct();
    ASSERT_TRUE(QFile::rename(desktopLink(), path("home/Desktop/Valdrix 3.0.lnk")));
    for (const char* name : {"Valdrix 3.0", "Guide", "Uninstall Valdrix 3.0"})
        ASSERT_TRUE(QFile::rename(menu() + "/" + name + ".desktop", menu() + "/" + name + ".lnk"));
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command5_clicked();
    EXPECT_EQ(f.desktopLinkFound, 1);
    EXPECT_FALSE(exists(path("home/Desktop/Valdrix 3.0.lnk")));
    EXPECT_FALSE(exists(menu()));
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
    f.on_Timer1_timeout();
    EXPECT_EQ(f.ui()->Label2->text(), "Valdrix 3.0 removed with success");
}

// The settings file may be a link to a file of the user's (dotfile
// managers make them): the removal takes the link and leaves that file.
TEST_F(UninstallTest, SettingsBehindALinkAreNotWrittenThrough) {
    // The settings file is a symlink into a dotfiles folder. The removal deletes only the link, so
    // the linked file keeps the canary bytes. NoSettingsKey stays 0 because settings were found.
    installProduct();
    const QByteArray canary = "[s]\nk=the user's own\n";
    write("home/dotfiles/valdrix.ini", canary);
    QDir().mkpath(platform::Locations::instance().configFolder());
    ASSERT_TRUE(QFile::link(path("home/dotfiles/valdrix.ini"), settingsFile("Valdrix 3.0")));
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command5_clicked();
    EXPECT_EQ(install::NoSettingsKey, 0);
    EXPECT_EQ(read(path("home/dotfiles/valdrix.ini")), canary);
    EXPECT_FALSE(exists(settingsFile("Valdrix 3.0")));
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
}

// What the removal could not take away is listed before the finish page,
// which then never says "removed with success". Each fault is a folder made
// read-only, as an ordinary user meets it.
class FailedRemovalTest;
// One fault holds the folder made read-only, the failures text expected from the step that then
// cannot delete, and the path that must still exist. Each is a function of the fixture because the
// paths come from its sandbox.
struct RemovalFault {
    const char* what;
    std::function<QString(const FailedRemovalTest&)> readOnly; // the folder made read-only
    std::function<QString(const FailedRemovalTest&)> listed;   // the step listed
    std::function<QString(const FailedRemovalTest&)> left;     // what stays
};

// gtest prints a parameter through PrintTo, so a failing run shows the fault's name rather than
// raw bytes.
void PrintTo(const RemovalFault& fault, std::ostream* os) {
    *os << fault.what;
}

// Public wrappers over the fixture's protected paths, so the lambdas in the instantiation below,
// which sit outside the class, can reach them through a const reference.
class FailedRemovalTest : public UninstallTest, public ::testing::WithParamInterface<RemovalFault> {
public:
    QString registryFile() const {
        return platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine).file();
    }
    QString configFolder() const { return platform::Locations::instance().configFolder(); }
    QString restore() const { return systemFolder() + "/ripvdx3"; }
    QString home(const char* name) const { return path(QString("home/") + name); }
    QString system() const { return systemFolder(); }
    QString install() const { return installDir(); }
    QString desktop() const { return desktopLink(); }
    QString menuFolder() const { return menu(); }
    QString settings() const { return settingsFile("Valdrix 3.0"); }
};

TEST_P(FailedRemovalTest, IsListedAndNeverCalledASuccess) {
    const RemovalFault& fault = GetParam();
    installProduct();
    ASSERT_TRUE(platform::SaveSetting("Valdrix 3.0", "s", "k", "v"));
    const QString folder = fault.readOnly(*this);
    const QFile::Permissions before = QFile(folder).permissions();
    // With only owner read and execute, the folder's entries can be listed, but none can be
    // created, renamed or deleted, so the step that deletes inside it fails.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    uninstall::Form1 f;
    {
        // Loading and the removal run inside the OrdinaryRights scope, which closes before the
        // permissions are restored. The permissions come back before any assertion, so a failed
        // expectation still leaves the sandbox removable.
        OrdinaryRights ordinary;
        ASSERT_TRUE(f.Form_Load());
        f.on_Command5_clicked();
    }
    QFile::setPermissions(folder, before);
    // The path behind the fault survives, and it is the only entry in failures.
    EXPECT_TRUE(exists(fault.left(*this)));
    const QString listed = fault.listed(*this);
    EXPECT_EQ(f.failures(), QStringList{listed});

    dialogs.expectMessage(Answer::Ok);
    f.on_Timer1_timeout();
    ASSERT_EQ(dialogs.messages().size(), 1);
    // The finish tick shows one exclamation message titled Attention that lists the failure, and
    // the finish page reports an incomplete removal.
    EXPECT_EQ(dialogs.messages()[0].title, "Attention");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Exclamation);
    EXPECT_EQ(dialogs.messages()[0].text, "The removal could not take away:\n" + listed);
    EXPECT_EQ(f.topPage(), "Frame5");
    EXPECT_EQ(f.ui()->Label2->text(), "Valdrix 3.0 not completely removed");
    // A folder left is still named for the user to remove.
    EXPECT_EQ(f.ui()->Text2->isHidden(), !exists(installDir()));
}

using T = const FailedRemovalTest&;
// Six faults, one per removal step. The name generator uses each fault's what, so the runs read as
// Faults/FailedRemovalTest.IsListedAndNeverCalledASuccess/InstallRecord and so on.
INSTANTIATE_TEST_SUITE_P(
    Faults, FailedRemovalTest,
    ::testing::Values(
        RemovalFault{
            "InstallRecord", [](T t) { return QFileInfo(t.registryFile()).absolutePath(); },
            [](T) { return QString("the install record"); }, [](T t) { return t.registryFile(); }},
        RemovalFault{"RestoreFolder", [](T t) { return t.system(); },
                     [](T t) { return "the restore folder " + t.restore(); },
                     [](T t) { return t.restore(); }},
        RemovalFault{"InstallFolder", [](T t) { return t.home("Programs"); },
                     [](T t) { return "the folder " + t.install(); },
                     [](T t) { return t.install(); }},
        RemovalFault{"DesktopShortcut", [](T t) { return t.home("Desktop"); },
                     [](T t) { return "the shortcut " + t.desktop(); },
                     [](T t) { return t.desktop(); }},
        RemovalFault{"MenuFolder", [](T t) { return t.home(".local/share/applications"); },
                     [](T t) { return "the menu folder " + t.menuFolder(); },
                     [](T t) { return t.menuFolder(); }},
        RemovalFault{"Settings", [](T t) { return t.configFolder(); },
                     [](T t) { return "the settings of Valdrix 3.0 " + t.settings(); },
                     [](T t) { return t.settings(); }}),
    [](const ::testing::TestParamInfo<RemovalFault>& info) {
        return std::string(info.param.what);
    });

// A damaged installation (its program file gone) is still an install
// folder of ours: the databases warning comes first, then it goes whole.
TEST_F(UninstallTest, DamagedInstallationIsRemovedAfterTheDatabasesWarning) {
    installProduct();
    QFile::remove(installDir() + "/valdrix 3.0.exe");
    write(installDir() + "/Yearly Balance Sheets.mdb", "db");
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command5_clicked();
    EXPECT_EQ(f.topPage(), "Frame2");
    EXPECT_EQ(f.ui()->Text1->text(), installDir());
    f.on_Command1_clicked();
    EXPECT_FALSE(exists(installDir()));
    EXPECT_FALSE(recordKey());
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
    f.on_Timer1_timeout();
    EXPECT_EQ(f.ui()->Label2->text(), "Valdrix 3.0 removed with success");
    EXPECT_TRUE(f.ui()->Text2->isHidden());
}

// A folder of another user is no install folder of this user's: it stays,
// and the message says why; the rest goes.
TEST_F(UninstallTest, FolderOfAnotherUserIsLeftAndNamed) {
    // Changing a folder's owner needs root, so the test is skipped for any other effective user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    installProduct();
    // The install folder is given to uid and gid 65534 for the removal only. It is handed back to
    // root before the checks so that cleanup can delete it.
    ASSERT_EQ(::chown(QFile::encodeName(installDir()).constData(), 65534, 65534), 0);
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command5_clicked();
    ASSERT_EQ(::chown(QFile::encodeName(installDir()).constData(), 0, 0), 0);
    EXPECT_TRUE(exists(installDir() + "/valdrix 3.0.exe"));
    EXPECT_EQ(f.failures(), QStringList{"the folder " + installDir() +
                                        ", left in place: it belongs to another user"});
    EXPECT_FALSE(recordKey());
    EXPECT_FALSE(exists(systemFolder() + "/ripvdx3"));
    dialogs.expectMessage(Answer::Ok);
    f.on_Timer1_timeout();
}

// A record whose install folder cannot be read (longer than the record's
// 1023 characters), or that names none, is no success: the folder stays
// and the removal says why; the rest goes.
TEST_F(UninstallTest, RecordWithoutAReadableFolderIsNoSuccess) {
    // Three records: one with no dirinst value at all, one with an empty value, and one whose
    // value is 1100 characters longer than the install path.
    for (const QString& dirinst :
         {QString("<none>"), QString(""), installDir() + QString(1100, 'x')}) {
        SCOPED_TRACE(dirinst.left(40).toStdString());
        installProduct();
        // For the no-value case, the record key is deleted and made again holding only the two
        // shortcut flags, so the shortcuts are still removed.
        if (dirinst == "<none>") {
            auto store =
                platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine);
            store.deleteKey(install::kUninstallKey);
            store.createKey(install::kUninstallKey);
            for (const char* flag : {"lnkdes", "lnkmen"})
                setRecord(flag, "1");
        } else {
            setRecord("dirinst", dirinst);
        }
        const bool tooLong = dirinst.size() > 1023;
        // Clears the globals left by the previous round's form before this one loads.
        uninstall::ResetProgramValues();
        uninstall::Form1 f;
        ASSERT_TRUE(f.Form_Load());
        f.on_Command5_clicked();
        EXPECT_EQ(f.failures(),
                  QStringList{tooLong ? "the install folder, left in place: the install record "
                                        "names it with more than 1023 characters"
                                      : "the install folder: the install record names none (if "
                                        "Valdrix 3.0 is still in a folder, delete that folder)"});
        EXPECT_TRUE(exists(installDir() + "/valdrix 3.0.exe"));
        EXPECT_FALSE(recordKey());
        EXPECT_FALSE(exists(systemFolder() + "/ripvdx3"));
        // The first shortcut entry is gone, so the rest of the removal ran although the folder
        // stayed.
        EXPECT_FALSE(exists(shortcutEntries()[0]));
        dialogs.expectMessage(Answer::Ok);
        f.on_Timer1_timeout();
        EXPECT_EQ(f.ui()->Label2->text(), "Valdrix 3.0 not completely removed");
        QDir(installDir()).removeRecursively();
        install::resetProgramEnded();
    }
}

// Desktop entries of the user's own, under our names, are no shortcuts of
// ours: ours start the program in the install folder (Exec or Path).
TEST_F(UninstallTest, UsersOwnEntriesUnderOurNamesStay) {
    // Entries of Type Link under both extensions start nothing in the install folder, so both stay
    // unchanged. The menu folder made by setup still goes, with no failure.
    installProduct();
    const QByteArray link =
        "[Desktop Entry]\nType=Link\nName=Valdrix 3.0\nURL=https://example.org/\n";
    write(desktopLink(), link);
    write("home/Desktop/Valdrix 3.0.lnk", link);
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command5_clicked();
    EXPECT_EQ(read(desktopLink()), link);
    EXPECT_EQ(read(path("home/Desktop/Valdrix 3.0.lnk")), link);
    EXPECT_FALSE(exists(menu()));
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
}

// The submenu's directory entry and merged menu go with the menu entries;
// files of the user's own in their place, or links there, stay untouched.
TEST_F(UninstallTest, SubmenuFilesGoOnlyWhenOurs) {
    // First round: setup's own directory entry and merged menu are removed without failures.
    // Second round: the merged menu holds the user's content and the directory entry is a symlink
    // to a user's file. Both stay, the link stays a link, and its target is unchanged.
    installProduct();
    ASSERT_TRUE(exists(menuDirectoryFile()));
    ASSERT_TRUE(exists(mergedMenuFile()));
    {
        uninstall::Form1 f;
        ASSERT_TRUE(f.Form_Load());
        f.on_Command5_clicked();
        EXPECT_FALSE(exists(menuDirectoryFile()));
        EXPECT_FALSE(exists(mergedMenuFile()));
        EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
    }
    // The ended state is reset so the second form starts as in a fresh program.
    install::resetProgramEnded();
    installProduct();
    const QByteArray mine = "<Menu><Name>Applications</Name></Menu>\n";
    write(mergedMenuFile(), mine);
    write("home/mine.directory", "[Desktop Entry]\nType=Directory\nName=Mine\n");
    QFile::remove(menuDirectoryFile());
    ASSERT_TRUE(QFile::link(path("home/mine.directory"), menuDirectoryFile()));
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command5_clicked();
    EXPECT_EQ(read(mergedMenuFile()), mine);
    EXPECT_TRUE(QFileInfo(menuDirectoryFile()).isSymLink());
    EXPECT_EQ(read(path("home/mine.directory")), "[Desktop Entry]\nType=Directory\nName=Mine\n");
}

// Names that are not valid UTF-8 inside the install folder: a database so
// named still brings the warning first, and the removal then takes the
// folder whole.
TEST_F(UninstallTest, NamesThatAreNotUtf8InTheInstallFolder) {
    installProduct();
    // The raw bytes of the install path. The two names are appended as bytes and created with
    // POSIX open: a database directly in the folder and a plain file in its guide folder.
    const QByteArray folder = QFile::encodeName(installDir());
    for (const QByteArray& name :
         {QByteArray("/\xe9t\xe9.mdb"), QByteArray("/guide/r\xe9sum\xe9")}) {
        const int fd = ::open((folder + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command5_clicked();
    EXPECT_EQ(f.topPage(), "Frame2");
    // firstMdb must equal the name decoded the way QFile decodes file names from the file system.
    EXPECT_EQ(f.firstMdb, QFile::decodeName("\xe9t\xe9.mdb"));
    f.on_Command1_clicked();
    EXPECT_FALSE(exists(installDir()));
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join("\n").toStdString();
}
