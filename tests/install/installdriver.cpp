// Runs setup ("setup": from the payload as it is, with the default folder
// and both shortcuts), the removal ("remove", past the databases page) or
// the repair ("repair") to its finish page, answering every box with its
// first button and printing it: the kill sweep starts it and kills it (see
// killhook.c). Status 0 when it finished without a failure, 3 when it ended
// at loading, 4 when setup's folder page refused, 5 when it ended while at
// work, 6 when it listed failures.
#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/setup/form1.h"
#include "install/uninstall/form1.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"

#include <QAbstractButton>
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

    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("setup");
    QStringList failures;
    if (mode == QLatin1String("setup")) {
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
        failures = f.failures();
    } else {
        uninstall::Form1 f;
        if (!f.Form_Load())
            return 3;
        f.findChild<QAbstractButton*>("Option2")->setChecked(mode == QLatin1String("repair"));
        f.on_Command5_clicked();
        if (ended)
            return 5;
        if (f.topPage() == QLatin1String("Frame2"))
            f.on_Command1_clicked();
        while (f.timer2On()) {
            ::usleep(10000);
            f.on_Timer2_timeout();
        }
        if (f.timer1On())
            f.on_Timer1_timeout();
        if (f.timer3On())
            f.on_Timer3_timeout();
        failures = f.failures();
    }
    for (const QString& failure : failures)
        std::printf("failed: %s\n", qPrintable(failure));
    return failures.isEmpty() ? 0 : 6;
}
