#pragma once

#include "app/analysis/tracker.h"
#include "platform/value/value.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Sheet;
class ChartSpace;
class Connection;
class Recordset;
} // namespace platform

namespace valdrix {

// What the two analysis passes take from the main window: the selection, the
// analysis type, report mode, the open database and its connection and
// recordset (which the load pass leaves open and the ratio pass closes);
// and what the load pass's scan of tab2 found for the ratio pass.
struct AnalysisInputs {
    AnalysisInputs(platform::Connection& connection, platform::Recordset& recordset)
        : cn(connection), rs(recordset) {}

    std::array<platform::Value, 8> a; // a1..a8: firm's name of each slot, "" when empty
    std::array<platform::Value, 8> b; // b1..b8: period of each slot
    platform::Value antype;           // 0 on periods, 1 on firms
    platform::Value rep;              // 1 in report mode
    QString file;                     // path of the open database
    platform::Connection& cn;
    platform::Recordset& rs;

    // What the load pass's one scan of tab2 found for the ratio pass, so
    // that it need not read the table again: whether each slot's balance
    // sheet was found, and the "share price" of every matching row in table
    // order (the last is the balance sheet's) in the first balance sheet's
    // currency: as stored in that currency, converted from the other; the
    // mark where it cannot be read, nothing where it cannot be converted.
    std::array<bool, 8> sheetFound{};
    std::array<std::vector<std::optional<platform::Value>>, 8> sharePrices;
    // The stored values the analysis cannot read (a figure neither reading
    // of readStoredFigure takes, a unit none of the six, a rate that is
    // needed), each once, as "firm  period: column "text"": what depends on
    // them is left empty, and the window names them.
    QStringList unreadableFigures;
    // The stored figures that can mean two numbers ("1,085"), each once,
    // as "firm  period: column "text" read as number".
    QStringList twoReadingFigures;
    // Where precision is lost, each once: a stored figure of more digits
    // than a double holds, as "firm  period: column "text" read as number";
    // a sum that is not exact in doubles, left empty with every measure
    // computed from it, as "firm  period: row label".
    QStringList precisionLost;
    // Set by the load pass when another program held the database (or left
    // it half written) so that it could not be read: the words for that,
    // which the window is not shown with but named by instead.
    QString databaseHeld;
};

// A row of tab2 that List1's handler shows the pictures of; a location that
// could not be read is empty (nothing).
struct ListEntryRow {
    QString firm;
    QString period;
    std::optional<QString> shareholdersLocation;
    std::optional<QString> shareGraphLocation;
};

// What the passes ask of the windows around them. The analysis window
// implements it; every call is made at the place the pass gives it, and a
// call that throws is passed over like any failing statement.
class AnalysisHooks {
public:
    virtual ~AnalysisHooks() = default;
    // The sheets and chart spaces were made afresh (resetToTemplates): views
    // bind to the new objects.
    virtual void controlsReset() {}
    // Form1.Enabled = False, at the start of the load pass.
    virtual void disableMainWindow() {}
    // List1.ListIndex = 0 (the model's index is already 0): run the window's
    // List1 handler for the first balance sheet, to its end, before the pass
    // goes on. rows are the rows of tab2 that match slot 1, in table order,
    // as the pass's own scan found them: the handler reads no table.
    virtual void selectFirstListEntry(const std::vector<ListEntryRow>& rows) { (void)rows; }
    // Report mode, start of the ratio pass: hide the analysis window, bring
    // the main window to the front and repaint it.
    virtual void hideForReport() {}
    // The default mouse pointer, after the database is closed.
    virtual void restoreMousePointer() {}
    // Report mode, last step: the "View and Print report" command.
    virtual void runReportCommand() {}
};

// The contents of the analysis window Form6 without any widget: its six
// sheets and eight chart spaces, the General info page's title, list and
// pictures, the hidden running maxima, the visibility flags the passes set,
// and the pass state that outlives a closed window. The window owns one and
// shows it; the two passes fill it.
class AnalysisModel {
public:
    AnalysisModel();
    ~AnalysisModel();
    AnalysisModel(const AnalysisModel&) = delete;
    AnalysisModel& operator=(const AnalysisModel&) = delete;

    // Starts the controls afresh for a load of the window: every sheet from
    // its template, empty chart spaces, the window description's flags, an
    // empty list, no pictures, emptied trackers. The pass state below
    // (axis steps, picture flags, chosen firm and period) is kept.
    // Sheets and chart spaces are new objects afterwards, with the window
    // description's visibility (their own isVisible()): views bind again.
    void resetToTemplates();

    // Statements of income, Balance sheet, Ratios, Valuation measures, and
    // the hidden graph data of the income and ratios graphs.
    platform::Sheet& Spreadsheet1();
    platform::Sheet& Spreadsheet2();
    platform::Sheet& Spreadsheet3();
    platform::Sheet& Spreadsheet4();
    platform::Sheet& Spreadsheet5();
    platform::Sheet& Spreadsheet6();
    // Spreadsheet(1)..Spreadsheet(6).
    platform::Sheet& Spreadsheet(int number);

    // First graphs 1..4 (income, balance sheet, ratios, valuation) and the
    // second graphs 5..8 laid over them.
    platform::ChartSpace& ChartSpace(int number);

    // --- General info page --------------------------------------------------
    QString Label1;      // title caption
    QStringList List1;   // one entry per slot: firm, two blanks, period
    int List1Index = -1; // the chosen entry
    QImage Image1;       // shareholders picture
    QImage Image2;       // share graph picture
    QString Image1File;  // file each picture was loaded from
    QString Image2File;

    // --- hidden running maxima ---------------------------------------------
    RunningMax tracker1; // Label4 (caption) with List2 (items)
    RunningMax tracker2; // Label5 with List3

    // --- visibility the passes set ---------------------------------------
    bool picturesBorderless = false;      // BorderStyle 0 on Picture1..5
    std::array<bool, 5> PictureVisible{}; // Picture1..Picture5
    bool Command1Visible = true;
    bool Command2Visible = true;
    std::array<bool, 8> ChartSpaceVisible{}; // ChartSpace1..8 (the window description's)

    // --- pass state, kept from one analysis to the next ------------------------
    platform::Value noimage1; // 1: Image1 shows a stand-in picture, a click opens nothing
    platform::Value noimage2;
    int imgstep = 0; // which picture the List1 handler is loading
    QString selfirm; // firm and period chosen in List1
    QString selperiod;
    // Axis steps, kept as the numbers their "#,##0" / "#,##0.00" texts show;
    // axisStepText() gives the text. 0 until computed.
    double unitconto = 0;     // income graphs: largest total revenues / 6
    double unitstato = 0;     // second balance-sheet graph: largest total assets / 6
    double unitindici1 = 0;   // first ratios graph: largest fixed assets / 6
    double unitindici2 = 0;   // largest working capital / 6
    double unitmultipli1 = 0; // first valuation graph: largest market cap. or |Ev| / 6
    double unitmultipli2 = 0; // largest equity per share / 6, in hundredths

private:
    std::array<std::unique_ptr<platform::Sheet>, 6> m_sheets;
    std::array<std::unique_ptr<platform::ChartSpace>, 8> m_charts;
};

// The statement load pass (the window's Load): fills the General info page,
// opens the database, fills the Statements of income and Balance sheet
// tables with their first graphs, and leaves cn and rs open. Starts with
// resetToTemplates(). Never throws; a failing statement is passed over.
void runLoadPass(AnalysisModel& model, AnalysisInputs& in, AnalysisHooks& hooks);

// The ratio and valuation pass (the window's first display): fills the
// Ratios and Valuation measures tables with their first graphs, closes rs
// then cn, restores the pointer and, in report mode, runs the report.
void runRatioPass(AnalysisModel& model, AnalysisInputs& in, AnalysisHooks& hooks);

// The second graph of table tab 2 to 5 (chart space 5 to 8), built afresh
// from the tables as they are now and the slots of the inputs: income items
// by balance sheet, liabilities and equity stacked, the three margins, the
// two per-share figures. Which graph the window shows is not touched; a
// major unit not above 0 is not applied. Failure when the chart refuses a
// step, the graph left as far as it was built.
void buildSecondGraph(AnalysisModel& model, const AnalysisInputs& in, int tab);

} // namespace valdrix
