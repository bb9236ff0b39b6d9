#include "platform/ui/formholder.h"
#include "tests/support/sandbox.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

// The real-desktop tests run on an X screen with a window manager, which
// scripts/desktop-run.sh provides.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "No X display: run through scripts/desktop-run.sh\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir dir;
    testsupport::enterSandbox(dir.path());
    QApplication app(argc, argv);
    const platform::ui::FormsScope forms;
    testsupport::enterSandbox(dir.path());
    return RUN_ALL_TESTS();
}
