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

#include <QRegularExpression>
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
    // Either mark, as typed: the box reads its whole text.
    if (filter == Filter::Decimal)
        return c == '.' || c == ',' ? c : 0;
    return 0;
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

// ---- One reading of a figure box's text -------------------------------------

platform::LoneSeparator loneOf(Filter filter) {
    return takesPoint(filter) ? platform::LoneSeparator::Decimal
                              : platform::LoneSeparator::Thousands;
}

// A text that only begins a number as the box's keys type one: a minus, a
// point or a comma, with nothing to read yet. It counts as empty.
bool beginsANumber(const QString& text, Filter filter) {
    static const QRegularExpression minus(QStringLiteral("^-$"));
    static const QRegularExpression decimal(QStringLiteral("^[.,]$"));
    return (takesMinus(filter) && minus.match(text).hasMatch()) ||
           (takesPoint(filter) && decimal.match(text).hasMatch());
}

// The number in the box's own form, digits as written, if the box can
// hold it: no minus where it takes none, no decimals where it takes whole
// numbers.
std::optional<QString> ownForm(const platform::EnteredNumber& number, Filter filter) {
    if ((number.negative && !number.isZero() && !takesMinus(filter)) ||
        (number.hasFraction() && !takesPoint(filter)))
        return std::nullopt;
    platform::EnteredNumber n = number;
    if (n.isZero())
        n.negative = false;
    if (!takesPoint(filter)) {
        n.point = false;
        n.fraction.clear();
    }
    return n.exponent ? n.plain() : n.asEntered();
}

// A place in a text read as `number` brought to the same place among its
// digits in the box's own form: a separator, blank or sign before it moves
// nothing.
int placeInOwnForm(const QString& text, int at, const platform::EnteredNumber& number) {
    int digits = 0;
    bool pastDecimal = false;
    const QList<uint> characters = text.left(at).toUcs4();
    for (uint c : characters) {
        const char32_t plain = platform::plainNumberCharacter(c);
        if (plain >= U'0' && plain <= U'9')
            ++digits;
        else if (!number.decimalMark.isNull() && plain == number.decimalMark.unicode())
            pastDecimal = true;
    }
    const bool sign = number.negative && !number.isZero();
    if (at == 0)
        return 0;
    return (sign ? 1 : 0) + digits + (pastDecimal && number.point ? 1 : 0);
}

enum class Role { None, Group, Decimal };

Role roleOf(uint c, const platform::EnteredNumber& number) {
    const char32_t plain = platform::plainNumberCharacter(c);
    if (!number.decimalMark.isNull() && plain == number.decimalMark.unicode())
        return Role::Decimal;
    if (!number.groupMark.isNull() && plain == number.groupMark.unicode())
        return Role::Group;
    return Role::None;
}

// What a box makes of an edit: its whole new text and caret, or a refusal
// with its word; and how a separator that can mean two numbers was read.
struct FigureVerdict {
    bool taken = false;
    QString text;
    int caret = -1;
    QString word;
    QString reading;
};

// An edit of a figure box: `added` in place of `length` characters of
// `before` from `start` on. Every road comes here and the whole text is
// read by the one reading the analysis takes of stored text, so the same
// text is the same number by any road. `typed`: a key (or what the box's
// own keys take away); the box keeps the text as typed. Other roads get
// the number in the box's own form. `stored`: `before` is another
// program's text as Edit showed it; an edit of a part of it edits the
// number it reads as, in the box's own form, where that can hold it.
FigureVerdict judgeFigure(const FieldRule& rule, const QString& before, int start, int length,
                          const QString& added, bool typed, bool stored, int limit) {
    const Filter f = rule.filter;
    const platform::LoneSeparator lone = loneOf(f);
    FigureVerdict v;
    const auto refuse = [&v](const QString& word) {
        v.taken = false;
        v.word = word;
        return v;
    };
    QString base = before;
    // Another program's text read whole: its separators keep their roles,
    // and how one that can mean two numbers was read is said.
    bool storedSeparators = false;
    QString storedReading;
    if (stored && !(start == 0 && length == before.size())) {
        const std::optional<platform::EnteredNumber> n = platform::readFigure(before, lone);
        // Each digit keeps its place: no exponent, and no decimal point
        // where the box has none (a digit typed after "5." is a decimal).
        const std::optional<QString> own =
            n && !n->exponent && (!n->point || takesPoint(f)) ? ownForm(*n, f) : std::nullopt;
        if (own) {
            const int end = placeInOwnForm(before, start + length, *n);
            start = placeInOwnForm(before, start, *n);
            length = std::max(end - start, 0);
            base = *own;
            storedReading = readingOf(*n, rule);
        } else {
            storedSeparators = true;
        }
    }
    const QString result = base.left(start) + added + base.mid(start + length);
    const QString shown = quoted(typed ? result : added);
    if (result.trimmed().isEmpty() || (typed && beginsANumber(result, f)))
        return {true, typed ? result : QString(), int(typed ? start + added.size() : 0), {}, {}};
    const std::optional<platform::EnteredNumber> number = platform::readFigure(result, lone);
    if (!number) {
        const QString cells = added.trimmed();
        if (!typed && std::any_of(cells.cbegin(), cells.cend(), [](QChar c) {
                return c == u'\t' || c == u'\n' || c == u'\r' || c == QChar(0x2028);
            }))
            return refuse(QStringLiteral("%1 holds more than one figure, as cells copied "
                                         "together: %2 was left as it was.")
                              .arg(quoted(added), label(rule)));
        if ((typed && added.size() == 1) || (!typed && platform::readFigure(added, lone)))
            return refuse(notOneNumber(rule, added));
        return refuse(QStringLiteral("%1 is not a number: %2 was left as it was.")
                          .arg(quoted(typed ? result : added), label(rule)));
    }
    const bool adds = !added.isEmpty();
    if (adds && number->negative && !number->isZero() && !takesMinus(f))
        return refuse(
            QStringLiteral("%1 cannot be negative: %2 was not entered.").arg(label(rule), shown));
    if (adds && number->hasFraction() && !takesPoint(f))
        return refuse(
            QStringLiteral("%1 takes whole numbers: %2 was not entered.").arg(label(rule), shown));

    // The separators the edit did not touch keep their roles: one key never
    // turns a thousands separator into the decimal point or back, which
    // would make the number a thousand times more or less. A comma the
    // user typed into a price or a rate, read as its decimal point, is
    // read again once a point follows it, as the same text pasted is, and
    // the hint says so.
    QString reread;
    if (const std::optional<platform::EnteredNumber> was = platform::readFigure(base, lone)) {
        const QList<uint> old = base.toUcs4();
        qsizetype at = 0;
        for (uint c : old) {
            const qsizetype i = at;
            at += c > 0xFFFF ? 2 : 1;
            if (i >= start && i < start + length)
                continue;
            const qsizetype j = i < start ? i : i - length + added.size();
            const Role then = roleOf(c, *was);
            const Role now = j < result.size() ? roleOf(result.at(j).unicode(), *number) : then;
            if (then == now)
                continue;
            if (!storedSeparators && takesPoint(f) && platform::plainNumberCharacter(c) == U',') {
                reread = QStringLiteral("%1: the comma now reads as a %2, %3 as %4.")
                             .arg(label(rule),
                                  now == Role::Group ? QStringLiteral("thousands separator")
                                                     : QStringLiteral("decimal point"),
                                  quoted(result), number->plain());
                continue;
            }
            return refuse(
                QStringLiteral("%1: %2 would read %3 as %4, not %5: it was not entered.")
                    .arg(label(rule), quoted(result), quoted(base), number->plain(), was->plain()));
        }
    }

    v.reading = !reread.isEmpty()                     ? reread
                : !readingOf(*number, rule).isEmpty() ? readingOf(*number, rule)
                                                      : storedReading;
    if (typed) {
        if (adds && limit > 0) {
            if (result.size() > limit && result.size() > base.size())
                return refuse(tooLong(rule, limit, added));
            // "1e30" is short, its number is not.
            const std::optional<QString> own = ownForm(*number, f);
            if (own && own->size() > limit && own->size() > base.size())
                return refuse(QStringLiteral("%1 takes at most %2 characters: %3 reads as a "
                                             "number of %4 digits and was not entered.")
                                  .arg(label(rule), QString::number(limit), shown,
                                       QString::number(own->size())));
        }
        v.taken = true;
        v.text = result;
        v.caret = int(start + added.size());
        return v;
    }
    // As written if it fits, else in its shortest form.
    const std::optional<QString> own = ownForm(*number, f);
    if (!own)
        return refuse(notOneNumber(rule, added));
    QString word;
    for (const QString& form : {*own, number->plain()}) {
        if ((form.contains(u'.') && !takesPoint(f)) || (form.startsWith(u'-') && !takesMinus(f)))
            continue;
        if (limit > 0 && form.size() > limit && form.size() > base.size()) {
            word = QStringLiteral("%1 takes at most %2 characters: %3 was not entered.")
                       .arg(label(rule), QString::number(limit), shown);
            continue;
        }
        v.taken = true;
        v.text = form;
        // After what was entered, where the text entered ends the box's.
        v.caret = start + length >= base.size() ? int(form.size()) : -1;
        return v;
    }
    return refuse(word);
}

// The word of a verdict on the hint line: why it was refused, else how a
// separator was read, which stays until the next hint.
void sayHow(Form1& w, const FigureVerdict& verdict) {
    if (!verdict.word.isEmpty())
        w.setHint(verdict.word);
    else if (!verdict.reading.isEmpty())
        w.setHint(verdict.reading);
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
    if (rule.filter == Filter::None) {
        KeyAscii = filtered(KeyAscii, rule.filter);
        return;
    }
    int start = field->cursorPosition(), length = 0;
    if (field->hasSelectedText()) {
        start = field->selectionStart();
        length = int(field->selectedText().size());
    }
    const QString before = field->text();
    QString added;
    if (KeyAscii == 8 || KeyAscii == 127) {
        // Backspace and Delete: the selection, or the character beside the
        // caret, taken away.
        if (length == 0) {
            const bool back = KeyAscii == 8;
            if (back ? start == 0 : start >= before.size())
                return;
            length = back && start >= 2 && before.at(start - 1).isLowSurrogate()                ? 2
                     : !back && before.at(start).isHighSurrogate() && start + 1 < before.size() ? 2
                                                                                                : 1;
            if (back)
                start -= length;
        }
    } else if (isControlKey(KeyAscii)) {
        return;
    } else {
        const int kept = filtered(KeyAscii, rule.filter);
        if (kept == 0) {
            setHint(notTyped(rule, KeyAscii));
            KeyAscii = 0;
            return;
        }
        const char32_t c = char32_t(kept);
        added = QString::fromUcs4(&c, 1);
    }
    const FigureVerdict verdict =
        judgeFigure(rule, before, start, length, added, true, holdsStoredText(field, before),
                    typedMaxLength(field));
    sayHow(*this, verdict);
    if (!verdict.taken) {
        KeyAscii = 0;
        return;
    }
    // What the box's own handling of the key makes is left to it; a key
    // that makes more (a digit of another script, another program's text
    // in the box's own form) is made here, in one edit.
    const bool ownKey = KeyAscii == 8 || KeyAscii == 127 ||
                        (added.size() == 1 && added.at(0).unicode() == KeyAscii);
    if (!ownKey || verdict.text != before.left(start) + added + before.mid(start + length)) {
        platform::ui::editText(field, verdict.text, verdict.caret);
        KeyAscii = 0;
    }
}

// Another program's text, as Edit showed it, untouched.
bool Form1::holdsStoredText(const QLineEdit* field, const QString& text) const {
    const auto kept = m_untouched.constFind(field);
    return kept != m_untouched.cend() && text == kept->shown && !text.isEmpty();
}

EntryResult Form1::enteredText(QLineEdit* field, const Entry& entry) {
    const FieldRule rule = ruleOf(*m_ui, field);
    // Names and locations: nothing that steers the text unseen.
    if (rule.filter == Filter::None)
        return {true, platform::withoutSteeringCharacters(entry.text), {}};
    const int limit = typedMaxLength(field);
    const QList<uint> characters = entry.text.toUcs4();
    QString added = entry.text;
    // Blanks and line ends alone enter nothing: what they stood for is
    // what they replace taken away.
    if (entry.road != EntryRoad::Typed &&
        platform::withoutSteeringCharacters(entry.text).trimmed().isEmpty())
        added.clear();
    // Words of what is typed go to the hint line, as the keys' own do.
    bool typed = entry.road == EntryRoad::Typed || (added.isEmpty() && entry.length > 0);
    if (entry.road == EntryRoad::InputMethod && characters.size() == 1) {
        // One character from an input method is a key typed through it;
        // a control character is none.
        const int code = int(characters[0]);
        const int kept = isControlKey(code) ? 0 : filtered(code, rule.filter);
        if (kept == 0) {
            setHint(notTyped(rule, code));
            return {false, {}, {}};
        }
        const char32_t c = char32_t(kept);
        added = QString::fromUcs4(&c, 1);
        typed = true;
    }
    if (added.isEmpty() && entry.length == 0)
        return {true, QString(), {}};
    const bool stored = holdsStoredText(field, entry.before);
    const FigureVerdict verdict =
        judgeFigure(rule, entry.before, entry.start, entry.length, added, typed, stored, limit);
    EntryResult result{verdict.taken, verdict.text, {}, true, verdict.caret};
    if (typed) {
        sayHow(*this, verdict);
    } else {
        if (!verdict.reading.isEmpty())
            setHint(verdict.reading);
        result.why = verdict.word;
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
