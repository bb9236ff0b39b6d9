// The second graphs of the four table tabs, built on demand (the
// following-graph command, the report) from the tables as they are then.

#include "app/analysis/analysismodel.h"
#include "app/analysis/passes_p.h"

#include "platform/chart/chartspace.h"
#include "platform/sheet/sheet.h"

namespace valdrix {

using namespace detail;

void buildSecondGraph(AnalysisModel& m, const AnalysisInputs& in, int tab) {
    switch (tab) {
    case 2: {
        // One group per income item, one column per balance sheet: a series
        // for slot 1 and for every further slot that is filled.
        std::vector<SeriesSpec> series;
        for (int k = 0; k < 8; ++k) {
            if (k > 0 && slotEmpty(in.a[k]))
                continue;
            const QString c = col(k + 2);
            series.push_back({c + "1", c + "2:" + c + "6"});
        }
        buildColumnChart(
            m.ChartSpace(5), m.Spreadsheet5(), 0, series, QStringLiteral("a2:a6"),
            [&] { return m.unitconto; }, OnFailure::Stop);
        break;
    }
    case 3:
        // Equity, long-term debt and current liabilities stacked per sheet.
        buildColumnChart(
            m.ChartSpace(6), m.Spreadsheet2(), 1,
            {{"a12", "b12:i12"}, {"a10", "b10:i10"}, {"a9", "b9:i9"}}, QStringLiteral("b1:i1"),
            [&] { return m.unitstato; }, OnFailure::Stop);
        break;
    case 4:
        // Working capital, treasury margin and structural margin.
        buildColumnChart(
            m.ChartSpace(7), m.Spreadsheet6(), 0,
            {{"a2", "b2:i2"}, {"a3", "b3:i3"}, {"a4", "b4:i4"}}, QStringLiteral("b1:i1"),
            [&] { return m.unitindici2; }, OnFailure::Stop);
        break;
    case 5:
        // Shareholders' equity per share and earnings per share.
        buildColumnChart(
            m.ChartSpace(8), m.Spreadsheet4(), 0, {{"a7", "b7:i7"}, {"a8", "b8:i8"}},
            QStringLiteral("b1:i1"), [&] { return m.unitmultipli2; }, OnFailure::Stop);
        break;
    default:
        break;
    }
}

} // namespace valdrix
