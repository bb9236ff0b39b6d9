/*
 * Holds the analysis window's six sheets and eight chart spaces as owned objects, which
 * resetToTemplates rebuilds and which are handed out by 1-based number. The constructor runs the
 * reset, so every slot is filled before Spreadsheet or ChartSpace dereferences it. Each later
 * reset destroys and replaces the objects, so a reference taken before it must not be used after
 * it.
 */
#include "app/analysis/analysismodel.h"

#include "app/templates/sheets/templates.h"
#include "platform/chart/chartspace.h"
#include "platform/sheet/sheet.h"
#include "platform/value/failure.h"

namespace valdrix {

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
        // The template also gives the control's visibility.
        platform::skip([&] { loadTemplate(QStringLiteral("Spreadsheet%1").arg(i + 1), *sheet); });
        m_sheets[i] = std::move(sheet);
    }

    Label1.clear();
    List1.clear();
    // -1 means no entry of List1 is chosen.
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

// Maps number 1..6 to slots 0..5, so 3 gives m_sheets[2]; 0, 7 or any other number outside that
// range throws Failure instead of indexing past the array.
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

// The same rule holds for chart spaces 1..8: 8 gives m_charts[7] and 9 throws.
platform::ChartSpace& AnalysisModel::ChartSpace(int number) {
    if (number < 1 || number > 8)
        throw platform::Failure(QStringLiteral("No such chart space"));
    return *m_charts[number - 1];
}

} // namespace valdrix
