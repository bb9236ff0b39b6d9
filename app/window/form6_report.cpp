// The analysis window's report command: the eight graph pictures and the
// report window.

#include "app/window/form6.h"

#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "app/shell/module1.h"
#include "app/window/form9.h"
#include "platform/chart/chartrender.h"
#include "platform/chart/chartspace.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/waitcursor.h"
#include "platform/value/failure.h"

#include "ui_form6.h"

namespace valdrix {

using platform::isOne;
using platform::skip;
namespace ui = platform::ui;

namespace {

// The report pictures' size in pixels.
const QSize kPictureSize(800, 300);

} // namespace

int Form6::ReportPage() const {
    const int tab = m_ui->TabStrip1->currentIndex() + 1;
    if (tab < 2 || tab > 5)
        return 1;
    const int odd = 2 * (tab - 1) - 1;
    return m_model->ChartSpace(tab - 1).isVisible() ? odd : odd + 1;
}

int Form6::ReportChart(int page) {
    const int table = (page + 1) / 2; // tab 2..5 is table 1..4
    return page % 2 == 0 ? table + 4 : table;
}

void Form6::WriteReportPictures() {
    const QString folder = reportFolder();
    for (int page = 1; page <= 8; ++page) {
        // The second graphs are built for their pictures; which graph each
        // tab shows stays as the user left it.
        if (page % 2 == 0)
            buildSecondGraph(*m_model, *m_inputs, page / 2 + 1);
        platform::exportChartGif(m_model->ChartSpace(ReportChart(page)),
                                 platform::joinPath(folder, QStringLiteral("ch%1.gif").arg(page)),
                                 kPictureSize);
    }
}

void Form6::on_Command6_clicked() {
    QString why;
    const bool done = platform::trap(
        [&] {
            WriteReportPictures();
            Form9& report = form9().get();
            report.show();
            report.raise();
            report.activateWindow();
        },
        &why);
    if (!done)
        reportFailed();
}

void Form6::reportFailed() {
    ui::WaitCursor::restore();
    ui::dialogs().message(QStringLiteral("Error creating the graphs,\n"
                                         "maybe there are figures not valid or equal to zero\n"
                                         "where these figures should not be.\n\n"
                                         "Please check the figures and try again"),
                          ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
    Form1* main = form1().peek();
    if (!main || !isOne(main->rep))
        return;
    skip([&] { main->setEnabled(true); });
    main->rep = 0;
    // As the report window's closing would: no hidden analysis window stays
    // behind. The window may be in the middle of its first display, so it
    // goes by its own closing, which deletes it once control returns.
    skip([&] { form9().unload(); });
    close();
}

} // namespace valdrix
