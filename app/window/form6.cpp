/*
 * Runs the analysis window. On construction it takes an AnalysisModel kept by its form holder
 * across loads. It then copies the main window's eight firm and period slots, analysis type,
 * report flag and file into AnalysisInputs and runs the load pass; the first display runs the
 * ratio pass. Both passes fill the model and call back through Hooks, and showModel mirrors the
 * model into the controls. The General info list rereads the database for each entry's pictures,
 * mouse moves write tab and control hints to the main window, and closing unloads the windows
 * opened from here before handing control back to the main window.
 */
#include "app/window/form6.h"

#include "app/analysis/balancesheetscan.h"
#include "app/data/datafile.h"
#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "app/window/form7.h"
#include "app/window/form8.h"
#include "app/window/form9.h"
#include "platform/chart/chartspace.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/sheet/sheet.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/waitcursor.h"
#include "platform/value/failure.h"

#include "ui_form6.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace valdrix {

using platform::isOne;
using platform::skip;
using platform::Value;
namespace ui = platform::ui;

namespace {

// A picture location equal to this string means the entry has no picture: showPicture loads the
// program folder's noimage.jpg instead and sets the image's flag so that a click enlarges nothing.
const QString kStandIn = QStringLiteral("0");

// Tab captions, keys and hint lines, in tab order.
struct TabInfo {
    const char* caption;
    const char* key;
    const char* hint;
};
// Indexed by tab number less one: the constructor adds the tabs in this order with the key as tab
// data, and TabStrip1_Click and the page hints look hints up by that index.
constexpr TabInfo kTabs[5] = {
    {"General info", "dati", "Table showing the SHAREHOLDERS and the SHARE GRAPH"},
    {"Statements of income", "conto", "Table showing the STATEMENTS OF INCOME"},
    {"Balance sheet", "stato", "Table showing the BALANCE SHEET"},
    {"Ratios", "indici", "Table showing the RATIOS"},
    {"Valuation measures", "multipli", "Table showing the VALUATION MEASURES"},
};

QString programFile(const QString& name) {
    return platform::joinPath(platform::Locations::instance().programFolder(), name);
}

// The window's own icon: three columns on an axis.
QIcon windowPicture() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(4, 28, 29, 28);
    p.drawLine(4, 28, 4, 3);
    const QColor colours[3] = {QColor(40, 80, 200), QColor(200, 60, 40), QColor(40, 150, 70)};
    const int heights[3] = {12, 22, 16};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(colours[i]);
        p.drawRect(QRectF(7 + i * 7.5, 28 - heights[i], 6, heights[i]));
    }
    return QIcon(pm);
}

} // namespace

// ---- What the passes ask of the window ------------------------------------------

class Form6::Hooks : public AnalysisHooks {
public:
    // Routes the passes' callbacks to this window and to the main window; it is created in
    // Form_Load and held for as long as the window exists.
    explicit Hooks(Form6& w) : m_w(w) {}
    void controlsReset() override { m_w.bindViews(); }
    void disableMainWindow() override { form1().get().setEnabled(false); }
    // Mirrors the model into the controls first, then shows the pictures of the given rows.
    void selectFirstListEntry(const std::vector<ListEntryRow>& rows) override {
        m_w.showModel();
        m_w.showListEntry(rows);
    }
    void hideForReport() override {
        m_w.hide();
        Form1& main = form1().get();
        main.raise();
        main.repaint();
    }
    void restoreMousePointer() override { ui::WaitCursor::restore(); }
    void runReportCommand() override { m_w.on_Command6_clicked(); }

private:
    Form6& m_w;
};

// One holder for the whole program, made on first use; its kept part outlives each window.
platform::ui::FormHolder<Form6, Form6Kept>& form6() {
    static platform::ui::FormHolder<Form6, Form6Kept> holder(windowRole(WindowKind::WaitedFor));
    return holder;
}

// ---- Loading ---------------------------------------------------------------------

Form6::Form6(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::Form6>()) {
    m_ui->setupUi(this);
    // Fixed single border, a close box and nothing else.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    setWindowIcon(windowPicture());

    for (const TabInfo& tab : kTabs) {
        const int index = m_ui->TabStrip1->addTab(QString::fromUtf8(tab.caption));
        m_ui->TabStrip1->setTabData(index, QString::fromUtf8(tab.key));
    }
    m_ui->TabStrip1->setExpanding(false);
    // The page area goes under the tab strip, and the arrow buttons are raised below so they stay
    // above the pages.
    m_ui->TabStrip1Body->lower();

    QStyle* s = style();
    m_ui->Command1->setIcon(s->standardIcon(QStyle::SP_ArrowLeft));
    m_ui->Command2->setIcon(s->standardIcon(QStyle::SP_ArrowRight));
    m_ui->Command3->setIcon(s->standardIcon(QStyle::SP_MessageBoxInformation));
    m_ui->Command4->setIcon(s->standardIcon(QStyle::SP_MessageBoxInformation));
    for (QToolButton* button : {m_ui->Command1, m_ui->Command2, m_ui->Command3, m_ui->Command4})
        button->setIconSize(QSize(14, 14));
    m_ui->Command1->raise();
    m_ui->Command2->raise();
    // Tab moves on to the window's other controls; the arrow keys move in
    // a table.
    for (platform::SheetView* view : {m_ui->Spreadsheet1, m_ui->Spreadsheet2, m_ui->Spreadsheet3,
                                      m_ui->Spreadsheet4, m_ui->Spreadsheet5, m_ui->Spreadsheet6})
        view->setTabKeyNavigation(false);

    // Hints: every control that writes one, its inner parts included.
    const QList<QWidget*> hinted{
        m_ui->Picture1,    m_ui->Picture2,     m_ui->Picture3,     m_ui->Picture4,
        m_ui->Picture5,    m_ui->Command1,     m_ui->Command2,     m_ui->Command3,
        m_ui->Command4,    m_ui->Command6,     m_ui->Image1,       m_ui->Image2,
        m_ui->List1,       m_ui->ChartSpace1,  m_ui->ChartSpace2,  m_ui->ChartSpace3,
        m_ui->ChartSpace4, m_ui->ChartSpace5,  m_ui->ChartSpace6,  m_ui->ChartSpace7,
        m_ui->ChartSpace8, m_ui->Spreadsheet1, m_ui->Spreadsheet2, m_ui->Spreadsheet3,
        m_ui->Spreadsheet4};
    for (QWidget* w : hinted) {
        QList<QWidget*> parts{w};
        // Pages are watched alone; any other listed control also has its inner widgets watched,
        // such as a view's viewport, so a move anywhere over it reaches the filter, which climbs
        // up to the control.
        if (w != m_ui->Picture1 && !w->objectName().startsWith(QLatin1String("Picture")))
            parts += w->findChildren<QWidget*>();
        for (QWidget* part : parts) {
            // Tracking delivers moves with no button held.
            part->setMouseTracking(true);
            part->installEventFilter(this);
        }
    }

    connect(m_ui->TabStrip1, &QTabBar::currentChanged, this,
            [this] { skip([&] { TabStrip1_Click(); }); });
    connect(m_ui->List1, &QListWidget::currentRowChanged, this, [this](int row) {
        // Set while the list is filled or reset by code, so those row changes neither overwrite
        // List1Index nor reload pictures.
        if (m_syncingList)
            return;
        m_model->List1Index = row;
        skip([&] { List1_Click(); });
    });

    // The model lives in the holder's kept part and is made only when none exists, so a later
    // window of this kind reuses it; m_model must be set before Form_Load uses it.
    Form6Kept& kept = form6().kept();
    if (!kept.model)
        kept.model = std::make_unique<AnalysisModel>();
    m_model = kept.model.get();
    Form_Load();
}

Form6::~Form6() = default;

void Form6::Form_Load() {
    Form1& main = form1().get();
    m_inputs = std::make_unique<AnalysisInputs>(main.cn, main.rs);
    // Slot k+1 of the main window goes to index k, for each of the eight slots.
    for (int k = 0; k < 8; ++k) {
        m_inputs->a[k] = main.slotFirm(k + 1);
        m_inputs->b[k] = main.slotPeriod(k + 1);
    }
    m_inputs->antype = main.antype;
    m_inputs->rep = main.rep;
    m_inputs->file = main.file.toText();
    m_hooks = std::make_unique<Hooks>(*this);
    runLoadPass(*m_model, *m_inputs, *m_hooks);
    showModel();
}

// These read what the passes left in the inputs and give empty results while no inputs exist.
QString Form6::databaseHeld() const {
    return m_inputs ? m_inputs->databaseHeld : QString();
}

QStringList Form6::unreadableFigures() const {
    return m_inputs ? m_inputs->unreadableFigures : QStringList();
}

QStringList Form6::twoReadingFigures() const {
    return m_inputs ? m_inputs->twoReadingFigures : QStringList();
}

QStringList Form6::precisionLost() const {
    return m_inputs ? m_inputs->precisionLost : QStringList();
}

// Points the six sheet views and eight chart views at the model's objects, numbered from 1, so the
// passes can rebind them through controlsReset.
void Form6::bindViews() {
    platform::SheetView* sheets[6] = {m_ui->Spreadsheet1, m_ui->Spreadsheet2, m_ui->Spreadsheet3,
                                      m_ui->Spreadsheet4, m_ui->Spreadsheet5, m_ui->Spreadsheet6};
    for (int i = 0; i < 6; ++i)
        sheets[i]->setSheet(&m_model->Spreadsheet(i + 1));
    platform::ChartSpaceView* charts[8] = {m_ui->ChartSpace1, m_ui->ChartSpace2, m_ui->ChartSpace3,
                                           m_ui->ChartSpace4, m_ui->ChartSpace5, m_ui->ChartSpace6,
                                           m_ui->ChartSpace7, m_ui->ChartSpace8};
    for (int i = 0; i < 8; ++i)
        charts[i]->setChartSpace(&m_model->ChartSpace(i + 1));
}

// The window's controls from the model the passes fill.
void Form6::showModel() {
    AnalysisModel& m = *m_model;
    m_ui->Label1->setText(m.Label1);
    m_syncingList = true;
    m_ui->List1->clear();
    m_ui->List1->addItems(m.List1);
    m_ui->List1->setCurrentRow(m.List1Index);
    m_syncingList = false;
    showPictures();

    QFrame* pages[5] = {m_ui->Picture1, m_ui->Picture2, m_ui->Picture3, m_ui->Picture4,
                        m_ui->Picture5};
    for (int i = 0; i < 5; ++i) {
        // The borderless flag only removes frames; nothing here puts them back.
        if (m.picturesBorderless)
            pages[i]->setFrameShape(QFrame::NoFrame);
        pages[i]->setVisible(m.PictureVisible[i]);
    }
    m_ui->Command1->setVisible(m.Command1Visible);
    m_ui->Command2->setVisible(m.Command2Visible);
}

void Form6::showPictures() {
    m_ui->Image1->setPixmap(QPixmap::fromImage(m_model->Image1));
    m_ui->Image2->setPixmap(QPixmap::fromImage(m_model->Image2));
}

// ---- First display ------------------------------------------------------------------

void Form6::Show() {
    // A report run keeps the window off the screen from start to end: its
    // first display runs without showing it. Hiding it once shown would be
    // too late, as the window system maps it all the same.
    Form1* main = form1().peek();
    if (main && isOne(main->rep))
        firstDisplay();
    else
        show();
}

void Form6::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    firstDisplay();
}

// The window cannot be resized: its first display comes once per load.
void Form6::firstDisplay() {
    if (m_displayed)
        return;
    m_displayed = true;
    Form_Resize();
}

void Form6::Form_Resize() {
    // The report flag is read again from the main window, which may have changed it since the
    // load.
    if (Form1* main = form1().peek())
        m_inputs->rep = main->rep;
    runRatioPass(*m_model, *m_inputs, *m_hooks);
    showModel();
}

// ---- General info -------------------------------------------------------------------

void Form6::List1_Click() {
    // One list entry per slot: rows 0 to 7 are slots 1 to 8, and -1, when no row is current, does
    // nothing.
    const int index = m_model->List1Index;
    if (index < 0 || index > 7)
        return;
    const int k = index + 1;
    Form1& main = form1().get();
    std::vector<ListEntryRow> rows;
    // Each step runs through read, which keeps the cause of a failure; the recordset and
    // connection are closed afterwards either way.
    DatabaseReads read;
    read([&] { main.cn.open(); });
    read([&] { main.rs.open(QStringLiteral("tab2"), main.cn, platform::LockMode::Read); });
    read([&] {
        rows = findListEntryRows(main.cn, main.rs, main.slotFirm(k).toText(),
                                 main.slotPeriod(k).toText());
    });
    skip([&] { main.rs.close(); });
    skip([&] { main.cn.close(); });
    // With a non-empty cause, say when the user moves from entry 2 to entry 5 while the database
    // is held, the list and model go back to entry 2 and a message tells why.
    if (const QString& inUse = read.cause(); !inUse.isEmpty()) {
        // Another program holds the database: the pictures shown stay with
        // the entry they belong to, and the user learns why.
        m_syncingList = true;
        m_ui->List1->setCurrentRow(m_pictureEntry);
        m_syncingList = false;
        m_model->List1Index = m_pictureEntry;
        ui::dialogs().message(inUse, ui::Buttons::Ok, ui::Icon::Exclamation,
                              QStringLiteral("Attention"));
        return;
    }
    m_pictureEntry = index;
    showListEntry(rows);
}

// The pictures of the chosen entry's balance sheet, from each of its rows in
// table order.
void Form6::showListEntry(const std::vector<ListEntryRow>& rows) {
    // Both flags go back to 0 so each image is clickable unless its load sets the flag. With
    // several rows, the last row that has a location decides each picture, and imgstep is 1 after
    // any row.
    AnalysisModel& m = *m_model;
    m.imgstep = 0;
    m.noimage1 = 0;
    m.noimage2 = 0;
    for (const ListEntryRow& row : rows) {
        m.selfirm = row.firm;
        m.selperiod = row.period;
        if (row.shareholdersLocation)
            skip([&] { showPicture(1, *row.shareholdersLocation); });
        m.imgstep = 1;
        if (row.shareGraphLocation)
            skip([&] { showPicture(2, *row.shareGraphLocation); });
    }
    showPictures();
}

// which picks picture 1, the shareholders, or picture 2, the share graph, together with that
// picture's image, file name and no-click flag in the model.
void Form6::showPicture(int which, const QString& location) {
    AnalysisModel& m = *m_model;
    QImage& image = which == 1 ? m.Image1 : m.Image2;
    QString& shownFile = which == 1 ? m.Image1File : m.Image2File;
    Value& flag = which == 1 ? m.noimage1 : m.noimage2;

    const bool standIn = location == kStandIn;
    const QString path = standIn ? programFile(QStringLiteral("\\noimage.jpg")) : location;
    // A successful load of a real location leaves the flag as the caller set it; the no-picture
    // case sets it so the noimage picture is not enlarged.
    const bool found = QFileInfo(path).isFile();
    if (found) {
        QImageReader reader(path);
        const QImage loaded = reader.read();
        if (!loaded.isNull()) {
            image = loaded;
            shownFile = path;
            if (standIn)
                flag = 1;
            return;
        }
    }
    // Whatever kept the picture from loading, the image shows the error
    // picture and a click enlarges nothing: never the previous balance
    // sheet's picture under this one's name.
    const QString errorFile = programFile(QStringLiteral("\\errimage.jpg"));
    QImageReader errorReader(errorFile);
    image = errorReader.read();
    // The file name is emptied when even the error picture cannot be read.
    shownFile = image.isNull() ? QString() : errorFile;
    flag = 1;
    // A file that exists but does not read ends here without a message; a missing one is reported,
    // except in a report run.
    if (found)
        return;
    Form1* main = form1().peek();
    if (main && isOne(main->rep))
        return;
    // The error picture is put on screen before the message box opens over it.
    showPictures();
    ui::dialogs().message(QStringLiteral("File not found, directory provided is not right\n"
                                         "modify directory provided"),
                          ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
}

void Form6::Image1_Click() {
    if (isOne(m_model->noimage1))
        return;
    openEnlargedPicture(1);
}

void Form6::Image2_Click() {
    if (isOne(m_model->noimage2))
        return;
    openEnlargedPicture(2);
}

// ---- Tabs -----------------------------------------------------------------------------

void Form6::setHint(const QString& text) {
    // Hints go to the main window and are dropped when it does not exist.
    if (Form1* main = form1().peek())
        main->setHint(text);
}

void Form6::TabStrip1_Click() {
    // Tab index 0 to 4 becomes k 1 to 5; -1, with no current tab, returns.
    const int k = m_ui->TabStrip1->currentIndex() + 1;
    if (k < 1 || k > 5)
        return;
    setHint(QString::fromUtf8(kTabs[k - 1].hint));
    QFrame* pages[5] = {m_ui->Picture1, m_ui->Picture2, m_ui->Picture3, m_ui->Picture4,
                        m_ui->Picture5};
    for (int i = 0; i < 5; ++i)
        pages[i]->setVisible(i == k - 1);
    // General info has no graph pair to switch, so the arrow buttons are hidden.
    if (k == 1) {
        m_ui->Command1->hide();
        m_ui->Command2->hide();
        return;
    }
    m_ui->Command1->show();
    m_ui->Command2->show();
    if (k == 4)
        m_ui->Frame1->raise();
    // Tab k shows ChartSpace k-1 or its second graph, ChartSpace k+3; while the first shows, only
    // the right arrow is enabled. For Ratios, k 4, that is ChartSpace 3 against ChartSpace 7.
    const bool firstShown = m_model->ChartSpace(k - 1).isVisible();
    m_ui->Command1->setEnabled(!firstShown);
    m_ui->Command2->setEnabled(firstShown);
    SecondGraphCheck(k);
}

void Form6::on_Command1_clicked() {
    QFrame* pages[4] = {m_ui->Picture2, m_ui->Picture3, m_ui->Picture4, m_ui->Picture5};
    // Page i is tab i+2; on the shown page the first graph, ChartSpace i+1, replaces the second,
    // ChartSpace i+5, and the arrows swap their enabled states.
    for (int i = 0; i < 4; ++i) {
        if (pages[i]->isHidden())
            continue;
        m_model->ChartSpace(i + 5).setVisible(false);
        m_model->ChartSpace(i + 1).setVisible(true);
        m_ui->Command2->setEnabled(true);
        m_ui->Command1->setEnabled(false);
    }
}

void Form6::on_Command3_clicked() {
    skip([&] { m_model->Spreadsheet3().select(QStringLiteral("j3")); });
}

void Form6::on_Command4_clicked() {
    skip([&] { m_model->Spreadsheet4().select(QStringLiteral("j3")); });
}

bool Form6::eventFilter(QObject* watched, QEvent* event) {
    // Releases on the two images act as clicks; every event is still passed on to the base filter,
    // which consumes nothing.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_ui->Image1)
            skip([&] { Image1_Click(); });
        else if (watched == m_ui->Image2)
            skip([&] { Image2_Click(); });
    } else if (event->type() == QEvent::MouseMove) {
        // The control that writes the hint: the watched one or the view or
        // button it is part of.
        for (auto* w = qobject_cast<QWidget*>(watched); w && w != this; w = w->parentWidget()) {
            const QString name = w->objectName();
            if (name.startsWith(QLatin1String("Picture"))) {
                // A move that reached the page from one of its controls
                // belongs to that control, which writes its own hint or none.
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                if (w == watched && w->childAt(at))
                    break;
                // "Picture3" gives 3 after its seven-letter prefix, and so the Balance sheet hint.
                setHint(QString::fromUtf8(kTabs[name.mid(7).toInt() - 1].hint));
                break;
            }
            if (name.startsWith(QLatin1String("ChartSpace")) ||
                name.startsWith(QLatin1String("Spreadsheet"))) {
                continue; // the page it lies on gives the hint
            }
            if (name.startsWith(QLatin1String("Command")) || name == QLatin1String("Image1") ||
                name == QLatin1String("Image2") || name == QLatin1String("List1")) {
                // Controls write their tool tip as the hint, or an empty hint when they have none.
                setHint(w->toolTip());
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Closing ----------------------------------------------------------------------

void Form6::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void Form6::Form_Unload() {
    // The windows unloaded here go first; without a main window the unload ends after them.
    skip([] { form7().unload(); });
    skip([] { form8().unload(); });
    skip([] { unloadReportWindowForAnalysis(); });
    Form1* main = form1().peek();
    if (!main)
        return;
    // Closed before its first display: the load left the database open.
    if (!m_displayed) {
        skip([&] { main->rs.close(); });
        skip([&] { main->cn.close(); });
    }
    main->RestoreAfterAnalysis();
}

} // namespace valdrix
