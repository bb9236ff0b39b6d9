#include "tests/support/sandbox.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir dir;
    // A screen as large as a common desktop's: the windows keep their design
    // sizes, as they do wherever they fit (the real-desktop tests cover the
    // small screens).
    const QString screen = dir.filePath(QStringLiteral("offscreen.json"));
    QFile config(screen);
    if (config.open(QIODevice::WriteOnly))
        config.write(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1440, )"
                     R"("height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen));
    testsupport::enterSandbox(dir.path());
    QApplication app(argc, argv);
    testsupport::enterSandbox(dir.path());
    return RUN_ALL_TESTS();
}
