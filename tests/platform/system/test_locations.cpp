#include "platform/system/locations.h"
#include "tests/support/child.h"
#include "tests/support/sandbox.h"

#include <QDir>

#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using platform::joinPath;
using platform::Locations;

class LocationsTest : public testsupport::SandboxTest {};

TEST_F(LocationsTest, EveryLocationLiesInTheSandbox) {
    const Locations& l = Locations::instance();
    for (const QString& p : {l.homeFolder(), l.configFolder(), l.stateFolder(), l.dataFolder(),
                             l.windowsFolder(), l.systemFolder(), l.tempFolder(), l.desktopFolder(),
                             l.programsMenuFolder(), l.programFolder()})
        EXPECT_TRUE(p.startsWith(sandbox() + "/")) << p.toStdString();
    EXPECT_TRUE(l.tempFolder().endsWith('/'));
}

TEST_F(LocationsTest, ExchangeDriveIsFirstMediumOrNone) {
    EXPECT_EQ(Locations::instance().exchangeDrive(), "");
    QDir().mkpath(path("media/usb2"));
    QDir().mkpath(path("media/usb1"));
    EXPECT_EQ(Locations::instance().exchangeDrive(), path("media/usb1"));
}

namespace {

bool mountMedium(const QString& path) {
    return QDir().mkpath(path) &&
           mount("stick", QFile::encodeName(path).constData(), "tmpfs", 0, "size=64k") == 0;
}

} // namespace

// The stick is found under the account's own name, whatever USER says: the
// name comes from the user database, for the user the program runs as.
TEST(ExchangeDrive, TheAccountNameComesFromTheSystem) {
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    const QString account = QString::fromLocal8Bit(me->pw_name);
    EXPECT_EQ(platform::accountName(), account);
    for (const char* user : {static_cast<const char*>(nullptr), "", "nobody", "../../tmp"}) {
        SCOPED_TRACE(user ? user : "USER unset");
        const std::optional<int> result = testsupport::runInChild(
            [&] {
                // /run is a folder every system has; a fresh one here hides
                // nothing of the real one outside this process.
                if (!testsupport::privateMounts() ||
                    mount("run", "/run", "tmpfs", 0, "size=64k") != 0)
                    return 2;
                const QString stick = "/run/media/" + account + "/STICK";
                if (!mountMedium(stick))
                    return 2;
                if (user)
                    qputenv("USER", user);
                else
                    qunsetenv("USER");
                qunsetenv("VALDRIX_SANDBOX");
                Locations::instance().reset();
                const QString found = Locations::instance().exchangeDrive();
                std::printf("exchange drive: \"%s\"\n", qPrintable(found));
                return found == stick ? 0 : 1;
            },
            60);
        ASSERT_TRUE(result.has_value()) << "the check did not end";
        if (*result == 2)
            GTEST_SKIP() << "no private mounts here (user namespaces are off)";
        EXPECT_EQ(*result, 0) << "the stick under /run/media/" << account.toStdString()
                              << " was not found";
    }
}

// The account's own name as the user database gives it: a winbind account
// ("DOMAIN\user", its default separator) is one folder name, and an entry
// longer than the buffer sysconf suggests (a long comment field) is read
// all the same.
TEST(ExchangeDrive, OddAccountEntriesStillFindTheStick) {
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    const uid_t uid = geteuid();
    struct Case {
        std::string name;
        std::string gecos;
    };
    const Case cases[] = {{"CORP\\" + std::string(me->pw_name), "x"},
                          {me->pw_name, std::string(4000, 'g')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " gecos " + std::to_string(c.gecos.size()));
        const std::optional<int> result = testsupport::runInChild(
            [&] {
                if (!testsupport::privateMounts() ||
                    mount("run", "/run", "tmpfs", 0, "size=64k") != 0 ||
                    mount("media", "/media", "tmpfs", 0, "size=64k") != 0)
                    return 2;
                // A user database of one entry: this account, renamed.
                const QString fake = "/run/passwd";
                QFile f(fake);
                if (!f.open(QIODevice::WriteOnly))
                    return 2;
                f.write((c.name + ":x:" + std::to_string(uid) + ":" + std::to_string(getegid()) +
                         ":" + c.gecos + ":/root:/bin/sh\n")
                            .c_str());
                f.close();
                if (mount("/run/passwd", "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
                    return 2;
                const QString stick = "/media/" + QString::fromStdString(c.name) + "/STICK";
                if (!mountMedium(stick))
                    return 2;
                qunsetenv("VALDRIX_SANDBOX");
                Locations::instance().reset();
                const QString found = Locations::instance().exchangeDrive();
                std::printf("account \"%s\" exchange drive: \"%s\"\n",
                            qPrintable(platform::accountName()), qPrintable(found));
                return found == stick ? 0 : 1;
            },
            60);
        ASSERT_TRUE(result.has_value());
        if (*result == 2)
            GTEST_SKIP() << "no private mounts here";
        EXPECT_EQ(*result, 0);
    }
}

// Only mounts right inside the account's media folders count, read from
// the kernel's list as its escapes give them; a name that is not UTF-8
// text cannot be reached by a path and is passed over.
TEST(ExchangeDrive, MediaComeFromTheKernelsListOfMounts) {
    const QByteArray info = "22 1 0:21 / /proc rw - proc proc rw\n"
                            "90 22 0:50 / /mnt/deadshare rw - nfs srv:/x rw\n"
                            "91 22 8:17 / /media/ann/MY\\040STICK rw - vfat /dev/sdb1 rw\n"
                            "92 22 8:18 / /media/ann/MY\\040STICK/inner rw - vfat /dev/sdb2 rw\n"
                            "93 22 8:19 / /media/ann/\\377\\376 rw - vfat /dev/sdb3 rw\n"
                            "94 22 8:20 / /run/media/ann/B\\134C rw - vfat /dev/sdc1 rw\n"
                            "95 22 8:21 / /media/annex/OTHER rw - vfat /dev/sdd1 rw\n"
                            "96 22 8:22 / /media/ann rw - tmpfs tmpfs rw\n"
                            "97 22 8:23 / /media/ann/. rw - vfat /dev/sde1 rw\n"
                            "98 22 8:24 / /media/ann/.. rw - vfat /dev/sde2 rw\n"
                            "99 22 8:25 / /run/media/ann/\056\056 rw - vfat /dev/sde3 rw\n"
                            "broken line\n";
    EXPECT_EQ(platform::mountedMedia(info, {"/media/ann", "/run/media/ann"}),
              QStringList({"/media/ann/MY STICK", "/run/media/ann/B\\C"}));
    EXPECT_EQ(platform::mountedMedia(info, {"/media/nobody"}), QStringList());
}

// A network share that no longer answers, mounted before the stick: the
// stick is still found, and nothing waits on the share. A FUSE mount that
// no server answers stands for the dead share.
TEST(ExchangeDrive, AShareThatNoLongerAnswersIsPassedOver) {
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    const QString account = QString::fromLocal8Bit(me->pw_name);
    const std::optional<int> result = testsupport::runInChild(
        [&] {
            if (!testsupport::privateMounts() ||
                mount("run", "/run", "tmpfs", 0, "size=64k") != 0 ||
                mount("media", "/media", "tmpfs", 0, "size=64k") != 0)
                return 2;
            const QString dead = "/media/" + account + "/AAA-SHARE";
            const QString stick = "/media/" + account + "/STICK";
            const int fuse = open("/dev/fuse", O_RDWR);
            if (!QDir().mkpath(dead) || fuse < 0)
                return 2;
            // This process holds the connection and never reads from it.
            const std::string options =
                "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0";
            if (mount("share", QFile::encodeName(dead).constData(), "fuse", 0, options.c_str()) !=
                    0 ||
                !mountMedium(stick))
                return 2;
            qunsetenv("VALDRIX_SANDBOX");
            Locations::instance().reset();
            const QString found = Locations::instance().exchangeDrive();
            std::printf("exchange drive: \"%s\"\n", qPrintable(found));
            return found == stick ? 0 : 1;
        },
        30);
    ASSERT_TRUE(result.has_value()) << "the exchange drive waited on a share that never answers";
    if (*result == 2)
        GTEST_SKIP() << "no private mounts or FUSE here";
    EXPECT_EQ(*result, 0) << "the stick after the dead share was not found";
}

TEST(JoinPath, WindowsNamesAndSeparators) {
    EXPECT_EQ(joinPath("/opt/v", "\\guide\\guide.htm"), "/opt/v/guide/guide.htm");
    EXPECT_EQ(joinPath("/opt/v/", "\\filereport"), "/opt/v/filereport");
    EXPECT_EQ(joinPath("/", "x"), "/x");
    EXPECT_EQ(joinPath("/opt", ""), "/opt");
}

// The install record's folder comes from the account's home in the user
// database: neither HOME nor XDG_STATE_HOME moves it.
TEST(RecordFolder, ComesFromTheAccountWhateverTheEnvironmentSays) {
    const std::optional<int> result = testsupport::runInChild(
        [&] {
            qunsetenv("VALDRIX_SANDBOX");
            const passwd* me = getpwuid(geteuid());
            if (!me)
                return 2;
            const QString expected =
                QDir::cleanPath(QFile::decodeName(me->pw_dir)) + "/.local/state/valdrix";
            for (const char* state : {"/tmp/elsewhere-state", "relative", ""}) {
                for (const char* home : {"/tmp/elsewhere-home", ""}) {
                    qputenv("XDG_STATE_HOME", state);
                    qputenv("HOME", home);
                    Locations::instance().reset();
                    if (Locations::instance().recordFolder() != expected) {
                        std::printf("%s\n", qPrintable(Locations::instance().recordFolder()));
                        return 1;
                    }
                }
            }
            return 0;
        },
        30);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 0);
}
