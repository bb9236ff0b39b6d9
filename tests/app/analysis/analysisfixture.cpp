/*
 * Test support for analysis tests: writes tab2 databases from Stored rows, records each hook call
 * with the open state of the shared cn and rs, and prepares an AnalysisInputs with all eight slots
 * empty. Tests then pick slots with select, run the load pass alone or followed by the ratio pass,
 * and read the resulting sheets by cell address.
 */
#include "tests/app/analysis/analysisfixture.h"

#include "app/data/datafile.h"
#include "platform/sheet/address.h"
#include "platform/sheet/sheet.h"

namespace analysistest {

// The order must match tab2's column order, because makeDatabase writes each text by its position.
QStringList Stored::columns() const {
    return {firm,
            period,
            totalRevenues,
            ebitda,
            ebit,
            incomeBeforeMinorities,
            netIncome,
            inventories,
            fixedAssets,
            totalAssets,
            currentLiabilities,
            equity,
            shareQuantity,
            sharePrice,
            figuresIn,
            exchangeRate,
            shareholdersLocation,
            shareGraphLocation};
}

// Writes every row inside one transaction and commits only after the recordset is closed.
void makeDatabase(const QString& path, const std::vector<Stored>& rows) {
    valdrix::CreateBalanceSheetDatabase(path);
    platform::Connection cn;
    cn.setConnectionString(platform::Connection::prefix() + path);
    cn.open();
    cn.beginTransaction();
    platform::Recordset rs;
    rs.open("tab2", cn, platform::LockMode::Write);
    for (const Stored& row : rows) {
        rs.addNew();
        const QStringList values = row.columns();
        for (int i = 0; i < values.size(); ++i)
            rs.setValue(i, values[i]);
        rs.update();
    }
    rs.close();
    cn.commit();
    cn.close();
}

void makeDatabase(const QString& path, std::initializer_list<Stored> rows) {
    makeDatabase(path, std::vector<Stored>(rows));
}

// The state is taken at the moment of the call, so a test can check, for example, that the list
// handler ran with cn and rs still open.
void RecordingHooks::log(const char* name) {
    calls << QString::fromLatin1(name);
    states << QStringLiteral("cn %1, rs %2")
                  .arg(m_cn.isOpen() ? "open" : "closed", m_rs.isOpen() ? "open" : "closed");
}

// Every slot starts as an empty firm and period, so any slot that select does not fill counts as
// unselected.
void AnalysisTest::SetUp() {
    SandboxTest::SetUp();
    in = std::make_unique<valdrix::AnalysisInputs>(cn, rs);
    for (int k = 0; k < 8; ++k) {
        in->a[k] = QString();
        in->b[k] = QString();
    }
    in->antype = 0;
    in->rep = 0;
    in->file = dbPath();
    // The hooks watch the same cn and rs that the inputs get, so their logged states are the
    // pass's own.
    hooks = std::make_unique<RecordingHooks>(cn, rs);
    model = std::make_unique<valdrix::AnalysisModel>();
}

void AnalysisTest::TearDown() {
    model.reset();
    rs.close();
    cn.close();
    SandboxTest::TearDown();
}

// Fills slots from the first, in order; later slots keep what they held before.
void AnalysisTest::select(std::initializer_list<std::pair<QString, QString>> chosen) {
    int k = 0;
    for (const auto& [firm, period] : chosen) {
        in->a[k] = firm;
        in->b[k] = period;
        ++k;
    }
}

void AnalysisTest::runLoad() {
    valdrix::runLoadPass(*model, *in, *hooks);
}

// The ratio pass runs on the same model and inputs, after the load pass.
void AnalysisTest::runBoth() {
    runLoad();
    valdrix::runRatioPass(*model, *in, *hooks);
}

platform::Value AnalysisTest::cell(int sheet, const QString& address) {
    const platform::CellRef ref = platform::parseCell(address);
    return model->Spreadsheet(sheet).value(ref.row, ref.column);
}

// A non-number cell records a failure naming the sheet and the address, and the test goes on.
double AnalysisTest::number(int sheet, const QString& address) {
    const platform::CellRef ref = platform::parseCell(address);
    const platform::CellValue v = model->Spreadsheet(sheet).cellValue(ref.row, ref.column);
    EXPECT_TRUE(v.isNumber()) << "sheet " << sheet << " " << address.toStdString();
    return v.number();
}

// A cell holding only a formula is not empty, even if its value is.
bool AnalysisTest::empty(int sheet, const QString& address) {
    const platform::CellRef ref = platform::parseCell(address);
    return model->Spreadsheet(sheet).cellValue(ref.row, ref.column).isEmpty() &&
           model->Spreadsheet(sheet).formula(ref.row, ref.column).isEmpty();
}

QString AnalysisTest::format(int sheet, const QString& address) {
    const platform::CellRef ref = platform::parseCell(address);
    return model->Spreadsheet(sheet).numberFormat(ref.row, ref.column);
}

} // namespace analysistest
