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
    void Form_Resize();
    void Form_Unload();

    void bindViews();
    void showModel();
    void showPictures();
    // Loads a picture of the List1 handler into Image1 (which 1) or Image2.
    void showPicture(int which, const QString& location);
    void setHint(const QString& text);

    std::unique_ptr<Ui::Form6> m_ui;
    AnalysisModel* m_model = nullptr;
    std::unique_ptr<AnalysisInputs> m_inputs;
    std::unique_ptr<Hooks> m_hooks;
    bool m_displayed = false;
    bool m_hiddenForReport = false;
    bool m_syncingList = false;
};

platform::ui::FormHolder<Form6, Form6Kept>& form6();

} // namespace valdrix
