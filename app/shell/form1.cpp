/*
 * Builds and runs the main window. The constructor titles the file pickers, makes the timers and
 * status panels, locks the text boxes, paints the icons, and connects the toolbar and tree
 * signals, each routed through platform::skip. wireEvents and eventFilter send mouse moves and key
 * presses of named controls to per-control handlers through two lookup maps. A lock is a read-only
 * state plus a dynamic property that isLocked reads. Eight firm and eight period Value slots are
 * addressed by number. Closing hides the splash and the window, then unloads the splash.
 */
#include "app/shell/form1.h"

#include "app/shell/form10.h"
#include "app/shell/forms.h"
#include "platform/system/locations.h"
#include "platform/system/settingsstore.h"
#include "platform/ui/textentry.h"
#include "platform/ui/ticktree.h"
#include "platform/ui/toplevel.h"
#include "platform/ui/twips.h"
#include "platform/value/failure.h"

#include "ui_form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QKeyEvent>
#include <QLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace valdrix {

namespace {

// setLocked records the lock under this property and isLocked reads it back, so the state is known
// even for a combo with no line edit.
const char* kLockedProperty = "vdxLocked";

// The character code a key press hands to a KeyPress handler, or -1 for a
// key that types nothing (arrows, function keys, Tab).
int keyAscii(const QKeyEvent* e) {
    // Return and Enter give 13, Backspace 8 and Escape 27. Other keys give the first code point of
    // their text, so 'a' gives 97, and an arrow key, whose text is empty, gives -1.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return -1;
    default:
        break;
    }
    const QList<uint> t = e->text().toUcs4();
    return t.isEmpty() ? -1 : int(t.first());
}

QIcon paintedIcon(const std::function<void(QPainter&)>& paint) {
    // Every icon is drawn on a 32x32 transparent pixmap with antialiasing.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return QIcon(pm);
}

QIcon glyphIcon(const QString& glyph, const QColor& colour) {
    return paintedIcon([&](QPainter& p) {
        p.setPen(QPen(colour.darker(140), 1.5));
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(3, 3, 26, 26), 5, 5);
        QFont f = p.font();
        f.setPixelSize(20);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(3, 2, 26, 26), Qt::AlignCenter, glyph);
    });
}

QIcon barsIcon(const QColor& a, const QColor& b, const QColor& c) {
    return paintedIcon([&](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(4, 28, 29, 28);
        p.drawLine(4, 28, 4, 3);
        const QColor colours[3] = {a, b, c};
        const int heights[3] = {10, 18, 14};
        for (int i = 0; i < 3; ++i) {
            p.setBrush(colours[i]);
            p.setPen(QPen(Qt::black, 1));
            // Three 6-pixel bars spaced 7.5 apart from x=7 stand on the axis at y=28; heights 10,
            // 18 and 14 put their tops at 18, 10 and 14.
            p.drawRect(QRectF(7 + i * 7.5, 28 - heights[i], 6, heights[i]));
        }
    });
}

QIcon databaseIcon() {
    return paintedIcon([](QPainter& p) {
        p.setPen(QPen(QColor(40, 60, 110), 1.5));
        p.setBrush(QColor(110, 150, 220));
        QPainterPath body;
        body.moveTo(6, 8);
        body.lineTo(6, 25);
        // A half ellipse swept 180 degrees from the left forms the cylinder's lower rim; the lid
        // ellipse is drawn after it, on top of the body.
        body.arcTo(QRectF(6, 21, 20, 8), 180, 180);
        body.lineTo(26, 8);
        p.drawPath(body);
        p.setBrush(QColor(170, 200, 245));
        p.drawEllipse(QRectF(6, 4, 20, 8));
    });
}

} // namespace

Form1::Form1(QWidget* parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::Form1>()) {
    m_ui->setupUi(this);

    CommonDialog1.title = QStringLiteral("Open database");
    CommonDialog2.title = QStringLiteral("Shareholders");
    CommonDialog3.title = QStringLiteral("Share graph");
    CommonDialog4.title = QStringLiteral("Export database");
    CommonDialog4.cancelIsFailure = true;
    CommonDialog5.title = QStringLiteral("Import database");
    CommonDialog5.cancelIsFailure = true;

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    // Neither timer is started here; their timeouts call the handlers through platform::skip.
    m_timer1->setInterval(1);
    connect(m_timer1, &QTimer::timeout, this, [this] { platform::skip([&] { Timer1_Timer(); }); });
    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(250);
    connect(m_timer2, &QTimer::timeout, this, [this] { platform::skip([&] { Timer2_Timer(); }); });

    // Panel1 carries the hint text that setHint and hint use; Panel2 carries the date and is added
    // as a permanent widget on the right.
    m_panel1 = new QLabel(defaultHint(), m_ui->StatusBar1);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_panel2 = new QLabel(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat),
                          m_ui->StatusBar1);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    m_panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_panel2->setAlignment(Qt::AlignCenter);
    m_panel2->setMinimumWidth(110);
    // A stretch of 1 lets Panel1 take all the width the date panel leaves.
    m_ui->StatusBar1->addWidget(m_panel1, 1);
    m_ui->StatusBar1->addPermanentWidget(m_panel2);
    m_ui->StatusBar1->setSizeGripEnabled(false);
    // Panel 2 shows today's date, also across midnight.
    auto* dateTick = new QTimer(this);
    // Refreshed every minute, so the date changes at most a minute after midnight.
    dateTick->setInterval(60 * 1000);
    connect(dateTick, &QTimer::timeout, this, [this] {
        m_panel2->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    });
    dateTick->start();

    // Combo1 starts with no selection and empty text.
    m_ui->Combo1->setCurrentIndex(-1);
    m_ui->Combo1->clearEditText();
    // Every widget whose name starts with "Text", plus Combo1, starts locked; setLocked ignores
    // those that are not edits or combos.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->objectName().startsWith(QLatin1String("Text")) || w == m_ui->Combo1)
            setLocked(w, true);

    const QString icon = platform::joinPath(platform::Locations::instance().programFolder(),
                                            QStringLiteral("valdrix.ico"));
    setWindowIcon(QIcon(icon));
    // treeImage serves these by number: 1 is the database, 2 the folder for firms, 3 the file for
    // balance sheets.
    m_treeImages[0] = databaseIcon();
    m_treeImages[1] = style()->standardIcon(QStyle::SP_DirIcon);
    m_treeImages[2] = style()->standardIcon(QStyle::SP_FileIcon);

    m_ui->Toolbar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    makeToolbarIcons();
    // The Analyse buttons wear the pictures of their analysis commands.
    m_ui->Command13->setIcon(toolbarButton(QStringLiteral("periodi"))->icon());
    m_ui->Command14->setIcon(toolbarButton(QStringLiteral("società"))->icon());
    m_ui->Command13->setIconSize(QSize(24, 24));
    m_ui->Command14->setIconSize(QSize(24, 24));
    // Reads the "mod dati" toolbar icon and m_treeImages, so it runs after both are set.
    makeStripIcons();
    connect(m_ui->Toolbar1, &QToolBar::actionTriggered, this, [this](QAction* action) {
        platform::skip([&] { Toolbar1_ButtonClick(action->property("key").toString()); });
    });
    connect(m_ui->TreeView1, &platform::ui::TickTree::nodeClick, this,
            [this](QTreeWidgetItem* node) { platform::skip([&] { TreeView1_NodeClick(node); }); });
    connect(m_ui->TreeView1, &platform::ui::TickTree::nodeCheck, this,
            [this](QTreeWidgetItem* node) { platform::skip([&] { TreeView1_NodeCheck(node); }); });
    // The filters go in first; the bars are then sized to the central widget's current width.
    wireEvents();
    layOutAlignedBars();

    // Where the window is smaller than its controls (a small screen or a
    // large scale), the area under the menu scrolls rather than cutting
    // them off. The bars that span the window take no room of their own.
    QRect controls;
    // Union of the direct children's rectangles, leaving out the bars that span the window. The
    // scroll size adds margins of 225 twips to the right and 240 twips below the furthest control.
    for (QWidget* w : m_ui->centralwidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != m_ui->Frame7 && w != m_ui->Frame8 && w != m_ui->Toolbar1)
            controls |= w->geometry();
    platform::ui::scrollCentralArea(
        this, QSize(controls.right() + 1 + platform::ui::twipsToPixels(225),
                    controls.bottom() + 1 + platform::ui::twipsToPixels(240)));
    // Shown maximised; un-maximised, the window and its frame stay on
    // screen rather than keeping the screen's whole size.
    platform::ui::keepNormalGeometryOnScreen(this);
}

Form1::~Form1() = default;

QString Form1::defaultHint() {
    return QStringLiteral("Valdrix 3.0 (software of financial statement analysis)");
}

platform::Value& Form1::slotFirm(int k) {
    // Slots count from 1: slotFirm(1) is a1 and slotFirm(8) is a8; 0 or 9 throws "Subscript out of
    // range".
    platform::Value* slot[8] = {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8};
    if (k < 1 || k > 8)
        throw platform::Failure(QStringLiteral("Subscript out of range"));
    return *slot[k - 1];
}

platform::Value& Form1::slotPeriod(int k) {
    platform::Value* slot[8] = {&b1, &b2, &b3, &b4, &b5, &b6, &b7, &b8};
    if (k < 1 || k > 8)
        throw platform::Failure(QStringLiteral("Subscript out of range"));
    return *slot[k - 1];
}

platform::Value& Form1::selectionValue(int index) {
    // Even indexes map to firms and odd ones to periods, in pairs: 0 is a1, 1 is b1, 2 is a2, 15
    // is b8. Index 16 asks for slot 9 and throws.
    return index % 2 == 0 ? slotFirm(index / 2 + 1) : slotPeriod(index / 2 + 1);
}

platform::ui::TickTree* Form1::treeView() const {
    return m_ui->TreeView1;
}

QLabel* Form1::statusPanel(int n) const {
    // Only panels 1 and 2 exist; any other number gives nullptr.
    return n == 1 ? m_panel1 : n == 2 ? m_panel2 : nullptr;
}

void Form1::setHint(const QString& text) {
    m_panel1->setText(text);
}

QString Form1::hint() const {
    return m_panel1->text();
}

// The property is written only for the three edit kinds; any other widget returns before it, so
// isLocked stays false for it.
void Form1::setLocked(QWidget* control, bool locked) {
    if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setReadOnly(locked);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setReadOnly(locked);
    else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // A non-editable combo has no line edit, but it is still marked; eventFilter then blocks
        // its mouse, wheel and non-typing keys.
        if (combo->lineEdit())
            combo->lineEdit()->setReadOnly(locked);
    } else
        return;
    control->setProperty(kLockedProperty, locked);
}

bool Form1::isLocked(const QWidget* control) {
    // A null control counts as unlocked.
    return control && control->property(kLockedProperty).toBool();
}

QString Form1::recentCaption(int slot) const {
    QAction* items[4] = {m_ui->mnufilerecenti1, m_ui->mnufilerecenti2, m_ui->mnufilerecenti3,
                         m_ui->mnufilerecenti4};
    // Slots 1 to 4; any other slot gives an empty string.
    if (slot < 1 || slot > 4)
        return {};
    // The raw caption is kept in a property because text() holds doubled ampersands: "A&B" is
    // shown as "A&&B" but read back as "A&B". An item never set falls back to its designer text.
    return items[slot - 1]->property("caption").isValid()
               ? items[slot - 1]->property("caption").toString()
               : items[slot - 1]->text();
}

void Form1::setRecentCaption(int slot, const QString& caption) {
    QAction* items[4] = {m_ui->mnufilerecenti1, m_ui->mnufilerecenti2, m_ui->mnufilerecenti3,
                         m_ui->mnufilerecenti4};
    if (slot < 1 || slot > 4)
        return;
    // A "&" in a firm's name is shown, not taken as a keyboard mnemonic.
    QString shown = caption;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    items[slot - 1]->setText(shown);
    items[slot - 1]->setProperty("caption", caption);
}

QAction* Form1::toolbarButton(const QString& key) const {
    // Matches the "key" property each action carries; the first match wins, and nullptr comes back
    // if none matches.
    for (QAction* action : m_ui->Toolbar1->actions())
        if (action->property("key").toString() == key)
            return action;
    return nullptr;
}

QIcon Form1::treeImage(int index) const {
    // Numbered from 1 like the slots; out of range gives a null icon.
    return index >= 1 && index <= 3 ? m_treeImages[index - 1] : QIcon();
}

RecentStore Form1::recent() {
    // A new RecentStore over the shared settings on each call.
    return RecentStore(platform::settings());
}

void Form1::ResetDataPanel() {
    m_ui->Frame10->hide();
    m_ui->Frame11->hide();
    m_ui->Frame9->hide();
    m_ui->Frame3->setTitle(QStringLiteral("DATABASE"));
}

void Form1::ClearTextFields(Lock lock) {
    // Covers every descendant, including controls inside frames.
    for (QWidget* w : findChildren<QWidget*>()) {
        platform::skip([&] {
            const QString name = w->objectName();
            const bool textBox = name.startsWith(QLatin1String("Text")) &&
                                 (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w));
            // Only line edits and plain text edits named "Text…", plus Combo1, are touched; every
            // other widget leaves the lambda here.
            if (!textBox && w != m_ui->Combo1)
                return;
            // Set, not cleared: the box's undo then cannot bring back what it
            // held before the program emptied it.
            if (auto* line = qobject_cast<QLineEdit*>(w))
                platform::ui::setProgramText(line, QString());
            else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
                plain->clear();
            else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                combo->setCurrentIndex(-1);
                combo->clearEditText();
            }
            // Lock::Keep leaves the lock as it was, Lock::Lock locks, and any other value unlocks.
            if (lock != Lock::Keep)
                setLocked(w, lock == Lock::Lock);
        });
    }
}

void Form1::Form_Activate() {
    // The layout is activated first so the status bar's geometry is current before it is read.
    if (QLayout* l = layout())
        l->activate();
    QWidget* central = m_ui->centralwidget;
    const int statusTop = m_ui->StatusBar1->geometry().top();
    // Above the status bar or, while the controls scroll, below them.
    const int top =
        std::max(central->mapFrom(this, QPoint(0, statusTop)).y(), central->minimumHeight()) -
        platform::ui::twipsToPixels(120);
    // Frame7's top is 120 twips above the status bar, mapped into the central widget, or above the
    // central widget's minimum height when that is larger, as it is while the controls scroll.
    // Starting at -4 and 8 pixels wider than the central widget keeps its side edges out of view.
    m_ui->Frame7->setGeometry(-4, top, central->width() + 8, 40);
}

void Form1::layOutAlignedBars() {
    // The toolbar and the rule behind it span the window, as aligned
    // controls do; Frame7 moves only at activation.
    const int width = m_ui->centralwidget->width();
    // The toolbar keeps its height and takes the full width.
    m_ui->Toolbar1->setGeometry(0, 0, width, m_ui->Toolbar1->height());
    QRect f8 = m_ui->Frame8->geometry();
    // Frame8 keeps its position and height and is widened 8 pixels past the central widget.
    m_ui->Frame8->setGeometry(f8.x(), f8.y(), width + 8, f8.height());
}

void Form1::makeToolbarIcons() {
    QStyle* s = style();
    // Keys match the "key" property of the toolbar actions; an action whose key is missing here
    // gets an empty icon from value().
    const QHash<QString, QIcon> icons{
        {QStringLiteral("report"), s->standardIcon(QStyle::SP_FileDialogContentsView)},
        {QStringLiteral("calc"), glyphIcon(QStringLiteral("="), QColor(90, 90, 110))},
        {QStringLiteral("esci"), s->standardIcon(QStyle::SP_DialogCloseButton)},
        {QStringLiteral("nuovo mdb"), databaseIcon()},
        {QStringLiteral("elimina mdb"), s->standardIcon(QStyle::SP_TrashIcon)},
        {QStringLiteral("imp mdb"), s->standardIcon(QStyle::SP_ArrowDown)},
        {QStringLiteral("exp mdb"), s->standardIcon(QStyle::SP_ArrowUp)},
        {QStringLiteral("ins dati"), glyphIcon(QStringLiteral("+"), QColor(40, 150, 70))},
        {QStringLiteral("mod dati"), glyphIcon(QStringLiteral("E"), QColor(40, 90, 180))},
        {QStringLiteral("eli dati"), glyphIcon(QStringLiteral("−"), QColor(190, 50, 50))},
        {QStringLiteral("periodi"),
         barsIcon(QColor(40, 80, 200), QColor(40, 80, 200), QColor(40, 80, 200))},
        {QStringLiteral("società"),
         barsIcon(QColor(210, 40, 40), QColor(40, 160, 60), QColor(235, 200, 30))},
        {QStringLiteral("guida"), glyphIcon(QStringLiteral("?"), QColor(60, 130, 170))},
        {QStringLiteral("info"), s->standardIcon(QStyle::SP_MessageBoxInformation)},
    };
    for (QAction* action : m_ui->Toolbar1->actions())
        action->setIcon(icons.value(action->property("key").toString()));
}

void Form1::makeStripIcons() {
    QStyle* s = style();
    const QIcon cancel = s->standardIcon(QStyle::SP_DialogCancelButton);
    const QIcon save = s->standardIcon(QStyle::SP_DialogSaveButton);
    const std::pair<QPushButton*, QIcon> buttons[] = {
        {m_ui->Command3, cancel},
        {m_ui->Command6, save},
        {m_ui->Command11, cancel},
        {m_ui->Command12, toolbarButton(QStringLiteral("mod dati"))->icon()},
        {m_ui->Command10, save},
        {m_ui->Command8, cancel},
        // The pictures of the tree's balance-sheet and firm nodes.
        {m_ui->Command7, m_treeImages[2]},
        {m_ui->Command9, m_treeImages[1]},
    };
    for (const auto& [button, icon] : buttons)
        button->setIcon(icon);
}

void Form1::wireEvents() {
    // Mouse tracking makes moves arrive with no button held; the handler is stored for eventFilter
    // to look up by widget.
    const auto track = [this](QWidget* w, void (Form1::*handler)()) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
        m_mouseMove.insert(w, handler);
    };
    track(m_ui->centralwidget, &Form1::Form_MouseMove);
    track(m_ui->Frame3, &Form1::Frame3_MouseMove);
    track(m_ui->Frame5, &Form1::Frame5_MouseMove);
    track(m_ui->Toolbar1, &Form1::Toolbar1_MouseMove);
    // The toolbar's buttons receive mouse moves themselves, so each is tracked with the toolbar's
    // handler.
    for (QToolButton* button : m_ui->Toolbar1->findChildren<QToolButton*>())
        track(button, &Form1::Toolbar1_MouseMove);
    track(m_ui->Command1, &Form1::Command1_MouseMove);
    track(m_ui->Command2, &Form1::Command2_MouseMove);
    track(m_ui->Command13, &Form1::Command13_MouseMove);
    track(m_ui->Command14, &Form1::Command14_MouseMove);
    track(m_ui->Command3, &Form1::Command3_MouseMove);
    track(m_ui->Command11, &Form1::Command11_MouseMove);
    track(m_ui->Command8, &Form1::Command8_MouseMove);
    track(m_ui->Command6, &Form1::Command6_MouseMove);
    track(m_ui->Command12, &Form1::Command12_MouseMove);
    track(m_ui->Command10, &Form1::Command10_MouseMove);
    track(m_ui->Command7, &Form1::Command7_MouseMove);
    track(m_ui->Command9, &Form1::Command9_MouseMove);
    track(m_ui->Command4, &Form1::Command4_MouseMove);
    track(m_ui->Command5, &Form1::Command5_MouseMove);
    track(m_ui->Text15, &Form1::Text15_MouseMove);
    track(m_ui->Text17, &Form1::Text17_MouseMove);
    track(m_ui->Text6, &Form1::Text6_MouseMove);
    track(m_ui->Text7, &Form1::Text7_MouseMove);
    // The tree's viewport, not the tree widget, receives its mouse events.
    track(m_ui->TreeView1->viewport(), &Form1::TreeView1_MouseMove);

    const std::pair<QWidget*, void (Form1::*)(int&)> keys[] = {
        {m_ui->Text1, &Form1::Text1_KeyPress},   {m_ui->Text2, &Form1::Text2_KeyPress},
        {m_ui->Text3, &Form1::Text3_KeyPress},   {m_ui->Text4, &Form1::Text4_KeyPress},
        {m_ui->Text5, &Form1::Text5_KeyPress},   {m_ui->Text6, &Form1::Text6_KeyPress},
        {m_ui->Text7, &Form1::Text7_KeyPress},   {m_ui->Text8, &Form1::Text8_KeyPress},
        {m_ui->Text9, &Form1::Text9_KeyPress},   {m_ui->Text10, &Form1::Text10_KeyPress},
        {m_ui->Text11, &Form1::Text11_KeyPress}, {m_ui->Text12, &Form1::Text12_KeyPress},
        {m_ui->Text13, &Form1::Text13_KeyPress}, {m_ui->Text14, &Form1::Text14_KeyPress},
        {m_ui->Text15, &Form1::Text15_KeyPress}, {m_ui->Text16, &Form1::Text16_KeyPress},
        {m_ui->Text17, &Form1::Text17_KeyPress}, {m_ui->Combo1, &Form1::Combo1_KeyPress},
    };
    for (const auto& [widget, handler] : keys) {
        widget->installEventFilter(this);
        m_keyPress.insert(widget, handler);
    }
    // An editable combo's keys reach its line edit, so that edit shares Combo1's handler.
    if (QLineEdit* comboLine = m_ui->Combo1->lineEdit()) {
        comboLine->installEventFilter(this);
        m_keyPress.insert(comboLine, &Form1::Combo1_KeyPress);
    }
    // Combo1 itself is filtered for the mouse and wheel blocking while it is locked.
    m_ui->Combo1->installEventFilter(this);
    // Filtering the central widget lets its Resize events re-lay the spanning bars.
    m_ui->centralwidget->installEventFilter(this);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* w = qobject_cast<QWidget*>(watched);
        const auto handler = m_mouseMove.value(watched);
        // A disabled widget runs no handler, and its event goes on as usual.
        if (handler && w && w->isEnabled()) {
            platform::skip([&] { (this->*handler)(); });
            // A button passes a move without pressed buttons on to its
            // parent; the hint of the control under the mouse must stay.
            if (qobject_cast<QAbstractButton*>(w) &&
                static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
                return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        const auto handler = m_keyPress.value(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        // A locked Combo1 keeps its unit: no arrow keys, no drop-down.
        const bool comboKey = watched == m_ui->Combo1 || watched == m_ui->Combo1->lineEdit();
        // On a locked combo, keys that type nothing (arrows, function keys, Tab) are swallowed;
        // typed characters go on to the handler and are refused by the read-only edit.
        if (comboKey && isLocked(m_ui->Combo1) && keyAscii(key) < 0)
            return true;
        if (!handler)
            break;
        // Handlers take the code by reference and may change it; setting it to 0 cancels the key.
        int code = keyAscii(key);
        if (code < 0)
            break;
        // A key event of several characters (an input tool typing a word):
        // each is a key press of its own, typed as it passes the handler,
        // so the box's length cuts only what the filter kept.
        if (const QList<uint> codes = key->text().toUcs4(); codes.size() > 1) {
            // Example: an input tool delivers "ab". The handler runs for 97, then for 98, and each
            // code still nonzero afterwards is typed into the line edit. The original event is
            // then consumed.
            for (uint c : codes) {
                int each = int(c);
                platform::skip([&] { (this->*handler)(each); });
                const char32_t kept = char32_t(each);
                if (kept != 0)
                    platform::ui::typeText(qobject_cast<QLineEdit*>(watched),
                                           QString::fromUcs4(&kept, 1));
            }
            return true;
        }
        platform::skip([&] { (this->*handler)(code); });
        // A code set to 0 consumes the event, so the control never sees the key; otherwise the
        // event goes on to the control.
        if (code == 0)
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        // A locked combo cannot be opened or scrolled with the mouse.
        if (watched == m_ui->Combo1 && isLocked(m_ui->Combo1))
            return true;
        break;
    case QEvent::Resize:
        // Keeps the bars full width whenever the central area changes size.
        if (watched == m_ui->centralwidget)
            layOutAlignedBars();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Runs on every activation, not only the first, so Frame7 is placed again each time.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        platform::skip([&] { Form_Activate(); });
}

void Form1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layOutAlignedBars();
}

void Form1::shutdownSteps() {
    // peek creates no splash; only one that exists is hidden.
    if (Form10* splash = form10().peek())
        splash->hide();
    hide();
}

void Form1::closeEvent(QCloseEvent* event) {
    // The window manager asks a disabled window to close as well (its close
    // box, Alt+F4). While a window the main window waits for is up, that
    // request changes nothing but bringing the waiting window forward.
    if (event->spontaneous() && !isEnabled()) {
        QWidget* waiting = platform::ui::dialogOwner();
        if (waiting && waiting->window() != this && waiting->window()->isVisible()) {
            event->ignore();
            waiting->window()->raise();
            waiting->window()->activateWindow();
            return;
        }
    }
    // Any other close goes ahead: the windows are hidden, the event is accepted and the splash is
    // unloaded.
    shutdownSteps();
    event->accept();
    form10().unload();
}

void Form1::on_mnufileesci_triggered() {
    // Follows the same steps as closeEvent, then quits the loop explicitly.
    shutdownSteps();
    close();
    form10().unload();
    // Closing a window that is already hidden does not end the event loop.
    QCoreApplication::quit();
}

} // namespace valdrix
