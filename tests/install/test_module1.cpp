/*
 * Checks the shared install helpers inside the sandbox that InstallTest gives each test: the
 * folder look-ups, the uninstall-record registry calls, the settings-key check, the guide opener
 * and the desktop and menu shortcut writers. `dialogs` answers and records message boxes, `ended`
 * counts program ends and `opened` collects the URLs handed to the desktop. The shortcut writers
 * build their entries from the InstallDir and SystemFolder globals, so each shortcut test sets
 * those first. A registry value can only be stored after CreateUninstallKey has made its key.
 */
#include "tests/install/installfixture.h"

#include "install/common/module1.h"
#include "platform/system/locations.h"
#include "platform/system/registry.h"
#include "platform/system/settingsstore.h"
#include "platform/value/failure.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

using namespace install;
using platform::ui::Answer;
using platform::ui::Icon;

// Adds nothing to InstallTest, so every test below starts from the fixture's fresh sandbox.
class Module1Test : public InstallTest {};

// The look-ups agree with platform::Locations and differ in their ending: the Windows and system
// folders have no trailing slash, while the temporary folder keeps one.
TEST_F(Module1Test, FolderLookupsGiveOurPrivateFolders) {
    const platform::Locations& l = platform::Locations::instance();
    QString w = GetWindowsFolder(), s = GetSystemFolder(), t = GetTempFolder();
    EXPECT_EQ(w, l.windowsFolder());
    EXPECT_EQ(s, l.systemFolder());
    EXPECT_EQ(t, l.tempFolder());
    EXPECT_FALSE(w.endsWith('/'));
    EXPECT_FALSE(s.endsWith('/'));
    EXPECT_TRUE(t.endsWith('/'));
    // The look-ups make nothing (a setup that ends early leaves nothing);
    // the installation makes the folders, private to the user.
    for (const QString& f : {w, s, t}) {
        EXPECT_TRUE(f.startsWith(sandbox() + "/"));
        EXPECT_FALSE(exists(f)) << f.toStdString();
    }
    // Only the Windows and system folders are made here; MakePrivateFolder must leave no group or
    // other read or write bit on them.
    for (const QString& f : {w, s}) {
        EXPECT_TRUE(MakePrivateFolder(f));
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
        EXPECT_EQ(QFile(f).permissions() &
                      (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                  QFile::Permissions());
    }
}

// A plain file named "data" blocks both the Windows and the system folder, so both live under it;
// the failure comes back as an empty string, not as a path.
TEST_F(Module1Test, FolderLookupThatCannotBeHadIsEmpty) {
    write("data", "a file where the data folder should be");
    EXPECT_EQ(GetWindowsFolder(), "");
    EXPECT_EQ(GetSystemFolder(), "");
    write("tmp", "a file where the temporary folder should be");
    EXPECT_EQ(GetTempFolder(), "");
}

// A second CreateUninstallKey on an existing record succeeds, keeps its values, shows no box and
// does not end the program.
TEST_F(Module1Test, CreateUninstallKeyKeepsAnExistingRecord) {
    EXPECT_TRUE(CreateUninstallKey(HKEY_LOCAL_MACHINE, kUninstallKey));
    SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "dirinst", REG_SZ, "/x/Valdrix 3.0");
    EXPECT_TRUE(CreateUninstallKey(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_EQ(QueryRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "dirinst", REG_SZ, QVariant()),
              "/x/Valdrix 3.0");
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(ended, 0);
}

// A file at "state/registry" stops the registry store from making its folder; the Ok answer is
// queued before the call so the one Stop box gets an answer, and the program ends exactly once.
TEST_F(Module1Test, CreateUninstallKeyFailureShowsErrorAndEnds) {
    write("state/registry", "a file where the registry folder should be");
    dialogs.expectMessage(Answer::Ok);
    EXPECT_FALSE(CreateUninstallKey(HKEY_LOCAL_MACHINE, kUninstallKey));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              "Error in the registry editor, impossible to continue\n"
              "Maybe the software is installed on your computer already");
    EXPECT_EQ(dialogs.messages()[0].title, "Error");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Stop);
    EXPECT_EQ(ended, 1);
}

TEST_F(Module1Test, SetRegistryValueConvertsAndNeedsTheKey) {
    // Storing into a key that does not exist yet creates neither the value nor the key.
    SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "lnkdes", REG_SZ, 1); // no key yet
    EXPECT_FALSE(platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine)
                     .keyExists(kUninstallKey));
    CreateUninstallKey(HKEY_LOCAL_MACHINE, kUninstallKey);
    SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "lnkdes", REG_SZ, 1);
    SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "lnkmen", REG_SZ, 0);
    // The value is stored under type 2, so the REG_SZ query below finds the type different and
    // returns its default.
    SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "two", 2, "x");
    SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "bin", REG_BINARY, QByteArray("\1\2", 2));
    // The string "42" stored as REG_DWORD is converted and read back as qint32 42; reading it
    // under type 7 gives the default.
    SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "num", REG_DWORD, "42");
    auto q = [](const char* name, int type) {
        return QueryRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, name, type, "default");
    };
    EXPECT_EQ(q("lnkdes", REG_SZ), QVariant("1"));
    EXPECT_EQ(q("lnkmen", REG_SZ), QVariant("0"));
    EXPECT_EQ(q("two", REG_SZ), QVariant("default"));
    EXPECT_EQ(q("bin", REG_BINARY), QVariant(QByteArray("\1\2", 2)));
    EXPECT_EQ(q("num", REG_DWORD), QVariant(qint32(42)));
    EXPECT_EQ(q("num", 7), QVariant("default"));
    // A value that cannot be converted to the asked type throws platform::Failure: plain text as
    // REG_BINARY, or "abc" as REG_DWORD.
    EXPECT_THROW(SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "b", REG_BINARY, "text"),
                 platform::Failure);
    EXPECT_THROW(SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "n", REG_DWORD, "abc"),
                 platform::Failure);
}

// When a stored value does not fit the query's buffer, the default comes back, here an invalid
// QVariant.
TEST_F(Module1Test, QueryRegistryValueKeepsToItsBuffers) {
    CreateUninstallKey(HKEY_LOCAL_MACHINE, kUninstallKey);
    SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "t1023", REG_SZ, QString(1023, 'a'));
    SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "t1024", REG_SZ, QString(1024, 'a'));
    SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "empty", REG_SZ, "");
    SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "big", REG_BINARY, QByteArray(4097, 'x'));
    auto q = [](const char* name, int type) {
        return QueryRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, name, type, QVariant());
    };
    EXPECT_EQ(q("t1023", REG_SZ).toString(), QString(1023, 'a'));
    // 1023 characters come back whole, while 1024 give the default.
    EXPECT_FALSE(q("t1024", REG_SZ).isValid());
    // The buffer counts characters, whatever bytes an accented letter takes.
    const QString accented = QString(600, QChar(0xe8)) + QString(423, 'a');
    // 600 accented letters plus 423 plain ones make 1023 characters, far more than 1023 bytes in
    // UTF-8, yet the value still fits; one more letter (a1024) does not.
    SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "a1023", REG_SZ, accented);
    SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "a1024", REG_SZ, accented + QChar(0xe0));
    EXPECT_EQ(q("a1023", REG_SZ).toString(), accented);
    EXPECT_FALSE(q("a1024", REG_SZ).isValid());
    // An empty string is a value, not a miss: it comes back as an empty QString, never as the
    // default.
    EXPECT_EQ(q("empty", REG_SZ), QVariant(QString()));
    // 4097 bytes of binary exceed the binary buffer, so the default comes back.
    EXPECT_FALSE(q("big", REG_BINARY).isValid());
    EXPECT_FALSE(q("missing", REG_SZ).isValid());
    // Stored bytes are taken in the form asked for.
    EXPECT_EQ(q("empty", REG_BINARY), QVariant(QByteArray(1, '\0')));
    // A query into a key that does not exist also gives the default.
    EXPECT_FALSE(
        QueryRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Nothing", "x", REG_SZ, QVariant())
            .isValid());
}

// Without the record, RequireUninstallKey shows one Stop box, ends the program and returns false.
// With the record it returns true and does not end it again, so `ended` stays at 1.
TEST_F(Module1Test, RequireUninstallKeyEndsWithoutTheRecord) {
    dialogs.expectMessage(Answer::Ok);
    EXPECT_FALSE(RequireUninstallKey(HKEY_LOCAL_MACHINE, kUninstallKey));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              "Impossible to continue, maybe the software has been removed already");
    EXPECT_EQ(dialogs.messages()[0].title, "Error");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Stop);
    EXPECT_EQ(ended, 1);

    CreateUninstallKey(HKEY_LOCAL_MACHINE, kUninstallKey);
    EXPECT_TRUE(RequireUninstallKey(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_EQ(ended, 1);
}

// CheckSettingsKey sets NoSettingsKey to 1 when the program has no saved settings and otherwise
// leaves it untouched, so the test resets it by hand at each step.
TEST_F(Module1Test, CheckSettingsKeyLooksAtTheSettingsArea) {
    QString key = kSettingsKeyPrefix + "Valdrix 3.0";
    CheckSettingsKey(HKEY_CURRENT_USER, key);
    EXPECT_EQ(NoSettingsKey, 1);
    NoSettingsKey = 0;
    ASSERT_TRUE(platform::SaveSetting("Valdrix 3.0", "s", "k", "v"));
    CheckSettingsKey(HKEY_CURRENT_USER, key);
    EXPECT_EQ(NoSettingsKey, 0);
    NoSettingsKey = 7;
    CheckSettingsKey(HKEY_CURRENT_USER, key);
    EXPECT_EQ(NoSettingsKey, 7); // left as it was
}

TEST_F(Module1Test, OpenUserGuideOpensWebAddressesAsTheyAre) {
    InstallDir = path("home/Programs/Valdrix 3.0");
    // The scheme is matched in any case, so "HtTp" counts as a web address and is opened
    // unchanged.
    OpenUserGuide("HtTp://example.org/x");
    OpenUserGuide("https://example.org/y");
    // Any argument that is not an http or https address is ignored: the guide inside InstallDir is
    // opened instead.
    OpenUserGuide("/somewhere/else.htm");
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QUrl("HtTp://example.org/x"));
    EXPECT_EQ(opened[1], QUrl("https://example.org/y"));
    EXPECT_EQ(opened[2], QUrl::fromLocalFile(path("home/Programs/Valdrix 3.0/guide/guide.htm")));
}

// Writing the shortcut again after InstallDir moves leaves a single .desktop file that points at
// the new folder. Exec is quoted and Path ends with a slash.
TEST_F(Module1Test, DesktopShortcutIsRewrittenInPlace) {
    InstallDir = path("home/Programs/Valdrix 3.0");
    CreateDesktopShortcut(kDesktopShortcut);
    InstallDir = path("home/Other/Valdrix 3.0");
    CreateDesktopShortcut(kDesktopShortcut);
    EXPECT_EQ(QDir(path("home/Desktop")).entryList(QDir::Files),
              QStringList{"Valdrix 3.0.desktop"});
    QString t = read(path("home/Desktop/Valdrix 3.0.desktop"));
    EXPECT_TRUE(t.contains("Exec=\"" + path("home/Other/Valdrix 3.0/valdrix 3.0.exe") + "\"\n"));
    EXPECT_TRUE(t.contains("Path=" + path("home/Other/Valdrix 3.0/") + "\n"));
    EXPECT_TRUE(t.contains("Comment=Valdrix 3.0 by Corvanti\n"));
    // No icon file could be made: the entry names the program's own one.
    EXPECT_TRUE(t.contains("Icon=" + path("home/Other/Valdrix 3.0/graph07.ico") + "\n"));
}

// CreateMenuShortcuts("") writes its three entries into an existing submenu folder without
// touching notes.txt, the user's file there.
TEST_F(Module1Test, MenuShortcutsKeepOtherFilesOfTheirFolder) {
    InstallDir = path("home/Programs/Valdrix 3.0");
    SystemFolder = GetSystemFolder();
    write("home/.local/share/applications/Valdrix 3.0/notes.txt", "mine");
    CreateMenuShortcuts("");
    QString m = path("home/.local/share/applications/Valdrix 3.0/");
    EXPECT_EQ(QDir(m).entryList(QDir::Files, QDir::Name),
              (QStringList{"Guide.desktop", "Uninstall Valdrix 3.0.desktop", "Valdrix 3.0.desktop",
                           "notes.txt"}));
    EXPECT_EQ(read(m + "notes.txt"), "mine");
    QString guide = read(m + "Guide.desktop");
    // The guide entry opens the page through xdg-open with its path quoted, whereas the
    // uninstaller's Exec is left unquoted.
    EXPECT_TRUE(guide.contains("Exec=xdg-open \"" + InstallDir + "/guide/guide.htm\"\n"));
    EXPECT_TRUE(guide.contains("Icon=text-html\n"));
    QString un = read(m + "Uninstall Valdrix 3.0.desktop");
    EXPECT_TRUE(un.contains("Exec=" + SystemFolder + "/uninstallvdx3.exe\n"));
    EXPECT_TRUE(un.contains("Path=" + SystemFolder + "/\n"));
    // Unlike the desktop entry, the program's menu entry carries no Comment line.
    EXPECT_FALSE(read(m + "Valdrix 3.0.desktop").contains("Comment="));
    // The program is filed under Office too; the guide and the uninstaller
    // stand in the program's own submenu alone.
    EXPECT_TRUE(read(m + "Valdrix 3.0.desktop").contains("Categories=Office;Finance;\n"));
    for (const char* entry : {"Guide.desktop", "Uninstall Valdrix 3.0.desktop"})
        EXPECT_FALSE(read(m + entry).contains("Categories=")) << entry;
}

// The writer makes any missing parent folders of the submenu itself.
TEST_F(Module1Test, MenuShortcutsMakeAMissingProgramsFolder) {
    // A fresh account has no applications folder yet.
    QDir(path("home/.local/share/applications")).removeRecursively();
    InstallDir = path("home/Programs/Valdrix 3.0");
    CreateMenuShortcuts("");
    EXPECT_TRUE(exists(path("home/.local/share/applications/Valdrix 3.0/Guide.desktop")));
}

// A file where the applications folder should be makes the writer throw before it creates any
// submenu folder.
TEST_F(Module1Test, MenuShortcutsFailWhereTheProgramsFolderCannotBeMade) {
    QDir(path("home/.local/share/applications")).removeRecursively();
    QFile blocker(path("home/.local/share/applications"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    InstallDir = path("home/Programs/Valdrix 3.0");
    EXPECT_THROW(CreateMenuShortcuts(""), platform::Failure);
    EXPECT_FALSE(exists(path("home/.local/share/applications/Valdrix 3.0")));
}

// When the submenu folder is a symbolic link, the writer throws, and the snapshot shows that no
// file behind the link changed.
TEST_F(Module1Test, MenuFolderBehindALinkIsNotWrittenThrough) {
    write("home/mine/Valdrix 3.0.desktop", "[Desktop Entry]\nName=mine\n");
    write("home/mine/notes.txt", "mine");
    QMap<QString, QByteArray> canary = snapshot(path("home/mine"));
    ASSERT_TRUE(QFile::link(path("home/mine"), path("home/.local/share/applications/Valdrix 3.0")));
    InstallDir = path("home/Programs/Valdrix 3.0");
    EXPECT_THROW(CreateMenuShortcuts(""), platform::Failure);
    EXPECT_EQ(snapshot(path("home/mine")), canary);
}

// The icon of the program shortcuts is a PNG made from the installed ICO,
// its largest picture; desktops draw PNG where ICO may show nothing.
TEST_F(Module1Test, ShortcutsCarryAPngIconMadeFromTheProgramIcon) {
    InstallDir = path("home/Programs/Valdrix 3.0");
    SystemFolder = GetSystemFolder();
    QFile ico(QStringLiteral(VDX_SOURCE_DIR "/app/shell/resources/graph07.ico"));
    ASSERT_TRUE(ico.open(QIODevice::ReadOnly));
    write(InstallDir + "/graph07.ico", ico.readAll());
    write("home/mine.png", "my picture");
    // A link already stands at the PNG's place; the writer must replace the link itself and never
    // write through it into the file it points to.
    ASSERT_TRUE(QFile::link(path("home/mine.png"), InstallDir + "/graph07.png"));
    CreateDesktopShortcut(kDesktopShortcut);
    CreateMenuShortcuts("");
    const QString png = InstallDir + "/graph07.png";
    EXPECT_EQ(read(path("home/mine.png")), "my picture"); // a link there is replaced
    EXPECT_FALSE(QFileInfo(png).isSymLink());
    QImageReader reader(png);
    EXPECT_EQ(reader.format(), "png");
    // 48 by 48 is the size of the largest picture in the ICO.
    EXPECT_EQ(reader.size(), QSize(48, 48));
    const QString m = path("home/.local/share/applications/Valdrix 3.0/");
    // The desktop entry and the two menu entries all name the PNG. The guide entry is left out
    // because it names the text-html icon instead.
    for (const QString& entry : {path("home/Desktop/Valdrix 3.0.desktop"),
                                 m + "Valdrix 3.0.desktop", m + "Uninstall Valdrix 3.0.desktop"})
        EXPECT_TRUE(QString(read(entry)).contains("\nIcon=" + png + "\n")) << entry.toStdString();
}

// An earlier version wrote the same entries under ".lnk" names: writing the
// shortcuts replaces them, and only them (entries into the install folder).
TEST_F(Module1Test, ShortcutsReplaceTheEntriesOfAnEarlierVersion) {
    InstallDir = path("home/Programs/Valdrix 3.0");
    const QString m = path("home/.local/share/applications/Valdrix 3.0/");
    const QByteArray old = "[Desktop Entry]\nType=Application\nName=Valdrix 3.0\nExec=\"" +
                           InstallDir.toUtf8() + "/valdrix 3.0.exe\"\n";
    // An old ".lnk" desktop entry whose Exec points into the install folder is one of ours, so it
    // is deleted.
    write("home/Desktop/Valdrix 3.0.lnk", old);
    write(m + "Valdrix 3.0.lnk", old);
    write(m + "Guide.lnk", old);
    // These bytes are not a desktop entry, so the file is not ours and must survive.
    const QByteArray windows("L\0\0\0 not an entry of ours", 26);
    write(m + "Uninstall Valdrix 3.0.lnk", windows);
    write("home/mine.lnk", old);
    // Guide.lnk is made a symbolic link to a user file holding an entry of ours; because it is a
    // link, both it and its target are left alone.
    ASSERT_TRUE(QFile::remove(m + "Guide.lnk"));
    ASSERT_TRUE(QFile::link(path("home/mine.lnk"), m + "Guide.lnk"));
    CreateDesktopShortcut(kDesktopShortcut);
    CreateMenuShortcuts("");
    // Only the new entry is left on the desktop; the old ".lnk" file there has gone.
    EXPECT_EQ(QDir(path("home/Desktop")).entryList(QDir::Files),
              QStringList{"Valdrix 3.0.desktop"});
    EXPECT_FALSE(exists(m + "Valdrix 3.0.lnk"));
    EXPECT_TRUE(QFileInfo(m + "Guide.lnk").isSymLink()); // a link is none of ours
    EXPECT_EQ(read(path("home/mine.lnk")), old);
    EXPECT_EQ(read(m + "Uninstall Valdrix 3.0.lnk"), windows);
}
