// Runs setup from the payload as it is to its finish page, with the default
// folder and both shortcuts, answering every box with its first button and
// printing it: the kill sweep starts it and kills it (see killhook.c).
// Status 0 when it finished without a failure, 3 when it ended at loading,
// 4 when the folder page refused, 5 when it ended while installing, 6 when
// it listed failures.
#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/setup/form1.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QCheckBox>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

class Answering : public platform::ui::Dialogs {
public:
    platform::ui::Answer message(const QString& text, platform::ui::Buttons buttons,
                                 platform::ui::Icon, const QString& title) override {
        std::printf("box \"%s\": %s\n", qPrintable(title), qPrintable(text));
        std::fflush(stdout);
        return buttons == platform::ui::Buttons::YesNo ||
                       buttons == platform::ui::Buttons::YesNoCancel
                   ? platform::ui::Answer::Yes
                   : platform::ui::Answer::Ok;
    }
    bool openFile(platform::ui::FileRequest&) override { return false; }
    bool printDialog(QPrinter&) override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    // The hook counts this program's calls only, not its tools'.
    ::unsetenv("LD_PRELOAD");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::Locations::instance().reset();
    Answering answering;
    platform::ui::setDialogs(&answering);
    bool ended = false;
    install::setEndProgramHandler([&] { ended = true; });
    install::setUrlOpener([](const QUrl&, std::function<void(bool)> done) { done(true); });

    setup::Form1 f;
    if (!f.Form_Load())
        return 3;
    f.on_Command1_clicked();
    f.on_Command4_clicked();
    if (f.topPage() != QLatin1String("Frame5"))
        return 4;
    f.on_Command9_clicked();
    if (ended)
        return 5;
    while (f.timerOn()) {
        ::usleep(10000);
        f.on_Timer1_timeout();
    }
    for (const QString& failure : f.failures())
        std::printf("failed: %s\n", qPrintable(failure));
    return f.failures().isEmpty() ? 0 : 6;
}
