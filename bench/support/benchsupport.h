// What the benchmarks on the large database share: the database itself
// (5,000 firms of 40 periods each, filled through the table operations),
// the folder it lives in, timing, peak memory and bare SQLite scans to set
// the program's figures against.

#pragma once

#include "app/data/datafile.h"

#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

struct sqlite3;

namespace benchsupport {

inline constexpr int Firms = 5000;
inline constexpr int Periods = 40;
inline constexpr int Rounds = 3;

// "Firm 0001" ... "Firm 5000"; periods 1 to 40 are "1991" ... "2030".
QString firmName(int firm);
QString periodName(int period);

// A balance sheet with figures spread over seven digits, in thousands of
// EURO at an exchange rate of 1.1.
valdrix::BalanceSheetRow sampleRow(int firm, int period);

using RowMaker = std::function<valdrix::BalanceSheetRow(int firm, int period)>;
enum class Tables { FirmsAndSheets, SheetsOnly };

// Fills the made, empty database with Firms x Periods balance sheets in
// one transaction: tab1 first (one row a firm, every slot taken) unless
// only the sheets are asked for, then tab2 in firm order.
void fill(const QString& file, Tables tables = Tables::FirmsAndSheets,
          const RowMaker& makeRow = sampleRow);

// A fresh folder "<name>-XXXXXX" under the folder given on the command
// line (the private temporary folder by default), removed at the end.
class BenchFolder {
public:
    BenchFolder(int argc, char** argv, const QString& name);
    // False, with the reason on stderr, when the folder could not be made.
    bool isValid() const;
    QString path() const { return m_dir.path(); }
    // The yearly database's file name in the folder.
    QString databaseFile() const;

private:
    QString m_parent;
    QTemporaryDir m_dir;
};

// Runs the benchmark's body; a failure is printed and ends it with 1.
int reportFailures(const std::function<int()>& body);

template <class F> double timeMs(F&& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    return timer.nsecsElapsed() / 1e6;
}

// The fastest of the rounds, so that a busy moment of the machine counts
// least.
template <class F> double bestMs(F&& run, int rounds = Rounds) {
    double best = 1e18;
    for (int round = 0; round < rounds; ++round)
        best = std::min(best, timeMs(run));
    return best;
}

// The largest resident set the process has had so far.
double peakMemoryMb();

// A read-only SQLite handle on the file, closed at the end.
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
    qint64 size = 0; // bytes, or characters with asQString
};

// Steps through the rows of the statement reading every value as text
// through the C API (and into a QString each when asked), the least any
// reader of the table has to do.
BareScan scanBare(sqlite3* db, const char* sql = "SELECT * FROM tab2", bool asQString = false);

} // namespace benchsupport
