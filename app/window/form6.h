#pragma once

#include "app/analysis/analysismodel.h"
#include "platform/ui/formholder.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace Ui {
class Form6;
}

namespace valdrix {

class Form6;

// What the analysis window keeps from one analysis to the next: its model,
// whose pass state (picture flags, chosen firm and period, axis steps)
// outlives the closed window.
struct Form6Kept {
    std::unique_ptr<AnalysisModel> model;
};

// The analysis window: five tabs over the analysis of up to eight balance
// sheets. Creating it is its loading (the statement pass, which disables the
// main window); its first showing runs the ratio pass; closing it hands the
// main window back.
class Form6 : public QWidget {
    Q_OBJECT
public:
    explicit Form6(QWidget* parent = nullptr);
    ~Form6() override;

    Ui::Form6& ui() const { return *m_ui; }
    AnalysisModel& model() const { return *m_model; }
    // The words for another program's hold on the database, when the load
    // could not read it for that; empty otherwise.
    QString databaseHeld() const;
    // The stored values of this analysis that could not be read
    // (AnalysisInputs::unreadableFigures), the figures that can mean two
    // numbers, and where precision was lost.
    QStringList unreadableFigures() const;
    QStringList twoReadingFigures() const;
    QStringList precisionLost() const;

    // Shows the window modeless; the first showing runs the first display
    // before it returns.
    void Show();
    bool firstDisplayDone() const { return m_displayed; }

    // ---- handlers ----------------------------------------------------------
    // The pictures of the balance sheet chosen in List1.
    void List1_Click();
    void Image1_Click();
    void Image2_Click();
    void TabStrip1_Click();

public slots:
    void on_Command1_clicked();
    void on_Command3_clicked();
    void on_Command4_clicked();
    void on_Command6_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Hooks;
    friend class Hooks;

    void Form_Load();
    void firstDisplay();
    void Form_Resize();
    void Form_Unload();

    void bindViews();
    void showModel();
    void showPictures();
    // The List1 handler's pictures, from the rows of the chosen balance sheet.
    void showListEntry(const std::vector<ListEntryRow>& rows);
    // Loads a picture of the List1 handler into Image1 (which 1) or Image2.
    void showPicture(int which, const QString& location);
    void setHint(const QString& text);

    std::unique_ptr<Ui::Form6> m_ui;
    AnalysisModel* m_model = nullptr;
    std::unique_ptr<AnalysisInputs> m_inputs;
    std::unique_ptr<Hooks> m_hooks;
    bool m_displayed = false;
    bool m_syncingList = false;
    int m_pictureEntry = 0; // the List1 entry whose pictures are shown

    // ==== tabs, second graphs, pictures and report (helper files) ===========
    // form6_tabs.cpp, form6_pictures.cpp, form6_report.cpp
public:
    // Step 6 of the switch to tab k (1 to 5): whether the tab's second graph
    // is refused; a refusal disables Command2 and shows the message.
    bool SecondGraphCheck(int k);
    // The report's eight graph pictures, written into the report folder.
    void WriteReportPictures();
    // The report page (1 to 8) of the tab and graph being shown.
    int ReportPage() const;
    // The chart space (1 to 8) a report page (1 to 8) pictures.
    static int ReportChart(int page);

public slots:
    void on_Command2_clicked();

private:
    // The click on Image1 (which 1) or Image2: the enlarged picture window.
    void openEnlargedPicture(int which);
    // The report command's failure path.
    void reportFailed();
    // ==== end of tabs, second graphs, pictures and report ===================
};

platform::ui::FormHolder<Form6, Form6Kept>& form6();

} // namespace valdrix
