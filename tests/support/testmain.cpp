#include "tests/support/sandbox.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir dir;
    testsupport::enterSandbox(dir.path());
    QApplication app(argc, argv);
    testsupport::enterSandbox(dir.path());
    return RUN_ALL_TESTS();
}
