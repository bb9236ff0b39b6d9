#include "tests/install/installfixture.h"

#include "install/common/installpaths.h"
#include "platform/system/locations.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using install::IsValidatedInstallFolder;

class InstallPathsTest : public InstallTest {};

TEST_F(InstallPathsTest, DriveRootOfOurFoldersIsTheHome) {
    const platform::Locations& l = platform::Locations::instance();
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
    QFile::link(good, path("home/Programs/Linked/Valdrix 3.0"));
    QFile::link(path("home/Programs/Valdrix 3.0/valdrix 3.0.exe"),
                path("home/Programs/Empty/Valdrix 3.0/valdrix 3.0.exe"));
    write("home/Programs/Wrong/valdrix 3.0.exe", "x");
    write("home/Programs/File/Valdrix 3.0", "a file");
    // A home reached through a link is still the home.
    QFile::link(l.homeFolder(), path("homelink"));

    struct Case {
        QString folder;
        bool withProgram;
        bool withoutProgram;
    } cases[] = {
        {good, true, true},
        {good + "/", false, false},                                    // not normalised
        {path("home/Programs/../Programs/Valdrix 3.0"), false, false}, // not normalised
        {"Programs/Valdrix 3.0", false, false},                        // relative
        {"", false, false},
        {"/", false, false},
        {l.homeFolder(), false, false},
        {path(""), false, false}, // above the home
        {path("homelink"), false, false},
        {l.systemFolder(), false, false},
        {l.windowsFolder(), false, false},
        {l.tempFolder(), false, false},
        {l.desktopFolder(), false, false},
        {l.programsMenuFolder(), false, false},
        {path("home/Programs/Wrong"), false, false},              // wrong last part
        {path("home/Programs/Empty/Valdrix 3.0"), false, true},   // program file is a link
        {path("home/Programs/Linked/Valdrix 3.0"), false, false}, // the folder is a link
        {path("home/Programs/File/Valdrix 3.0"), false, false},
        {path("home/Programs/Missing/Valdrix 3.0"), false, true}, // not there (repair makes it)
        {path("homelink/Programs/Valdrix 3.0"), true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidatedInstallFolder(c.folder, true), c.withProgram)
            << c.folder.toStdString();
        EXPECT_EQ(IsValidatedInstallFolder(c.folder, false), c.withoutProgram)
            << c.folder.toStdString();
    }
}

TEST_F(InstallPathsTest, PrivateFolderBelongsToTheUserAlone) {
    QDir().mkpath(path("own"));
    QFile::setPermissions(path("own"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
