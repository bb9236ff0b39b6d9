// bench_startup [--rounds R] [folder]: times the program's start as the
// user waits for it: a process started until its splash is shown and the
// main window loaded behind it (the start-up procedure, then the first
// paints), set against the least a Qt Widgets program does: bench_bare_window,
// which links Qt Widgets alone, started until its window with a menu bar
// of six menus and a label is shown. Each child says so on its output with the processor time it
// has used, and is ended; the rounds interleave the two. The time does not depend on the database,
// so the row gives no size. Settings go into the benchmark's folder.

#include "app/shell/bench/benchwindow.h"
#include "app/shell/module1.h"
#include "bench/support/benchsupport.h"
#include "platform/value/failure.h"

#include <QApplication>
#include <QProcess>

#include <cstdio>
#include <cstring>

using namespace benchsupport;

namespace {

// The child: starts as the program starts, says "shown" with its processor
// time and waits to be ended.
int child(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Valdrix"));
    valdrix::Main();
    settle();
    std::printf("shown %.3f\n", processCpuMs());
    std::fflush(stdout);
    return app.exec();
}

// Starts a program and gives the time until it said it is shown, with the
// processor time it reported.
Sample startChild(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Sample sample = measure([&] {
        process.start(program, arguments);
        if (!process.waitForReadyRead(60000))
            throw platform::Failure(QStringLiteral("%1 did not start").arg(program));
    });
    const QByteArray line = process.readLine().trimmed();
    if (!line.startsWith("shown "))
        throw platform::Failure(QStringLiteral("%1 said %2").arg(program, QString::fromUtf8(line)));
    sample.cpuMs = line.mid(6).toDouble();
    process.kill();
    process.waitForFinished();
    return sample;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);

    const Options options = parseOptions(argc, argv);
    const BenchFolder folder(options, QStringLiteral("bench_startup"));
    if (!folder.isValid())
        return 1;
    sandboxInto(folder);
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const QString bare =
        QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_window");
    return reportFailures([&] {
        Samples program, floor;
        // Round 0 warms the file cache up; it is not counted.
        for (int round = 0; round <= options.rounds; ++round) {
            const Sample b = startChild(bare, {});
            const Sample p = startChild(self, {QStringLiteral("--child")});
            if (round > 0) {
                floor.add(b);
                program.add(p);
            }
        }
        printRow(
            0, QStringLiteral("Start-up -> splash shown, main window loaded"), program,
            QStringLiteral("bare Qt Widgets program: a window with six menus and a label shown"),
            floor, QString());
        return 0;
    });
}
