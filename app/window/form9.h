#pragma once

#include "platform/ui/formholder.h"

#include <QWidget>

#include <array>
#include <memory>

namespace Ui {
class Form9;
}

namespace platform {
class Sheet;
class SheetView;
struct ChartDescription;
} // namespace platform

namespace valdrix {

// The report window: the analysis's eight pages, each one of the analysis
// window's four tables under a picture of one of its graphs, printable page
// by page. Creating it is its loading: it disables the main window, copies
// the four tables and opens on the page of the tab and graph the analysis
// window shows. The analysis window closes it with itself; in report mode
// closing it closes the analysis window.
class Form9 : public QWidget {
    Q_OBJECT
public:
    explicit Form9(QWidget* parent = nullptr);
    ~Form9() override;

    Ui::Form9& ui() const { return *m_ui; }
    // Report table k (1 to 4): Statements of income, Balance sheet, Ratios,
    // Valuation measures.
    platform::Sheet& reportTable(int k) const;
    // The page shown, 1 to 8 (0 before the first choice).
    int page() const;
    // The copies read from the printer dialog at the last print.
    int copies() const { return m_copies; }

    // ---- handlers ------------------------------------------------------------
    void Combo1_Click();
    // Every character typed into the page list is discarded.
    void Combo1_KeyPress(int& KeyAscii);
    void Form_Deactivate();

public slots:
    void on_Command1_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Form_Unload();
    // The view that shows report table k.
    platform::SheetView* tableView(int k) const;
    void placeOnPage(int k);
    void showPage(int index);
    void setBackground(const QColor& colour);
    // The Valuation measures range a1:i13, as it shows, on the system
    // clipboard, as a spreadsheet's copy leaves it.
    void copyValuationMeasures();
    // What paper shows of the page's graph: its chart, laid out as in its
    // picture; nothing when there is none to draw.
    const platform::ChartDescription* printedGraph() const;

    std::unique_ptr<Ui::Form9> m_ui;
    std::array<std::unique_ptr<platform::Sheet>, 4> m_tables;
    // What each page's graph showed when its picture was written.
    std::array<std::unique_ptr<platform::ChartDescription>, 8> m_graphs;
    bool m_printing = false;
    int m_copies = 0;
    // Set when the analysis window's closing unloads this window: that
    // closing is already under way.
    bool m_closedByAnalysis = false;
    friend void unloadReportWindowForAnalysis();
};

platform::ui::FormHolder<Form9>& form9();

// Step 3 of the analysis window's closing: unloads the report window, which
// then leaves the analysis window to the closing already under way.
void unloadReportWindowForAnalysis();

// The report page names, in list order.
QStringList reportPageNames();

} // namespace valdrix
