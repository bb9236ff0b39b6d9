// bench_startup [--rounds R] [folder]: times the program's start as the
// user waits for it: a process started until its splash is shown and the
// main window loaded behind it (the start-up procedure, then the first
// paints), set against the least any Qt program of the kind does: a process
// started until one empty window is shown. Each child says so on its output
// and is ended; the rounds interleave the two. The time does not depend on
// the database, so the row gives no size. Settings go into the benchmark's
// folder.

#include "app/shell/module1.h"
#include "bench/support/benchsupport.h"
#include "bench/support/benchwindow.h"
#include "platform/value/failure.h"

#include <QApplication>
#include <QProcess>
#include <QWidget>

#include <cstdio>
#include <cstring>

using namespace benchsupport;

namespace {

// The child: starts, shows what it shows, says "shown" and waits to be ended.
int child(int argc, char** argv, bool program) {
    QApplication app(argc, argv);
    QWidget window;
    if (program) {
        valdrix::Main();
    } else {
        window.resize(640, 480);
        window.show();
    }
    settle();
    std::printf("shown\n");
    std::fflush(stdout);
    return app.exec();
}

// Starts a child and gives the time until it said it is shown.
double startChild(const char* kind) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double ms = timeMs([&] {
        process.start(QCoreApplication::applicationFilePath(), {"--child", kind});
        if (!process.waitForReadyRead(60000))
            throw platform::Failure(QStringLiteral("the %1 child did not start").arg(kind));
    });
    process.kill();
    process.waitForFinished();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv, std::strcmp(argv[2], "program") == 0);

    const Options options = parseOptions(argc, argv);
    const BenchFolder folder(options, QStringLiteral("bench_startup"));
    if (!folder.isValid())
        return 1;
    sandboxInto(folder);
    QCoreApplication app(argc, argv);
    return reportFailures([&] {
        Samples program, bare;
        // Round 0 warms the file cache up; it is not counted.
        for (int round = 0; round <= options.rounds; ++round) {
            const double b = startChild("bare");
            const double p = startChild("program");
            if (round > 0) {
                bare.add(b);
                program.add(p);
            }
        }
        printRow(0, QStringLiteral("Start-up -> splash shown, main window loaded"), program,
                 QStringLiteral("bare Qt program: one window shown"), bare.median(), QString());
        return 0;
    });
}
