/*
 * Tests how shortcuts are written as desktop entries. desktopEntryText turns a Shortcut into entry
 * text; saveShortcut and replaceFile write files; isShortcutFile recognizes entries by their
 * content; oldShortcutName maps entry names to the older shortcut names. From the cases here,
 * Shortcut's first field is the target, the second the icon, the third the working folder, the
 * fourth the comment and the sixth the categories. The file tests check that saving replaces a
 * symbolic link rather than writing through it, leaves no temporary beside the file, sets the
 * owner execute bit and fails in a missing folder.
 */
#include "platform/system/shortcut.h"
#include "platform/value/failure.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>

using platform::Shortcut;

class ShortcutTest : public testsupport::SandboxTest {
protected:
    // A file that cannot be opened fails the test with its name and returns an empty array.
    QByteArray read(const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll();
    }
    // Creates parent folders first; the ASSERT only ends this helper, not the calling test.
    void write(const QString& file, const QByteArray& data) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

TEST_F(ShortcutTest, ProgramShortcutIsAnApplicationEntry) {
    Shortcut s{"/home/u/Programs/Valdrix 3.0/valdrix 3.0.exe",
               "/home/u/Programs/Valdrix 3.0/graph07.png",
               "/home/u/Programs/Valdrix 3.0/",
               "Valdrix 3.0 by Corvanti",
               "",
               ""};
    // Name comes from the entry's file name without its extension, not from the Shortcut; Exec is
    // quoted because the target has spaces.
    EXPECT_EQ(platform::desktopEntryText("/d/Valdrix 3.0.desktop", s),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Valdrix 3.0\n"
              "Exec=\"/home/u/Programs/Valdrix 3.0/valdrix 3.0.exe\"\n"
              "Path=/home/u/Programs/Valdrix 3.0/\n"
              "Icon=/home/u/Programs/Valdrix 3.0/graph07.png\n"
              "Comment=Valdrix 3.0 by Corvanti\n");
}

TEST_F(ShortcutTest, ReservedCharactersAreQuotedInExec) {
    // The target holds every character the Exec quoting must handle; the empty working folder,
    // comment and categories leave their keys out.
    Shortcut s{"/a/50% \"$x\"\\b", "", "", "", "", ""};
    QString t = platform::desktopEntryText("/d/X.desktop", s);
    // Exec quoting (\" \$ \\), then the string escape doubles each backslash.
    EXPECT_TRUE(t.contains("Exec=\"/a/50%% \\\\\"\\\\$x\\\\\"\\\\\\\\b\"\n")) << t.toStdString();
    EXPECT_FALSE(t.contains("Path="));
    EXPECT_FALSE(t.contains("Comment="));
    EXPECT_FALSE(t.contains("Categories="));
}

TEST_F(ShortcutTest, GuideShortcutOpensThePageFromTheMenu) {
    // A document target is opened through xdg-open; the icon may be a theme name and is written as
    // given.
    Shortcut s{"/p/Valdrix 3.0/guide/guide.htm",
               "text-html",
               "/p/Valdrix 3.0/guide/",
               "",
               "",
               "Office;Finance;"};
    EXPECT_EQ(platform::desktopEntryText("/m/Guide.desktop", s),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Guide\n"
              "Exec=xdg-open \"/p/Valdrix 3.0/guide/guide.htm\"\n"
              "Path=/p/Valdrix 3.0/guide/\n"
              "Icon=text-html\n"
              "Categories=Office;Finance;\n");
}

TEST_F(ShortcutTest, EntryNamesFollowTheWindowsNames) {
    struct Case {
        const char* entry;
        const char* old;
    };
    // Only a .desktop extension, matched in any case, becomes .lnk; other names come back
    // unchanged.
    const Case cases[] = {{"Valdrix 3.0.desktop", "Valdrix 3.0.lnk"},
                          {"Guide.DESKTOP", "Guide.lnk"},
                          {"Uninstall Valdrix 3.0.desktop", "Uninstall Valdrix 3.0.lnk"},
                          {"notes.txt", "notes.txt"}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::oldShortcutName(c.entry), c.old) << c.entry;
    // The entry's Name is the same for both file names.
    for (const char* file : {"/d/Valdrix 3.0.lnk", "/d/Valdrix 3.0.desktop"})
        EXPECT_TRUE(platform::desktopEntryText(file, Shortcut{"/x", "", "", "", "", ""})
                        .contains("\nName=Valdrix 3.0\n"));
}

TEST_F(ShortcutTest, SaveRewritesOneExecutableFile) {
    QDir().mkpath(path("Desktop"));
    QString link = path("Desktop/Valdrix 3.0.desktop");
    platform::saveShortcut(link, Shortcut{"/x/one", "", "", "", "", ""});
    // A second save replaces the first; a target without spaces is written to Exec unquoted.
    platform::saveShortcut(link, Shortcut{"/x/two", "", "", "", "", ""});
    EXPECT_TRUE(read(link).contains("Exec=/x/two\n"));
    EXPECT_TRUE(QFile(link).permissions() & QFile::ExeOwner);
    // Hidden files are listed too, so a leftover temporary would fail this check.
    EXPECT_EQ(QDir(path("Desktop")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Valdrix 3.0.desktop"});
    EXPECT_TRUE(platform::isShortcutFile(link));
}

// A link at the shortcut's place (or the icon's) is replaced; the file it
// points to stays byte for byte.
TEST_F(ShortcutTest, SaveReplacesALinkInsteadOfWritingThroughIt) {
    const QByteArray canary = "[Desktop Entry]\nName=mine, behind a link\n";
    write(path("dotfiles/mine.desktop"), canary);
    write(path("dotfiles/icon.png"), "my picture");
    QDir().mkpath(path("Desktop"));
    const QString link = path("Desktop/Valdrix 3.0.desktop");
    ASSERT_TRUE(QFile::link(path("dotfiles/mine.desktop"), link));
    ASSERT_TRUE(QFile::link(path("dotfiles/icon.png"), path("Desktop/icon.png")));
    // isShortcutFile rejects a symbolic link even though it points to a valid entry.
    EXPECT_FALSE(platform::isShortcutFile(link)); // a link is none of ours

    platform::saveShortcut(link, Shortcut{"/x/valdrix", "", "", "", "", ""});
    // replaceFile replaces a link at the given path in the same way, here with owner-only read and
    // write.
    platform::replaceFile(path("Desktop/icon.png"), "new", QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(read(path("dotfiles/mine.desktop")), canary);
    EXPECT_EQ(read(path("dotfiles/icon.png")), "my picture");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(read(link).contains("Exec=/x/valdrix\n"));
    EXPECT_EQ(read(path("Desktop/icon.png")), "new");
    // Sorting without regard to case keeps the expected order fixed.
    EXPECT_EQ(
        QDir(path("Desktop")).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase),
        (QStringList{"icon.png", "Valdrix 3.0.desktop"}));
}

TEST_F(ShortcutTest, OnlyOurEntriesCountAsShortcutFiles) {
    // The content is judged, not the extension: a .lnk file holding an entry counts.
    write(path("a.lnk"), "[Desktop Entry]\nType=Application\n");
    write(path("b.lnk"), "L\0\0\0 a Windows shortcut");
    write(path("c.lnk"), "");
    EXPECT_TRUE(platform::isShortcutFile(path("a.lnk")));
    EXPECT_FALSE(platform::isShortcutFile(path("b.lnk")));
    EXPECT_FALSE(platform::isShortcutFile(path("c.lnk")));
    EXPECT_FALSE(platform::isShortcutFile(path("missing.lnk")));
    // A folder is not a shortcut file either.
    EXPECT_FALSE(platform::isShortcutFile(sandbox()));
}

TEST_F(ShortcutTest, SaveIntoAMissingFolderFails) {
    // saveShortcut does not create the missing folder.
    EXPECT_THROW(
        platform::saveShortcut(path("nowhere/x.desktop"), Shortcut{"/x", "", "", "", "", ""}),
        platform::Failure);
}
