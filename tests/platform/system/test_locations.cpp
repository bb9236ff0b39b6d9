#include "platform/system/locations.h"
#include "tests/support/sandbox.h"

#include <QDir>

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

TEST(JoinPath, WindowsNamesAndSeparators) {
    EXPECT_EQ(joinPath("/opt/v", "\\guide\\guide.htm"), "/opt/v/guide/guide.htm");
    EXPECT_EQ(joinPath("/opt/v/", "\\filereport"), "/opt/v/filereport");
    EXPECT_EQ(joinPath("/", "x"), "/x");
    EXPECT_EQ(joinPath("/opt", ""), "/opt");
}
