// The analysis window's second graphs: the check that refuses them and the
// following-graph command that builds and shows them.

#include "app/window/form6.h"

#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "platform/chart/chartspace.h"
#include "platform/sheet/sheet.h"
#include "platform/ui/dialogs.h"
#include "platform/value/failure.h"

#include "ui_form6.h"

#include <vector>

namespace valdrix {

using platform::skip;
namespace ui = platform::ui;

namespace {

// A cell the second graphs need: refused when it shows "0" or nothing.
bool zeroOrEmpty(const platform::Sheet& sheet, int row, int column) {
    const QString text = sheet.value(row, column).toText();
    return text == QLatin1String("0") || text.isEmpty();
}

// One series: name cell and values range of the data sheet.
struct Series {
    const char* name;
    const char* values;
};

} // namespace

bool Form6::SecondGraphCheck(int k) {
    const AnalysisModel& m = *m_model;
    auto revenues = [&] { return zeroOrEmpty(m_model->Spreadsheet1(), 3, 2); };
    auto assets = [&] { return zeroOrEmpty(m_model->Spreadsheet2(), 7, 2); };
    bool refused = false;
    switch (k) {
    case 2:
        refused = revenues() || m.unitconto <= 0;
        break;
    case 3:
        refused = assets() || m.unitstato <= 0;
        break;
    case 4:
        refused = assets() || m.unitindici1 <= 0 || m.unitindici2 <= 0;
        break;
    case 5:
        refused = assets() || revenues() || m.unitmultipli1 <= 0 || m.unitmultipli2 <= 0;
        break;
    default:
        return false;
    }
    if (!refused)
        return false;
    m_ui->Command2->setEnabled(false);
    ui::dialogs().message(QStringLiteral("Error creating the second graph of this table,\n"
                                         "maybe there are figures not valid or equal to zero\n"
                                         "where these figures should not be.\n\n"
                                         "Please check the figures and try again"),
                          ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
    return true;
}

void Form6::BuildSecondGraph(int k) {
    AnalysisModel& m = *m_model;
    Form1& main = form1().get();
    platform::ChartSpace& chart = m.ChartSpace(k + 3);

    platform::Sheet* data = nullptr;
    std::vector<Series> series;
    QString categories;
    int type = 0;
    double unit = 0;
    switch (k) {
    case 2: {
        // One group per income item, one column per balance sheet.
        static const Series bySlot[8] = {{"b1", "b2:b6"}, {"c1", "c2:c6"}, {"d1", "d2:d6"},
                                         {"e1", "e2:e6"}, {"f1", "f2:f6"}, {"g1", "g2:g6"},
                                         {"h1", "h2:h6"}, {"i1", "i2:i6"}};
        data = &m.Spreadsheet5();
        series.push_back(bySlot[0]);
        for (int slot = 2; slot <= 8; ++slot)
            if (main.slotFirm(slot).toText() != QString())
                series.push_back(bySlot[slot - 1]);
        categories = QStringLiteral("a2:a6");
        unit = m.unitconto;
        break;
    }
    case 3:
        // Equity, long-term debt and current liabilities stacked per sheet.
        data = &m.Spreadsheet2();
        series = {{"a12", "b12:i12"}, {"a10", "b10:i10"}, {"a9", "b9:i9"}};
        categories = QStringLiteral("b1:i1");
        type = 1;
        unit = m.unitstato;
        break;
    case 4:
        // Working capital, treasury margin and structural margin.
        data = &m.Spreadsheet6();
        series = {{"a2", "b2:i2"}, {"a3", "b3:i3"}, {"a4", "b4:i4"}};
        categories = QStringLiteral("b1:i1");
        unit = m.unitindici2;
        break;
    case 5:
        // Shareholders' equity per share and earnings per share.
        data = &m.Spreadsheet4();
        series = {{"a7", "b7:i7"}, {"a8", "b8:i8"}};
        categories = QStringLiteral("b1:i1");
        unit = m.unitmultipli2;
        break;
    default:
        return;
    }

    chart.clear();
    chart.addChart();
    const platform::ChartConstants constants = chart.constants();
    chart.setDataSource(data);
    for (const Series& s : series) {
        platform::ChartSeries& added = chart.chart(0).addSeries();
        added.setData(constants[QStringLiteral("chDimSeriesNames")], 0,
                      QString::fromLatin1(s.name));
        added.setData(constants[QStringLiteral("chDimCategories")], 0, categories);
        added.setData(constants[QStringLiteral("chDimValues")], 0, QString::fromLatin1(s.values));
    }
    chart.chart(0).setType(type);
    chart.setHasChartSpaceLegend(true);
    // As on the first graphs: a step that is not above 0 leaves the axis
    // its own.
    if (unit > 0)
        chart.chart(0).axis(constants[QStringLiteral("chAxisPositionLeft")]).setMajorUnit(unit);
}

void Form6::on_Command2_clicked() {
    QFrame* pages[4] = {m_ui->Picture2, m_ui->Picture3, m_ui->Picture4, m_ui->Picture5};
    for (int i = 0; i < 4; ++i) {
        if (pages[i]->isHidden())
            continue;
        const int k = i + 2;
        m_model->ChartSpace(k - 1).setVisible(false);
        m_model->ChartSpace(k + 3).setVisible(true);
        m_ui->Command1->setEnabled(true);
        m_ui->Command2->setEnabled(false);
        // A step the chart refuses leaves the graph as far as it was built;
        // the window stays usable.
        skip([&] { BuildSecondGraph(k); });
    }
}

} // namespace valdrix
