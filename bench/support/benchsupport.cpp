#include "bench/support/benchsupport.h"

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/sqlite_p.h"
#include "platform/system/locations.h"
#include "platform/value/failure.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace valdrix;

namespace benchsupport {

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if ((arg == QLatin1String("--sheets") || arg == QLatin1String("--rounds")) &&
            i + 1 < argc) {
            const int n = std::atoi(argv[++i]);
            if (arg == QLatin1String("--sheets"))
                options.firms = std::max(1, n / Periods);
            else
                options.rounds = std::max(5, n);
        } else {
            options.parent = arg;
        }
    }
    if (options.parent.isEmpty())
        options.parent = platform::Locations::instance().tempFolder();
    return options;
}

QString firmName(int firm) {
    return QStringLiteral("Firm %1").arg(firm, 4, 10, QLatin1Char('0'));
}

QString periodName(int period) {
    return QString::number(1990 + period);
}

BalanceSheetRow sampleRow(int firm, int period) {
    BalanceSheetRow row;
    row.firm = firmName(firm);
    row.period = periodName(period);
    for (size_t i = 0; i < row.numbers.size(); ++i)
        row.numbers[i] = double((firm * 7919 + period * 104729 + int(i) * 1299709) % 9999991);
    row.figuresIn = QStringLiteral("thousands of EURO");
    row.exchangeRate = 1.1;
    return row;
}

void makeDatabase(const QString& file, int firms, Tables tables, const RowMaker& makeRow) {
    CreateBalanceSheetDatabase(file);
    platform::Connection cn;
    platform::Recordset rs;
    cn.setConnectionString(platform::Connection::prefix() + file);
    cn.open();
    RunInTransaction(cn, [&] {
        if (tables == Tables::FirmsAndSheets) {
            OpenTable(cn, rs, Tab1, platform::LockMode::Write);
            for (int firm = 1; firm <= firms; ++firm) {
                rs.addNew();
                rs.setValue(FirmNameColumn, firmName(firm));
                for (int period = 1; period <= Periods; ++period)
                    rs.setValue(period, periodName(period));
                rs.update();
            }
            rs.close();
        }
        OpenTable(cn, rs, Tab2, platform::LockMode::Write);
        for (int firm = 1; firm <= firms; ++firm) {
            for (int period = 1; period <= Periods; ++period) {
                rs.addNew();
                WriteBalanceSheetRow(rs, makeRow(firm, period));
                rs.update();
            }
        }
        rs.close();
    });
    cn.close();
}

namespace {

QString folderTemplate(const QString& parent, const QString& name) {
    QDir().mkpath(parent);
    return QDir(parent).filePath(name + QStringLiteral("-XXXXXX"));
}

} // namespace

BenchFolder::BenchFolder(const Options& options, const QString& name)
    : m_parent(options.parent), m_dir(folderTemplate(m_parent, name)) {}

bool BenchFolder::isValid() const {
    if (!m_dir.isValid())
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(m_parent));
    return m_dir.isValid();
}

QString BenchFolder::databaseFile() const {
    return platform::joinPath(m_dir.path(), YearlyDatabaseName);
}

void sandboxInto(const BenchFolder& folder) {
    qputenv("VALDRIX_SANDBOX", QFile::encodeName(folder.path()));
    platform::Locations::instance().reset();
}

int reportFailures(const std::function<int()>& body) {
    try {
        return body();
    } catch (const platform::Failure& failure) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(failure.message()));
        return 1;
    }
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double peakMemoryMb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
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
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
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
              const QString& baselineName, double baselineMs, const QString& bound) {
    printRow(options.sheets(), operation, program, baselineName, baselineMs, bound);
}

void printRow(int sheets, const QString& operation, const Samples& program,
              const QString& baselineName, double baselineMs, const QString& bound) {
    const double ms = program.median();
    const bool against = !baselineName.isEmpty();
    const double ratio = against && baselineMs > 0 ? ms / baselineMs : 0;
    const QString name = against ? baselineName : QStringLiteral("-");
    std::printf("%-44s %7d sheets %9.1f ms  vs %-34s %9.1f ms  x%5.2f  peak %6.1f MB  %s\n",
                qPrintable(operation), sheets, ms, qPrintable(name), baselineMs, ratio,
                program.peakMb, qPrintable(bound));
    std::printf("ROW\t%s\t%d\t%.3f\t%s\t%.3f\t%.2f\t%.1f\t%s\n", qPrintable(operation), sheets, ms,
                qPrintable(name), against ? baselineMs : 0.0, ratio, program.peakMb,
                qPrintable(bound));
    std::fflush(stdout);
}

} // namespace benchsupport
