#include "platform/system/shortcut.h"
#include "platform/value/failure.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>

using platform::Shortcut;

class ShortcutTest : public testsupport::SandboxTest {
protected:
    QString read(const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }
};

TEST_F(ShortcutTest, ProgramShortcutIsAnApplicationEntry) {
    Shortcut s{"/home/u/Programs/Valdrix 3.0/valdrix 3.0.exe",
               "/home/u/Programs/Valdrix 3.0/valdrix 3.0.exe", "/home/u/Programs/Valdrix 3.0/",
               "Valdrix 3.0 by Corvanti", ""};
    EXPECT_EQ(platform::desktopEntryText("/d/Valdrix 3.0.lnk", s),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Valdrix 3.0\n"
              "Exec=\"/home/u/Programs/Valdrix 3.0/valdrix 3.0.exe\"\n"
              "Path=/home/u/Programs/Valdrix 3.0/\n"
              "Icon=/home/u/Programs/Valdrix 3.0/valdrix 3.0.exe\n"
              "Comment=Valdrix 3.0 by Corvanti\n");
}

TEST_F(ShortcutTest, ReservedCharactersAreQuotedInExec) {
    Shortcut s{"/a/50% \"$x\"\\b", "", "", "", ""};
    QString t = platform::desktopEntryText("/d/X.lnk", s);
    // Exec quoting (\" \$ \\), then the string escape doubles each backslash.
    EXPECT_TRUE(t.contains("Exec=\"/a/50%% \\\\\"\\\\$x\\\\\"\\\\\\\\b\"\n")) << t.toStdString();
    EXPECT_FALSE(t.contains("Path="));
    EXPECT_FALSE(t.contains("Comment="));
}

TEST_F(ShortcutTest, GuideShortcutLinksToThePage) {
    Shortcut s{"/p/Valdrix 3.0/guide/guide.htm", "/p/Valdrix 3.0/guide/guide.htm",
               "/p/Valdrix 3.0/guide/", "", ""};
    EXPECT_EQ(platform::desktopEntryText("/m/Guide.lnk", s),
              "[Desktop Entry]\n"
              "Type=Link\n"
              "Name=Guide\n"
              "URL=file:///p/Valdrix%203.0/guide/guide.htm\n"
              "Icon=/p/Valdrix 3.0/guide/guide.htm\n");
}

TEST_F(ShortcutTest, SaveRewritesOneExecutableFile) {
    QDir().mkpath(path("Desktop"));
    QString link = path("Desktop/Valdrix 3.0.lnk");
    platform::saveShortcut(link, Shortcut{"/x/one", "", "", "", ""});
    platform::saveShortcut(link, Shortcut{"/x/two", "", "", "", ""});
    EXPECT_TRUE(read(link).contains("Exec=/x/two\n"));
    EXPECT_TRUE(QFile(link).permissions() & QFile::ExeOwner);
    EXPECT_EQ(QDir(path("Desktop")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Valdrix 3.0.lnk"});
}

TEST_F(ShortcutTest, SaveIntoAMissingFolderFails) {
    EXPECT_THROW(platform::saveShortcut(path("nowhere/x.lnk"), Shortcut{"/x", "", "", "", ""}),
                 platform::Failure);
}
