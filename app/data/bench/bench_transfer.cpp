// bench_transfer [--sheets N] [--rounds R] [folder]: fills a yearly database
// (200,000 balance sheets by default), shows the main window and times, as
// the user runs them through the "Manage database" menu: Export database
// (the file picked, copied onto the exchange drive) and Import database
// (that copy picked, copied into the program folder), each until its window
// has closed; then the compaction both run, alone. Each is set against the
// least copy the program's way: the source attached for reading only, both
// tables made as the program makes them and filled by the program's own
// transfer statement (INSERT INTO ... SELECT *), in one transaction. Two
// reference rows show what other copies cost, set against the same: the
// file copied by cp, and SQLite's VACUUM INTO. The program folder and the
// exchange drive lie in the benchmark's folder.

#include "app/data/bench/benchdata.h"
#include "app/data/datafile.h"
#include "app/data/form4.h"
#include "app/data/form5.h"
#include "app/shell/bench/benchwindow.h"
#include "bench/support/bare.h"
#include "bench/support/benchsupport.h"
#include "platform/db/database.h"
#include "platform/system/locations.h"
#include "platform/value/failure.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

using namespace valdrix;
using namespace benchsupport;

namespace {

// Runs a Manage database command and waits for its window to close.
template <class Holder>
Sample runTransfer(MainWindow& w, const char* action, const QString& pick, Holder& window) {
    w.dialogs().nextFile = pick;
    return measure([&] {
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

// The file copied by cp, with the processor time cp used.
Sample copyByCp(const QString& source, const QString& target) {
    const double children = childrenCpuMs();
    Sample sample = measure([&] {
        if (QProcess::execute(QStringLiteral("cp"), {source, target}) != 0)
            throw platform::Failure(QStringLiteral("cp did not copy %1").arg(source));
    });
    sample.cpuMs += childrenCpuMs() - children;
    return sample;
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
    const QString file = databaseFile(folder);
    const QString onDrive = platform::joinPath(drive, YearlyDatabaseName);
    const QString imported = platform::joinPath(programFolder, YearlyDatabaseName);
    const QString compacted = folder.path() + QStringLiteral("/compacted.mdb");
    const QString bareCopy = folder.path() + QStringLiteral("/bare.mdb");
    const QString cpCopy = folder.path() + QStringLiteral("/cp.mdb");
    const QString vacuumCopy = folder.path() + QStringLiteral("/vacuum.mdb");
    const QStringList made = {onDrive, imported, compacted, bareCopy, cpCopy, vacuumCopy};

    makeDatabase(file, options.firms);
    MainWindow w;
    Samples exported, importedMs, compaction, bare, cp, vacuum;
    // Round 0 warms up and notes the peak memory before any floor has run;
    // it is not counted.
    for (int round = 0; round <= options.rounds; ++round) {
        const bool counted = round > 0;
        for (const QString& old : made)
            removeDatabase(old);
        exported.take(counted, runTransfer(w, "mnumdbexp", file, form4()));
        importedMs.take(counted, runTransfer(w, "mnumdbimp", onDrive, form5()));
        compaction.take(counted, measure([&] { platform::compactDatabase(file, compacted); }));
        if (counted) {
            bare.add(measure([&] { copyDatabase(file, bareCopy); }));
            cp.add(copyByCp(file, cpCopy));
            vacuum.add(measure([&] { bare::vacuumInto(file, vacuumCopy); }));
        }
        for (const QString& copy : made)
            if (counted && !QFileInfo(copy).isFile())
                throw platform::Failure(QStringLiteral("no copy at %1").arg(copy));
    }
    for (const QString& old : made)
        removeDatabase(old);
    if (w.dialogs().failures) {
        std::fprintf(stderr, "failed: %d command(s) showed a message\n", w.dialogs().failures);
        return 1;
    }
    const QString same = QStringLiteral("bare copy by the same INSERT ... SELECT *");
    const QString bound = QStringLiteral("ms<=300@200000");
    printRow(options, QStringLiteral("Export database -> window closed"), exported, same, bare,
             bound);
    printRow(options, QStringLiteral("Import database -> window closed"), importedMs, same, bare,
             bound);
    printRow(options, QStringLiteral("Compaction of the database alone"), compaction, same, bare,
             bound);
    printRow(options, QStringLiteral("Reference: the file copied by cp"), cp, same, bare,
             QString());
    printRow(options, QStringLiteral("Reference: VACUUM INTO a new file"), vacuum, same, bare,
             QString());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return runWindowBench(argc, argv, QStringLiteral("bench_transfer"), run);
}
