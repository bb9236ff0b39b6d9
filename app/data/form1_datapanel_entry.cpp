// The data panel's fields as they take text: each field's Enter chain and
// key filter, the share-quantity reminder, and what reaches a field by any
// other road (pasted, dropped, committed by an input method, written by an
// assistive technology), read whole. A figure box holds a plain number,
// the number Save stores; another program's stored text stands as Edit
// shows it until the user changes it, and is then read whole as pasted
// text is. What is refused, and a separator read one of two ways, is said.

#include "app/shell/form1.h"

#include "app/data/form1_datapanel_p.h"
#include "platform/system/settingsstore.h"
#include "platform/ui/textentry.h"
#include "platform/value/enterednumber.h"
#include "platform/value/failure.h"
#include "platform/value/value.h"

#include "ui_form1.h"

#include <QTimer>

#include <algorithm>
#include <array>

namespace valdrix {

using platform::skip;
using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Entry;
using platform::ui::EntryResult;
using platform::ui::EntryRoad;
using platform::ui::Icon;
using namespace datapanel;

namespace {

enum class Filter {
    None,        // names and locations: all but what steers the text unseen
    Digits,      // whole numbers
    DigitsMinus, // whole numbers, a minus at the start for a negative
    // Digits and one decimal point, which the comma key types too: a price
    // or a rate typed with a decimal comma is the number its writer meant,
    // however it reaches the box.
    Decimal,
};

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
        {ui.Text16, ui.Combo1, Filter::Decimal, "Share price"},
        {ui.Text17, ui.Text6, Filter::Decimal, "Exchange rate"},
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

bool takesMinus(Filter filter) {
    return filter == Filter::DigitsMinus;
}

bool takesPoint(Filter filter) {
    return filter == Filter::Decimal;
}

// Enter, Backspace, the clipboard keys, and 127, the Delete key: keys that
// type nothing, which every filter lets through to the box.
bool isControlKey(int code) {
    return (code >= 0 && code <= 31) || code == 127;
}

// One character through a box's filter: kept, replaced by another, or
// refused (0). A box without a filter refuses only what steers text
// unseen; a box with one takes a digit of any script, or the full-width
// form of its extra character, as the plain one.
int filtered(int code, Filter filter) {
    if (filter == Filter::None)
        return code > 127 && platform::isSteeringCharacter(char32_t(code)) ? 0 : code;
    // The Arabic thousands separator types nothing: the comma key types the
    // decimal point.
    if (code < 0 || code == 0x066C)
        return 0;
    const int c = int(platform::plainCharacter(char32_t(code)));
    if (c >= '0' && c <= '9')
        return c;
    if (filter == Filter::DigitsMinus)
        return c == '-' ? c : 0;
    if (filter == Filter::Decimal)
        return c == '.' || c == ',' ? '.' : 0;
    return 0;
}

// Whether a box's text is a plain number, which Save reads whole: digits,
// after a minus at the start where the box takes one, with one point at
// most where it takes one. Otherwise the box would show one thing and save
// another (the leading number of "5-3" is 5, of "1.2.3" 1.2, of "1,5" 1).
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

// Whether Save stores a plain number as the number it shows: not so for
// more digits than a number holds (another program's long figure, cut short
// by the user).
bool savedAsShown(const QString& text) {
    const auto shortest = [](const QString& t) {
        const std::optional<platform::EnteredNumber> n =
            platform::readEnteredNumber(t, platform::LoneSeparator::Decimal);
        return n ? n->plain() : QStringLiteral("0");
    };
    return shortest(text) == shortest(platform::storedNumberText(platform::leadingNumber(text)));
}

// Entered text as a message quotes it: on one line, and not too long.
QString quoted(const QString& text) {
    QString shown = platform::withoutSteeringCharacters(text.simplified());
    if (shown.size() > 40)
        shown = shown.left(39) + QChar(0x2026);
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

QString label(const FieldRule& rule) {
    return QString::fromLatin1(rule.label);
}

// ---- The words ---------------------------------------------------------------

QString notTyped(const FieldRule& rule, int code) {
    static const char* const takes[] = {"no control or direction characters", "digits only",
                                        "digits, with a minus at the start",
                                        "digits and one decimal point"};
    const char32_t c = char32_t(code);
    const QString key = isControlKey(code) || platform::isSteeringCharacter(c)
                            ? QStringLiteral("that character")
                            : quoted(QString::fromUcs4(&c, 1));
    return QStringLiteral("%1 takes %2: %3 was not typed.")
        .arg(label(rule), QString::fromLatin1(takes[int(rule.filter)]), key);
}

QString notOneNumber(const FieldRule& rule, const QString& text) {
    return QStringLiteral("%1 cannot go there: %2 would no longer hold one number.")
        .arg(quoted(text), label(rule));
}

QString tooLong(const FieldRule& rule, int limit, const QString& text) {
    return QStringLiteral("%1 takes at most %2 characters: %3 was not entered.")
        .arg(label(rule), QString::number(limit), quoted(text));
}

// How a separator was read where it can mean two numbers.
QString commaIsThePoint(const FieldRule& rule) {
    return QStringLiteral("%1: a comma is taken as the decimal point (12,50 is 12.50).")
        .arg(label(rule));
}

QString thousandsSeparator(const FieldRule& rule) {
    return QStringLiteral("%1: a point or comma before three digits is taken as a thousands "
                          "separator (1,234 is 1234).")
        .arg(label(rule));
}

QString pointBeforeThreeDigits(const FieldRule& rule) {
    return QStringLiteral("%1: a point before three digits is taken as the decimal point (1.234 "
                          "is 1.234, not 1234).")
        .arg(label(rule));
}

// How a text that can mean two numbers was read, if it can.
QString readingOf(const platform::EnteredNumber& number, const FieldRule& rule) {
    return number.commaDecimal  ? commaIsThePoint(rule)
           : number.loneGroup   ? thousandsSeparator(rule)
           : number.twoReadings ? pointBeforeThreeDigits(rule)
                                : QString();
}

// ---- Keys --------------------------------------------------------------------

// What a box keeps of a character typed where `length` characters of
// `before` from `start` on stand (the selection, or none at the caret),
// and what the user is told.
struct KeyVerdict {
    int code = 0; // 0: refused
    QString word;
};

KeyVerdict judgeKey(int code, const FieldRule& rule, const QString& before, int start, int length,
                    int limit) {
    if (isControlKey(code))
        return {code, {}};
    const int kept = filtered(code, rule.filter);
    if (kept == 0)
        return {0, notTyped(rule, code)};
    const char32_t c = char32_t(kept);
    const QString typed = QString::fromUcs4(&c, 1);
    const QString after = before.left(start) + typed + before.mid(start + length);
    const bool comma =
        rule.filter == Filter::Decimal && platform::plainCharacter(char32_t(code)) == U',';
    // Over another program's text the box's whole text is read, as it
    // comes in (a typed entry).
    if (!holdsNumber(before, rule.filter))
        return {kept, {}};
    if (!holdsNumber(after, rule.filter))
        return {0, notOneNumber(rule, typed)};
    if (limit > 0 && after.size() > limit)
        return {0, tooLong(rule, limit, typed)};
    if (comma)
        return {kept, commaIsThePoint(rule)};
    // "1.234" typed is as much two numbers as pasted.
    const std::optional<platform::EnteredNumber> number =
        platform::readEnteredNumber(after, platform::LoneSeparator::Decimal);
    return {kept, number && rule.filter == Filter::Decimal ? readingOf(*number, rule) : QString()};
}

// ---- Entered text ------------------------------------------------------------

// The box's whole text once the entry is in, read as one number and put
// in the box's own form if that fits the box; else nothing is taken, and
// `word` says why. Every road comes here, so the same text gives the same
// number by any of them. `typed`: the entry is the user's typing over a
// text that is no plain number (another program's), which the message
// quotes whole.
struct Reading {
    EntryResult result;
    QString word;    // why it was refused
    QString reading; // how a separator that can mean two numbers was read
};

Reading readWhole(const Entry& entry, const FieldRule& rule, int limit, bool typed) {
    const Filter f = rule.filter;
    const QString text = quoted(typed ? entry.result() : entry.text);
    const auto refused = [](const QString& word) { return Reading{{false, {}, {}}, word, {}}; };
    const platform::LoneSeparator lone =
        takesPoint(f) ? platform::LoneSeparator::Decimal : platform::LoneSeparator::Thousands;
    const std::optional<platform::EnteredNumber> number =
        platform::readEnteredNumber(entry.result(), lone);
    if (!number) {
        const QString cells = entry.text.trimmed();
        if (!typed && std::any_of(cells.cbegin(), cells.cend(), [](QChar c) {
                return c == u'\t' || c == u'\n' || c == u'\r' || c == QChar(0x2028);
            }))
            return refused(QStringLiteral("%1 holds more than one figure, as cells copied "
                                          "together: %2 was left as it was.")
                               .arg(text, label(rule)));
        if (typed || !platform::readEnteredNumber(entry.text, lone))
            return refused(QStringLiteral("%1 is not a number: %2 was left as it was.")
                               .arg(text, label(rule)));
        return refused(notOneNumber(rule, entry.text));
    }
    if (number->negative && !number->isZero() && !takesMinus(f))
        return refused(
            QStringLiteral("%1 cannot be negative: %2 was not entered.").arg(label(rule), text));
    if (number->hasFraction() && !takesPoint(f))
        return refused(
            QStringLiteral("%1 takes whole numbers: %2 was not entered.").arg(label(rule), text));
    QString word;
    // As written if it fits, else in its shortest form.
    for (const QString& form : {number->asEntered(), number->plain()}) {
        if ((form.contains(u'.') && !takesPoint(f)) || (form.startsWith(u'-') && !takesMinus(f)))
            continue;
        if (limit > 0 && form.size() > limit) {
            word = QStringLiteral("%1 takes at most %2 characters: %3 was not entered.")
                       .arg(label(rule), QString::number(limit), text);
        } else if (!holdsNumber(form, f)) {
            word = notOneNumber(rule, entry.text);
        } else {
            return {{true, form, {}, true}, {}, readingOf(*number, rule)};
        }
    }
    return refused(word);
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
        rules.filter = [this, field](const Entry& entry) { return enteredText(field, entry); };
        // The refusal comes up in the middle of typing, as the reminder
        // does: the keys typed meanwhile are figures, not answers.
        rules.refused = [this](const QString& why) {
            skip([&] { platform::ui::holdTypedKeys(this, [&] { showAttention(why); }); });
        };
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

// ---- Key presses: the Enter chain and the filters ---------------------------

void Form1::fieldKeyPress(QLineEdit* field, int& KeyAscii) {
    if (KeyAscii == 13)
        ruleOf(*m_ui, field).next->setFocus();
    filterKey(field, KeyAscii);
}

void Form1::filterKey(QLineEdit* field, int& KeyAscii) {
    const FieldRule rule = ruleOf(*m_ui, field);
    // A locked box takes no text: its keys only move the focus.
    if (field->isReadOnly()) {
        KeyAscii = isControlKey(KeyAscii) ? KeyAscii : filtered(KeyAscii, rule.filter);
        return;
    }
    int start = field->cursorPosition(), length = 0;
    if (field->hasSelectedText()) {
        start = field->selectionStart();
        length = int(field->selectedText().size());
    }
    const KeyVerdict key =
        judgeKey(KeyAscii, rule, field->text(), start, length, typedMaxLength(field));
    if (!key.word.isEmpty())
        setHint(key.word);
    // A key the filter replaces types its replacement.
    if (key.code != 0 && key.code != KeyAscii) {
        const char32_t c = char32_t(key.code);
        platform::ui::typeText(field, QString::fromUcs4(&c, 1));
        KeyAscii = 0;
        return;
    }
    KeyAscii = key.code;
}

EntryResult Form1::enteredText(QLineEdit* field, const Entry& entry) {
    const FieldRule rule = ruleOf(*m_ui, field);
    // Names and locations: nothing that steers the text unseen.
    if (rule.filter == Filter::None)
        return {true, platform::withoutSteeringCharacters(entry.text), {}};
    const int limit = typedMaxLength(field);
    const QList<uint> characters = entry.text.toUcs4();
    Entry read = entry;
    EntryResult result;
    // Blanks and line ends alone enter nothing: what they stood for is
    // what they replace taken away.
    if (entry.road != EntryRoad::Typed &&
        platform::withoutSteeringCharacters(entry.text).trimmed().isEmpty())
        read.text.clear();
    // Words of what is typed go to the hint line, as the keys' own do.
    bool typed = entry.road == EntryRoad::Typed || (read.text.isEmpty() && read.length > 0);
    if (entry.road == EntryRoad::InputMethod && characters.size() == 1) {
        // One character from an input method is a key typed through it;
        // a control character is none.
        const int code = int(characters[0]);
        const KeyVerdict key = isControlKey(code) ? KeyVerdict{0, notTyped(rule, code)}
                                                  : judgeKey(code, rule, entry.before, entry.start,
                                                             entry.length, limit);
        if (!key.word.isEmpty())
            setHint(key.word);
        if (key.code == 0)
            return {false, {}, {}};
        const char32_t c = char32_t(key.code);
        read.text = QString::fromUcs4(&c, 1);
        typed = true;
    }
    if (typed && holdsNumber(read.result(), rule.filter) && savedAsShown(read.result())) {
        // Keys, undo and redo, and what is taken away, within the box's
        // own form.
        result = {true, read.text, {}};
    } else if (read.text.isEmpty() && read.length == 0) {
        result = {true, QString(), {}};
    } else {
        const Reading reading = readWhole(read, rule, limit, typed);
        if (!reading.reading.isEmpty())
            setHint(reading.reading);
        result = reading.result;
        if (typed)
            setHint(reading.word);
        else
            result.why = reading.word;
    }
    // Text that reaches the share quantity other than by a key press is
    // entered all the same: the reminder comes once the box has taken it.
    if (field == m_ui->Text15 && result.taken && !result.text.isEmpty() &&
        entry.road != EntryRoad::Typed)
        QTimer::singleShot(0, this, [this] { skip([&] { shareQuantityHint(); }); });
    return result;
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
    // A missing or unreadable switch counts as 0: the reminder shows.
    if (platform::leadingNumber(setting) == 0 && hintshown == platform::Value(0)) {
        // Set first: text entered while the box is up does not show it again.
        hintshown = 1;
        Answer answer = Answer::Yes;
        // It comes up in the middle of typing: the keys typed meanwhile
        // are the user's figures, not answers to it.
        platform::ui::holdTypedKeys(this, [&] {
            answer = platform::ui::dialogs().message(
                QStringLiteral("Share quantity in thousands with balance sheet's figures in "
                               "thousands,\nshare quantity in millions with balance sheet's "
                               "figures in millions\n\n\n(show this message in future ?)"),
                Buttons::YesNo, Icon::None, QStringLiteral("Attention"));
        });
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

} // namespace valdrix
