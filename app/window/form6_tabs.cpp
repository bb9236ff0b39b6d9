// The analysis window's second graphs: the check that refuses them and the
// following-graph command that builds and shows them.

#include "app/window/form6.h"

#include "platform/chart/chartspace.h"
#include "platform/sheet/sheet.h"
#include "platform/ui/dialogs.h"
#include "platform/value/failure.h"

#include "ui_form6.h"

namespace valdrix {

using platform::skip;
namespace ui = platform::ui;

namespace {

// A cell the second graphs need: refused when it shows "0" or nothing.
bool zeroOrEmpty(const platform::Sheet& sheet, int row, int column) {
    const QString text = sheet.value(row, column).toText();
    return text == QLatin1String("0") || text.isEmpty();
}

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
        skip([&] { buildSecondGraph(*m_model, *m_inputs, k); });
    }
}

} // namespace valdrix
