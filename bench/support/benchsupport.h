// What the benchmarks on the large database share: the command line, the
// names of its firms and periods (firms of 40 periods each; the database
// itself is made through the program's table operations, in
// app/data/bench/benchdata.h), the folder it lives in, timing, instruction
// counts, peak memory, bare SQLite scans to set the program's figures
// against, and the result rows that scripts/bench.sh gathers into one
// table.

#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <vector>

struct sqlite3;

namespace benchsupport {

inline constexpr int Periods = 40;
inline constexpr int MinRounds = 7;

// bench_x [--sheets N] [--rounds R] [folder]: N balance sheets (whole firms
// of 40 periods: N a multiple of 40, 40 at least; 200,000 by default), R
// timed rounds (7 at least; under callgrind 1 at least, since the counts do
// not scatter), the database in a fresh folder under folder (the private
// temporary folder by default). Another N is refused.
struct Options {
    int firms = 5000;
    int rounds = MinRounds;
    QString parent;
    int sheets() const { return firms * Periods; }
};
Options parseOptions(int argc, char** argv);

// "Firm 0001" ... ; periods 1 to 40 are "1991" ... "2030".
QString firmName(int firm);
QString periodName(int period);

// A fresh folder "<name>-XXXXXX" under the options' folder, removed at the
// end.
class BenchFolder {
public:
    BenchFolder(const Options& options, const QString& name);
    // False, with the reason on stderr, when the folder could not be made.
    bool isValid() const;
    QString path() const { return m_dir.path(); }
    // A file of that name in the folder.
    QString file(const QString& name) const;

private:
    QString m_parent;
    QTemporaryDir m_dir;
};

// Points every place the program uses (settings included) into the folder;
// call before the application object is made.
void sandboxInto(const BenchFolder& folder);

// A benchmark that cannot run at the size asked for throws this; the
// reason is printed and the benchmark ends with SkippedExit.
struct Skipped {
    QString reason;
};
inline constexpr int SkippedExit = 3;

// Runs the benchmark's body; a failure is printed ("failed: ...") and ends
// it with 1, a skip ("skipped: ...") with SkippedExit.
int reportFailures(const std::function<int()>& body);

// One timed run: the time on the clock and the processor time of the
// whole process (every thread), in milliseconds; and the instructions it
// ran, counted when the benchmark runs under callgrind (0 otherwise).
struct Sample {
    double wallMs = 0;
    double cpuMs = 0;
    double instructions = 0;
};

// Under callgrind (scripts/bench.sh --instructions), the instructions run
// between the two: counting starts afresh and its count is read back from
// callgrind's dump. Elsewhere they cost nothing and count 0.
void startCounting();
double stopCounting();
bool counting();

// The processor time this process has used so far, and that of its
// children that have ended and been waited for.
double processCpuMs();
double childrenCpuMs();

template <class F> Sample measure(F&& run) {
    startCounting();
    const double cpu = processCpuMs();
    QElapsedTimer timer;
    timer.start();
    run();
    const double wall = timer.nsecsElapsed() / 1e6;
    const double cpuMs = processCpuMs() - cpu;
    return {wall, cpuMs, stopCounting()};
}

struct Stat {
    double median = 0;
    double min = 0;
};
Stat statOf(std::vector<double> values);

// The largest resident set the process has had so far.
double peakMemoryMb();

// A SQLite handle on the file, opened as the program's own connection opens
// it (same flags, busy wait and hardening), closed at the end.
class BareDatabase {
public:
    explicit BareDatabase(const QString& file);
    ~BareDatabase();
    BareDatabase(const BareDatabase&) = delete;
    BareDatabase& operator=(const BareDatabase&) = delete;
    operator sqlite3*() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

struct BareScan {
    qint64 rows = 0;
    qint64 size = 0; // bytes, or characters with AsQString
};

enum class Read { Text, AsQString };

// Steps through every row of the statement reading every column as text
// through the C API (and into a QString each when asked): the least any
// reader of the table has to do.
BareScan scanBare(sqlite3* db, const char* sql, Read read = Read::Text);

// Opens the file as the program does and scans a whole table that way.
BareScan scanTable(const QString& file, const char* table, Read read = Read::Text);

// The timings of one operation over the rounds.
struct Samples {
    std::vector<Sample> runs;
    // What less() takes away.
    std::vector<Sample> part;
    double peakMb = 0;
    void add(const Sample& sample) { runs.push_back(sample); }
    // A round's run; the warm-up round (not counted) notes the peak memory
    // instead.
    void take(bool counted, const Sample& sample) {
        if (counted)
            add(sample);
        else
            peakMb = peakMemoryMb();
    }
    Stat wall() const;
    Stat cpu() const;
    Stat instructions() const;
    // What is left when a part measured on its own is taken away: the
    // median less the part's median, the minimum less its minimum (the
    // least disturbed of each), never below 0: at sizes where nothing is
    // left, what the rounds scatter is no time of the operation.
    Samples less(const Samples& part) const;

private:
    Stat stat(const std::vector<Sample>& of, double Sample::*field) const;
};

// One row of the result table: the operation's processor and clock times
// (median and minimum of the rounds), those of what it is set against (no
// baseline name: set against nothing), the ratios of the medians, the
// peak memory after the operation first ran, the bound the row must keep
// ("ratio<=0.5", "ms<=500", "peak<200"; "@200000" makes one hold at that
// size alone; several joined by ","), and the load average of the last
// minute when its rounds ended. Printed as a readable line and as a
// tab-separated "ROW" line for scripts/bench.sh. A row whose time does not
// depend on the database gives 0 balance sheets.
void printRow(const Options& options, const QString& operation, const Samples& program,
              const QString& baselineName, const Samples& baseline, const QString& bound);
void printRow(int sheets, const QString& operation, const Samples& program,
              const QString& baselineName, const Samples& baseline, const QString& bound);

} // namespace benchsupport
