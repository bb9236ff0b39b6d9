#include "app/shell/programfiles/offscreenscreen.h"
#include "platform/ui/formholder.h"
#include "tests/support/sandbox.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir dir;
    // A screen as large as a common desktop's: the windows keep their design
    // sizes, as they do wherever they fit (the real-desktop tests cover the
    // small screens).
    offscreen::useDesktopSizedScreen(dir.path());
    testsupport::enterSandbox(dir.path());
    QApplication app(argc, argv);
    const platform::ui::FormsScope forms;
    testsupport::enterSandbox(dir.path());
    return RUN_ALL_TESTS();
}
