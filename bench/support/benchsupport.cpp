/*
 * Implements the benchmarks' shared support: command-line parsing into Options, a fresh folder for
 * the database, measurement, reduction of the rounds to median and minimum, bare SQLite scans, and
 * printing of result rows. Instruction counts go through callgrind client requests. Each
 * startCounting zeroes the counters, and the matching stopCounting dumps them and reads the
 * numbered dump file back, so the two must come in pairs. The file-level dumps counter and
 * instrumented flag carry that state between calls. Time comes from the process clock and
 * getrusage, and memory and load from the kernel.
 */
#include "bench/support/benchsupport.h"

#include "platform/db/sqlite_p.h"
#include "platform/system/locations.h"
#include "platform/value/failure.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>
#include <sys/resource.h>
#include <time.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace benchsupport {

// Arguments are read left to right, and a later one replaces an earlier one. A flag takes the next
// argument only when one follows, so a trailing "--sheets" with no value becomes the parent
// folder, like any other argument.
Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if ((arg == QLatin1String("--sheets") || arg == QLatin1String("--rounds")) &&
            i + 1 < argc) {
            // atoi gives 0 for text that is not a number, so "--sheets abc" is refused and
            // "--rounds abc" falls back to the minimum.
            const int n = std::atoi(argv[++i]);
            if (arg == QLatin1String("--sheets")) {
                // For example, 200000 gives 5000 firms, while 60 is refused because 60 % 40 is 20,
                // and the process ends with status 2.
                if (n < Periods || n % Periods != 0) {
                    std::fprintf(stderr,
                                 "failed: --sheets %s: balance sheets come in whole firms of "
                                 "%d, so a multiple of %d is asked for\n",
                                 argv[i], Periods, Periods);
                    std::exit(2);
                }
                options.firms = n / Periods;
            } else {
                // The floor is 1 under callgrind and MinRounds otherwise, so "--rounds 3" gives 7
                // normally and 3 when counting.
                options.rounds = std::max(counting() ? 1 : MinRounds, n);
            }
        } else {
            options.parent = arg;
        }
    }
    if (options.parent.isEmpty())
        options.parent = platform::Locations::instance().tempFolder();
    return options;
}

QString firmName(int firm) {
    // The number is zero-padded to at least four digits: 7 gives "Firm 0007", and 12345 stays
    // "Firm 12345".
    return QStringLiteral("Firm %1").arg(firm, 4, 10, QLatin1Char('0'));
}

QString periodName(int period) {
    // Period 1 gives "1991", and period 40 gives "2030".
    return QString::number(1990 + period);
}

namespace {

QString folderTemplate(const QString& parent, const QString& name) {
    // The parent is made first because the temporary folder is created inside it. A failure here
    // is not reported at this point; isValid reports it.
    QDir().mkpath(parent);
    return QDir(parent).filePath(name + QStringLiteral("-XXXXXX"));
}

} // namespace

// m_parent is declared before m_dir, so it is initialised first and is already set when
// folderTemplate reads it.
BenchFolder::BenchFolder(const Options& options, const QString& name)
    : m_parent(options.parent), m_dir(folderTemplate(m_parent, name)) {}

bool BenchFolder::isValid() const {
    if (!m_dir.isValid())
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(m_parent));
    return m_dir.isValid();
}

QString BenchFolder::file(const QString& name) const {
    return platform::joinPath(m_dir.path(), name);
}

void sandboxInto(const BenchFolder& folder) {
    // The variable must be set before reset(), which makes Locations work out its places again,
    // now inside the folder.
    qputenv("VALDRIX_SANDBOX", QFile::encodeName(folder.path()));
    platform::Locations::instance().reset();
}

// Only Skipped and platform::Failure are caught; any other exception leaves this function.
int reportFailures(const std::function<int()>& body) {
    try {
        return body();
    } catch (const Skipped& skipped) {
        std::fprintf(stderr, "skipped: %s\n", qPrintable(skipped.reason));
        return SkippedExit;
    } catch (const platform::Failure& failure) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(failure.message()));
        return 1;
    }
}

namespace {

// The file callgrind dumps into (--callgrind-out-file), given by
// scripts/bench.sh; the n-th dump goes to "<file>.<n>".
QByteArray countFile() {
    // Outside valgrind this is empty even when the variable is set, so counting() is false and
    // measuring costs nothing.
    return RUNNING_ON_VALGRIND ? qgetenv("VALDRIX_BENCH_CALLGRIND") : QByteArray();
}

// The number of dumps taken so far, used to name the file each dump lands in.
int dumps = 0;
bool instrumented = false;

// The instructions of a dump: its "totals:" line (or "summary:").
double dumpedInstructions(const QByteArray& file) {
    QFile dump(QFile::decodeName(file));
    if (!dump.open(QIODevice::ReadOnly))
        throw platform::Failure(QStringLiteral("no callgrind dump %1").arg(dump.fileName()));
    // The -1 marks that no count was found. When several lines match, the last one wins: "totals:
    // 12345 6" yields 12345.
    double total = -1;
    while (!dump.atEnd()) {
        const QByteArray line = dump.readLine().trimmed();
        for (const char* label : {"totals:", "summary:"})
            if (line.startsWith(label))
                total = line.mid(qsizetype(std::strlen(label)))
                            .trimmed()
                            .split(' ')
                            .value(0)
                            .toDouble();
    }
    dump.close();
    // The dump is removed once read, even when no count was found in it.
    dump.remove();
    if (total < 0)
        throw platform::Failure(QStringLiteral("no count in %1").arg(dump.fileName()));
    return total;
}

} // namespace

bool counting() {
    return !countFile().isEmpty();
}

void startCounting() {
    if (!counting())
        return;
    // Instrumenting starts with the first count: what comes before (the
    // database made) runs uncounted, and faster.
    if (!instrumented) {
        CALLGRIND_START_INSTRUMENTATION;
        instrumented = true;
    }
    // Zeroing on every start makes each count cover only the span up to the next stopCounting.
    CALLGRIND_ZERO_STATS;
}

double stopCounting() {
    if (!counting())
        return 0;
    CALLGRIND_DUMP_STATS;
    return dumpedInstructions(countFile() + '.' + QByteArray::number(++dumps));
}

double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // CPU time of all the process's threads, in milliseconds.
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double childrenCpuMs() {
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    // User time plus system time, for children that have already been waited for.
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The values are taken by value because they are sorted in place. For example, {3,1,2,4} sorts to
// 1,2,3,4 and gives median (2+3)/2 = 2.5 and minimum 1. An empty list gives zeros.
Stat statOf(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front()};
}

// Takes the field from each run, and subtracts the part's stat when a part exists. For example,
// all {10, 8} less part {4, 9} gives {6, 0}.
Stat Samples::stat(const std::vector<Sample>& of, double Sample::*field) const {
    std::vector<double> values, taken;
    for (const Sample& run : of)
        values.push_back(run.*field);
    for (const Sample& run : part)
        taken.push_back(run.*field);
    const Stat all = benchsupport::statOf(values);
    if (part.empty())
        return all;
    const Stat less = benchsupport::statOf(taken);
    return {std::max(0.0, all.median - less.median), std::max(0.0, all.min - less.min)};
}

Stat Samples::wall() const {
    return stat(runs, &Sample::wallMs);
}

Stat Samples::cpu() const {
    return stat(runs, &Sample::cpuMs);
}

Stat Samples::instructions() const {
    return stat(runs, &Sample::instructions);
}

// Only the runs of taken become the part; any part that taken carried itself is dropped.
Samples Samples::less(const Samples& taken) const {
    Samples rest;
    rest.peakMb = peakMb;
    rest.runs = runs;
    rest.part = taken.runs;
    return rest;
}

double peakMemoryMb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    return usage.ru_maxrss / 1024.0;
}

BareDatabase::BareDatabase(const QString& file)
    : m_db(platform::sqlite::openExisting(file, false)) {}

BareDatabase::~BareDatabase() {
    sqlite3_close(m_db);
}

BareScan scanBare(sqlite3* db, const char* sql, Read read) {
    BareScan scan;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw platform::Failure(QStringLiteral("bare scan: ") +
                                QString::fromUtf8(sqlite3_errmsg(db)));
    const int columns = sqlite3_column_count(st);
    // Stepping stops at the first result that is not a row.
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            // Fetching the text before its byte count gives the length of the UTF-8 text.
            // AsQString counts UTF-16 units, so "é" adds 2 as bytes but 1 as a QString.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            const int bytes = sqlite3_column_bytes(st, i);
            scan.size += read == Read::AsQString ? QString::fromUtf8(text, bytes).size() : bytes;
        }
        ++scan.rows;
    }
    sqlite3_finalize(st);
    return scan;
}

BareScan scanTable(const QString& file, const char* table, Read read) {
    const BareDatabase db(file);
    const QByteArray sql = QByteArray("SELECT * FROM \"") + table + "\" ORDER BY rowid";
    return scanBare(db, sql.constData(), read);
}

void printRow(const Options& options, const QString& operation, const Samples& program,
              const QString& baselineName, const Samples& baseline, const QString& bound) {
    // The sheet count is the firms times 40.
    printRow(options.sheets(), operation, program, baselineName, baseline, bound);
}

namespace {

// The first field of /proc/loadavg is the one-minute average. It is 0 when the file cannot be
// opened or read.
double loadAverage() {
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    return load;
}

} // namespace

void printRow(int sheets, const QString& operation, const Samples& program,
              const QString& baselineName, const Samples& baseline, const QString& bound) {
    // With no baseline name, the baseline's stats stay zero, the ratios are 0, and "-" is printed
    // as the name.
    const bool against = !baselineName.isEmpty();
    const Stat cpu = program.cpu(), wall = program.wall(), instr = program.instructions();
    const Stat baseCpu = against ? baseline.cpu() : Stat{};
    const Stat baseWall = against ? baseline.wall() : Stat{};
    const Stat baseInstr = against ? baseline.instructions() : Stat{};
    // A baseline median of 0 gives a ratio of 0 rather than a division by zero. For example, a CPU
    // median of 30 against 60 gives x0.50.
    const auto ratio = [&](double ms, double base) { return against && base > 0 ? ms / base : 0; };
    const double cpuRatio = ratio(cpu.median, baseCpu.median);
    const double wallRatio = ratio(wall.median, baseWall.median);
    const double instrRatio = ratio(instr.median, baseInstr.median);
    const QString name = against ? baselineName : QStringLiteral("-");
    const double load = loadAverage();
    std::printf("%-46s %7d sheets  cpu %8.2f (min %8.2f)  wall %8.2f (min %8.2f) ms  vs %-40s cpu "
                "%8.2f  wall %8.2f ms  x%.2f cpu  x%.2f wall  peak %.1f MB  load %.2f  %s\n",
                qPrintable(operation), sheets, cpu.median, cpu.min, wall.median, wall.min,
                qPrintable(name), baseCpu.median, baseWall.median, cpuRatio, wallRatio,
                program.peakMb, load, qPrintable(bound));
    // The tab-separated line also carries the baseline minimums, the round count and the
    // instruction figures. Load follows the bound here, so scripts/bench.sh depends on this exact
    // field order.
    std::printf("ROW\t%s\t%d\t%.3f\t%.3f\t%.3f\t%.3f\t%s\t%.3f\t%.3f\t%.3f\t%.3f\t%.2f\t%.2f\t%."
                "1f\t%s\t%.2f\t%d\t%.0f\t%.0f\t%.3f\n",
                qPrintable(operation), sheets, cpu.median, cpu.min, wall.median, wall.min,
                qPrintable(name), baseCpu.median, baseCpu.min, baseWall.median, baseWall.min,
                cpuRatio, wallRatio, program.peakMb, qPrintable(bound), load,
                int(program.runs.size()), instr.median, baseInstr.median, instrRatio);
    // Flushing passes each row on as soon as it is printed, even when stdout is a pipe.
    std::fflush(stdout);
}

} // namespace benchsupport
