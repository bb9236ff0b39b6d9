#pragma once

#include "app/analysis/analysismodel.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "tests/support/sandbox.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace analysistest {

// One stored balance sheet: the eighteen columns of tab2, as text.
struct Stored {
    QString firm;
    QString period;
    QString totalRevenues = "1000";
    QString ebitda = "300";
    QString ebit = "200";
    QString incomeBeforeMinorities = "120";
    QString netIncome = "50";
    QString inventories = "100";
    QString fixedAssets = "400";
    QString totalAssets = "1000";
    QString currentLiabilities = "200";
    QString equity = "300";
    QString shareQuantity = "10";
    QString sharePrice = "40";
    QString figuresIn = "EURO";
    QString exchangeRate = "0";
    QString shareholdersLocation = "0";
    QString shareGraphLocation = "0";

    QStringList columns() const;
};

// Makes a balance-sheet database in the sandbox with the given rows of tab2.
void makeDatabase(const QString& path, std::initializer_list<Stored> rows);
void makeDatabase(const QString& path, const std::vector<Stored>& rows);

// Hooks that record every call, and the state of cn and rs at each.
class RecordingHooks : public valdrix::AnalysisHooks {
public:
    RecordingHooks(platform::Connection& cn, platform::Recordset& rs) : m_cn(cn), m_rs(rs) {}
    void controlsReset() override { log("controlsReset"); }
    void disableMainWindow() override { log("disableMainWindow"); }
    void selectFirstListEntry(const std::vector<valdrix::ListEntryRow>& rows) override {
        log("selectFirstListEntry");
        firstEntryRows = rows;
    }
    void hideForReport() override { log("hideForReport"); }
    void restoreMousePointer() override { log("restoreMousePointer"); }
    void runReportCommand() override { log("runReportCommand"); }

    QStringList calls;
    QStringList states; // "cn open/closed, rs open/closed" at each call
    std::vector<valdrix::ListEntryRow> firstEntryRows;

private:
    void log(const char* name);
    platform::Connection& m_cn;
    platform::Recordset& m_rs;
};

// A sandbox with a database, the main window's cn and rs, and an analysis.
class AnalysisTest : public testsupport::SandboxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString dbPath() const { return path("Yearly Balance Sheets.mdb"); }
    // Selects the balance sheets (firm, period) into chosen 1.. in order.
    void select(std::initializer_list<std::pair<QString, QString>> chosen);
    void runLoad();
    void runBoth();

    // Cell helpers: the value as the sheet holds it.
    platform::Value cell(int sheet, const QString& address);
    double number(int sheet, const QString& address);
    bool empty(int sheet, const QString& address);
    QString format(int sheet, const QString& address);

    platform::Connection cn;
    platform::Recordset rs;
    std::unique_ptr<valdrix::AnalysisInputs> in;
    std::unique_ptr<RecordingHooks> hooks;
    std::unique_ptr<valdrix::AnalysisModel> model;
};

} // namespace analysistest
