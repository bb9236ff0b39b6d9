#include "bench/support/benchsupport.h"

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/system/locations.h"
#include "platform/value/failure.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>

using namespace valdrix;

namespace benchsupport {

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

void fill(const QString& file, Tables tables, const RowMaker& makeRow) {
    platform::Connection cn;
    platform::Recordset rs;
    cn.setConnectionString(platform::Connection::prefix() + file);
    cn.open();
    RunInTransaction(cn, [&] {
        if (tables == Tables::FirmsAndSheets) {
            OpenTable(cn, rs, Tab1, platform::LockMode::Write);
            for (int firm = 1; firm <= Firms; ++firm) {
                rs.addNew();
                rs.setValue(FirmNameColumn, firmName(firm));
                for (int period = 1; period <= Periods; ++period)
                    rs.setValue(period, periodName(period));
                rs.update();
            }
            rs.close();
        }
        OpenTable(cn, rs, Tab2, platform::LockMode::Write);
        for (int firm = 1; firm <= Firms; ++firm) {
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

QString parentFolder(int argc, char** argv) {
    return argc > 1 ? QString::fromLocal8Bit(argv[1])
                    : platform::Locations::instance().tempFolder();
}

} // namespace

BenchFolder::BenchFolder(int argc, char** argv, const QString& name)
    : m_parent(parentFolder(argc, argv)), m_dir(folderTemplate(m_parent, name)) {}

bool BenchFolder::isValid() const {
    if (!m_dir.isValid())
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(m_parent));
    return m_dir.isValid();
}

QString BenchFolder::databaseFile() const {
    return platform::joinPath(m_dir.path(), YearlyDatabaseName);
}

int reportFailures(const std::function<int()>& body) {
    try {
        return body();
    } catch (const platform::Failure& failure) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(failure.message()));
        return 1;
    }
}

double peakMemoryMb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

BareDatabase::BareDatabase(const QString& file) {
    sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
}

BareDatabase::~BareDatabase() {
    sqlite3_close(m_db);
}

BareScan scanBare(sqlite3* db, const char* sql, bool asQString) {
    BareScan scan;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            const int bytes = sqlite3_column_bytes(st, i);
            scan.size += asQString ? QString::fromUtf8(text, bytes).size() : bytes;
        }
        ++scan.rows;
    }
    sqlite3_finalize(st);
    return scan;
}

} // namespace benchsupport
