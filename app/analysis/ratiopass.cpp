/*
 * Fills the ratios table, its graph data and the valuation table from the statements of income and
 * balance sheets already in Spreadsheet1 and Spreadsheet2. It then builds the first graphs of both
 * tabs and closes the recordset and connection the load pass left open. run drives every step in a
 * fixed order. Each of the eight slots k owns column k+2 of sheets 2 to 6 and column 2*(k+1) of
 * sheet 1. tracker1 and tracker2 are fed while columns are written and become axis steps for the
 * graphs. Sums that lose precision are named once each in in.precisionLost.
 */
#include "app/analysis/analysismodel.h"
#include "app/analysis/passes_p.h"
#include "app/data/datafile.h"

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/sheet/address.h"
#include "platform/sheet/formula.h"
#include "platform/sheet/sheet.h"

#include <cmath>

namespace valdrix {

using namespace detail;
using platform::Value;

namespace {

struct RatioPass {
    AnalysisModel& m;
    AnalysisInputs& in;
    AnalysisHooks& hooks;

    bool reportMode() const { return holds(in.rep, 1); }
    // Headings and title come from opposite lists: when onPeriods holds for in.antype, headings
    // come from b and the title from a, otherwise the reverse.
    QString header(int k) const { return (onPeriods(in.antype) ? in.b[k] : in.a[k]).toText(); }
    QString title() const { return (onPeriods(in.antype) ? in.a[0] : in.b[0]).toText().toUpper(); }

    void run();
    void ratiosColumn(int k);
    void graphDataColumn(int k);
    void ratiosFinish();
    void ratiosGraph();
    void valuationTable();
    // Column k of the valuation table from one matching row's share price;
    // `last`: the balance sheet's own row, whose measures stay.
    void valuationColumn(int k, const std::optional<Value>& price, bool last);
    void valuationGraph();

    // Writes a measure of slot k; one whose own sum is not exact is named
    // where `named`.
    Measure measure(platform::Sheet& sheet, int row, int k, bool named,
                    const std::function<double()>& compute);
    // Names a sum that is not exact, by its balance sheet and row label.
    void nameInexact(const platform::Sheet& sheet, int row, int k);
    // Names the formulas of the tables that lost precision themselves, not
    // by reading another that did.
    void nameInexactFormulas();
};

// Order matters: ratio columns exist before the graph data copies them, the ratio axis steps are
// taken before the trackers are reset, and the recordset closes only after valuationTable has
// checked that it is open.
void RatioPass::run() {
    if (reportMode())
        skip([&] { hooks.hideForReport(); });

    platform::Sheet& s3 = m.Spreadsheet3();
    skip([&] { writeLabel(s3, 1, 1, title()); });
    skip([&] { copyCell(m.Spreadsheet2(), 2, 1, s3, 2, 1); });
    skip([&] { writeLabel(s3, 1, 2, header(0)); });
    // Only the list is emptied, yet the next value fed always becomes the caption: caption "500",
    // then feed(3) leaves caption "3".
    skip([&] { m.tracker1.clearList(); });

    // Slot 0 is always written; an empty later slot clears rows 1 to 22 from its own column
    // through column i, and a filled slot after it writes its column again.
    for (int k = 0; k < 8; ++k) {
        if (k > 0 && slotEmpty(in.a[k])) {
            skip([&] { s3.clear(col(k + 2) + "1:i22"); });
            continue;
        }
        if (k > 0)
            skip([&] { writeLabel(s3, 1, k + 2, header(k)); });
        ratiosColumn(k);
        graphDataColumn(k);
    }
    skip([&] {
        m.Spreadsheet6().select(QStringLiteral("b2:i5"));
        m.Spreadsheet6().setNumberFormat(QStringLiteral("#,##0"));
    });
    ratiosFinish();
    ratiosGraph();

    // Both trackers restart at "0", so the valuation steps depend only on valuation values.
    skip([&] { m.tracker1.reset(); });
    skip([&] { m.tracker2.reset(); });
    valuationTable();
    valuationGraph();

    // A recordset that fails to close must not keep the connection open.
    skip([&] { in.rs.close(); });
    skip([&] { in.cn.close(); });
    skip([&] { hooks.restoreMousePointer(); });
    if (reportMode())
        skip([&] { hooks.runReportCommand(); });
}

void RatioPass::ratiosColumn(int k) {
    const platform::Sheet& s1 = m.Spreadsheet1();
    const platform::Sheet& s2 = m.Spreadsheet2();
    platform::Sheet& s3 = m.Spreadsheet3();
    // c is the slot's column on sheets 2 to 6 (slot 3 gives 5); p is its column on sheet 1, which
    // gives each slot two columns (slot 3 gives 8).
    const int c = k + 2, p = 2 * (k + 1);
    auto inc = [&](int row) { return operand(s1, row, p); };
    auto bal = [&](int row) { return operand(s2, row, c); };

    // Each ratio stands alone: one that fails leaves its cell as it was.
    const std::pair<int, std::function<double()>> ratios[] = {
        {4, [&] { return divide(inc(7), bal(7)) * 100; }},
        {5, [&] { return divide(inc(11), bal(12)) * 100; }},
        {6, [&] { return divide(inc(7), inc(3)) * 100; }},
        {7, [&] { return divide(inc(11), inc(7)); }},
        {9, [&] { return sum(bal(5), -bal(9)); }},
        {10, [&] { return sum(bal(3), -bal(9)); }},
        {11, [&] { return sum(bal(12), -bal(6)); }},
        {12, [&] { return divide(bal(12), bal(7)); }},
        {13, [&] { return divide(bal(6), bal(7)); }},
        {15, [&] { return divide(bal(5), bal(9)); }},
        {16, [&] { return divide(bal(3), bal(9)); }},
        {17, [&] { return sum(inc(11), inc(6)); }},
        {19, [&] { return divide(inc(3), bal(7)); }},
        {20, [&] { return divide(bal(4), sum(inc(4), inc(6))) * 365; }},
        {22, [&] { return sum(bal(3), -bal(11)); }},
    };
    // Naming is always on here, so every inexact ratio is reported; rows 8, 14, 18 and 21 are
    // never touched.
    for (const auto& [row, compute] : ratios)
        measure(s3, row, k, true, compute);
}

// Ratio rows 9, 10, 11, 17 and 22 become rows 2 to 6 of Spreadsheet6, and balance row 6 becomes
// row 7; tracker2 reads its copied cell, so its feed must follow that copy.
void RatioPass::graphDataColumn(int k) {
    const platform::Sheet& s2 = m.Spreadsheet2();
    const platform::Sheet& s3 = m.Spreadsheet3();
    platform::Sheet& s6 = m.Spreadsheet6();
    const int c = k + 2;
    skip([&] { copyCell(s3, 1, c, s6, 1, c); });
    skip([&] { copyCell(s3, 9, c, s6, 2, c); });
    skip([&] { m.tracker2.feed(feedValue(s6, 2, c)); });
    skip([&] { copyCell(s3, 10, c, s6, 3, c); });
    skip([&] { copyCell(s3, 11, c, s6, 4, c); });
    skip([&] { copyCell(s3, 17, c, s6, 5, c); });
    skip([&] { copyCell(s3, 22, c, s6, 6, c); });
    skip([&] { copyCell(s2, 6, c, s6, 7, c); });
    skip([&] { m.tracker1.feed(feedValue(s2, 6, c)); });
}

void RatioPass::ratiosFinish() {
    platform::Sheet& s3 = m.Spreadsheet3();
    const std::pair<const char*, const QString*> formats[] = {
        {"b3:i7", &kTwoDecimalsFormat},   {"b9:i11", &kWholeFormat},
        {"b12:i16", &kTwoDecimalsFormat}, {"b17:i17", &kWholeFormat},
        {"b19:i19", &kTwoDecimalsFormat}, {"b20:i20", &kWholeFormat},
        {"b22:i22", &kWholeFormat},
    };
    for (const auto& [range, format] : formats)
        skip([&] {
            s3.select(QString::fromLatin1(range));
            s3.setNumberFormat(*format);
        });
    skip([&] { s3.protect(); });
    skip([&] { s3.select(QStringLiteral("b3")); });
}

// Plots Spreadsheet6 rows 2, 7, 5 and 6; the callback sets unitindici1 from tracker1, e.g. a
// maximum of 30500 gives round(5083.3) = 5083.
void RatioPass::ratiosGraph() {
    skip([&] {
        buildColumnChart(m.ChartSpace(3), m.Spreadsheet6(), 0,
                         {{"a2", "b2:i2"}, {"a7", "b7:i7"}, {"a5", "b5:i5"}, {"a6", "b6:i6"}},
                         QStringLiteral("b1:i1"), [&] {
                             skip([&] { m.unitindici1 = axisStep(m.tracker1.maximum()); });
                             return m.unitindici1;
                         });
    });
    // Taken now, before run resets tracker2; nothing in this pass draws with it.
    skip([&] { m.unitindici2 = axisStep(m.tracker2.maximum()); });
}

void RatioPass::valuationTable() {
    const platform::Sheet& s2 = m.Spreadsheet2();
    platform::Sheet& s4 = m.Spreadsheet4();
    skip([&] { writeLabel(s4, 1, 1, title()); });
    skip([&] { copyCell(s2, 2, 1, s4, 2, 1); });

    // The share prices the load pass's scan found, as a scan of the
    // recordset it left open would find them: every matching row's in table
    // order, each filling the column in turn, so that each row feeds the
    // running maxima and the last one's measures stay.
    std::array<bool, 8> used{}, found{};
    // used: slot 0 or a filled slot; found: the recordset is still open and the slot's balance
    // sheet was found; prices: that slot's share prices, one per matching row.
    std::array<std::vector<std::optional<Value>>, 8> prices;
    for (int k = 0; k < 8; ++k) {
        used[k] = k == 0 || !slotEmpty(in.a[k]);
        found[k] = in.rs.isOpen() && in.sheetFound[k];
        prices[k] = std::move(in.sharePrices[k]);
    }
    in.sheetFound = {};
    in.sharePrices = {};

    for (int k = 0; k < 8; ++k) {
        if (!used[k]) {
            skip([&] { s4.clear(col(k + 2) + "1:i13"); });
            continue;
        }
        // A used slot whose balance sheet was not found keeps its column untouched.
        if (!found[k])
            continue;
        // With no price, one empty entry still fills the column once; its price write fails and
        // the measures still run.
        if (prices[k].empty())
            prices[k].emplace_back();
        // With three prices the column is written three times; only the third call, with last set,
        // names inexact sums, and every call feeds the trackers.
        for (std::size_t i = 0; i < prices[k].size(); ++i)
            valuationColumn(k, prices[k][i], i + 1 == prices[k].size());
    }

    const std::pair<const char*, QString> formats[] = {
        {"b3:i3", kWholeFormat},   {"b4:i4", QStringLiteral("###0.###0")},
        {"b5:i5", kWholeFormat},   {"b7:i11", kTwoDecimalsFormat},
        {"b12:i12", kWholeFormat}, {"b13:i13", kTwoDecimalsFormat},
    };
    for (const auto& [range, format] : formats)
        skip([&] {
            s4.select(QString::fromLatin1(range));
            s4.setNumberFormat(format);
        });
    skip([&] { s4.protect(); });
    skip([&] { s4.select(QStringLiteral("b2")); });
    // Every measure is computed: what depends on a stored value that could
    // not be read, or on a sum that is not exact, is left empty, in every
    // table and graph.
    nameInexactFormulas();
    for (int sheet = 1; sheet <= 6; ++sheet)
        skip([&] { clearMarked(m.Spreadsheet(sheet)); });
}

void RatioPass::valuationColumn(int k, const std::optional<Value>& price, bool last) {
    const platform::Sheet& s1 = m.Spreadsheet1();
    const platform::Sheet& s2 = m.Spreadsheet2();
    const platform::Sheet& s3 = m.Spreadsheet3();
    platform::Sheet& s4 = m.Spreadsheet4();
    const int c = k + 2, p = 2 * (k + 1);
    // own reads this column of the valuation sheet itself, so rows 7, 8 and 10 divide by its row
    // 3.
    auto own = [&](int r) { return operand(s4, r, c); };
    skip([&] { writeLabel(s4, 1, c, header(k)); });
    // A missing price throws inside skip, leaving row 4 as it was while the measures below are
    // still computed.
    skip([&] {
        if (!price)
            throw platform::Failure(QStringLiteral("The column cannot be read"));
        s4.setValue(4, c, *price);
    });
    measure(s4, 7, k, last, [&] { return divide(operand(s2, 12, c), own(3)); });
    skip([&] { m.tracker2.feed(feedValue(s4, 7, c)); });
    measure(s4, 8, k, last, [&] { return divide(operand(s1, 11, p), own(3)); });
    measure(s4, 10, k, last, [&] { return divide(own(4), divide(operand(s3, 17, c), own(3))); });
    // Enterprise value: market capitalization less the net financial
    // position, as its explanation says; Ev / ebit only from an Ev computed
    // here, never from an empty cell or one an earlier row left.
    const Measure ev = measure(s4, 12, k, last, [&] { return sum(own(5), -operand(s3, 22, c)); });
    // Written: row 13 divides the new Ev by income row 7; Failed: row 13 is cleared; any other
    // result, such as Inexact, marks row 13 for the clearMarked sweep in valuationTable.
    if (ev == Measure::Written)
        measure(s4, 13, k, last, [&] { return divide(own(12), operand(s1, 7, p)); });
    else if (ev == Measure::Failed)
        skip([&] { s4.clear(platform::cellName(13, c)); });
    else
        skip([&] { markCell(s4, 13, c); });
    skip([&] { m.tracker1.feed(feedValue(s4, 5, c)); });
    // The absolute value lets a negative enterprise value widen the axis too: Ev -4200 feeds 4200.
    skip([&] { m.tracker1.feed(std::fabs(feedValue(s4, 12, c))); });
}

Measure RatioPass::measure(platform::Sheet& sheet, int row, int k, bool named,
                           const std::function<double()>& compute) {
    const Measure written = writeMeasure(sheet, row, k + 2, compute);
    // Naming needs both an Inexact result and named; the result is returned so the Ev row can
    // branch on it.
    if (written == Measure::Inexact && named)
        nameInexact(sheet, row, k);
    return written;
}

void RatioPass::nameInexact(const platform::Sheet& sheet, int row, int k) {
    QString label;
    // An unreadable label stays empty, so the line ends in ": ".
    skip([&] { label = sheet.cellValue(row, 1).text(); });
    const QString line =
        sheetName(in.a[k].toText(), in.b[k].toText()) + QStringLiteral(": ") + label;
    // A line already listed is not added again, so repeated valuation rows or formulas leave one
    // entry.
    if (!in.precisionLost.contains(line))
        in.precisionLost.append(line);
}

// Scans the used ranges of sheets 1 to 4 for formula cells holding the Num error; one is named
// only when none of its precedents, read on the same sheet, holds that error too.
void RatioPass::nameInexactFormulas() {
    for (int number = 1; number <= 4; ++number) {
        const platform::Sheet& sheet = m.Spreadsheet(number);
        const platform::CellRange used = sheet.usedRange();
        auto lost = [&](int row, int column) {
            const platform::CellValue v = sheet.cellValue(row, column);
            return v.isError() && v.error() == platform::CellError::Num;
        };
        for (int row = used.top; row <= used.bottom; ++row)
            for (int column = used.left; column <= used.right; ++column) {
                // The statements of income give each slot two columns.
                const int k = number == 1 ? column / 2 - 1 : column - 2;
                if (k < 0 || k > 7 || !lost(row, column) || sheet.formula(row, column).isEmpty())
                    continue;
                bool fromAnother = false;
                // If parsing fails, fromAnother stays false and the cell is named as an origin.
                skip([&] {
                    const platform::Formula formula =
                        platform::Formula::parse(sheet.formula(row, column));
                    for (const platform::CellRef& read : formula.precedents())
                        fromAnother = fromAnother || lost(read.row, read.column);
                });
                if (!fromAnother)
                    nameInexact(sheet, row, k);
            }
    }
}

void RatioPass::valuationGraph() {
    skip([&] {
        buildColumnChart(m.ChartSpace(4), m.Spreadsheet4(), 0,
                         {{"a5", "b5:i5"}, {"a12", "b12:i12"}}, QStringLiteral("b1:i1"), [&] {
                             skip([&] { m.unitmultipli1 = axisStep(m.tracker1.maximum()); });
                             return m.unitmultipli1;
                         });
    });
    // Hundredths are kept: a maximum of 12.6 gives 210 / 100 = 2.1.
    skip([&] { m.unitmultipli2 = axisStep(m.tracker2.maximum(), 2); });
}

} // namespace

// The model, inputs and hooks are held by reference and must outlive the call.
void runRatioPass(AnalysisModel& model, AnalysisInputs& in, AnalysisHooks& hooks) {
    RatioPass pass{model, in, hooks};
    pass.run();
}

} // namespace valdrix
