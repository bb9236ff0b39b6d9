// The least a Qt Widgets program does to show a window: the floor of the
// start-up benchmark (app/shell/bench/bench_startup.cpp). It links Qt
// Widgets alone, makes the application, shows one window with what every
// window of the program's kind sets up (a menu bar of six menus, a label,
// so fonts and text are laid out), lets it paint, then says "shown" with
// the processor time it took and waits to be ended.

#include "bench/support/settle.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include <cstdio>
#include <time.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char* title : {"&File", "&Edit", "&Data", "&Analysis", "&Tools", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Open"));
    window.setCentralWidget(new QLabel(QStringLiteral("Financial statement analysis")));
    window.resize(640, 480);
    window.show();
    benchsupport::settle();
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("shown %.3f\n", cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6);
    std::fflush(stdout);
    return app.exec();
}
