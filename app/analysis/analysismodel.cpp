#include "app/analysis/analysismodel.h"

#include "platform/chart/chartspace.h"
#include "platform/sheet/sheet.h"
#include "platform/value/failure.h"

namespace valdrix {

namespace {

void loadSheetTemplate(int /*number*/, platform::Sheet& /*sheet*/) {}

} // namespace

AnalysisModel::AnalysisModel() {
    resetToTemplates();
}

AnalysisModel::~AnalysisModel() = default;

void AnalysisModel::resetToTemplates() {
    // Charts first: they hold their data sheet.
    for (int i = 0; i < 8; ++i) {
        auto chart = std::make_unique<platform::ChartSpace>();
        // The window description shows the first graphs and hides the second.
        chart->setVisible(i < 4);
        m_charts[i] = std::move(chart);
    }
    for (int i = 0; i < 6; ++i) {
        auto sheet = std::make_unique<platform::Sheet>();
        loadSheetTemplate(i + 1, *sheet);
        // Shown from the start: the Ratios and Valuation measures tables.
        sheet->setVisible(i == 2 || i == 3);
        m_sheets[i] = std::move(sheet);
    }

    Label1.clear();
    List1.clear();
    List1Index = -1;
    Image1 = QImage();
    Image2 = QImage();
    Image1File.clear();
    Image2File.clear();
    tracker1.reset();
    tracker2.reset();
    picturesBorderless = false;
    PictureVisible = {true, true, true, true, true};
    Command1Visible = true;
    Command2Visible = true;
}

platform::Sheet& AnalysisModel::Spreadsheet(int number) {
    if (number < 1 || number > 6)
        throw platform::Failure(QStringLiteral("No such spreadsheet"));
    return *m_sheets[number - 1];
}

platform::Sheet& AnalysisModel::Spreadsheet1() {
    return Spreadsheet(1);
}
platform::Sheet& AnalysisModel::Spreadsheet2() {
    return Spreadsheet(2);
}
platform::Sheet& AnalysisModel::Spreadsheet3() {
    return Spreadsheet(3);
}
platform::Sheet& AnalysisModel::Spreadsheet4() {
    return Spreadsheet(4);
}
platform::Sheet& AnalysisModel::Spreadsheet5() {
    return Spreadsheet(5);
}
platform::Sheet& AnalysisModel::Spreadsheet6() {
    return Spreadsheet(6);
}

platform::ChartSpace& AnalysisModel::ChartSpace(int number) {
    if (number < 1 || number > 8)
        throw platform::Failure(QStringLiteral("No such chart space"));
    return *m_charts[number - 1];
}

} // namespace valdrix
