#include "app/window/form9.h"

#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "app/shell/module1.h"
#include "app/window/form6.h"
#include "platform/chart/chartrender.h"
#include "platform/chart/chartspace.h"
#include "platform/sheet/sheet.h"
#include "platform/sheet/sheetdelegate.h"
#include "platform/system/locations.h"
#include "platform/ui/printing.h"
#include "platform/ui/textentry.h"
#include "platform/ui/toplevel.h"
#include "platform/value/failure.h"

#include "ui_form9.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include <vector>

namespace valdrix {

using platform::isOne;
using platform::skip;

namespace {

// System colours of the window: its own background (the active-border
// colour), the plain background it prints on (the window colour), and the
// page area's background (the caption-text colour).
const QColor kActiveBorder(212, 208, 200);
const QColor kWindow(Qt::white);
const QColor kPageBackground(Qt::white);

// Pixels kept free at the sides of the page area.
constexpr int kPageMargin = 8;

// How each report table is copied and laid out (widths and heights in
// pixels; a width applies to whole columns, a height to whole rows).
struct Layout {
    const char* source;
    const char* labels;
    std::vector<std::pair<const char*, int>> widths;
    const char* heights;
    int height;
    platform::CellRange viewable;
};

const Layout& tableLayout(int k) {
    static const Layout layouts[4] = {
        {"a1:q11",
         "a1:a11",
         {{"c3:c11", 30},
          {"e3:e11", 30},
          {"g3:g11", 30},
          {"i3:i11", 30},
          {"k3:k11", 30},
          {"m3:m11", 30},
          {"o3:o11", 30},
          {"q3:q11", 30}},
         nullptr,
         0,
         {1, 1, 12, 17}},
        {"a1:i13", "a1:a13", {{"b1:i13", 80}}, "a8:i8", 2, {1, 1, 13, 9}},
        {"a1:i22", "a1:a22", {{"b1:i13", 80}}, "a1:i22", 11, {1, 1, 22, 9}},
        {"a1:i13", "a1:a13", {{"b1:i13", 80}}, "a6:i6", 2, {1, 1, 13, 9}},
    };
    return layouts[k - 1];
}

// The report window's icon: a page with a graph over lines of a table.
QIcon reportIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(5, 1, 22, 30);
    const QColor colours[3] = {QColor(40, 80, 200), QColor(200, 60, 40), QColor(40, 150, 70)};
    const int heights[3] = {8, 12, 6};
    for (int i = 0; i < 3; ++i)
        p.fillRect(QRect(9 + i * 5, 15 - heights[i], 4, heights[i]), colours[i]);
    for (int y = 19; y <= 27; y += 3)
        p.drawLine(9, y, 23, y);
    return QIcon(pm);
}

} // namespace

QStringList reportPageNames() {
    return {QStringLiteral("Page 1 - Statements of income (graph 1)"),
            QStringLiteral("Page 2 - Statements of income (graph 2)"),
            QStringLiteral("Page 3 - Balance sheet (graph 1)"),
            QStringLiteral("Page 4 - Balance sheet (graph 2)"),
            QStringLiteral("Page 5 - Ratios (graph 1)"),
            QStringLiteral("Page 6 - Ratios (graph 2)"),
            QStringLiteral("Page 7 - Valuation measures (graph 1)"),
            QStringLiteral("Page 8 - Valuation measures (graph 2)")};
}

platform::ui::FormHolder<Form9>& form9() {
    static platform::ui::FormHolder<Form9> holder(windowRole(WindowKind::Report));
    return holder;
}

void unloadReportWindowForAnalysis() {
    if (Form9* report = form9().peek())
        report->m_closedByAnalysis = true;
    skip([] { form9().unload(); });
}

// ---- Loading ---------------------------------------------------------------------

Form9::Form9(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::Form9>()) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    setWindowIcon(reportIcon());
    setAutoFillBackground(true);
    setBackground(kActiveBorder);
    QPalette page = m_ui->Picture1->palette();
    page.setColor(QPalette::Window, kPageBackground);
    m_ui->Picture1->setPalette(page);
    m_ui->Command1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));

    for (int k = 1; k <= 4; ++k) {
        auto table = std::make_unique<platform::Sheet>();
        platform::SheetDisplay display;
        display.viewable = tableLayout(k).viewable;
        display.columnHeadings = false;
        display.rowHeadings = false;
        display.gridlines = false;
        display.horizontalScrollBar = false;
        display.verticalScrollBar = false;
        table->setDisplay(display);
        table->setDefaultRowHeight(17);
        tableView(k)->setSheet(table.get());
        tableView(k)->setFrameShape(QFrame::NoFrame);
        // Tab moves on to the window's other controls; the arrow keys move
        // in the table.
        tableView(k)->setTabKeyNavigation(false);
        m_tables[k - 1] = std::move(table);
    }

    m_ui->Combo1->addItems(reportPageNames());
    m_ui->Combo1->setCurrentIndex(-1);
    m_ui->Combo1->setInsertPolicy(QComboBox::NoInsert);
    m_ui->Combo1->installEventFilter(this);
    if (QLineEdit* edit = m_ui->Combo1->lineEdit()) {
        edit->installEventFilter(this);
        edit->setContextMenuPolicy(Qt::NoContextMenu); // no paste from there
        edit->setAcceptDrops(false);
        // Nor by the middle button or an input method: the page changes
        // only by choosing an item.
        platform::ui::filterEnteredText(edit, [](const QString&) { return QString(); });
    }
    // Print answers Return as well as Space once it has the focus.
    m_ui->Command1->setAutoDefault(true);
    connect(m_ui->Combo1, &QComboBox::currentIndexChanged, this,
            [this] { skip([&] { Combo1_Click(); }); });
    m_ui->Image1->installEventFilter(this);

    Form_Load();
}

Form9::~Form9() = default;

platform::Sheet& Form9::reportTable(int k) const {
    return *m_tables.at(k - 1);
}

platform::SheetView* Form9::tableView(int k) const {
    platform::SheetView* const views[4] = {m_ui->Spreadsheet1, m_ui->Spreadsheet2,
                                           m_ui->Spreadsheet3, m_ui->Spreadsheet4};
    return views[k - 1];
}

void Form9::Form_Load() {
    form1().get().setEnabled(false);
    Form6* analysis = form6().peek();
    for (int k = 1; k <= 4; ++k) {
        const Layout& l = tableLayout(k);
        platform::Sheet& table = *m_tables[k - 1];
        if (analysis)
            analysis->model().Spreadsheet(k).copyRange(QString::fromLatin1(l.source), table);
        // A paste brings contents and look, never the source's column widths
        // or row heights: the report's own sizes are what fits the page.
        table.setColumnWidth(QString::fromLatin1(l.source), table.defaultColumnWidth());
        table.setRowHeight(QString::fromLatin1(l.source), table.defaultRowHeight());
        platform::CellStyle small = table.defaultStyle();
        small.fontSize = 6;
        table.setDefaultStyle(small);
        table.setFontSize(QString::fromLatin1(l.source), 6);
        table.autoFitColumns(QString::fromLatin1(l.labels));
        for (const auto& [range, width] : l.widths)
            table.setColumnWidth(QString::fromLatin1(range), width);
        if (l.heights)
            table.setRowHeight(QString::fromLatin1(l.heights), l.height);
        table.select(QStringLiteral("a1"));
        table.protect();
        placeOnPage(k);
    }
    if (analysis) {
        for (int page = 1; page <= 8; ++page)
            skip([&] {
                const platform::ChartSpace& chart =
                    analysis->model().ChartSpace(Form6::ReportChart(page));
                if (chart.chartCount() > 0)
                    m_graphs[page - 1] =
                        std::make_unique<platform::ChartDescription>(chart.describe());
            });
    }
    skip([&] { copyValuationMeasures(); });
    const int first = analysis ? analysis->ReportPage() : 1;
    showPage(first - 1);
    m_ui->Combo1->setCurrentIndex(first - 1);
}

// Users paste the valuation measures into a spreadsheet: tab-separated rows
// of the texts the cells show, and the same as an HTML table for programs
// that take one.
void Form9::copyValuationMeasures() {
    Form6* analysis = form6().peek();
    if (!analysis)
        return;
    const platform::Sheet& sheet = analysis->model().Spreadsheet4();
    const platform::CellRange range = platform::parseRange(QStringLiteral("a1:i13"));
    QString text;
    QString html = QStringLiteral("<table>");
    for (int row = range.top; row <= range.bottom; ++row) {
        QStringList cells;
        html += QStringLiteral("<tr>");
        for (int column = range.left; column <= range.right; ++column) {
            const QString shown = sheet.displayText(row, column);
            cells << shown;
            html += QStringLiteral("<td>") + shown.toHtmlEscaped() + QStringLiteral("</td>");
        }
        text += cells.join(u'\t') + u'\n';
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    auto* copy = new QMimeData;
    copy->setText(text);
    copy->setHtml(html);
    QGuiApplication::clipboard()->setMimeData(copy);
}

// The report table k as wide and high as its columns and rows, centred in
// the page area, so that every column is on the page and on paper. A label
// column too wide for the page gives up what the others need.
void Form9::placeOnPage(int k) {
    platform::SheetView* view = tableView(k);
    platform::Sheet& table = reportTable(k);
    const platform::CellRange shown = tableLayout(k).viewable;
    const QRect page = m_ui->Picture1->contentsRect().adjusted(kPageMargin, 0, -kPageMargin, 0);
    // A cell's right and bottom lines are drawn just past it: one pixel more
    // keeps the table's last lines in view.
    int others = 1, height = 1;
    for (int column = 2; column <= shown.right; ++column)
        others += table.columnWidth(column);
    for (int row = 1; row <= shown.bottom; ++row)
        height += table.rowHeight(row);
    if (table.columnWidth(1) + others > page.width())
        table.setColumnWidth(QStringLiteral("a1"), std::max(kPageMargin, page.width() - others));
    const int width = std::min(page.width(), table.columnWidth(1) + others);
    QRect place = view->geometry();
    place.setLeft(page.left() + (page.width() - width) / 2);
    place.setWidth(width);
    place.setHeight(std::min(std::max(place.height(), height), page.bottom() + 1 - place.top()));
    view->setGeometry(place);
}

// ---- Pages -----------------------------------------------------------------------

int Form9::page() const {
    const int index = m_ui->Combo1->currentIndex();
    return index >= 0 && index <= 7 ? index + 1 : 0;
}

void Form9::Combo1_Click() {
    const int index = m_ui->Combo1->currentIndex();
    if (index < 0 || index > 7)
        return;
    showPage(index);
    // The page name reads from its start in the narrow field.
    if (QLineEdit* edit = m_ui->Combo1->lineEdit())
        edit->setCursorPosition(0);
}

void Form9::showPage(int index) {
    const int shown = index / 2 + 1;
    reportTable(shown).setVisible(true);
    tableView(shown)->setVisible(true);
    for (int k = 1; k <= 4; ++k) {
        if (k != shown) {
            reportTable(k).setVisible(false);
            tableView(k)->setVisible(false);
        }
    }
    // A missing or unreadable picture leaves the page without one.
    const QString file =
        platform::joinPath(reportFolder(), QStringLiteral("ch%1.gif").arg(index + 1));
    QImageReader reader(file);
    const QImage picture = reader.read();
    m_ui->Image1->setPixmap(QPixmap::fromImage(picture));
    m_ui->Image1->resize(picture.isNull() ? QSize(0, 0) : picture.size());
}

void Form9::Combo1_KeyPress(int& KeyAscii) {
    KeyAscii = 0;
}

bool Form9::eventFilter(QObject* watched, QEvent* event) {
    // On paper the graph is drawn from its chart instead.
    if (watched == m_ui->Image1 && event->type() == QEvent::Paint && m_printing && printedGraph())
        return true;
    if (event->type() == QEvent::KeyPress &&
        (watched == m_ui->Combo1 || watched == m_ui->Combo1->lineEdit())) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Control characters too: a paste (Ctrl+V) or a deletion changes the
        // text like typing would. Tab is no character typed: it moves the
        // focus on.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (!text.isEmpty() && !tab) {
            int KeyAscii = text.at(0).unicode();
            Combo1_KeyPress(KeyAscii);
            if (KeyAscii == 0)
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Printing --------------------------------------------------------------------

void Form9::setBackground(const QColor& colour) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

// The chart of the page shown, where the window shows its picture; nothing
// when the page has no chart or no picture.
const platform::ChartDescription* Form9::printedGraph() const {
    const int shown = page();
    if (shown < 1 || m_ui->Image1->size().isEmpty())
        return nullptr;
    return m_graphs[shown - 1].get();
}

void Form9::on_Command1_clicked() {
    std::unique_ptr<platform::ui::PrintJob> job;
    const bool printed = platform::trap([&] {
        job = platform::ui::printing().newJob();
        // The page area is wider than high: so is the paper at first.
        job->setLandscape(width() > height());
        if (!job->showPrinter())
            throw platform::Failure(QStringLiteral("Cancel was selected."));
        m_copies = job->copies();
        for (int copy = 1; copy <= m_copies; ++copy) {
            m_ui->Command1->hide();
            m_ui->Frame1->hide();
            m_ui->Combo1->hide();
            setBackground(kWindow);
            platform::SheetDelegate::setPrinting(this, true);
            m_printing = true;
            // The page area as laid out, also where the window scrolls; the
            // window keeps showing the graph's picture, paper gets the graph
            // itself, laid out as in the picture and drawn at the printer's
            // resolution.
            QWidget* area = platform::ui::clientArea(this);
            platform::ui::PaperDrawing graph;
            if (const platform::ChartDescription* chart = printedGraph()) {
                const QRectF place(m_ui->Image1->mapTo(area, QPoint(0, 0)),
                                   QSizeF(m_ui->Image1->size()));
                graph = [chart, place](QPainter& painter) {
                    platform::drawChart(painter, *chart, place, place.size());
                };
            }
            job->printWindow(*area, graph);
            m_printing = false;
        }
        job->endDoc();
    });
    if (!printed && job) {
        skip([&] { job->endDoc(); });
        skip([&] { job->killDoc(); });
    }
    // After a failure part-way too: the window never stays without its
    // controls.
    m_printing = false;
    platform::SheetDelegate::setPrinting(this, false);
    m_ui->Command1->show();
    m_ui->Frame1->show();
    m_ui->Combo1->show();
    setBackground(kActiveBorder);
}

// ---- Report mode and closing -----------------------------------------------------

void Form9::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        Form_Deactivate();
}

void Form9::Form_Deactivate() {
    Form1* main = form1().peek();
    if (!main || !isOne(main->rep))
        return;
    // Another window of the program took the focus: take it back once the
    // change is over. Dialogs the window opens itself keep it.
    QTimer::singleShot(0, this, [this] {
        Form1* main = form1().peek();
        if (!main || !isOne(main->rep) || isActiveWindow() || !isVisible())
            return;
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return;
        raise();
        activateWindow();
    });
}

void Form9::closeEvent(QCloseEvent* event) {
    // While it unloads, the window counts as unloaded, so the analysis
    // window's closing that it starts does not close it a second time.
    setAttribute(Qt::WA_DeleteOnClose, false);
    Form_Unload();
    setAttribute(Qt::WA_DeleteOnClose, true);
    event->accept();
}

void Form9::Form_Unload() {
    Form1* main = form1().peek();
    if (!main)
        return;
    if (isOne(main->rep)) {
        skip([&] { main->setEnabled(true); });
        if (!m_closedByAnalysis)
            skip([] { form6().unload(); });
    }
    main->rep = 0;
}

} // namespace valdrix
