// bench_transfer [--sheets N] [--rounds R] [folder]: fills a yearly database
// (200,000 balance sheets by default), shows the main window and times, as
// the user runs them through the "Manage database" menu: Export database
// (the file picked, copied onto the exchange drive) and Import database
// (that copy picked, copied into the program folder), each until its window
// has closed; then the compaction both run, alone. Each is set against the
// same rows copied bare: both tables made as the program makes them and
// filled by one INSERT ... SELECT from the attached source, in one
// transaction. The program folder and the exchange drive lie in the
// benchmark's folder.

#include "app/data/datafile.h"
#include "app/data/form4.h"
#include "app/data/form5.h"
#include "bench/support/bare.h"
#include "bench/support/benchsupport.h"
#include "bench/support/benchwindow.h"
#include "platform/db/database.h"
#include "platform/system/locations.h"
#include "platform/value/failure.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace valdrix;
using namespace benchsupport;

namespace {

// Runs a Manage database command and waits for its window to close.
template <class Holder>
double runTransfer(MainWindow& w, const char* action, const QString& pick, Holder& window) {
    w.dialogs().nextFile = pick;
    return timeMs([&] {
        w.trigger(action);
        QElapsedTimer waited;
        waited.start();
        while (window.loaded()) {
            if (waited.elapsed() > 120000)
                throw platform::Failure(QStringLiteral("the copy did not end"));
            settle();
        }
    });
}

void removeDatabase(const QString& file) {
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
}

int run(const Options& options, const BenchFolder& folder) {
    const QString programFolder = folder.path() + QStringLiteral("/program");
    const QString drive = folder.path() + QStringLiteral("/media/STICK");
    QDir().mkpath(programFolder);
    QDir().mkpath(drive);
    // The windows play the copy animation from the program folder.
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/filemove.avi"),
                programFolder + QStringLiteral("/filemove.avi"));
    platform::Locations::instance().setProgramFolder(programFolder);
    const QString file = folder.databaseFile();
    const QString onDrive = platform::joinPath(drive, YearlyDatabaseName);
    const QString imported = platform::joinPath(programFolder, YearlyDatabaseName);
    const QString compacted = folder.path() + QStringLiteral("/compacted.mdb");
    const QString bareCopy = folder.path() + QStringLiteral("/bare.mdb");

    makeDatabase(file, options.firms);
    MainWindow w;
    Samples exported, importedMs, compaction, bare;
    // Round 0 warms up and notes the peak memory before any baseline has
    // run; it is not counted.
    for (int round = 0; round <= options.rounds; ++round) {
        const bool counted = round > 0;
        for (const QString& old : {onDrive, imported, compacted, bareCopy})
            removeDatabase(old);
        exported.take(counted, runTransfer(w, "mnumdbexp", file, form4()));
        importedMs.take(counted, runTransfer(w, "mnumdbimp", onDrive, form5()));
        compaction.take(counted, timeMs([&] { platform::compactDatabase(file, compacted); }));
        if (counted)
            bare.add(timeMs([&] { bare::copyDatabase(file, bareCopy); }));
        for (const QString& copy : {onDrive, imported, compacted})
            if (!QFileInfo(copy).isFile())
                throw platform::Failure(QStringLiteral("no copy at %1").arg(copy));
    }
    for (const QString& old : {onDrive, imported, compacted, bareCopy})
        removeDatabase(old);
    if (w.dialogs().failures) {
        std::fprintf(stderr, "failed: %d command(s) showed a message\n", w.dialogs().failures);
        return 1;
    }
    const QString same = QStringLiteral("bare INSERT ... SELECT copy");
    const QString bound = QStringLiteral("ms<=300@200000");
    printRow(options, QStringLiteral("Export database -> window closed"), exported, same,
             bare.median(), bound);
    printRow(options, QStringLiteral("Import database -> window closed"), importedMs, same,
             bare.median(), bound);
    printRow(options, QStringLiteral("Compaction of the database alone"), compaction, same,
             bare.median(), bound);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return runWindowBench(argc, argv, QStringLiteral("bench_transfer"), run);
}
