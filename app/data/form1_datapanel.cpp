// The data panel of the main window: its modes, its fields with their key
// filters and Enter chain, the picture browse, and the two panel views of
// a tree click (the INFO DATABASE panel and the balance-sheet view). The
// save, edit and delete commands are in form1_datapanel_store.cpp.

#include "app/shell/form1.h"

#include "app/data/datafile.h"
#include "app/data/form1_datapanel_p.h"
#include "platform/system/locations.h"
#include "platform/system/settingsstore.h"
#include "platform/ui/textentry.h"
#include "platform/ui/ticktree.h"
#include "platform/value/failure.h"

#include "ui_form1.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>

#include <array>

namespace valdrix {

using platform::LockMode;
using platform::skip;
using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Icon;

namespace datapanel {

QList<QLineEdit*> figureBoxes(const Ui::Form1& ui) {
    return {ui.Text9, ui.Text8,  ui.Text5,  ui.Text1,  ui.Text2, ui.Text3,
            ui.Text4, ui.Text12, ui.Text13, ui.Text14, ui.Text15};
}

QStringList figureColumns() {
    return Tab2Columns().mid(2, 11); // after the firm's name and the period
}

QList<QLineEdit*> lineFields(const Ui::Form1& ui) {
    return {ui.Text1,  ui.Text2,  ui.Text3,  ui.Text4,  ui.Text5,  ui.Text6,
            ui.Text7,  ui.Text8,  ui.Text9,  ui.Text10, ui.Text11, ui.Text12,
            ui.Text13, ui.Text14, ui.Text15, ui.Text16, ui.Text17};
}

void caretToEnd(QLineEdit* field) {
    field->setCursorPosition(int(field->text().size()));
}

void focusAtEnd(QLineEdit* field) {
    field->setFocus();
    caretToEnd(field);
}

void showError(const QString& text) {
    platform::ui::dialogs().message(text, Buttons::Ok, Icon::Stop, QStringLiteral("Error"));
}

void showAttention(const QString& text) {
    platform::ui::dialogs().message(text, Buttons::Ok, Icon::Exclamation,
                                    QStringLiteral("Attention"));
}

QString mediumDate(const QDateTime& when) {
    // Day, abbreviated month and year in the order of the user's short date.
    static const QRegularExpression days(QStringLiteral("d+")), months(QStringLiteral("M+")),
        years(QStringLiteral("y+")), others(QStringLiteral("[^dMy]+"));
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    format.replace(days, QStringLiteral("dd"));
    format.replace(months, QStringLiteral("MMM"));
    format.replace(years, QStringLiteral("yy"));
    format.replace(others, QStringLiteral("-"));
    return QLocale().toString(when.date(), format);
}

} // namespace datapanel

using namespace datapanel;

namespace {

enum class Filter {
    None,
    Digits,
    DigitsMinus,
    DigitsPoint,
    // Digits and the point. A price can carry a thousands comma, so the
    // comma is not taken for the point: it is refused, with a hint.
    Price,
    // Digits and the point. A rate is never written with thousands
    // separators: its comma can only be meant as the decimal point, and
    // dropping it would make the rate (and every figure it converts) a
    // hundred times too large, so the comma types the point.
    Rate,
};

// One character through a box's filter: kept, replaced by another, or
// refused (0). Control characters (Enter, Backspace, the clipboard keys)
// always pass; 127 is the Delete key, which types nothing.
int filtered(int code, Filter filter) {
    if (filter == Filter::None)
        return code;
    if ((code >= 0 && code <= 31) || code == 127 || (code >= '0' && code <= '9'))
        return code;
    switch (filter) {
    case Filter::DigitsMinus:
        return code == '-' ? code : 0;
    case Filter::DigitsPoint:
    case Filter::Price:
        return code == '.' ? code : 0;
    case Filter::Rate:
        return code == '.' || code == ',' ? '.' : 0;
    default:
        return 0;
    }
}

const QString HintSettingApp = QStringLiteral("Valdrix 2.0");
const QString HintSettingSection = QStringLiteral("recenti");
const QString HintSettingKey = QStringLiteral("help share quantity");

} // namespace

// ---- Field guards: typed-length limits that never cut the program's text --

void Form1::installFieldGuards() {
    if (m_fieldGuards)
        return;
    m_fieldGuards = true;
    for (QLineEdit* field : lineFields(*m_ui)) {
        // The limits laid out for the window are limits on typing.
        if (field->maxLength() < 32767)
            m_typedMaxLength.insert(field, field->maxLength());
        limitTyping(field);
        connect(field, &QLineEdit::textChanged, this, [this, field] { limitTyping(field); });
        // Pasted, dropped or input-method text passes the key filter too.
        // The key handlers stay first: the paste keys are key presses of
        // the box before they paste.
        platform::ui::filterEnteredText(
            field, [this, field](const QString& text) { return enteredText(field, text); });
        field->installEventFilter(this);
    }
    // Text that reaches the share quantity other than by a key press is
    // entered all the same: the hint comes once the box has taken it.
    connect(m_ui->Text15, &QLineEdit::textEdited, this, [this] {
        QTimer::singleShot(0, this, [this] { skip([&] { shareQuantityHint(); }); });
    });
    // Combo1 takes a unit from its list only: whatever reaches its text by
    // the mouse (a paste from the context menu, a middle click) is undone.
    if (QLineEdit* comboLine = m_ui->Combo1->lineEdit()) {
        comboLine->setContextMenuPolicy(Qt::NoContextMenu);
        connect(comboLine, &QLineEdit::textEdited, this, [this] {
            const int index = m_ui->Combo1->currentIndex();
            m_ui->Combo1->setEditText(index >= 0 ? m_ui->Combo1->itemText(index) : QString());
        });
    }
}

int Form1::typedMaxLength(const QWidget* field) const {
    return m_typedMaxLength.value(field, 0);
}

void Form1::setTypedMaxLength(QWidget* field, int length) {
    m_typedMaxLength.insert(field, length);
    limitTyping(field);
}

// QLineEdit cuts every text to its maximum length, its own included, so the
// maximum is kept at the typed limit or at the length of the text the
// program put there, whichever is larger: typing can never add beyond the
// limit, and nothing already there is cut.
void Form1::limitTyping(QWidget* w) {
    auto* field = qobject_cast<QLineEdit*>(w);
    if (!field)
        return;
    const int limit = m_typedMaxLength.value(field, 32767);
    const int target = std::max(limit, int(field->text().size()));
    if (field->maxLength() == target)
        return;
    const int cursor = field->cursorPosition();
    const int selStart = field->selectionStart();
    const int selLength = int(field->selectedText().size());
    field->setMaxLength(target);
    if (selStart >= 0)
        field->setSelection(selStart, selLength);
    else
        field->setCursorPosition(cursor);
}

void Form1::putText(QWidget* w, const QString& text) {
    auto* field = qobject_cast<QLineEdit*>(w);
    if (!field)
        return;
    installFieldGuards();
    field->setMaxLength(32767);
    field->setText(text);
    limitTyping(field);
}

// ---- Modes ----------------------------------------------------------------

void Form1::enterDataMode(DataMode mode) {
    installFieldGuards();
    if (file.toText().isEmpty()) {
        showAttention(NoDatabaseOpened);
        return;
    }
    const bool insert = mode == DataMode::Insert;
    if (mode != DataMode::Delete)
        hintshown = 0;
    QGroupBox* strips[3] = {m_ui->Frame9, m_ui->Frame11, m_ui->Frame10};
    const int own = insert ? 0 : mode == DataMode::Edit ? 1 : 2;
    m_ui->Frame3->setTitle(insert                   ? QStringLiteral("INSERT")
                           : mode == DataMode::Edit ? QStringLiteral("EDIT")
                                                    : QStringLiteral("DELETE"));
    strips[own]->show();
    for (int i = 0; i < 3; ++i)
        if (i != own)
            strips[i]->hide();
    m_ui->Frame5->hide();
    m_ui->Frame3->show();
    m_ui->TreeView1->setCheckboxes(false);
    m_ui->Command13->hide();
    m_ui->Command14->hide();
    if (insert)
        m_ui->Text11->setFocus();

    skip([&] { forgetShownSheet(); });
    skip([&] { ClearTextFields(insert ? Lock::Unlock : Lock::Lock); });
    if (insert)
        skip([&] { m_ui->Combo1->setCurrentIndex(0); });
    skip([&] {
        m_ui->Command4->setEnabled(insert);
        m_ui->Command5->setEnabled(insert);
    });
    if (insert) {
        for (QLineEdit* box : figureBoxes(*m_ui))
            skip([&] { setTypedMaxLength(box, 12); });
    }
}

void Form1::on_mnudatins_triggered() {
    enterDataMode(DataMode::Insert);
}

void Form1::on_mnudatmod_triggered() {
    enterDataMode(DataMode::Edit);
}

void Form1::on_mnudatelim_triggered() {
    enterDataMode(DataMode::Delete);
}

void Form1::cancelDataMode() {
    m_ui->Frame10->hide();
    m_ui->Frame11->hide();
    m_ui->Frame9->hide();
    m_ui->Command4->setEnabled(false);
    m_ui->Command5->setEnabled(false);
    skip([&] { forgetShownSheet(); });
    skip([&] { ClearTextFields(Lock::Lock); });
    skip([&] { m_ui->Frame3->setTitle(QStringLiteral("DATABASE")); });
}

void Form1::forgetShownSheet() {
    // The panel no longer shows the node clicked last: neither does the
    // tree, so that Edit and Delete never seem to have a balance sheet to
    // act on while the panel is empty. A click on it shows it again.
    m_ui->TreeView1->setCurrentItem(nullptr);
    m_ui->TreeView1->clearSelection();
}

void Form1::on_Command3_clicked() {
    cancelDataMode();
}

void Form1::on_Command11_clicked() {
    cancelDataMode();
}

void Form1::on_Command8_clicked() {
    cancelDataMode();
}

// ---- Picture browse -------------------------------------------------------

void Form1::browsePicture(platform::ui::FileRequest& picker, QWidget* field) {
    QString description;
    const bool ok = platform::trap(
        [&] {
            picker.filter = QStringLiteral("All picture files |*.bmp;*.png;*.jpg;*.jpeg;*.gif");
            picker.initialFolder = platform::Locations::instance().desktopFolder();
            // A cancel leaves the field as it was.
            if (!platform::ui::dialogs().openFile(picker))
                return;
            putText(field, picker.fileName);
            caretToEnd(qobject_cast<QLineEdit*>(field));
        },
        &description);
    if (!ok)
        platform::ui::dialogs().message(description, Buttons::Ok, Icon::None,
                                        QStringLiteral("Valdrix 3.0"));
}

void Form1::on_Command4_clicked() {
    browsePicture(CommonDialog2, m_ui->Text6);
}

void Form1::on_Command5_clicked() {
    browsePicture(CommonDialog3, m_ui->Text7);
}

// ---- Key presses: the Enter chain and the filters ---------------------------

namespace {

// Each text box of the panel: where Enter moves the focus, and its filter.
struct FieldRule {
    QLineEdit* field;
    QWidget* next;
    Filter filter;
};

std::array<FieldRule, 17> fieldRules(const Ui::Form1& ui) {
    return {{
        {ui.Text11, ui.Text10, Filter::None},
        {ui.Text10, ui.Text9, Filter::None},
        {ui.Text9, ui.Text8, Filter::Digits},
        {ui.Text8, ui.Text5, Filter::DigitsMinus},
        {ui.Text5, ui.Text1, Filter::DigitsMinus},
        {ui.Text1, ui.Text2, Filter::DigitsMinus},
        {ui.Text2, ui.Text3, Filter::DigitsMinus},
        {ui.Text3, ui.Text4, Filter::Digits},
        {ui.Text4, ui.Text12, Filter::Digits},
        {ui.Text12, ui.Text13, Filter::Digits},
        {ui.Text13, ui.Text14, Filter::Digits},
        {ui.Text14, ui.Text15, Filter::Digits},
        {ui.Text15, ui.Text16, Filter::Digits},
        {ui.Text16, ui.Combo1, Filter::Price},
        {ui.Text17, ui.Text6, Filter::Rate},
        {ui.Text6, ui.Text7, Filter::None},
        {ui.Text7, ui.Text11, Filter::None},
    }};
}

FieldRule ruleOf(const Ui::Form1& ui, const QWidget* field) {
    for (const FieldRule& rule : fieldRules(ui))
        if (rule.field == field)
            return rule;
    return {nullptr, nullptr, Filter::None};
}

} // namespace

void Form1::fieldKeyPress(QLineEdit* field, int& KeyAscii) {
    const FieldRule rule = ruleOf(*m_ui, field);
    if (KeyAscii == 13)
        rule.next->setFocus();
    if (rule.filter == Filter::Price && KeyAscii == ',' && !field->isReadOnly())
        pricePointHint();
    const int kept = filtered(KeyAscii, rule.filter);
    // A key the filter replaces types its replacement.
    if (kept != 0 && kept != KeyAscii) {
        if (!field->isReadOnly())
            field->insert(QChar(kept));
        KeyAscii = 0;
        return;
    }
    KeyAscii = kept;
}

QString Form1::enteredText(QLineEdit* field, const QString& text) {
    const FieldRule rule = ruleOf(*m_ui, field);
    // No key types a control character into a box.
    const QString entered = platform::ui::withoutControlCharacters(text);
    QString kept;
    for (QChar c : entered) {
        if (rule.filter == Filter::Price && c == u',')
            pricePointHint();
        if (const int code = filtered(c.unicode(), rule.filter))
            kept += QChar(code);
    }
    return kept;
}

// The user learns why a comma typed nothing into the share price.
void Form1::pricePointHint() {
    setHint(QStringLiteral("Share price: decimals are typed with a point, as in 12.50"));
}

void Form1::Text11_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text11, KeyAscii);
}

void Form1::Text10_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text10, KeyAscii);
}

void Form1::Text9_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text9, KeyAscii);
}

void Form1::Text8_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text8, KeyAscii);
}

void Form1::Text5_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text5, KeyAscii);
}

void Form1::Text1_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text1, KeyAscii);
}

void Form1::Text2_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text2, KeyAscii);
}

void Form1::Text3_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text3, KeyAscii);
}

void Form1::Text4_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text4, KeyAscii);
}

void Form1::Text12_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text12, KeyAscii);
}

void Form1::Text13_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text13, KeyAscii);
}

void Form1::Text14_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text14, KeyAscii);
}

void Form1::Text15_KeyPress(int& KeyAscii) {
    if (KeyAscii == 13)
        m_ui->Text16->setFocus();
    shareQuantityHint();
    KeyAscii = filtered(KeyAscii, Filter::Digits);
}

void Form1::shareQuantityHint() {
    const QString setting =
        platform::GetSetting(HintSettingApp, HintSettingSection, HintSettingKey);
    // A missing or unreadable switch counts as 0: the hint shows.
    if (platform::leadingNumber(setting) == 0 && hintshown == platform::Value(0)) {
        // Set first: text entered while the box is up does not show it again.
        hintshown = 1;
        const Answer answer = platform::ui::dialogs().message(
            QStringLiteral("Share quantity in thousands with balance sheet's figures in "
                           "thousands,\nshare quantity in millions with balance sheet's "
                           "figures in millions\n\n\n(show this message in future ?)"),
            Buttons::YesNo, Icon::None, QStringLiteral("Attention"));
        if (answer == Answer::No)
            platform::SaveSetting(HintSettingApp, HintSettingSection, HintSettingKey,
                                  QStringLiteral("1"));
    }
    hintshown = 1;
}

void Form1::Text16_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text16, KeyAscii);
}

void Form1::Combo1_KeyPress(int& KeyAscii) {
    if (KeyAscii == 13)
        m_ui->Text17->setFocus();
    KeyAscii = 0;
}

void Form1::Text17_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text17, KeyAscii);
}

void Form1::Text6_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text6, KeyAscii);
}

void Form1::Text7_KeyPress(int& KeyAscii) {
    fieldKeyPress(m_ui->Text7, KeyAscii);
}

// ---- The tree click's panels ------------------------------------------------

void Form1::ShowNodeInPanel(QTreeWidgetItem* node) {
    if (!node)
        return;
    if (node == m_ui->TreeView1->topLevelItem(0)) {
        ShowDatabaseInfo();
        return;
    }
    QTreeWidgetItem* parent = node->parent();
    if (!parent || parent->text(0) == file.toText())
        return; // a firm node
    ShowBalanceSheet(node);
}

void Form1::ShowDatabaseInfo() {
    installFieldGuards();
    nsheets = 0;
    nfirms = 0;
    skip([&] { ClearTextFields(Lock::Lock); });
    for (QLabel* label :
         {m_ui->Label16, m_ui->Label17, m_ui->Label18, m_ui->Label19, m_ui->Label23, m_ui->Label24})
        skip([&] { label->clear(); });
    skip([&] {
        m_ui->Frame10->hide();
        m_ui->Frame11->hide();
        m_ui->Frame9->hide();
        m_ui->Frame3->hide();
        m_ui->Frame5->show();
    });
    skip([&] {
        m_ui->Command4->setEnabled(false);
        m_ui->Command5->setEnabled(false);
    });

    // A table that cannot be read leaves its count at 0; rs and cn are
    // closed on every way out. The counts read the firm's names alone, and
    // compare them where they are stored: no row is copied.
    const auto countRows = [&](const QString& table, int& count) {
        skip([&] { rs.openColumns(table, cn, {FirmNameColumn}); });
        skip([&] {
            for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
                const platform::StoredText firm = rs.storedText(0);
                if (firm != EmptyValue && !firm.isEmpty())
                    ++count;
            }
        });
        skip([&] { rs.close(); });
    };
    skip([&] { cn.open(); });
    countRows(Tab2, nsheets);
    countRows(Tab1, nfirms);
    skip([&] { rs.close(); });
    skip([&] { cn.close(); });

    const QFileInfo info(file.toText());
    if (!file.toText().isEmpty() && info.isFile()) {
        skip([&] {
            // Not every file system records a creation time.
            QDateTime created = info.birthTime();
            if (!created.isValid())
                created = info.lastModified();
            m_ui->Label16->setText(mediumDate(created));
        });
        skip([&] { m_ui->Label17->setText(platform::groupedWhole(double(info.size()))); });
        skip([&] { m_ui->Label18->setText(info.fileName()); });
        skip([&] { m_ui->Label19->setText(mediumDate(info.lastModified())); });
        skip([&] {
            m_ui->Text18->setPlainText(file.toText());
            setLocked(m_ui->Text18, true);
        });
    }
    skip([&] { m_ui->Label23->setText(QString::number(nsheets)); });
    skip([&] { m_ui->Label24->setText(QString::number(nfirms)); });
}

void Form1::ShowBalanceSheet(QTreeWidgetItem* node) {
    if (!node || !node->parent())
        return;
    installFieldGuards();
    skip([&] { ClearTextFields(Lock::Lock); });
    skip([&] {
        if (!m_ui->Frame10->isHidden() || !m_ui->Frame11->isHidden())
            return; // DELETE or EDIT stays
        m_ui->Frame3->setTitle(QStringLiteral("DATABASE"));
        m_ui->Frame10->hide();
        m_ui->Frame11->hide();
        m_ui->Frame9->hide();
        m_ui->Frame5->hide();
        m_ui->Frame3->show();
    });
    skip([&] {
        m_ui->Command4->setEnabled(false);
        m_ui->Command5->setEnabled(false);
    });
    skip([&] { putText(m_ui->Text11, node->parent()->text(0)); });
    skip([&] { putText(m_ui->Text10, node->text(0)); });
    skip([&] { cn.open(); });
    skip([&] { OpenTable(cn, rs, Tab2, LockMode::Read); });
    skip([&] {
        a = m_ui->Text11->text();
        b = m_ui->Text10->text();
    });
    bool found = false;
    skip([&] { found = FindFirstBalanceSheet(cn, rs, a.toText(), b.toText()); });
    if (found) {
        for (QLineEdit* box : figureBoxes(*m_ui))
            skip([&] { setTypedMaxLength(box, 15); });
        const QStringList columns = figureColumns();
        const QList<QLineEdit*> boxes = figureBoxes(*m_ui);
        for (int i = 0; i < boxes.size(); ++i)
            skip([&] { putText(boxes[i], groupedFigure(rs.value(columns[i]))); });
        skip([&] { putText(m_ui->Text16, rs.value(tab2::SharePrice)); });
        skip([&] { showUnit(rs.value(tab2::FiguresIn)); });
        skip([&] { putText(m_ui->Text17, rs.value(tab2::ExchangeRate)); });
        skip([&] { putText(m_ui->Text6, rs.value(tab2::ShareholdersLocation)); });
        skip([&] { putText(m_ui->Text7, rs.value(tab2::ShareGraphLocation)); });
        skip([&] { caretToEnd(m_ui->Text6); });
        skip([&] { caretToEnd(m_ui->Text7); });
        skip([&] { emptyZeroFields(); });
    }
    skip([&] { rs.close(); });
    skip([&] { cn.close(); });
}

QString Form1::groupedFigure(const QString& stored) {
    // Text that reads as no number is shown as it stands.
    const std::optional<double> number = platform::parseStoredNumber(stored);
    return number ? platform::groupedWhole(*number) : stored;
}

void Form1::showUnit(const QString& unit) {
    const int index = m_ui->Combo1->findText(unit, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_ui->Combo1->setCurrentIndex(index);
    if (index < 0)
        m_ui->Combo1->setEditText(unit);
}

void Form1::emptyZeroFields() {
    for (QLineEdit* field : lineFields(*m_ui))
        skip([&] {
            if (field->text() == EmptyValue)
                field->clear();
        });
    skip([&] {
        if (m_ui->Text18->toPlainText() == EmptyValue)
            m_ui->Text18->clear();
    });
    skip([&] {
        if (m_ui->Combo1->currentText() == EmptyValue) {
            m_ui->Combo1->setCurrentIndex(-1);
            m_ui->Combo1->clearEditText();
        }
    });
}

} // namespace valdrix
