// The second graphs of the table tabs, built from the model on demand.

#include "tests/app/analysis/analysisfixture.h"

#include "platform/chart/chartspace.h"
#include "platform/sheet/sheet.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace analysistest;

namespace {

class SecondGraphs : public AnalysisTest {
protected:
    void analyse(int periods) {
        std::vector<Stored> rows;
        for (int i = 0; i < periods; ++i)
            rows.push_back(Stored{"Acme", QString::number(2001 + i)});
        QFile::remove(dbPath());
        makeDatabase(dbPath(), rows);
        for (int k = 0; k < periods; ++k) {
            in->a[k] = QString("Acme");
            in->b[k] = QString::number(2001 + k);
        }
        runBoth();
    }
};

// The income graph: one series per filled slot, named by its header, over
// the five income items.
TEST_F(SecondGraphs, IncomeItemsByBalanceSheet) {
    for (int n : {1, 3, 8}) {
        SCOPED_TRACE(n);
        analyse(n);
        valdrix::buildSecondGraph(*model, *in, 2);
        platform::ChartSpace& chart = model->ChartSpace(5);
        const platform::ChartDescription d = chart.describe();
        EXPECT_EQ(chart.dataSource(), &model->Spreadsheet5());
        EXPECT_EQ(d.type, 0);
        EXPECT_TRUE(d.legend);
        EXPECT_EQ(d.categories.size(), 5);
        EXPECT_EQ(d.categories.first(), "Total revenues");
        ASSERT_EQ(d.series.size(), n);
        EXPECT_EQ(d.series.last().name, QString::number(2000 + n));
        EXPECT_EQ(chart.chart(0).series(n - 1).valuesRange(),
                  QString(QChar('b' + n - 1)) + "2:" + QChar('b' + n - 1) + "6");
        EXPECT_EQ(d.majorUnit, model->unitconto);
        // Rebuilt from nothing: never more series.
        valdrix::buildSecondGraph(*model, *in, 2);
        EXPECT_EQ(chart.chartCount(), 1);
        EXPECT_EQ(chart.chart(0).seriesCount(), n);
    }
}

// Built for the report, a graph whose step is not above 0 keeps the axis's
// own unit; what the window shows stays as it was.
TEST_F(SecondGraphs, AStepNotAboveZeroIsNotApplied) {
    analyse(1);
    double* steps[4] = {&model->unitconto, &model->unitstato, &model->unitindici2,
                        &model->unitmultipli2};
    for (int k = 2; k <= 5; ++k) {
        SCOPED_TRACE(k);
        *steps[k - 2] = 0;
        EXPECT_NO_THROW(valdrix::buildSecondGraph(*model, *in, k));
        const platform::ChartDescription d = model->ChartSpace(k + 3).describe();
        EXPECT_FALSE(d.majorUnit.has_value());
        EXPECT_FALSE(d.series.isEmpty());
        EXPECT_FALSE(model->ChartSpace(k + 3).isVisible());
    }
}

} // namespace
