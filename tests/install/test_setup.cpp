/*
 * Drives the setup wizard, setup::Form1, by calling its button and timer slots directly, and
 * checks what it leaves in a sandbox: files, the install record in the registry store, desktop
 * entries, the restore cabinet and the messages shown. Most tests run Form_Load, then Command1 to
 * the folder page, Command4 to accept the folder and reach the shortcuts page, then Command9 to
 * start installing, and tick the timer until the cabinet maker has ended. The fixture's dialog
 * recorder must be told of each message before the call that shows it, and the fixture counts
 * program ends in ended. Several tests then run uninstall::Form1 over what setup left, calling
 * ResetProgramValues and resetProgramEnded between runs because these forms share module-wide
 * state in one process.
 */
#include "tests/install/installfixture.h"
#include "tests/support/events.h"

#include "install/cabtools/cabinet.h"
#include "install/common/installlock.h"
#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/common/programfolder.h"
#include "install/setup/form1.h"
#include "install/setup/form2.h"
#include "install/setup/module1.h"
#include "install/uninstall/form1.h"
#include "install/uninstall/module1.h"
#include "platform/system/locations.h"
#include "platform/system/registry.h"
#include "platform/system/settingsstore.h"

#include "ui_form1.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QXmlStreamReader>

#include <csignal>
#include <sys/stat.h>

using platform::ui::Answer;
using platform::ui::Icon;

// Adds two walks on top of the install fixture that most tests share. Both use gtest assertions,
// so a failed step returns from the helper only, and the calling test goes on unless it checks.
class SetupTest : public InstallTest {
protected:
    // Loads the wizard and walks it to the shortcuts page.
    void toShortcuts(setup::Form1& f) {
        ASSERT_TRUE(f.Form_Load());
        f.on_Command1_clicked();
        f.on_Command4_clicked();
        // Frame5 is the shortcuts page. A refused folder leaves Frame1 on top, and this assertion
        // catches that before a caller presses Command9 on the wrong page.
        ASSERT_EQ(f.topPage(), "Frame5");
    }
    // Ticks the timer until the cabinet maker has ended.
    int tickToFinish(setup::Form1& f) {
        // Calls the timer slot for as long as the timer stays on and returns the count of ticks
        // taken. Tests compare that count with the progress steps and with the cabinet deadline.
        return tickWhile([&] { return f.timerOn(); }, [&] { f.on_Timer1_timeout(); },
                         "setup's cabinet maker");
    }
};

// Form_Load must copy the platform's folder lookup into the module globals and show the welcome
// page, borderless, with all three shortcut boxes ticked.
TEST_F(SetupTest, LoadLooksUpTheFoldersAndShowsWelcome) {
    setup::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    const platform::Locations& l = platform::Locations::instance();
    EXPECT_EQ(install::SystemFolder, l.systemFolder());
    EXPECT_EQ(setup::TempFolder, l.tempFolder());
    EXPECT_EQ(setup::WindowsFolder, l.windowsFolder());
    EXPECT_EQ(f.topPage(), "Frame2");
    EXPECT_EQ(f.windowTitle(), "Setup of VALDRIX 3.0");
    EXPECT_EQ(f.ui()->Frame2->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(f.ui()->Check1->isChecked());
    EXPECT_TRUE(f.ui()->Check2->isChecked());
    EXPECT_TRUE(f.ui()->Check3->isChecked());
    // The label keeps its runs of 28 and 104 blanks, which pad the text onto separate lines, so
    // the comparison is exact to the character.
    EXPECT_EQ(f.ui()->Label2->text(),
              "Welcome to Valdrix 3.0 setup program. This program will install Valdrix 3.0 on" +
                  QString(28, ' ') + "your computer." + QString(104, ' ') +
                  "It is recommended that you exit all Windows programs. Click CANCEL to quit "
                  "setup whenever you want. Click NEXT to continue with the setup program.");
    // 22 blanks separate the version from the platform list in the banner label.
    EXPECT_EQ(f.ui()->Label1->text(),
              " VALDRIX ver. 3.0" + QString(22, ' ') + "Windows ME - 2000 - XP - Server");
}

TEST_F(SetupTest, FolderLookupYieldingNothingEndsAtLoading) {
    // A plain file now stands at the sandbox path the lookup needs as a folder, so the lookup
    // cannot yield its folders.
    write("data", "a file where our private folders should be");
    setup::Form1 f;
    dialogs.expectMessage(Answer::Ok);
    // Form_Load returns false after exactly one Stop message, and the program ends once.
    EXPECT_FALSE(f.Form_Load());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, "Error");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Stop);
    EXPECT_EQ(dialogs.messages()[0].text,
              "Impossible to find the folders of the system, impossible to continue");
    EXPECT_EQ(ended, 1);
    // No install folder is made on this path.
    EXPECT_FALSE(exists(path("home/Programs/Valdrix 3.0")));
}

// Text1 is reset to the default folder each time the folder page is entered, so a path typed
// before Back (Command6) does not carry over.
TEST_F(SetupTest, DefaultFolderComesBackOnEveryNext) {
    setup::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command1_clicked();
    EXPECT_EQ(f.topPage(), "Frame1");
    // DriveRoot is the sandbox home with a trailing slash, the root under which the default
    // install path is built.
    EXPECT_EQ(setup::DriveRoot, path("home") + "/");
    EXPECT_EQ(f.ui()->Text1->text(), installDir());
    f.ui()->Text1->setText(path("home/Elsewhere/Valdrix 3.0"));
    f.on_Command6_clicked();
    EXPECT_EQ(f.topPage(), "Frame2");
    f.on_Command1_clicked();
    EXPECT_EQ(f.ui()->Text1->text(), installDir());
}

TEST_F(SetupTest, FolderProbeRefusesWhatItCannotMake) {
    setup::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command1_clicked();
    // Each refusal names its cause: a folder that exists is not one that
    // "does not exist".
    QDir().mkpath(installDir());
    write("home/Programs/Valdrix 3.0/mine", "x");
    QDir().mkpath(path("home/Locked"));
    // Read and search rights only, with no write, so making a child folder in home/Locked fails.
    QFile::setPermissions(path("home/Locked"), QFile::ReadOwner | QFile::ExeOwner);
    // Each pair is a typed folder and the exact refusal it must get: a folder that already holds a
    // file, a path whose parent is missing, and a parent that cannot be written.
    const std::pair<QString, QString> refused[] = {
        {installDir(),
         "The directory\n" + installDir() + "\nexists already, click BROWSE to select another one"},
        {path("home/NoParent/Valdrix 3.0"),
         "The directory does not exist, click BROWSE to select an existing directory\nor to "
         "create a new one"},
        {path("home/Locked/Valdrix 3.0"), "You may not make folders in\n" + path("home/Locked") +
                                              "\nclick BROWSE to select another directory"},
    };
    for (const auto& [dir, message] : refused) {
        // A fresh OrdinaryRights is held for each case and ends before the next path is typed.
        OrdinaryRights ordinary;
        f.ui()->Text1->setText(dir);
        dialogs.expectMessage(Answer::Ok);
        f.on_Command4_clicked();
        EXPECT_EQ(f.topPage(), "Frame1");
        // InstallDir takes the typed value even when the page refuses it. Only the page on top
        // shows the refusal.
        EXPECT_EQ(install::InstallDir, dir);
        ASSERT_FALSE(dialogs.messages().isEmpty());
        EXPECT_EQ(dialogs.messages().last().text, message);
        EXPECT_EQ(dialogs.messages().last().title, "Attention");
        EXPECT_EQ(dialogs.messages().last().icon, Icon::Exclamation);
    }
    // The probes changed nothing. The existing folder keeps its file, and the missing parent was
    // not created.
    EXPECT_EQ(read(installDir() + "/mine"), "x");
    EXPECT_FALSE(exists(path("home/NoParent")));

    // Once the folder is gone and its parent exists, the default path passes. Command7 on the
    // shortcuts page goes back to the folder page.
    QDir(installDir()).removeRecursively();
    f.ui()->Text1->setText(installDir());
    f.on_Command4_clicked();
    EXPECT_EQ(f.topPage(), "Frame5");
    EXPECT_FALSE(exists(installDir())); // nothing made to find out
    f.on_Command7_clicked();
    EXPECT_EQ(f.topPage(), "Frame1");
}

TEST_F(SetupTest, CancelOnEveryPageAndTheCloseBoxEnd) {
    // Four exits are tried: Cancel on the welcome page (Command2), on the folder page (Command3),
    // on the shortcuts page (Command8), and close(). Each must end the program exactly once.
    for (int page = 0; page < 4; ++page) {
        setup::Form1 f;
        ASSERT_TRUE(f.Form_Load());
        int before = ended;
        switch (page) {
        case 0:
            f.on_Command2_clicked();
            break;
        case 1:
            f.on_Command1_clicked();
            f.on_Command3_clicked();
            break;
        case 2:
            f.on_Command1_clicked();
            f.on_Command4_clicked();
            f.on_Command8_clicked();
            break;
        case 3:
            EXPECT_TRUE(f.close());
            break;
        }
        EXPECT_EQ(ended, before + 1) << page;
        // Clears install's program-ended state so that the next form in the loop starts as a fresh
        // run.
        install::resetProgramEnded();
    }
    // None of these exits writes the install record.
    EXPECT_FALSE(recordKey());
}

TEST_F(SetupTest, FullInstallation) {
    QMap<QString, QByteArray> files = makePayload();
    // A file that setup does not know is planted among the payload files. The clean-up checked
    // near the end must leave it.
    write("tmp/vdx3/mine.txt", "not setup's");
    setup::Form1 f;
    toShortcuts(f);
    // Command9 shows the progress page, starts the timer and starts a cabinet maker, whose process
    // id is positive.
    f.on_Command9_clicked();
    EXPECT_EQ(f.topPage(), "Frame6");
    EXPECT_TRUE(f.timerOn());
    EXPECT_GT(f.makecab(), 0);
    // The whole record is written before anything is made, saying that the
    // installation has not ended; it names every part a kill could leave.
    EXPECT_TRUE(recordKey());
    EXPECT_EQ(record("state"), "installing");
    EXPECT_EQ(record("dirinst"), installDir());
    EXPECT_EQ(record("lnkdes"), "1");
    EXPECT_EQ(record("sysdir"), systemFolder());
    EXPECT_EQ(record("files"), "<none>");
    EXPECT_EQ(f.ui()->Frame7->title(), "Creating restore files . . .");
    // The bar already stands at 3000 before any tick. That is the thirteen 230 steps of the copy
    // phase plus the jump to 3000.
    EXPECT_EQ(f.barWidth(), 3000);

    // The directive file, byte for byte; its paths quoted, so that none can
    // pass for a directive.
    QString t = platform::Locations::instance().tempFolder();
    // The header turns Cabinet and Compress off, sets the cabinet options, points
    // DiskDirectoryTemplate at the quoted restore folder, then turns both on. Every line ends in
    // CRLF.
    QByteArray ddf = ".OPTION EXPLICIT\r\n.Set Cabinet=off\r\n.Set Compress=off\r\n"
                     ".Set MaxDiskSize=CDROM\r\n.Set ReservePerCabinetSize=6144\r\n"
                     ".Set DiskDirectoryTemplate=\"" +
                     systemFolder().toUtf8() +
                     "/ripvdx3/\"\r\n.Set CompressionType=MSZIP\r\n.Set CompressionLevel=7\r\n"
                     ".Set CompressionMemory=21\r\n.Set CabinetNameTemplate=rip.cab\r\n"
                     ".Set Cabinet=on\r\n.Set Compress=on\r\n";
    // The program folder's files at its top (the main window's icon,
    // valdrix.ico, among them), the program, the components, the guide.
    QStringList cabinet{"graph07.ico",  "errimage.jpg",   "noimage.jpg",     "filemove.avi",
                        "valdrix.ico",  "valdrix3.0.exe", "msowc.dll",       "comdlg32.ocx",
                        "mscomctl.ocx", "mscomct2.ocx",   "msv/msvbvm60.dll"};
    // Each guide file adds one line. Together with the eleven fixed names the list must reach 23,
    // the count the unpacked cabinet is checked against below.
    for (const QString& g : guideNames())
        cabinet << "guide/" + g;
    ASSERT_EQ(cabinet.size(), 23);
    // Each source line is the temp folder, then vdx3/, then the name, all inside double quotes. t
    // is joined to vdx3/ with no separator of its own.
    for (const QString& c : cabinet)
        ddf += '"' + t.toUtf8() + "vdx3/" + c.toUtf8() + "\"\r\n";
    EXPECT_EQ(read(payload() + "/rip.ddf"), ddf);

    // The maker started by Command9 is still running, so at least one tick is needed before the
    // timer stops.
    int ticks = tickToFinish(f);
    EXPECT_GE(ticks, 1);
    EXPECT_FALSE(f.timerOn());
    EXPECT_EQ(f.makecab(), 0);
    EXPECT_EQ(f.topPage(), "Frame8");
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
    EXPECT_EQ(f.ui()->Label4->text(), "Installation of Valdrix 3.0 succesfully completed, the "
                                      "software is now ready to be used.");
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // Progress: thirteen steps of 230, 3000, 35 a tick, 6000, 6460.
    QList<int> steps;
    // Worked out: 230 × 13 = 2990, then 3000. With two ticks the list goes on with 3035 and 3070,
    // then 6000 and 6460.
    for (int i = 1; i <= 13; ++i)
        steps << 230 * i;
    steps << 3000;
    for (int i = 1; i <= ticks; ++i)
        steps << 3000 + 35 * i;
    steps << 6000 << 6460;
    EXPECT_EQ(f.barSteps(), steps);

    // The install folder and the system folder.
    QString i = installDir(), s = systemFolder();
    // These five files go to the top of the install folder, byte for byte as in the payload.
    for (const char* n :
         {"graph07.ico", "errimage.jpg", "noimage.jpg", "filemove.avi", "valdrix.ico"})
        EXPECT_EQ(read(i + "/" + n), files[n]) << n;
    // The program keeps the blank in its installed name and must be executable. Its cabinet name,
    // valdrix3.0.exe, has no blank.
    EXPECT_EQ(read(i + "/valdrix 3.0.exe"), files["valdrix 3.0.exe"]);
    EXPECT_TRUE(QFile(i + "/valdrix 3.0.exe").permissions() & QFile::ExeOwner);
    for (const QString& g : guideNames())
        EXPECT_EQ(read(i + "/guide/" + g), files["guide/" + g]) << g.toStdString();
    // The components and uninstallvdx3.exe go to the system folder, not the install folder.
    for (const char* n :
         {"msowc.dll", "comdlg32.ocx", "mscomctl.ocx", "mscomct2.ocx", "uninstallvdx3.exe"})
        EXPECT_EQ(read(s + "/" + n), files[n]) << n;
    // msvbvm60.dll sits in msv/ in the payload and lands flat in the system folder.
    EXPECT_EQ(read(s + "/msvbvm60.dll"), files["msv/msvbvm60.dll"]);
    EXPECT_TRUE(QFile(s + "/uninstallvdx3.exe").permissions() & QFile::ExeOwner);

    // The restore set: expand.exe and a cabinet of the 23 files, bare names.
    EXPECT_EQ(QDir(s + "/ripvdx3").entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"expand.exe", "rip.cab"}));
    QDir().mkpath(path("check"));
    QProcess x;
    // Unpacks every entry (-f:*) with the installed extractor into check/, which shows that the
    // restore set works on its own.
    x.start(s + "/ripvdx3/expand.exe", {s + "/ripvdx3/rip.cab", "-f:*", path("check") + "/"});
    ASSERT_TRUE(x.waitForFinished(30000));
    QMap<QString, QByteArray> unpacked = snapshot(path("check"));
    // The cabinet stores bare names. The 23 entries only come out as 23 files because their last
    // path segments are all different.
    EXPECT_EQ(unpacked.size(), 23);
    for (const QString& c : cabinet) {
        QString bare = c.section('/', -1);
        // Maps the cabinet's name for the program back to the payload key that holds its expected
        // bytes.
        QString source = c == "valdrix3.0.exe" ? "valdrix 3.0.exe" : c;
        EXPECT_EQ(unpacked.value(bare), files[source]) << c.toStdString();
    }
    // The program's execute bit survives packing and unpacking.
    EXPECT_TRUE(QFile(path("check/valdrix3.0.exe")).permissions() & QFile::ExeOwner);

    // The payload keeps only what setup does not know.
    EXPECT_EQ(snapshot(payload()).keys(), QStringList{"mine.txt"});
    // No folder, such as guide or msv, is left in the payload either.
    EXPECT_TRUE(QDir(payload()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // Shortcuts and the record.
    EXPECT_TRUE(exists(path("home/Desktop/Valdrix 3.0.desktop")));
    QString menu = path("home/.local/share/applications/Valdrix 3.0/");
    for (const char* l : {"Valdrix 3.0.desktop", "Guide.desktop", "Uninstall Valdrix 3.0.desktop"})
        EXPECT_TRUE(exists(menu + l)) << l;
    EXPECT_EQ(record("DisplayName"), "Valdrix 3.0");
    EXPECT_EQ(record("UninstallString"), s + "/uninstallvdx3.exe");
    EXPECT_EQ(record("dirinst"), i);
    EXPECT_EQ(record("lnkdes"), "1");
    EXPECT_EQ(record("lnkmen"), "1");
    // The value names are read straight from the registry store, so any extra value that setup
    // wrote would fail the comparison.
    QStringList names =
        platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine)
            .valueNames(install::kUninstallKey);
    // The sort is case sensitive, which is why the two capitalised names come first in the
    // expected list.
    names.sort();
    // Besides the five values, where every part went and what the restore
    // set holds.
    EXPECT_EQ(names, (QStringList{"DisplayName", "UninstallString", "dirinst", "files", "icon",
                                  "lnkdes", "lnkdesdir", "lnkmen", "lnkmendir", "menudirectory",
                                  "mergedmenu", "ripdir", "settings", "state", "sysdir"}));
    EXPECT_EQ(record("state"), "installed");
    EXPECT_EQ(record("sysdir"), s);
    EXPECT_EQ(record("ripdir"), s + "/ripvdx3");
    EXPECT_EQ(record("lnkdesdir"), path("home/Desktop"));
    // The recorded menu folder has no trailing slash, hence chopped(1).
    EXPECT_EQ(record("lnkmendir"), menu.chopped(1));
    EXPECT_EQ(record("menudirectory"), menuDirectoryFile());
    EXPECT_EQ(record("mergedmenu"), mergedMenuFile());
    EXPECT_EQ(record("settings"), platform::IniSettingsStore::fileFor("Valdrix 3.0"));
    // The recorded icon is the PNG made beside the program, not an .ico from the payload.
    EXPECT_EQ(record("icon"), i + "/graph07.png");
    // Each line of files reads size, SHA-256 in hex, a flag, then the name. The two lines checked
    // below show x for the executable program and - for the cabinet.
    const QStringList packed = record("files").split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(packed.size(), 25); // the cabinet's files, the extractor and the cabinet
    const QByteArray cab = read(s + "/ripvdx3/rip.cab");
    EXPECT_TRUE(packed.contains(
        QString("%1 %2 - rip.cab")
            .arg(cab.size())
            .arg(QString(QCryptographicHash::hash(cab, QCryptographicHash::Sha256).toHex()))))
        << record("files").toStdString();
    EXPECT_TRUE(
        packed.contains(QString("%1 %2 x valdrix3.0.exe")
                            .arg(files["valdrix 3.0.exe"].size())
                            .arg(QString(QCryptographicHash::hash(files["valdrix 3.0.exe"],
                                                                  QCryptographicHash::Sha256)
                                             .toHex()))))
        << record("files").toStdString();

    // Exit opens the guide and ends.
    f.on_Command10_clicked();
    // opened collects the URLs handed to the fixture's opener. The guide's local file must be the
    // only one.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(i + "/guide/guide.htm"));
    EXPECT_EQ(ended, 1);
}

// "View user guide" at the end takes what the desktop's opener says,
// however late: one that fails after longer than any wait on a clock did
// still gets its message. Meanwhile the wizard is gone and the installers'
// lock free, and the program ends once the opener has spoken.
TEST_F(SetupTest, TheGuidesOpenerIsHeardHoweverLate) {
    makePayload();
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    tickToFinish(f);
    const QString bin = path("bin");
    QDir().mkpath(bin);
    QFile opener(bin + "/xdg-open");
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script sleeps 11 seconds and then exits with status 3. That takes longer than any
    // clock-bound wait inside setup.
    opener.write("#!/bin/sh\n/bin/sleep 11\nexit 3\n");
    opener.close();
    opener.setPermissions(opener.permissions() | QFile::ExeOwner);
    // PATH holds only bin, so the script above is the xdg-open that gets found.
    setEnvironment({{"PATH", bin.toLocal8Bit()}});
    install::setUrlOpener(nullptr);
    f.show();
    // The answer is queued before Command10 because the message only comes later, once the opener
    // has exited.
    dialogs.expectMessage(Answer::Ok);
    f.on_Command10_clicked();
    // Command10 returns at once. The window is hidden and the program has not ended yet.
    EXPECT_TRUE(f.isHidden());
    EXPECT_EQ(ended, 0);
    // A second lock taken now yields an empty string, the case this test treats as free. It is
    // released again at once.
    install::InstallLock other;
    EXPECT_EQ(other.take(), "");
    other.release();
    // Waits up to 90 seconds for the end that follows the opener's exit.
    ASSERT_TRUE(testsupport::waitFor([&] { return ended > 0; }, 90000));
    ASSERT_EQ(dialogs.messages().size(), 1);
    // When no opener succeeds, the message gives the guide's full path so that it can be opened by
    // hand.
    EXPECT_EQ(dialogs.messages()[0].text,
              "No program to show web pages was found. Open the user guide with a web "
              "browser:\n\n" +
                  installDir() + "/guide/guide.htm");
    EXPECT_EQ(ended, 1);
}

TEST_F(SetupTest, NoShortcutsAskedForNoneMade) {
    makePayload();
    setup::Form1 f;
    toShortcuts(f);
    // Unticking Check1 and Check2 skips both kinds of shortcut, and the record stores 0 for each.
    f.ui()->Check1->setChecked(false);
    f.ui()->Check2->setChecked(false);
    f.on_Command9_clicked();
    tickToFinish(f);
    EXPECT_EQ(f.topPage(), "Frame8");
    EXPECT_FALSE(exists(path("home/Desktop/Valdrix 3.0.desktop")));
    EXPECT_FALSE(exists(path("home/.local/share/applications/Valdrix 3.0")));
    EXPECT_EQ(record("lnkdes"), "0");
    EXPECT_EQ(record("lnkmen"), "0");
    // With Check3 unticked, Command10 opens no guide and only ends the program.
    f.ui()->Check3->setChecked(false);
    f.on_Command10_clicked();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(ended, 1);
}

TEST_F(SetupTest, ShortcutsAreMadeOnAFreshAccountWithoutTheirFolders) {
    // The desktop and applications folders are deleted first. Setup must create them rather than
    // fail.
    QDir(path("home/Desktop")).removeRecursively();
    QDir(path("home/.local/share/applications")).removeRecursively();
    makePayload();
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    tickToFinish(f);
    EXPECT_TRUE(exists(path("home/Desktop/Valdrix 3.0.desktop")));
    EXPECT_TRUE(exists(path("home/.local/share/applications/Valdrix 3.0/Valdrix 3.0.desktop")));
    EXPECT_EQ(record("lnkdes"), "1");
    EXPECT_EQ(record("lnkmen"), "1");
}

TEST_F(SetupTest, SecondInstallationReusesTheRestoreSet) {
    makePayload();
    {
        setup::Form1 f;
        toShortcuts(f);
        f.on_Command9_clicked();
        tickToFinish(f);
    }
    // Its record lost, so that setup runs again.
    QDir(installDir()).removeRecursively();
    platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine)
        .deleteKey(install::kUninstallKey);
    write(systemFolder() + "/ripvdx3/expand.exe", "old");
    QMap<QString, QByteArray> files = makePayload();
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    tickToFinish(f);
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
    // The old extractor is overwritten with the payload's copy, and a new cabinet starting with
    // the MSCF signature replaces any earlier one.
    EXPECT_EQ(read(systemFolder() + "/ripvdx3/expand.exe"), files["expand.exe"]);
    EXPECT_TRUE(read(systemFolder() + "/ripvdx3/rip.cab").startsWith("MSCF"));
}

TEST_F(SetupTest, UnsafePayloadStopsBeforeAnyChange) {
    makePayload();
    // Mode 0777 makes the payload writable by others. Setup must refuse before it writes anything.
    QFile::setPermissions(payload(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    setup::Form1 f;
    toShortcuts(f);
    dialogs.expectMessage(Answer::Ok);
    f.on_Command9_clicked();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, "Error");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Stop);
    EXPECT_EQ(dialogs.messages()[0].text,
              "The folder of the setup files\n" + payload() +
                  "\nmust belong to you and no one else may write to it, impossible to continue");
    EXPECT_EQ(ended, 1);
    // No timer, no record, no install folder and no uninstaller. The payload itself is left as it
    // was.
    EXPECT_FALSE(f.timerOn());
    EXPECT_FALSE(recordKey());
    EXPECT_FALSE(exists(installDir()));
    EXPECT_FALSE(exists(systemFolder() + "/uninstallvdx3.exe"));
    EXPECT_TRUE(exists(payload() + "/valdrix 3.0.exe"));
}

TEST_F(SetupTest, PayloadBehindALinkIsRefused) {
    makePayload();
    // The payload path becomes a symlink to the real folder. Setup must end without writing the
    // record.
    QDir().rename(payload(), path("real-vdx3"));
    QFile::link(path("real-vdx3"), payload());
    setup::Form1 f;
    toShortcuts(f);
    dialogs.expectMessage(Answer::Ok);
    f.on_Command9_clicked();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(recordKey());
}

TEST_F(SetupTest, FailedStepsAreListedBeforeTheFinishPage) {
    makePayload();
    // Three gaps: no guide folder, no mscomctl.ocx and no cabinet maker. Without the maker,
    // makecab() stays 0.
    QDir(payload() + "/guide").removeRecursively();
    QFile::remove(payload() + "/mscomctl.ocx");
    QFile::remove(payload() + "/makecab.exe"); // no restore cabinet
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    EXPECT_EQ(f.makecab(), 0);
    dialogs.expectMessage(Answer::Ok);
    // One tick is enough because there is no maker process to wait for.
    EXPECT_EQ(tickToFinish(f), 1);
    const QString cabinet =
        "the restore files (rip.cab): " + payload() + "/makecab.exe could not be started";
    // The failures are listed in this order. Missing items are named by their short name, and the
    // cabinet entry also gives its cause.
    EXPECT_EQ(f.failures(), (QStringList{"guide", "mscomctl.ocx", cabinet}));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, "Attention");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Exclamation);
    // The message joins the failures with newlines. With no restore set it advises REMOVE and a
    // new setup, not REPAIR.
    EXPECT_EQ(dialogs.messages()[0].text,
              "The installation could not complete these steps:\nguide\nmscomctl.ocx\n" + cabinet +
                  "\nTo complete it, start " + systemFolder() +
                  "/uninstallvdx3.exe and choose REMOVE, then run setup again.");
    EXPECT_EQ(f.topPage(), "Frame8");
    EXPECT_EQ(f.ui()->Label4->text(),
              "Installation of Valdrix 3.0 completed with errors: some files are missing.");
    EXPECT_EQ(record("dirinst"), installDir()); // the record still lets the uninstaller work
    // The extractor is still copied into the restore folder even though no cabinet was made.
    EXPECT_TRUE(exists(systemFolder() + "/ripvdx3/expand.exe"));
}

TEST_F(SetupTest, CloseBoxDoesNothingWhileInstalling) {
    makePayload();
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    ASSERT_TRUE(f.installing());
    QCloseEvent e;
    // A close event sent while installing is ignored and does not end the program.
    QCoreApplication::sendEvent(&f, &e);
    EXPECT_FALSE(e.isAccepted());
    EXPECT_EQ(ended, 0);
    // The progress page offers no Cancel.
    for (QPushButton* b : f.ui()->Frame6->findChildren<QPushButton*>())
        ADD_FAILURE() << b->objectName().toStdString();
    tickToFinish(f);
    EXPECT_FALSE(f.installing());
    QCloseEvent after;
    // After the last tick the same kind of close event is accepted and ends the program.
    QCoreApplication::sendEvent(&f, &after);
    EXPECT_TRUE(after.isAccepted());
    EXPECT_EQ(ended, 1);
}

TEST_F(SetupTest, PayloadScriptFillsThePayloadFromABuildOutput) {
    // A build output with stand-ins for what other parts of the project build.
    QString bin = path("bin");
    write("bin/valdrix", "#!/bin/sh\n", true);
    write("bin/uninstallvdx3", "#!/bin/sh\n", true);
    // The makecab and expand tools from the build are copied in, so the cabinet step runs with
    // real tools.
    for (const char* tool : {"makecab", "expand"})
        QFile::copy(QStringLiteral(VDX_BIN_DIR "/") + tool, bin + "/" + tool);
    // Each program-folder file holds its own bare name as content. The last check reads one of
    // them back from the installed guide folder.
    for (const QString& name : install::ProgramFolderFiles())
        write("bin/" + name, name.section('/', -1).toUtf8());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VALDRIX_SANDBOX", sandbox());
    p.setProcessEnvironment(env);
    // The script is given the bin folder and the program-folder list. VALDRIX_SANDBOX in its
    // environment aims it at this sandbox.
    p.start("bash", {QStringLiteral(VDX_SOURCE_DIR "/scripts/make-payload.sh"), bin,
                     QStringLiteral(VDX_BUILD_DIR "/programfolder.txt")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    // What the script made installs.
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    tickToFinish(f);
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
    // The program's execute bit comes through the script and the installation.
    EXPECT_TRUE(QFile(installDir() + "/valdrix 3.0.exe").permissions() & QFile::ExeOwner);
    EXPECT_TRUE(read(systemFolder() + "/msowc.dll").contains("stand-in"));
    EXPECT_TRUE(read(systemFolder() + "/msvbvm60.dll").contains("stand-in"));
    EXPECT_EQ(read(installDir() + "/guide/Corvanti.gif"), "Corvanti.gif");
}

TEST_F(SetupTest, OnlyThePageOnTopTakesInput) {
    setup::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    // Lists which of the five pages are enabled. Only the page on top may be.
    auto enabledPages = [&] {
        QStringList on;
        for (QFrame* p :
             {f.ui()->Frame2, f.ui()->Frame1, f.ui()->Frame5, f.ui()->Frame6, f.ui()->Frame8})
            if (p->isEnabled())
                on << p->objectName();
        return on;
    };
    EXPECT_EQ(enabledPages(), QStringList{"Frame2"});
    // Command9 is not enabled as seen from the form while the welcome page is on top.
    EXPECT_FALSE(f.ui()->Command9->isEnabledTo(&f)); // no way into the installation from here
    f.on_Command1_clicked();
    EXPECT_EQ(enabledPages(), QStringList{"Frame1"});
    f.on_Command4_clicked();
    EXPECT_EQ(enabledPages(), QStringList{"Frame5"});
    f.on_Command7_clicked();
    EXPECT_EQ(enabledPages(), QStringList{"Frame1"});
}

TEST_F(SetupTest, CloseBoxDoesNothingWhileThePickerIsOpen) {
    setup::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command1_clicked();
    // Command5 opens the folder picker. While it is open, the close event is refused and the
    // program does not end.
    f.on_Command5_clicked();
    QCloseEvent e;
    QCoreApplication::sendEvent(&f, &e);
    EXPECT_FALSE(e.isAccepted());
    EXPECT_EQ(ended, 0);
    f.picker()->close();
}

TEST_F(SetupTest, StaleProgramCopyInThePayloadIsNotPacked) {
    QMap<QString, QByteArray> files = makePayload();
    // A leftover file under the cabinet's name for the program is planted in the payload. The
    // cabinet must still hold the program's own bytes under that name.
    write(payload() + "/valdrix3.0.exe", "left by a cut-short setup");
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    tickToFinish(f);
    QDir().mkpath(path("check"));
    // Only that one entry is extracted, and exactly that name must come back, holding the payload
    // program's bytes.
    QStringList names = cabtools::extractCabinet(systemFolder() + "/ripvdx3/rip.cab",
                                                 "valdrix3.0.exe", path("check"));
    EXPECT_EQ(names, QStringList{"valdrix3.0.exe"});
    EXPECT_EQ(read(path("check/valdrix3.0.exe")), files["valdrix 3.0.exe"]);
}

// A restore folder behind a link is not written through: the files of the
// folder it points to stay byte for byte, and the step is listed.
TEST_F(SetupTest, RestoreFolderBehindALinkIsNotWrittenThrough) {
    makePayload();
    write("home/mine/rip.cab", "mine");
    write("home/mine/expand.exe", "mine too");
    write("home/mine/move/a.txt", "mine as well");
    // The link target is snapshotted before setup and compared whole afterwards.
    const QMap<QString, QByteArray> canary = snapshot(path("home/mine"));
    const QString restore = systemFolder() + "/ripvdx3";
    QDir().mkpath(systemFolder());
    // ripvdx3 is a link to home/mine before setup runs. Setup starts no maker, so makecab() is 0.
    ASSERT_TRUE(QFile::link(path("home/mine"), restore));
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    EXPECT_EQ(f.makecab(), 0);
    dialogs.expectMessage(Answer::Ok);
    tickToFinish(f);
    EXPECT_EQ(snapshot(path("home/mine")), canary);
    // The restore folder is the only failure, and the rest of the installation goes ahead.
    EXPECT_EQ(f.failures(),
              QStringList{"the restore folder " + restore + " (not a plain folder of yours)"});
    EXPECT_EQ(f.topPage(), "Frame8");
    EXPECT_EQ(f.ui()->Label4->text(),
              "Installation of Valdrix 3.0 completed with errors: some files are missing.");
    EXPECT_TRUE(exists(installDir() + "/valdrix 3.0.exe")); // the rest is installed
}

TEST_F(SetupTest, ShortcutsThatCannotBeMadeAreListed) {
    makePayload();
    write("home/mine/notes.txt", "mine");
    // The menu folder is a link to a user's folder. Setup must not write into it, and it lists the
    // menu shortcuts as failed.
    ASSERT_TRUE(QFile::link(path("home/mine"), path("home/.local/share/applications/Valdrix 3.0")));
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    dialogs.expectMessage(Answer::Ok);
    tickToFinish(f);
    EXPECT_EQ(f.failures(), QStringList{"the shortcuts in the programs menu"});
    EXPECT_EQ(snapshot(path("home/mine")).keys(), QStringList{"notes.txt"});
    EXPECT_TRUE(exists(path("home/Desktop/Valdrix 3.0.desktop")));
    EXPECT_EQ(record("lnkmen"), "1"); // what the user asked for
}

// What setup writes is what desktops read: the validator accepts every
// entry, and the program's icon is a PNG beside the program.
TEST_F(SetupTest, ShortcutsAreDesktopEntriesWithAnIcon) {
    makePayload();
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    tickToFinish(f);
    ASSERT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
    const QString m = path("home/.local/share/applications/Valdrix 3.0/");
    QStringList entries{path("home/Desktop/Valdrix 3.0.desktop"), m + "Valdrix 3.0.desktop",
                        m + "Guide.desktop", m + "Uninstall Valdrix 3.0.desktop"};
    QProcess validator;
    // desktop-file-validate checks all four entries in one run, and its output is shown if it
    // fails.
    validator.start("desktop-file-validate", entries);
    ASSERT_TRUE(validator.waitForFinished(30000));
    EXPECT_EQ(validator.exitCode(), 0) << validator.readAllStandardOutput().toStdString();
    // Icon= names the PNG by its absolute path in the install folder.
    EXPECT_TRUE(QString(read(entries[0])).contains("\nIcon=" + installDir() + "/graph07.png\n"));
    EXPECT_TRUE(read(installDir() + "/graph07.png").startsWith("\x89PNG"));
}

// A record whose values cannot be written leaves an installation that the
// uninstaller can neither remove nor repair: no success then, and advice
// that works without the uninstaller.
TEST_F(SetupTest, InstallRecordThatCannotBeWrittenIsListed) {
    makePayload();
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    ASSERT_TRUE(recordKey());
    // The folder of the registry store's file is made read-only. The first record was already
    // written by Command9, so only the writes at the end fail.
    const QString registry =
        QFileInfo(
            platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine).file())
            .absolutePath();
    ASSERT_TRUE(QFile::setPermissions(registry, QFile::ReadOwner | QFile::ExeOwner));
    dialogs.expectMessage(Answer::Ok);
    {
        OrdinaryRights ordinary;
        // OrdinaryRights is held only while the timer is ticked to the end.
        tickToFinish(f);
    }
    // Write rights come back before the checks, so the uninstaller and the next setup can write
    // the record.
    QFile::setPermissions(registry, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(f.failures(), QStringList{"the install record"});
    // What was written at the start names every part, and says that the
    // installation did not end.
    EXPECT_EQ(record("dirinst"), installDir());
    EXPECT_EQ(record("state"), "installing");
    EXPECT_EQ(f.topPage(), "Frame8");

    // The removal finds it all from that record, and lets setup run again.
    EXPECT_TRUE(dialogs.messages()[0].text.endsWith(
        "\nTo complete it, start " + systemFolder() +
        "/uninstallvdx3.exe and choose REMOVE, then run setup again."))
        << dialogs.messages()[0].text.toStdString();
    // Setup's globals are cleared before the uninstaller runs in the same process.
    setup::ResetProgramValues();
    {
        uninstall::Form1 u;
        ASSERT_TRUE(u.Form_Load());
        // Command5 runs the uninstaller's default choice, which must remove everything listed in
        // the partial record without a failure.
        u.on_Command5_clicked();
        EXPECT_TRUE(u.failures().isEmpty()) << u.failures().join("\n").toStdString();
    }
    install::resetProgramEnded();
    uninstall::ResetProgramValues();
    // A new setup then succeeds, which shows the stale record no longer blocks it.
    installProduct();
    EXPECT_EQ(record("dirinst"), installDir());
}

// The install record holds a path of at most 1023 characters: a longer one
// is refused on the folder page, a path of 1023 passes.
TEST_F(SetupTest, FolderPageRefusesAPathTheRecordCannotHold) {
    setup::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command1_clicked();
    // Nested folders of 200 characters up to the length wanted.
    auto folderOfLength = [&](int length) {
        QString parent = path("home/long");
        // 12, the length of the last segment with its slash.
        const int tail = QString("/Valdrix 3.0").size();
        while (parent.size() + tail < length) {
            // room is what remains once the tail and the next slash are set aside. Worked: with
            // 500 characters to go, segments of 201, 201 and 98 close the gap exactly.
            const int room = length - tail - parent.size() - 1;
            parent += "/" + QString(std::min(200, std::max(1, room)), 'd');
        }
        EXPECT_TRUE(QDir().mkpath(parent));
        return parent + "/Valdrix 3.0";
    };
    const QString tooLong = folderOfLength(1024);
    // 1024 is one over the 1023 the record can hold.
    ASSERT_EQ(tooLong.size(), 1024);
    f.ui()->Text1->setText(tooLong);
    dialogs.expectMessage(Answer::Ok);
    f.on_Command4_clicked();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, "Attention");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Exclamation);
    EXPECT_EQ(dialogs.messages()[0].text,
              "The installation directory cannot be longer than 1023 characters,\n"
              "click BROWSE to select a shorter one");
    EXPECT_EQ(f.topPage(), "Frame1");

    const QString fits = folderOfLength(1023);
    ASSERT_EQ(fits.size(), 1023);
    f.ui()->Text1->setText(fits);
    // At 1023 the length check passes and the page moves on to the shortcuts.
    f.on_Command4_clicked();
    EXPECT_EQ(f.topPage(), "Frame5");
}

// A desktop entry cannot carry a "%" in the program's path (GLib looks the
// program up without undoing the "%%") nor a control character: the folder
// page names the character and stays.
TEST_F(SetupTest, FolderPageRefusesWhatADesktopEntryCannotCarry) {
    struct Case {
        QString name;
        QString named;
    };
    // Each case pairs a folder name with the wording that names its character: the percent sign,
    // ESC, DEL, a tab and a newline.
    const Case cases[] = {{"100% sure", "the character \"%\""},
                          {QString("esc") + QChar(0x1b) + "ape", "the control character U+001B"},
                          {QString("del") + QChar(0x7f), "the control character U+007F"},
                          {QString("tab") + QChar('\t') + "bed", "the control character U+0009"},
                          {QString("two") + QChar('\n') + "lines", "the control character U+000A"}};
    setup::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command1_clicked();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        const QString parent = path("home/") + c.name;
        // The parent is made first, so only the character, not a missing folder, can cause the
        // refusal.
        ASSERT_TRUE(QDir().mkpath(parent));
        f.ui()->Text1->setText(parent + "/Valdrix 3.0");
        dialogs.expectMessage(Answer::Ok);
        f.on_Command4_clicked();
        ASSERT_FALSE(dialogs.messages().isEmpty());
        EXPECT_EQ(dialogs.messages().last().text,
                  "The installation directory cannot contain " + c.named +
                      "\n(menus could not start Valdrix 3.0 from it), click BROWSE to select "
                      "another one");
        EXPECT_EQ(dialogs.messages().last().title, "Attention");
        EXPECT_EQ(f.topPage(), "Frame1");
    }
}

// Names that a desktop entry can carry install, and GLib loads every entry:
// blanks, quotes, shell characters, a backslash, accented letters.
TEST_F(SetupTest, EntriesOfAnOddFolderNameLoadInGlib) {
    // The name mixes blanks, quotes, shell characters, a backslash and an accented letter. The
    // folder page refuses none of these.
    const QString parent = path("home/Odd \"it's\" $HOME `x` a\\b; & é (1)");
    ASSERT_TRUE(QDir().mkpath(parent));
    makePayload();
    setup::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command1_clicked();
    f.ui()->Text1->setText(parent + "/Valdrix 3.0");
    f.on_Command4_clicked();
    ASSERT_EQ(f.topPage(), "Frame5");
    f.on_Command9_clicked();
    tickToFinish(f);
    ASSERT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
    const QStringList entries = shortcutEntries();
    // glib() must report every entry as loaded.
    EXPECT_EQ(glib(entries), QStringList(entries.size(), "loaded"));
    QProcess validator;
    validator.start("desktop-file-validate", entries);
    ASSERT_TRUE(validator.waitForFinished(30000));
    EXPECT_EQ(validator.exitCode(), 0) << validator.readAllStandardOutput().toStdString();
}

// A desktop entry of the user's own under the old ".lnk" name (a web link
// here, or an entry that starts something else) is no shortcut of ours:
// setup leaves it; an old entry of ours, into the install folder, goes.
TEST_F(SetupTest, UsersOwnEntriesUnderTheOldNameStay) {
    // A link-type entry under the old .lnk name belongs to the user and must stay untouched.
    const QByteArray link =
        "[Desktop Entry]\nType=Link\nName=Valdrix 3.0\nURL=https://example.org/\n";
    const QByteArray other =
        "[Desktop Entry]\nType=Application\nName=Guide\nExec=xdg-open /home/me/guide.htm\n";
    write("home/Desktop/Valdrix 3.0.lnk", link);
    write("home/.local/share/applications/Valdrix 3.0/Guide.lnk", other);
    // This entry runs the program from the install folder, so it counts as one of setup's old
    // entries and is removed.
    write("home/.local/share/applications/Valdrix 3.0/Valdrix 3.0.lnk",
          "[Desktop Entry]\nType=Application\nName=Valdrix 3.0\nExec=\"" + installDir().toUtf8() +
              "/valdrix 3.0.exe\"\nPath=" + installDir().toUtf8() + "/\n");
    installProduct();
    EXPECT_EQ(read(path("home/Desktop/Valdrix 3.0.lnk")), link);
    EXPECT_EQ(read(menuFolder() + "/Guide.lnk"), other);
    EXPECT_FALSE(exists(menuFolder() + "/Valdrix 3.0.lnk"));
}

// The advice of setup's box leads somewhere: following it (remove, then
// setup again with a fresh payload) gives a whole installation.
TEST_F(SetupTest, AdviceAfterFailedStepsWorks) {
    makePayload();
    QFile::remove(payload() + "/mscomctl.ocx");
    // Without the cabinet maker there is no restore set, so the advice is REMOVE rather than
    // REPAIR.
    QFile::remove(payload() + "/makecab.exe"); // no restore cabinet: no repair
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    dialogs.expectMessage(Answer::Ok);
    tickToFinish(f);
    ASSERT_EQ(dialogs.messages().size(), 1);
    const QString uninstaller = systemFolder() + "/uninstallvdx3.exe";
    EXPECT_TRUE(dialogs.messages()[0].text.endsWith("\nTo complete it, start " + uninstaller +
                                                    " and choose REMOVE, then run setup again."))
        << dialogs.messages()[0].text.toStdString();
    // The advice names the uninstaller's path. The file must be there and executable.
    EXPECT_TRUE(QFileInfo(uninstaller).isExecutable());

    uninstall::ResetProgramValues();
    uninstall::Form1 u;
    ASSERT_TRUE(u.Form_Load());
    u.on_Command5_clicked();
    // A single timer tick completes the removal.
    u.on_Timer1_timeout();
    EXPECT_EQ(u.findChild<QLabel*>("Label2")->text(), "Valdrix 3.0 removed with success");
    setup::ResetProgramValues();
    // With a full payload, the second setup puts the missing component in place.
    installProduct();
    EXPECT_TRUE(exists(installDir() + "/valdrix 3.0.exe"));
    EXPECT_TRUE(exists(systemFolder() + "/mscomctl.ocx"));
}

// With a restore set the repair completes what setup could not.
TEST_F(SetupTest, AdviceToRepairWorks) {
    makePayload();
    // A plain file where the menu folder goes makes only the menu shortcuts fail while the restore
    // set is made, so the advice is REPAIR.
    write("home/.local/share/applications/Valdrix 3.0", "a file where the menu folder goes");
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    dialogs.expectMessage(Answer::Ok);
    tickToFinish(f);
    ASSERT_EQ(f.failures(), QStringList{"the shortcuts in the programs menu"});
    EXPECT_TRUE(dialogs.messages()[0].text.endsWith("\nTo complete it, start " + systemFolder() +
                                                    "/uninstallvdx3.exe and choose REPAIR."))
        << dialogs.messages()[0].text.toStdString();
    // The blocking file is removed before the repair, so that the menu folder can be made.
    QFile::remove(path("home/.local/share/applications/Valdrix 3.0"));
    uninstall::ResetProgramValues();
    uninstall::Form1 u;
    ASSERT_TRUE(u.Form_Load());
    // Option2 selects repair instead of removal.
    u.findChild<QPushButton*>("Option2")->setChecked(true);
    u.on_Command5_clicked();
    // The repair runs on Timer2, which is ticked until it stops.
    tickWhile([&] { return u.timer2On(); }, [&] { u.on_Timer2_timeout(); }, "the repair");
    EXPECT_TRUE(u.failures().isEmpty()) << u.failures().join(", ").toStdString();
    for (const QString& entry : shortcutEntries())
        EXPECT_TRUE(exists(entry)) << entry.toStdString();
}

// A fresh account has no ~/Programs: setup makes that default parent, and
// only that one.
TEST_F(SetupTest, DefaultParentFolderIsMadeWhenMissing) {
    QDir(path("home/Programs")).removeRecursively();
    setup::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command1_clicked();
    // After Command1 the default path is shown even though its parent is gone.
    ASSERT_EQ(f.ui()->Text1->text(), installDir());
    // Accepting the default brings no message. A missing ~/Programs is allowed for the default
    // path only.
    f.on_Command4_clicked();
    EXPECT_EQ(f.topPage(), "Frame5");
    EXPECT_TRUE(dialogs.messages().isEmpty());
    f.on_Command7_clicked();
    f.on_Command6_clicked();
    // ~/Programs is deleted again so that installProduct starts without it.
    QDir(path("home/Programs")).removeRecursively();
    installProduct();
    EXPECT_TRUE(exists(installDir() + "/valdrix 3.0.exe"));
    // ~/Programs is created as a real folder, not a link.
    EXPECT_FALSE(QFileInfo(path("home/Programs")).isSymLink());
}

// A typed or picked folder whose parent is missing is still refused, and
// a link in place of ~/Programs is never made into or through.
TEST_F(SetupTest, OnlyTheDefaultParentIsMadeNeverThroughALink) {
    const QString message = "The directory does not exist, click BROWSE to select an existing "
                            "directory\nor to create a new one";
    QDir(path("home/Programs")).removeRecursively();
    setup::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command1_clicked();
    f.ui()->Text1->setText(path("home/Other/Valdrix 3.0"));
    dialogs.expectMessage(Answer::Ok);
    f.on_Command4_clicked();
    EXPECT_EQ(dialogs.messages().last().text, message);
    // The refused path's parent was not created.
    EXPECT_FALSE(exists(path("home/Other")));

    // A dangling link now stands where ~/Programs would go. Making folders through it would create
    // elsewhere.
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("home/Programs"))); // dangling
    f.on_Command1_clicked();
    dialogs.expectMessage(Answer::Ok);
    f.on_Command4_clicked();
    EXPECT_EQ(dialogs.messages().last().text, message);
    EXPECT_EQ(f.topPage(), "Frame1");
    // The folder page refuses, and nothing is made at the link's target.
    EXPECT_FALSE(exists(path("elsewhere")));
}

// The menu entries form a "Valdrix 3.0" submenu the freedesktop way: a
// directory entry and a merged menu that names them by the desktop IDs
// GLib gives them; each entry hides (TryExec) once its program is gone.
TEST_F(SetupTest, MenuEntriesFormASubmenu) {
    installProduct();
    ASSERT_TRUE(exists(menuDirectoryFile()));
    ASSERT_TRUE(exists(mergedMenuFile()));
    QProcess validator;
    validator.start("desktop-file-validate", QStringList{menuDirectoryFile()} + shortcutEntries());
    ASSERT_TRUE(validator.waitForFinished(30000));
    EXPECT_EQ(validator.exitCode(), 0) << validator.readAllStandardOutput().toStdString();
    QProcess directory;
    directory.start(QStringLiteral(VDX_BIN_DIR "/gioentries"),
                    {"--directory", menuDirectoryFile()});
    ASSERT_TRUE(directory.waitForFinished(30000));
    // The helper must print exactly one line naming the loaded directory entry.
    EXPECT_EQ(directory.readAllStandardOutput(), "loaded Valdrix 3.0\n");

    // The merged menu: Applications > "Valdrix 3.0" with the directory entry
    // and the three entries.
    QFile menuFile(mergedMenuFile());
    ASSERT_TRUE(menuFile.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&menuFile);
    // path is a stack of element names, so path.join gives where each text node sits, such as
    // Menu/Menu/Name.
    QStringList path, names, directories, included;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path << xml.name().toString();
        } else if (xml.isEndElement()) {
            path.removeLast();
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            const QString where = path.join('/');
            // Every Name text is kept together with its place, so a Name at the wrong depth would
            // show up in the comparison.
            if (where.endsWith("Name"))
                names << where + "=" + xml.text().toString();
            if (where == "Menu/Menu/Directory")
                directories << xml.text().toString();
            if (where == "Menu/Menu/Include/Filename")
                included << xml.text().toString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(names, (QStringList{"Menu/Name=Applications", "Menu/Menu/Name=Valdrix 3.0"}));
    EXPECT_EQ(directories, QStringList{"Valdrix 3.0.directory"});
    included.sort();
    // The included file names must be exactly the desktop IDs that GLib computes, three of them.
    EXPECT_EQ(included, glibDesktopIds());
    EXPECT_EQ(included.size(), 3);

    // Only the program is filed under Office too; the guide and the
    // uninstaller stand in the submenu alone.
    const QStringList entries = shortcutEntries();
    EXPECT_TRUE(QString(read(entries[1])).contains("\nCategories=Office;Finance;\n"));
    EXPECT_FALSE(QString(read(entries[2])).contains("Categories="));
    EXPECT_FALSE(QString(read(entries[3])).contains("Categories="));

    EXPECT_EQ(glib(entries), QStringList(4, "loaded"));
    QFile::remove(installDir() + "/valdrix 3.0.exe");
    QFile::remove(systemFolder() + "/uninstallvdx3.exe");
    // Four entries load while their programs exist. After the program and the uninstaller are
    // deleted, all four are refused.
    EXPECT_EQ(glib(entries), QStringList(4, "refused"));
    for (const QString& entry : entries)
        EXPECT_TRUE(QString(read(entry)).contains("\nTryExec=")) << entry.toStdString();
}

// Nothing is made before the installation starts: a setup cancelled or
// refused at the folder page, and an uninstaller that finds no record,
// leave the sandbox as they found it (no empty private folders).
TEST_F(SetupTest, NothingIsMadeBeforeTheInstallationStarts) {
    makePayload();
    // folders() lists the sandbox's folders. Every case must leave that list unchanged.
    const QStringList before = folders();
    const QString message = "The directory does not exist, click BROWSE to select an existing "
                            "directory\nor to create a new one";
    struct Case {
        const char* what;
        // walk takes the form from its welcome page to the exit being tried.
        std::function<void(setup::Form1&)> walk;
    };
    const Case cases[] = {
        {"cancel on the welcome page", [](setup::Form1& f) { f.on_Command2_clicked(); }},
        {"cancel on the folder page",
         [](setup::Form1& f) {
             f.on_Command1_clicked();
             f.on_Command3_clicked();
         }},
        {"refused at the folder page, then cancel",
         [&](setup::Form1& f) {
             f.on_Command1_clicked();
             f.ui()->Text1->setText(path("home/NoParent/Valdrix 3.0"));
             dialogs.expectMessage(Answer::Ok);
             f.on_Command4_clicked();
             EXPECT_EQ(dialogs.messages().last().text, message);
             f.on_Command3_clicked();
         }},
        {"the default folder passed, then cancel on the shortcuts page",
         [](setup::Form1& f) {
             f.on_Command1_clicked();
             f.on_Command4_clicked();
             EXPECT_EQ(f.topPage(), "Frame5");
             f.on_Command8_clicked();
         }},
        {"close box", [](setup::Form1& f) { f.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setup::Form1 f;
        ASSERT_TRUE(f.Form_Load());
        c.walk(f);
        EXPECT_EQ(folders(), before);
        // Clears the program-ended state so the next case's form can end again.
        install::resetProgramEnded();
    }
    // The uninstaller without an installation to work on.
    uninstall::Form1 u;
    ASSERT_TRUE(u.Form_Load());
    dialogs.expectMessage(Answer::Ok);
    // With no record, the uninstaller shows one message and makes no folder either.
    u.on_Command5_clicked();
    EXPECT_EQ(folders(), before);
    EXPECT_FALSE(recordKey());
}

// A home (or sandbox) whose name is not valid UTF-8 cannot be carried
// through the installer's paths: setup and the uninstaller refuse at once,
// naming the folder (with its bytes), and nothing is made in another place.
// (A relative HOME gives way to the account's home: InstallPathsTest.)
TEST_F(SetupTest, FolderThatPathsCannotCarryIsRefused) {
    // raw is the sandbox path plus a name whose bytes are not valid UTF-8.
    const QByteArray raw = QFile::encodeName(path("")) + "/\xe9t\xe9";
    // It is made with mkdir on the raw bytes, mode 0700, because no QString path can name it.
    ASSERT_EQ(::mkdir(raw.constData(), 0700), 0);
    const QString lookalike = QFile::decodeName(raw); // U+FFFD for each byte
    // Encoding the decoded name does not give back the raw bytes, which is why such a path cannot
    // be carried through QString.
    ASSERT_NE(QFile::encodeName(lookalike), raw);
    QDir().mkpath(path("cwd"));
    const QString cwd = QDir::currentPath();
    // The current folder is moved into an empty cwd, so any relative path made by mistake would
    // show up there.
    QDir::setCurrent(path("cwd"));
    // The refusal spells the bad bytes out as backslash-x escapes.
    const QString notUtf8 = "The name of the folder\n" + path("") +
                            "/\\xE9t\\xE9\nis not valid UTF-8 text, impossible to continue";
    struct Case {
        const char* what;
        std::function<void()> enter;
        QString message;
    };
    const Case cases[] = {
        {"home",
         [&] {
             outsideSandbox({{"HOME", raw}});
         },
         notUtf8},
        {"sandbox",
         [&] {
             setEnvironment({{"VALDRIX_SANDBOX", raw}});
         },
         notUtf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.enter();
        {
            setup::Form1 f;
            dialogs.expectMessage(Answer::Ok);
            // Form_Load refuses at once with a Stop message naming the folder.
            EXPECT_FALSE(f.Form_Load());
            ASSERT_FALSE(dialogs.messages().isEmpty());
            EXPECT_EQ(dialogs.messages().last().title, "Error");
            EXPECT_EQ(dialogs.messages().last().icon, Icon::Stop);
            EXPECT_EQ(dialogs.messages().last().text, c.message);
        }
        {
            uninstall::Form1 u;
            dialogs.expectMessage(Answer::Ok);
            // The uninstaller refuses the same way, with the same text.
            EXPECT_FALSE(u.Form_Load());
            EXPECT_EQ(dialogs.messages().last().text, c.message);
        }
        // Nothing was made under the lookalike name, and cwd is still empty.
        EXPECT_FALSE(exists(lookalike));
        EXPECT_EQ(QDir(path("cwd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList());
        install::resetProgramEnded();
    }
    QDir::setCurrent(cwd);
    ::rmdir(raw.constData()); // which the sandbox's clean-up cannot name
}

// A cabinet maker that does not end is stopped at its deadline: setup
// finishes, without a restore set, and says so.
TEST_F(SetupTest, CabinetMakerThatDoesNotEndIsStopped) {
    makePayload();
    // The maker is replaced by an executable script that sleeps for 600 seconds.
    write(payload() + "/makecab.exe", "#!/bin/sh\nexec sleep 600\n", true);
    // The deadline is lowered to 40 so the test does not wait the full time, and it is restored
    // after the ticks. The failure text still says ten minutes.
    setup::Form1::setCabinetDeadline(40);
    setup::Form1 f;
    toShortcuts(f);
    f.on_Command9_clicked();
    const pid_t maker = f.makecab();
    EXPECT_GT(maker, 0);
    dialogs.expectMessage(Answer::Ok);
    tickToFinish(f);
    setup::Form1::setCabinetDeadline(kTestCabinetDeadline);
    EXPECT_EQ(f.topPage(), "Frame8");
    EXPECT_EQ(f.failures(), QStringList{"the restore files (rip.cab): " + payload() +
                                        "/makecab.exe did not end within ten minutes and was "
                                        "stopped"});
    // kill with signal 0 sends nothing and only tests the process id. A nonzero return means the
    // maker is gone.
    EXPECT_NE(::kill(maker, 0), 0) << "the cabinet maker still runs";
    EXPECT_EQ(record("dirinst"), installDir());
}

// What an earlier setup or someone else left in the restore folder, in the
// places the cabinet maker and setup write: setup never opens it (nothing
// waits for a named pipe), and a cabinet that cannot be made is listed
// with the cause the cabinet maker gives.
TEST_F(SetupTest, WhatLiesInTheRestoreFolderHoldsNothing) {
    const QString restore = systemFolder() + "/ripvdx3";
    // Makes a named pipe, mode 0600, in the restore folder and reports whether that worked.
    const auto fifo = [&](const char* name) {
        QDir().mkpath(restore);
        return ::mkfifo(QFile::encodeName(restore + "/" + name).constData(), 0600) == 0;
    };
    struct Case {
        const char* what;
        std::function<bool()> plant;
        QString cause; // "" when setup makes the restore set
    };
    const QList<Case> cases = {
        {"a named pipe where a cabinet maker kept its part", [&] { return fifo("rip.cab.part"); },
         ""},
        {"a named pipe in the cabinet's place", [&] { return fifo("rip.cab"); }, ""},
        {"a named pipe in the extractor's place", [&] { return fifo("expand.exe"); }, ""},
        {"a folder in the cabinet's place",
         [&] {
             // A folder with a user's file in it now occupies the cabinet's name.
             write(restore + "/rip.cab/mine.txt", "mine");
             return true;
         },
         "the restore files (rip.cab): makecab: cannot write " + restore + "/rip.cab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makePayload();
        ASSERT_TRUE(c.plant());
        // The deadline is 300 during each case and set to 2400 after it. Fewer than 300 ticks
        // shows setup did not block on a pipe until the deadline.
        setup::Form1::setCabinetDeadline(300);
        setup::Form1 f;
        toShortcuts(f);
        f.on_Command9_clicked();
        // Only the case that must fail expects a message box.
        if (!c.cause.isEmpty())
            dialogs.expectMessage(Answer::Ok);
        const int ticks = tickToFinish(f);
        setup::Form1::setCabinetDeadline(2400);
        EXPECT_LT(ticks, 300) << "setup waited for its cabinet maker until the deadline";
        EXPECT_EQ(f.topPage(), "Frame8");
        if (c.cause.isEmpty()) {
            EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join("\n").toStdString();
            QDir(path("check")).removeRecursively();
            QDir().mkpath(path("check"));
            // The cabinet made despite the pipe must hold guide.htm.
            EXPECT_EQ(cabtools::extractCabinet(restore + "/rip.cab", "guide.htm", path("check")),
                      QStringList{"guide.htm"});
        } else {
            ASSERT_EQ(f.failures().size(), 1) << f.failures().join("\n").toStdString();
            EXPECT_TRUE(f.failures()[0].startsWith(c.cause)) << f.failures()[0].toStdString();
            // The user's file inside the folder at rip.cab is left untouched.
            EXPECT_EQ(read(restore + "/rip.cab/mine.txt"), "mine");
        }
        // The next round starts without an installation.
        QDir(installDir()).removeRecursively();
        QDir(restore).removeRecursively();
        platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine)
            .deleteKey(install::kUninstallKey);
        install::resetProgramEnded();
        setup::ResetProgramValues();
    }
}

// A home whose name holds quotation marks and apostrophes installs, and
// its restore set lands where it belongs; one holding a control character
// (a newline would split a line of the directive file, and the part after
// it could pass for a directive) is refused at once, naming the folder and
// the character, and nothing is made.
TEST_F(SetupTest, HomeWithQuotesInstallsOneWithAControlCharacterIsRefused) {
    const QString quoted = path("h\"o'me");
    // The default parent is made under the quoted home before setup looks for it.
    QDir().mkpath(quoted + "/Programs");
    outsideSandbox({{"HOME", QFile::encodeName(quoted)}});
    makePayload();
    {
        setup::Form1 f;
        toShortcuts(f);
        // The default path carries the quote and the apostrophe unchanged.
        EXPECT_EQ(f.ui()->Text1->text(), quoted + "/Programs/Valdrix 3.0");
        f.on_Command9_clicked();
        tickToFinish(f);
        EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join("\n").toStdString();
    }
    EXPECT_TRUE(
        QFileInfo(quoted + "/.local/share/valdrix/windows/system32/ripvdx3/rip.cab").isFile());
    EXPECT_TRUE(exists(quoted + "/Programs/Valdrix 3.0/valdrix 3.0.exe"));
    {
        setup::ResetProgramValues();
        install::resetProgramEnded();
        uninstall::Form1 u;
        ASSERT_TRUE(u.Form_Load());
        // The uninstaller removes the restore set, the install folder and the record.
        u.on_Command5_clicked();
        EXPECT_TRUE(u.failures().isEmpty()) << u.failures().join("\n").toStdString();
        EXPECT_FALSE(exists(quoted + "/.local/share/valdrix/windows/system32/ripvdx3"));
        EXPECT_FALSE(exists(quoted + "/Programs/Valdrix 3.0"));
        EXPECT_FALSE(recordKey());
    }

    // Three control characters in the home name: newline, carriage return and ESC.
    for (const char* name : {"h\nome", "h\rome", "h\x1bome"}) {
        SCOPED_TRACE(QByteArray(name).toPercentEncoding().toStdString());
        const QString home = path(name);
        QDir().mkpath(home);
        outsideSandbox({{"HOME", QFile::encodeName(home)}});
        const QStringList before = folders();
        setup::ResetProgramValues();
        install::resetProgramEnded();
        setup::Form1 f;
        dialogs.expectMessage(Answer::Ok);
        EXPECT_FALSE(f.Form_Load());
        ASSERT_FALSE(dialogs.messages().isEmpty());
        // The second byte of each name is its control character. Written as two upper-case hex
        // digits, it gives 0A, 0D or 1B for the message.
        const QString c = QString::number(uchar(name[1]), 16).rightJustified(2, '0').toUpper();
        EXPECT_EQ(dialogs.messages().last().text, "The name of the folder\n" + sandbox() + "/h\\x" +
                                                      c + "ome\nholds the control character U+00" +
                                                      c + ", impossible to continue");
        EXPECT_EQ(dialogs.messages().last().title, "Error");
        // The refusal comes at load time, so the sandbox's folders are as they were.
        EXPECT_EQ(folders(), before);
    }
}
