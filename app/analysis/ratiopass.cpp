#include "app/analysis/analysismodel.h"
#include "app/analysis/passes_p.h"
#include "app/data/datafile.h"

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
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
    QString header(int k) const { return (onPeriods(in.antype) ? in.b[k] : in.a[k]).toText(); }
    QString title() const { return (onPeriods(in.antype) ? in.a[0] : in.b[0]).toText().toUpper(); }

    void run();
    void ratiosColumn(int k);
    void graphDataColumn(int k);
    void ratiosFinish();
    void ratiosGraph();
    void valuationTable();
    void valuationGraph();
};

void RatioPass::run() {
    if (reportMode())
        skip([&] { hooks.hideForReport(); });

    platform::Sheet& s3 = m.Spreadsheet3();
    skip([&] { writeLabel(s3, 1, 1, title()); });
    skip([&] { copyCell(m.Spreadsheet2(), 2, 1, s3, 2, 1); });
    skip([&] { writeLabel(s3, 1, 2, header(0)); });
    skip([&] { m.tracker1.clearList(); });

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
    const int c = k + 2, p = 2 * (k + 1);
    auto inc = [&](int row) { return operand(s1, row, p); };
    auto bal = [&](int row) { return operand(s2, row, c); };

    // Each ratio stands alone: one that fails leaves its cell as it was.
    const std::pair<int, std::function<double()>> ratios[] = {
        {4, [&] { return divide(inc(7), bal(7)) * 100; }},
        {5, [&] { return divide(inc(11), bal(12)) * 100; }},
        {6, [&] { return divide(inc(7), inc(3)) * 100; }},
        {7, [&] { return divide(inc(11), inc(7)); }},
        {9, [&] { return bal(5) - bal(9); }},
        {10, [&] { return bal(3) - bal(9); }},
        {11, [&] { return bal(12) - bal(6); }},
        {12, [&] { return divide(bal(12), bal(7)); }},
        {13, [&] { return divide(bal(6), bal(7)); }},
        {15, [&] { return divide(bal(5), bal(9)); }},
        {16, [&] { return divide(bal(3), bal(9)); }},
        {17, [&] { return inc(11) + inc(6); }},
        {19, [&] { return divide(inc(3), bal(7)); }},
        {20, [&] { return divide(bal(4), inc(4) + inc(6)) * 365; }},
        {22, [&] { return bal(3) - bal(11); }},
    };
    for (const auto& [row, compute] : ratios)
        writeMeasure(s3, row, c, compute);
}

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

void RatioPass::ratiosGraph() {
    skip([&] {
        buildColumnChart(m.ChartSpace(3), m.Spreadsheet6(), 0,
                         {{"a2", "b2:i2"}, {"a7", "b7:i7"}, {"a5", "b5:i5"}, {"a6", "b6:i6"}},
                         QStringLiteral("b1:i1"), [&] {
                             skip([&] { m.unitindici1 = axisStep(m.tracker1.maximum()); });
                             return m.unitindici1;
                         });
    });
    skip([&] { m.unitindici2 = axisStep(m.tracker2.maximum()); });
}

void RatioPass::valuationTable() {
    const platform::Sheet& s1 = m.Spreadsheet1();
    const platform::Sheet& s2 = m.Spreadsheet2();
    const platform::Sheet& s3 = m.Spreadsheet3();
    platform::Sheet& s4 = m.Spreadsheet4();
    skip([&] { writeLabel(s4, 1, 1, title()); });
    skip([&] { copyCell(s2, 2, 1, s4, 2, 1); });

    // The share prices the load pass's scan found, as a scan of the
    // recordset it left open would find them.
    std::array<bool, 8> used{}, found{};
    std::array<std::optional<Value>, 8> prices;
    for (int k = 0; k < 8; ++k) {
        used[k] = k == 0 || !slotEmpty(in.a[k]);
        found[k] = in.rs.isOpen() && in.sheetFound[k];
        prices[k] = in.sharePrices[k];
    }
    in.sheetFound = {};
    in.sharePrices = {};

    for (int k = 0; k < 8; ++k) {
        const int c = k + 2, p = 2 * (k + 1);
        if (!used[k]) {
            skip([&] { s4.clear(col(c) + "1:i13"); });
            continue;
        }
        if (!found[k])
            continue;
        auto own = [&](int r) { return operand(s4, r, c); };
        skip([&] { writeLabel(s4, 1, c, header(k)); });
        skip([&] {
            if (!prices[k])
                throw platform::Failure(QStringLiteral("The column cannot be read"));
            s4.setValue(4, c, *prices[k]);
        });
        writeMeasure(s4, 7, c, [&] { return divide(operand(s2, 12, c), own(3)); });
        skip([&] { m.tracker2.feed(feedValue(s4, 7, c)); });
        writeMeasure(s4, 8, c, [&] { return divide(operand(s1, 11, p), own(3)); });
        writeMeasure(s4, 10, c, [&] { return divide(own(4), divide(operand(s3, 17, c), own(3))); });
        // Enterprise value: market capitalization less the net financial
        // position, as its explanation says; Ev / ebit only from an Ev
        // computed here, never from an empty cell.
        const bool evWritten = writeMeasure(s4, 12, c, [&] { return own(5) - operand(s3, 22, c); });
        if (evWritten)
            writeMeasure(s4, 13, c, [&] { return divide(own(12), operand(s1, 7, p)); });
        skip([&] { m.tracker1.feed(feedValue(s4, 5, c)); });
        skip([&] { m.tracker1.feed(std::fabs(feedValue(s4, 12, c))); });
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
    // Every measure is computed: what depends on a figure that could not be
    // read is left empty, in every table and graph.
    for (int sheet = 1; sheet <= 6; ++sheet)
        skip([&] { clearUnreadable(m.Spreadsheet(sheet)); });
}

void RatioPass::valuationGraph() {
    skip([&] {
        buildColumnChart(m.ChartSpace(4), m.Spreadsheet4(), 0,
                         {{"a5", "b5:i5"}, {"a12", "b12:i12"}}, QStringLiteral("b1:i1"), [&] {
                             skip([&] { m.unitmultipli1 = axisStep(m.tracker1.maximum()); });
                             return m.unitmultipli1;
                         });
    });
    skip([&] { m.unitmultipli2 = axisStep(m.tracker2.maximum(), 2); });
}

} // namespace

void runRatioPass(AnalysisModel& model, AnalysisInputs& in, AnalysisHooks& hooks) {
    RatioPass pass{model, in, hooks};
    pass.run();
}

} // namespace valdrix
