// The program as its main runs it (runProgram), with an analysis open when
// its event loop ends. Arguments: the program folder, a database with the
// balance sheets of "acme" for "2001" to "2003", and how the loop ends:
// "session" as a session's end ends it (the loop told to quit while the
// windows are up, which closes the ones shown), with the report of the
// analysis shown and the analysis window loaded hidden behind it; "exit" by
// QCoreApplication::exit(), which closes nothing, or "stdexit" by the C
// library's exit() from inside the loop (as Qt ends a program whose X
// connection broke), each with the analysis window shown. Says "analysis
// open" once it is, then returns what the program returns.

#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "app/shell/module1.h"
#include "app/shell/recent.h"
#include "app/window/form6.h"
#include "app/window/form9.h"
#include "platform/system/locations.h"
#include "platform/system/settingsstore.h"
#include "platform/ui/dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace valdrix;

int main(int argc, char** argv) {
    const QByteArray end = argc == 4 ? QByteArray(argv[3]) : QByteArray();
    if (end != "session" && end != "exit" && end != "stdexit") {
        std::fprintf(stderr, "usage: programend PROGRAM_FOLDER DATABASE session|exit|stdexit\n");
        return 2;
    }
    const QString programFolder = QString::fromLocal8Bit(argv[1]);
    const QString database = QString::fromLocal8Bit(argv[2]);
    const bool sessionEnd = end == "session";
    platform::Locations::instance().reset();
    platform::Locations::instance().setProgramFolder(programFolder);
    platform::ui::ScriptedDialogs dialogs;
    dialogs.install();
    return runProgram(argc, argv, [&] {
        // A recent record, whose analysis asks nothing.
        const QString section = recentSection(1);
        platform::SettingsStore& store = platform::settings();
        store.save(kSettingsApp, section, QStringLiteral("menù"), QStringLiteral("acme"));
        store.save(kSettingsApp, section, QStringLiteral("database"), database);
        store.save(kSettingsApp, section, QStringLiteral("antype"), QStringLiteral("0"));
        for (int k = 1; k <= 3; ++k) {
            store.save(kSettingsApp, section, QStringLiteral("a%1").arg(k), QStringLiteral("acme"));
            store.save(kSettingsApp, section, QStringLiteral("b%1").arg(k),
                       QString::number(2000 + k));
        }
        Form1& main = form1().get();
        main.recent().RefreshRecentMenu(main);
        // "View and Print last report" keeps the analysis window hidden
        // behind the report window.
        if (sessionEnd)
            main.on_mnufilereprt_triggered();
        else
            main.on_mnufilerecenti1_triggered();
        QWidget* shown = sessionEnd ? static_cast<QWidget*>(form9().peek()) : form6().peek();
        if (!form6().loaded() || !shown || !shown->isVisible()) {
            std::fprintf(stderr, "no analysis: %s\n",
                         qPrintable(dialogs.unexpected().join(QLatin1Char('\n'))));
            QCoreApplication::exit(3);
            return;
        }
        std::printf("analysis open\n");
        std::fflush(stdout);
        QTimer::singleShot(0, [end] {
            if (end == "session") {
                // What the session manager sends when the session ends.
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
            } else if (end == "exit") {
                QCoreApplication::exit(0);
            } else {
                std::exit(0);
            }
        });
    });
}
