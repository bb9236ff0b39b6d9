#include "tests/install/installfixture.h"

#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/uninstall/form1.h"
#include "install/uninstall/module1.h"
#include "platform/system/locations.h"
#include "platform/system/settingsstore.h"

#include "ui_form1.h"

#include <QDir>
#include <QFile>

using platform::ui::Answer;
using platform::ui::Icon;

class UninstallTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        uninstall::DesktopFlag.clear();
        uninstall::MenuFlag.clear();
    }
    QString menu() const { return path("home/.local/share/applications/Valdrix 3.0"); }
    QString desktopLink() const { return path("home/Desktop/Valdrix 3.0.lnk"); }
    QString settingsFile(const char* app) const { return platform::IniSettingsStore::fileFor(app); }
};

TEST_F(UninstallTest, LoadShowsTheFirstPageWithRemove) {
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    EXPECT_EQ(install::SystemFolder, systemFolder());
    EXPECT_EQ(f.topPage(), "Frame1");
    EXPECT_EQ(f.windowTitle(), "Uninstall VALDRIX 3.0");
    EXPECT_TRUE(f.ui()->Option1->isChecked());
    EXPECT_FALSE(f.ui()->Option2->isChecked());
    EXPECT_EQ(f.ui()->Frame1->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(f.barWidth(), 15.0f);
    EXPECT_EQ(f.ui()->Label1->text(),
              " VALDRIX ver. 3.0" + QString(24, ' ') + "Windows ME - 2000 - XP - Server");
    EXPECT_EQ(f.ui()->Label5->text(),
              "These are databases used by Valdrix 3.0 for the analysis." + QString(8, ' ') +
                  "Click CANCEL to keep the databases in case you want to install the software "
                  "again. Use then the function (export database on floppy disk) of the software "
                  "to move the files somewhere else." +
                  QString(6, ' ') + "Click NEXT to remove also the databases.");
    EXPECT_TRUE(f.ui()->Label6->isHidden());
    EXPECT_TRUE(f.ui()->Text2->isHidden());
    // Covered pages take no input.
    EXPECT_TRUE(f.ui()->Frame1->isEnabled());
    for (QFrame* p : {f.ui()->Frame2, f.ui()->Frame4, f.ui()->Frame5})
        EXPECT_FALSE(p->isEnabled()) << p->objectName().toStdString();
}

TEST_F(UninstallTest, FolderLookupYieldingNothingEndsAtLoading) {
    write("data", "a file where our private folders should be");
    uninstall::Form1 f;
    dialogs.expectMessage(Answer::Ok);
    EXPECT_FALSE(f.Form_Load());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, "Error");
    EXPECT_EQ(ended, 1);
}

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

TEST_F(UninstallTest, CancelEndsWithEverythingInPlace) {
    installProduct();
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command4_clicked();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(recordKey());
    EXPECT_TRUE(exists(installDir() + "/valdrix 3.0.exe"));
}

TEST_F(UninstallTest, InstallRemoveInstallAgainRemoveAgain) {
    for (int round = 0; round < 2; ++round) {
        QMap<QString, QByteArray> files = installProduct();
        ASSERT_TRUE(platform::SaveSetting("Valdrix 3.0", "s", "k", "v"));
        ASSERT_TRUE(platform::SaveSetting("Valdrix 2.0", "recenti", "cercareg", "1"));
        uninstall::Form1 f;
        ASSERT_TRUE(f.Form_Load());
        f.on_Command5_clicked();
        EXPECT_EQ(install::InstallDir, installDir());
        EXPECT_EQ(uninstall::DesktopFlag, "1");
        EXPECT_EQ(uninstall::MenuFlag, "1");
        EXPECT_EQ(f.dirFound, 1);
        EXPECT_EQ(f.desktopLinkFound, 1);
        EXPECT_EQ(f.menuFolderFound, 1);
        EXPECT_EQ(f.topPage(), "Frame4");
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
        EXPECT_EQ(read(systemFolder() + "/uninstallvdx3.exe"), files["uninstallvdx3.exe"]);
        for (const char* c : {"msowc.dll", "comdlg32.ocx", "mscomctl.ocx", "mscomct2.ocx"})
            EXPECT_EQ(read(systemFolder() + "/" + c), files[c]);
        EXPECT_TRUE(exists(systemFolder() + "/msvbvm60.dll"));
        EXPECT_TRUE(exists(path("home/Programs")));

        f.on_Timer1_timeout();
        EXPECT_FALSE(f.timer1On());
        EXPECT_EQ(f.topPage(), "Frame5");
        EXPECT_EQ(f.ui()->Label2->text(), "Valdrix 3.0 removed with success");
        EXPECT_TRUE(f.ui()->Label6->isHidden());
        EXPECT_TRUE(f.ui()->Text2->isHidden());
        f.on_Command3_clicked();
        EXPECT_EQ(ended, 1);
        install::resetProgramEnded();
        ended = 0;
        EXPECT_TRUE(dialogs.messages().isEmpty());
    }
}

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
    f.on_Command6_clicked(); // back
    EXPECT_EQ(f.topPage(), "Frame1");
    f.on_Command5_clicked(); // the scan again
    EXPECT_EQ(f.topPage(), "Frame2");
    EXPECT_TRUE(exists(installDir() + "/Yearly Balance Sheets.MDB"));
    f.on_Command1_clicked(); // remove them too
    EXPECT_FALSE(exists(installDir()));
    f.on_Timer1_timeout();
    EXPECT_EQ(f.topPage(), "Frame5");
}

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

// The removal deletes only a validated install folder; any other record
// leaves the folder alone and names it on the finish page.
TEST_F(UninstallTest, RemovalLeavesAnyOtherFolderAlone) {
    const platform::Locations& l = platform::Locations::instance();
    struct Case {
        const char* what;
        QString dirinst;
        QString marker; // a file that must survive
    };
    QList<Case> cases = {
        {"root", "/", l.homeFolder() + "/marker"},
        {"home", l.homeFolder(), l.homeFolder() + "/marker"},
        {"above home", sandbox(), l.homeFolder() + "/marker"},
        {"system folder", l.systemFolder(), l.systemFolder() + "/uninstallvdx3.exe"},
        {"temporary folder", l.tempFolder().chopped(1), l.tempFolder() + "marker"},
        {"desktop", l.desktopFolder(), l.desktopFolder() + "/marker"},
        {"wrong last part", path("home/Programs/Valdrix"),
         path("home/Programs/Valdrix/valdrix 3.0.exe")},
        {"no program file", path("home/Other/Valdrix 3.0"), path("home/Other/Valdrix 3.0/marker")},
        {"link", path("home/Link/Valdrix 3.0"), installDir() + "/valdrix 3.0.exe"},
        {"not normalised", path("home/Programs/../Programs/Valdrix 3.0"),
         installDir() + "/valdrix 3.0.exe"},
        {"relative", "home/Programs/Valdrix 3.0", installDir() + "/valdrix 3.0.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        installProduct();
        write(c.marker, read(c.marker) == "<missing>" ? "marker" : read(c.marker));
        write(path("home/Programs/Valdrix/valdrix 3.0.exe"), "x");
        QDir().mkpath(path("home/Link"));
        QFile::link(installDir(), path("home/Link/Valdrix 3.0"));
        setRecord("dirinst", c.dirinst);
        QByteArray before = read(c.marker);
        uninstall::Form1 f;
        ASSERT_TRUE(f.Form_Load());
        f.on_Command5_clicked();
        EXPECT_EQ(read(c.marker), before);
        EXPECT_FALSE(recordKey()); // the rest of the removal went on
        f.on_Timer1_timeout();
        EXPECT_EQ(f.topPage(), "Frame5");
        if (QFileInfo::exists(c.dirinst)) {
            EXPECT_FALSE(f.ui()->Label6->isHidden());
            EXPECT_FALSE(f.ui()->Text2->isHidden());
            EXPECT_EQ(f.ui()->Text2->text(), c.dirinst);
        }
        // Clean up for the next round.
        QDir(installDir()).removeRecursively();
        QFile::remove(path("home/Link/Valdrix 3.0"));
        install::resetProgramEnded();
        install::NoSettingsKey = 0;
    }
    EXPECT_TRUE(exists(l.homeFolder() + "/marker"));
    EXPECT_TRUE(exists(l.systemFolder() + "/uninstallvdx3.exe"));
}
