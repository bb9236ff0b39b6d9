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

bool takesMinus(Filter filter) {
    return filter == Filter::DigitsMinus;
}

bool takesPoint(Filter filter) {
    return filter == Filter::DigitsPoint || filter == Filter::Price || filter == Filter::Rate;
}

// One character through a box's filter: kept, replaced by another, or
// refused (0). Control characters (Enter, Backspace, the clipboard keys)
// always pass; 127 is the Delete key, which types nothing. A box without a
// filter refuses only what no box shows (invisible marks, separators); a
// box with one takes a digit of any script, or the full-width form of its
// extra character, as the plain one.
int filtered(int code, Filter filter) {
    if ((code >= 0 && code <= 31) || code == 127)
        return code;
    if (filter == Filter::None)
        return code > 127 && platform::ui::isInvisible(char32_t(code)) ? 0 : code;
    if (code < 0)
        return 0;
    const int c = int(platform::ui::plainCharacter(char32_t(code)));
    if (c >= '0' && c <= '9')
        return c;
    switch (filter) {
    case Filter::DigitsMinus:
        return c == '-' ? c : 0;
    case Filter::DigitsPoint:
    case Filter::Price:
        return c == '.' ? c : 0;
    case Filter::Rate:
        return c == '.' || c == ',' ? '.' : 0;
    default:
        return 0;
    }
}

// Whether a box's text reads, whole, as the number a save takes from it:
// digits, after a minus at the start where the box takes one, with one
// point at most where it takes one. Otherwise the box would show one thing
// and save another (the leading number of "5-3" is 5, of "1.2.3" 1.2).
bool holdsNumber(const QString& text, Filter filter) {
    if (filter == Filter::None)
        return true;
    qsizetype i = takesMinus(filter) && text.startsWith(u'-') ? 1 : 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'.' && takesPoint(filter) && !point)
            point = true;
        else if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// A character typed where `length` characters of `before` from `start` on
// stand (the selection, or none at the caret): what the box keeps of it,
// or 0 when its filter refuses it or the box would no longer hold one
// number.
int keptKey(int code, Filter filter, const QString& before, int start, int length) {
    const int kept = filtered(code, filter);
    if (kept <= 31 || kept == 127 || filter == Filter::None)
        return kept;
    const char32_t c = char32_t(kept);
    const QString after =
        before.left(start) + QString::fromUcs4(&c, 1) + before.mid(start + length);
    return holdsNumber(after, filter) ? kept : 0;
}

// Entered text as a message quotes it: on one line, and not too long.
QString quoted(const QString& text) {
    QString shown = platform::ui::withoutInvisibleCharacters(text.simplified());
    if (shown.size() > 40)
        shown = shown.left(39) + QChar(0x2026);
    return QLatin1Char('"') + shown + QLatin1Char('"');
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
        // Pasted, dropped, input-method and accessible text is judged
        // whole. The key handlers stay first: the paste keys are key
        // presses of the box before they paste.
        platform::ui::EntryRules rules;
        rules.filter = [this, field](const platform::ui::Entry& entry) {
            return enteredText(field, entry);
        };
        rules.refused = [](const QString& why) { skip([&] { showAttention(why); }); };
        platform::ui::filterEnteredText(field, std::move(rules));
        platform::ui::setEntryLimit(field, m_typedMaxLength.value(field, 0));
        field->installEventFilter(this);
    }
    // Combo1 takes a unit from its list only: whatever reaches its text by
    // the mouse (a paste from the context menu, a middle click) is undone,
    // and so is text written into it from outside (an assistive
    // technology), which comes without an edit.
    if (QLineEdit* comboLine = m_ui->Combo1->lineEdit()) {
        comboLine->setContextMenuPolicy(Qt::NoContextMenu);
        const auto listedUnit = [this] {
            const int index = m_ui->Combo1->currentIndex();
            return index >= 0 ? m_ui->Combo1->itemText(index) : m_shownUnit;
        };
        connect(comboLine, &QLineEdit::textEdited, this,
                [this, listedUnit] { m_ui->Combo1->setEditText(listedUnit()); });
        connect(comboLine, &QLineEdit::textChanged, this, [this, listedUnit](const QString& text) {
            if (!text.isEmpty() && text != listedUnit())
                m_ui->Combo1->setEditText(listedUnit());
        });
        connect(m_ui->Combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index >= 0)
                m_shownUnit.clear();
        });
    }
}

int Form1::typedMaxLength(const QWidget* field) const {
    return m_typedMaxLength.value(field, 0);
}

void Form1::setTypedMaxLength(QWidget* field, int length) {
    m_typedMaxLength.insert(field, length);
    platform::ui::setEntryLimit(qobject_cast<QLineEdit*>(field), length);
}

// The program's own text is never cut to what typing may bring a field.
void Form1::putText(QWidget* w, const QString& text) {
    auto* field = qobject_cast<QLineEdit*>(w);
    if (!field)
        return;
    installFieldGuards();
    platform::ui::setProgramText(field, text);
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
    const char* label; // as on the panel
};

std::array<FieldRule, 17> fieldRules(const Ui::Form1& ui) {
    return {{
        {ui.Text11, ui.Text10, Filter::None, "Firm's name"},
        {ui.Text10, ui.Text9, Filter::None, "Period"},
        {ui.Text9, ui.Text8, Filter::Digits, "Total revenues"},
        {ui.Text8, ui.Text5, Filter::DigitsMinus, "Ebitda"},
        {ui.Text5, ui.Text1, Filter::DigitsMinus, "Ebit"},
        {ui.Text1, ui.Text2, Filter::DigitsMinus, "Income before minority interests"},
        {ui.Text2, ui.Text3, Filter::DigitsMinus, "Net income"},
        {ui.Text3, ui.Text4, Filter::Digits, "Inventories"},
        {ui.Text4, ui.Text12, Filter::Digits, "Fixed assets"},
        {ui.Text12, ui.Text13, Filter::Digits, "Total assets"},
        {ui.Text13, ui.Text14, Filter::Digits, "Current liabilities"},
        {ui.Text14, ui.Text15, Filter::Digits, "Shareholders' equity"},
        {ui.Text15, ui.Text16, Filter::Digits, "Share quantity"},
        {ui.Text16, ui.Combo1, Filter::Price, "Share price"},
        {ui.Text17, ui.Text6, Filter::Rate, "Exchange rate"},
        {ui.Text6, ui.Text7, Filter::None, "Shareholders"},
        {ui.Text7, ui.Text11, Filter::None, "Share graph"},
    }};
}

FieldRule ruleOf(const Ui::Form1& ui, const QWidget* field) {
    for (const FieldRule& rule : fieldRules(ui))
        if (rule.field == field)
            return rule;
    return {nullptr, nullptr, Filter::None, ""};
}

using platform::ui::Entry;
using platform::ui::EntryResult;
using platform::ui::EntryRoad;

EntryResult refusal(const QString& why) {
    return {false, {}, why};
}

// Entered text read together with the text beside it, the box's whole
// text as one number, and put in the box's own form if that fits the box;
// else nothing is taken, and the user is told why. Every road comes here,
// so the same edit gives the same number by any of them.
EntryResult enteredNumber(const Entry& entry, const FieldRule& rule, int limit) {
    const Filter f = rule.filter;
    const QString label = QString::fromLatin1(rule.label);
    const QString text = quoted(entry.text);
    // Blanks and line ends alone enter nothing.
    if (platform::ui::withoutInvisibleCharacters(entry.text).trimmed().isEmpty())
        return {true, QString(), {}};
    using platform::ui::LoneSeparator;
    const LoneSeparator lone = f == Filter::Rate ? LoneSeparator::Decimal
                               : takesPoint(f)   ? LoneSeparator::PointIsDecimal
                                                 : LoneSeparator::Thousands;
    const std::optional<platform::ui::EnteredNumber> number =
        platform::ui::readEnteredNumber(entry.result(), lone);
    if (!number) {
        if (!platform::ui::readEnteredNumber(entry.text, lone))
            return refusal(
                QStringLiteral("%1 is not a number: %2 was left as it was.").arg(text, label));
        return refusal(QStringLiteral("%1 cannot go there: %2 would no longer hold one number.")
                           .arg(text, label));
    }
    if (number->negative && !number->isZero() && !takesMinus(f))
        return refusal(
            QStringLiteral("%1 cannot be negative: %2 was not entered.").arg(label, text));
    if (number->hasFraction() && !takesPoint(f))
        return refusal(
            QStringLiteral("%1 takes whole numbers: %2 was not entered.").arg(label, text));
    QString why;
    // As written if it fits, else in its shortest form.
    for (const QString& form : {number->asEntered(), number->plain()}) {
        if ((form.contains(u'.') && !takesPoint(f)) || (form.startsWith(u'-') && !takesMinus(f)))
            continue;
        if (form.size() > limit)
            why = QStringLiteral("%1 takes at most %2 characters: %3 was not entered.")
                      .arg(label, QString::number(limit), text);
        else if (!holdsNumber(form, f))
            why = QStringLiteral("%1 cannot go there: %2 would no longer hold one number.")
                      .arg(text, label);
        else
            return {true, form, {}, true};
    }
    return refusal(why);
}

} // namespace

void Form1::fieldKeyPress(QLineEdit* field, int& KeyAscii) {
    if (KeyAscii == 13)
        ruleOf(*m_ui, field).next->setFocus();
    filterKey(field, KeyAscii);
}

void Form1::filterKey(QLineEdit* field, int& KeyAscii) {
    const Filter filter = ruleOf(*m_ui, field).filter;
    if (filter == Filter::Price && KeyAscii > 0 &&
        platform::ui::plainCharacter(char32_t(KeyAscii)) == U',' && !field->isReadOnly())
        pricePointHint();
    int start = field->cursorPosition(), length = 0;
    if (field->hasSelectedText()) {
        start = field->selectionStart();
        length = int(field->selectedText().size());
    }
    const int kept = field->isReadOnly() ? filtered(KeyAscii, filter)
                                         : keptKey(KeyAscii, filter, field->text(), start, length);
    // A key the filter replaces types its replacement.
    if (kept != 0 && kept != KeyAscii) {
        const char32_t c = char32_t(kept);
        platform::ui::typeText(field, QString::fromUcs4(&c, 1));
        KeyAscii = 0;
        return;
    }
    KeyAscii = kept;
}

EntryResult Form1::enteredText(QLineEdit* field, const Entry& entry) {
    const FieldRule rule = ruleOf(*m_ui, field);
    // Names and locations: nothing that no key types or no box shows.
    if (rule.filter == Filter::None)
        return {true, platform::ui::withoutInvisibleCharacters(entry.text), {}};
    EntryResult result;
    const QList<uint> characters = entry.text.toUcs4();
    if (entry.road == EntryRoad::Typed) {
        // Undo and redo: only what the box can hold comes back.
        result = {holdsNumber(entry.result(), rule.filter), entry.text, {}};
    } else if (entry.road == EntryRoad::InputMethod && characters.size() == 1) {
        // One character from an input method is a key typed through it.
        int code = int(characters[0]);
        if (rule.filter == Filter::Price && platform::ui::plainCharacter(code) == U',')
            pricePointHint();
        code = keptKey(code, rule.filter, entry.before, entry.start, entry.length);
        const char32_t c = char32_t(code);
        result = code > 31 ? EntryResult{true, QString::fromUcs4(&c, 1), {}} : refusal({});
    } else {
        result = enteredNumber(entry, rule, m_typedMaxLength.value(field, 32767));
    }
    // Text that reaches the share quantity other than by a key press is
    // entered all the same: the hint comes once the box has taken it.
    if (field == m_ui->Text15 && result.taken && !result.text.isEmpty() &&
        entry.road != EntryRoad::Typed)
        QTimer::singleShot(0, this, [this] { skip([&] { shareQuantityHint(); }); });
    return result;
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
    filterKey(m_ui->Text15, KeyAscii);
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
    if (index < 0) {
        // A unit the list lacks, as stored: the program's own text.
        m_shownUnit = unit;
        m_ui->Combo1->setEditText(unit);
    }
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
