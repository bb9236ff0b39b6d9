/*
 * Tests the install path rules on folders the fixture builds under path(). DriveRoot maps the
 * program's own folders to the home with a trailing slash, and paths elsewhere to "/".
 * InstallFolderRefusal returns the exact reason a folder is refused, or "" when it is accepted,
 * and IsValidatedInstallFolder must agree with that text being empty. IsPrivateFolder accepts a
 * real folder with owner-only permissions. Locations falls back to the account's own home and
 * temporary folder when HOME or TMPDIR cannot be used, and LocationsRefusal(true) and
 * LocationsRefusal(false) are checked for each case.
 */
#include "tests/install/installfixture.h"

#include "install/common/installpaths.h"
#include "platform/system/locations.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

using install::IsValidatedInstallFolder;

class InstallPathsTest : public InstallTest {};

TEST_F(InstallPathsTest, DriveRootOfOurFoldersIsTheHome) {
    const platform::Locations& l = platform::Locations::instance();
    // windowsFolder lies inside the home, so its drive root is the home plus "/", just as for any
    // deeper path such as home/x/y.
    EXPECT_EQ(install::DriveRoot(l.windowsFolder()), l.homeFolder() + "/");
    EXPECT_EQ(install::DriveRoot(l.homeFolder() + "/x/y"), l.homeFolder() + "/");
    EXPECT_EQ(install::DriveRoot("/opt/elsewhere"), "/");
}

TEST_F(InstallPathsTest, ValidatedInstallFolderRule) {
    const platform::Locations& l = platform::Locations::instance();
    QString good = path("home/Programs/Valdrix 3.0");
    write("home/Programs/Valdrix 3.0/valdrix 3.0.exe", "x");
    write("home/Programs/Empty/Valdrix 3.0/readme", "x");
    write("home/Programs/Dirlink/Valdrix 3.0/valdrix 3.0.exe", "x");
    QDir().mkpath(path("home/Programs/Linked"));
    // The whole folder becomes a link to the good one, so it meets the "symbolic link" refusal
    // while holding a real program.
    QFile::link(good, path("home/Programs/Linked/Valdrix 3.0"));
    // Only the program file is a link here; the folder itself still passes, so the state of files
    // inside is not part of this rule.
    QFile::link(path("home/Programs/Valdrix 3.0/valdrix 3.0.exe"),
                path("home/Programs/Empty/Valdrix 3.0/valdrix 3.0.exe"));
    write("home/Programs/Wrong/valdrix 3.0.exe", "x");
    write("home/Programs/File/Valdrix 3.0", "a file");
    // A home reached through a link is still the home.
    QFile::link(l.homeFolder(), path("homelink"));

    // Refusals are compared as exact strings. "plain" covers a trailing slash, "..", relative and
    // empty input, and "name" covers any folder whose last part is not the product name, the root
    // and the home among them.
    const QString plain = "it is no plain absolute path";
    const QString name = "its name is not Valdrix 3.0";
    struct Case {
        QString folder;
        QString refusal; // "" when it passes
    } cases[] = {
        {good, ""},
        {good + "/", plain},
        {path("home/Programs/../Programs/Valdrix 3.0"), plain},
        {"Programs/Valdrix 3.0", plain},
        {"", plain},
        {"/", name},
        {l.homeFolder(), name},
        {path(""), name}, // above the home
        {path("homelink"), name},
        {l.systemFolder(), name},
        {l.windowsFolder(), name},
        {l.tempFolder(), plain},
        {l.desktopFolder(), name},
        {l.programsMenuFolder(), name},
        {path("home/Programs/Wrong"), name},
        {path("home/Programs/Empty/Valdrix 3.0"), ""}, // its program file is a link: damaged
        {path("home/Programs/Linked/Valdrix 3.0"), "it is a symbolic link"},
        {path("home/Programs/File/Valdrix 3.0"), "it is not a folder"},
        {path("home/Programs/Missing/Valdrix 3.0"), ""}, // not there (repair makes it)
        {path("homelink/Programs/Valdrix 3.0"), ""},
    };
    // Both functions are checked on every case, so the boolean form cannot drift from the refusal
    // text.
    for (const Case& c : cases) {
        EXPECT_EQ(install::InstallFolderRefusal(c.folder), c.refusal) << c.folder.toStdString();
        EXPECT_EQ(IsValidatedInstallFolder(c.folder), c.refusal.isEmpty())
            << c.folder.toStdString();
    }
    if (geteuid() == 0) { // only root can hand a folder to someone else
        // The ownership is handed back to root right after, so the fixture can still clean the
        // folder up.
        ASSERT_EQ(chown(QFile::encodeName(good).constData(), 65534, 65534), 0);
        EXPECT_EQ(install::InstallFolderRefusal(good), "it belongs to another user");
        ASSERT_EQ(chown(QFile::encodeName(good).constData(), 0, 0), 0);
    }
}

TEST_F(InstallPathsTest, PrivateFolderBelongsToTheUserAlone) {
    QDir().mkpath(path("own"));
    QFile::setPermissions(path("own"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A trailing slash does not change the answer here, unlike the install folder rule, where it
    // is refused as no plain path.
    EXPECT_TRUE(install::IsPrivateFolder(path("own")));
    EXPECT_TRUE(install::IsPrivateFolder(path("own") + "/"));
    QFile::setPermissions(path("own"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::WriteOther | QFile::ReadOther | QFile::ExeOther);
    EXPECT_FALSE(install::IsPrivateFolder(path("own")));
    QDir().mkpath(path("group"));
    QFile::setPermissions(path("group"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::WriteGroup);
    EXPECT_FALSE(install::IsPrivateFolder(path("group")));
    QDir().mkpath(path("real"));
    QFile::setPermissions(path("real"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::link(path("real"), path("link"));
    // A link to a private folder is refused even though its target passes, and a missing path
    // gives false instead of an error.
    EXPECT_FALSE(install::IsPrivateFolder(path("link")));
    EXPECT_FALSE(install::IsPrivateFolder(path("missing")));
    if (geteuid() == 0) { // only root can hand a folder to someone else
        QDir().mkpath(path("theirs"));
        ASSERT_EQ(chown(QFile::encodeName(path("theirs")).constData(), 65534, 65534), 0);
        QFile::setPermissions(path("theirs"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_FALSE(install::IsPrivateFolder(path("theirs")));
    }
}

// The home, when HOME is unset, empty or relative, is the account's own
// (from the user database), never the root or a folder under the current
// one; a relative TMPDIR is ignored as relative XDG folders are. Neither
// keeps setup or the uninstaller from running.
TEST_F(InstallPathsTest, HomeAndTemporaryFolderFromTheAccountWhenTheEnvironmentCannotSay) {
    // The expected fallback home is pw_dir of the effective user. The test stops when that is not
    // absolute, because the comparison would then mean nothing.
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    const QString account = QFile::decodeName(me->pw_dir);
    ASSERT_TRUE(account.startsWith('/')) << "the account has no absolute home";
    // This is the fallback when TMPDIR is unusable. For uid 1000 it is "/tmp/valdrix-1000/", with
    // the trailing slash that tempFolder also returns.
    const QString tmp = QStringLiteral("/tmp/valdrix-%1/").arg(::getuid());
    struct Case {
        const char* what;
        // An empty QByteArray ({}) marks the variable as unset, as the case names show.
        QList<std::pair<const char*, QByteArray>> environment;
        QString home;
        QString temp;
    };
    const Case cases[] = {
        {"HOME unset", {{"HOME", {}}}, account, path("tmpdir/valdrix-%1/").arg(::getuid())},
        {"HOME relative",
         {{"HOME", "rel-home"}},
         account,
         path("tmpdir/valdrix-%1/").arg(::getuid())},
        {"TMPDIR relative", {{"TMPDIR", "rel-tmp"}}, path("home"), tmp},
        {"TMPDIR unset", {{"TMPDIR", {}}}, path("home"), tmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The environment is changed before Locations is read, and every folder below is expected
        // to follow from the new home.
        outsideSandbox(c.environment);
        const platform::Locations& l = platform::Locations::instance();
        EXPECT_EQ(l.homeFolder(), c.home);
        EXPECT_EQ(l.dataFolder(), c.home + "/.local/share/valdrix");
        EXPECT_EQ(l.configFolder(), c.home + "/.config");
        EXPECT_EQ(l.tempFolder(), c.temp);
        EXPECT_EQ(install::LocationsRefusal(true), QString());
        EXPECT_EQ(install::LocationsRefusal(false), QString());
    }
    // A home at the root is no place for a per-user installation; the
    // uninstaller, which works from the record, still runs.
    outsideSandbox({{"HOME", "/"}});
    EXPECT_EQ(install::LocationsRefusal(true),
              "The home folder is the root folder /, impossible to continue");
    EXPECT_EQ(install::LocationsRefusal(false), QString());
    // A temporary folder whose name is not UTF-8 stops setup only.
    outsideSandbox({{"TMPDIR", QFile::encodeName(path("")) + "/t\xe9mp"}});
    // The byte that is not UTF-8 shows in the refusal escaped as \xE9, so the folder can still be
    // named in the message.
    EXPECT_TRUE(install::LocationsRefusal(true).contains("t\\xE9mp"))
        << install::LocationsRefusal(true).toStdString();
    EXPECT_EQ(install::LocationsRefusal(false), QString());
}
