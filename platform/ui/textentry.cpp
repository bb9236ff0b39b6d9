#include "platform/ui/textentry.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

#include <utility>

namespace platform::ui {

namespace {

const char* const kEntryName = "vdxEntryFilter";

// The part of `after` that an edit of `before` put in place of the part of
// `before` from `head` on, `removed` characters long.
struct Change {
    qsizetype head = 0;
    qsizetype removed = 0;
    QString added;
};

Change changeBetween(const QString& before, const QString& after) {
    Change c;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (c.head < shorter && before.at(c.head) == after.at(c.head))
        ++c.head;
    qsizetype tail = 0;
    while (tail < shorter - c.head &&
           before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    c.removed = before.size() - c.head - tail;
    c.added = after.mid(c.head, after.size() - c.head - tail);
    return c;
}

class EntryFilter : public QObject {
public:
    EntryFilter(QLineEdit* box, EntryRules rules, bool whole)
        : QObject(box), m_rules(std::move(rules)), m_whole(whole) {
        setObjectName(QLatin1String(kEntryName));
        box->installEventFilter(this);
        m_before = box->text();
        // textEdited comes first, then textChanged, which comes for the
        // program's own changes as well.
        connect(box, &QLineEdit::textEdited, this, &EntryFilter::edited);
        connect(box, &QLineEdit::textChanged, this, &EntryFilter::changed);
    }

    void setRules(EntryRules rules, bool whole) {
        m_rules = std::move(rules);
        m_whole = whole;
    }

    void putProgramText(const QString& text) {
        m_program = true;
        box()->setText(text);
        m_program = false;
        m_programText = text;
    }

    void setLimit(int length) {
        m_limit = length;
        box()->setMaxLength(32767);
    }

    void type(const QString& text) {
        ++m_typing;
        box()->insert(text);
        --m_typing;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Not through box(): a box being destroyed is no longer a line edit
        // when its last events (hide, close) come by.
        if (watched != parent() || !qobject_cast<QLineEdit*>(watched))
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) &&
                !box()->isReadOnly()) {
                paste(QClipboard::Clipboard);
                return true;
            }
            if (m_whole) {
                // What the key adds is typed: the program's key handlers,
                // which ran before this, have filtered it.
                ++m_typing;
                static_cast<QObject*>(box())->event(event);
                --m_typing;
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
                QGuiApplication::clipboard()->supportsSelection() && !box()->isReadOnly()) {
                box()->deselect();
                paste(QClipboard::Selection);
                return true;
            }
            break;
        case QEvent::ContextMenu:
            if (box()->contextMenuPolicy() != Qt::DefaultContextMenu)
                break;
            contextMenu(static_cast<QContextMenuEvent*>(event));
            return true;
        case QEvent::Drop:
            return drop(static_cast<QDropEvent*>(event));
        case QEvent::InputMethod:
            return inputMethod(static_cast<QInputMethodEvent*>(event));
        default:
            break;
        }
        return false;
    }

private:
    QLineEdit* box() const { return static_cast<QLineEdit*>(parent()); }

    // The part a new entry replaces: the selection, or nothing at the caret.
    Entry entryHere(const QString& text, EntryRoad road) const {
        const QLineEdit* b = box();
        Entry e{text, b->text(), b->cursorPosition(), 0, road};
        if (b->hasSelectedText()) {
            e.start = b->selectionStart();
            e.length = int(b->selectedText().size());
        }
        return e;
    }

    // The entry through the filter, then cut to what the limit leaves room
    // for beside the rest of the box's text.
    EntryResult judge(const Entry& entry) const {
        EntryResult r = m_rules.filter ? m_rules.filter(entry) : EntryResult{true, entry.text, {}};
        if (r.taken && r.whole) {
            // The box's whole text: taken as it stands or not at all.
            if (m_limit > 0 && r.text.size() > m_limit)
                r.taken = false;
        } else if (r.taken && m_limit > 0) {
            const qsizetype room = m_limit - (entry.before.size() - entry.length);
            if (r.text.size() > room) {
                r.text.truncate(std::max<qsizetype>(room, 0));
                if (!r.text.isEmpty() && r.text.back().isHighSurrogate())
                    r.text.chop(1);
                // Nothing fits: nothing changes, as for a key typed into a
                // full box.
                r.taken = !r.text.isEmpty();
            }
        }
        return r;
    }

    // What a taken entry changes in `before`, the box's text as it was.
    static Change changeOf(const Entry& entry, const EntryResult& r) {
        if (r.whole)
            return changeBetween(entry.before, r.text);
        return {entry.start, entry.length, r.text};
    }

    // Says why, once the event under way has been handled.
    void report(const QString& why) {
        if (why.isEmpty() || !m_rules.refused)
            return;
        QTimer::singleShot(0, this, [this, why] { m_rules.refused(why); });
    }

    // Takes text the way the box's own paste does, judged first: nothing
    // taken changes nothing (a selection stays, as it does when a refused
    // key is typed over it).
    void paste(QClipboard::Mode mode) {
        const Entry entry = entryHere(QGuiApplication::clipboard()->text(mode), EntryRoad::Paste);
        const EntryResult r = judge(entry);
        if (!r.taken) {
            report(r.why);
            return;
        }
        if (r.whole) {
            const Change c = changeOf(entry, r);
            if (box()->isReadOnly() || (c.removed == 0 && c.added.isEmpty()))
                return;
            replace(c.head, c.removed, c.added);
            return;
        }
        insert(r.text);
    }

    void insert(const QString& text) {
        if (text.isEmpty() || box()->isReadOnly())
            return;
        m_inserting = true;
        box()->insert(text);
        m_inserting = false;
    }

    // The box's own menu, its Paste taking the judged text, its Undo and
    // Redo bringing back what the box held as its keys do.
    void contextMenu(QContextMenuEvent* event) {
        QMenu* menu = box()->createStandardContextMenu();
        if (!menu)
            return;
        const auto isAction = [](const QAction* action, const char* name,
                                 QKeySequence::StandardKey key) {
            return action->objectName() == QLatin1String(name) ||
                   action->text().endsWith(QLatin1Char('\t') +
                                           QKeySequence(key).toString(QKeySequence::NativeText));
        };
        for (QAction* action : menu->actions()) {
            if (isAction(action, "edit-paste", QKeySequence::Paste)) {
                disconnect(action, nullptr, box(), nullptr);
                connect(action, &QAction::triggered, this,
                        [this] { paste(QClipboard::Clipboard); });
            } else if (m_whole && (isAction(action, "edit-undo", QKeySequence::Undo) ||
                                   isAction(action, "edit-redo", QKeySequence::Redo))) {
                const bool undo = isAction(action, "edit-undo", QKeySequence::Undo);
                disconnect(action, nullptr, box(), nullptr);
                connect(action, &QAction::triggered, this, [this, undo] {
                    ++m_typing;
                    undo ? box()->undo() : box()->redo();
                    --m_typing;
                });
            }
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

    // The box places dropped text itself; it gets the judged text. Text it
    // moves within itself is its own already.
    bool drop(QDropEvent* event) {
        if (event->source() == box() || !event->mimeData()->hasText() || box()->isReadOnly())
            return false;
        const QString text = event->mimeData()->text();
        // The box drops at the point, with no selection.
        const Entry entry{text, box()->text(), box()->cursorPositionAt(event->position().toPoint()),
                          0, EntryRoad::Drop};
        const EntryResult r = judge(entry);
        if (!r.taken || r.text.isEmpty()) {
            event->ignore();
            report(r.why);
            return true;
        }
        if (r.whole) {
            // The box's whole text changes, which a drop cannot say: it is
            // put in as an edit, and what was dragged stays where it was.
            const Change c = changeOf(entry, r);
            if (c.removed != 0 || !c.added.isEmpty())
                replace(c.head, c.removed, c.added);
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return true;
        }
        QMimeData filtered;
        filtered.setText(r.text);
        QDropEvent copy(event->position(), event->possibleActions(), &filtered, event->buttons(),
                        event->modifiers());
        m_inserting = true;
        // Straight to the box: past this filter, and past the routing of
        // drops, which goes by the drag under way.
        static_cast<QObject*>(box())->event(&copy);
        m_inserting = false;
        // What the box refused stays where it came from: never moved away.
        event->setDropAction(r.text == text ? copy.dropAction() : Qt::CopyAction);
        event->setAccepted(copy.isAccepted());
        return true;
    }

    bool inputMethod(QInputMethodEvent* input) {
        if (input->commitString().isEmpty())
            return false;
        // A box locked while an input method composed takes nothing.
        if (box()->isReadOnly())
            return true;
        Entry entry = entryHere(input->commitString(), EntryRoad::InputMethod);
        if (input->replacementLength() != 0) {
            entry.start = std::clamp(box()->cursorPosition() + input->replacementStart(), 0,
                                     int(entry.before.size()));
            entry.length =
                std::min(input->replacementLength(), int(entry.before.size()) - entry.start);
        }
        const EntryResult r = judge(entry);
        if (r.taken && !r.whole)
            input->setCommitString(r.text, input->replacementStart(), input->replacementLength());
        else
            input->setCommitString(QString());
        m_inserting = true;
        static_cast<QObject*>(box())->event(input);
        m_inserting = false;
        if (r.taken && r.whole) {
            // The composition ended with nothing committed; the box's text
            // is as it was before, and changes as one edit.
            const Change c = changeOf(entry, r);
            if (c.removed != 0 || !c.added.isEmpty())
                replace(c.head, c.removed, c.added);
        }
        if (!r.taken)
            report(r.why);
        return true;
    }

    // Puts `replacement` where the box's text now holds `length` characters
    // from `head` on, as an edit of the box (its undo brings the text back).
    void replace(qsizetype head, qsizetype length, const QString& replacement) {
        QLineEdit* b = box();
        m_inserting = true;
        b->setSelection(int(head), int(length));
        if (replacement.isEmpty())
            b->del();
        else
            b->insert(replacement);
        m_inserting = false;
    }

    // The box's whole text, set as its setText sets it (which keeps no
    // undo history of what came before).
    void reset(const QString& text) {
        QLineEdit* b = box();
        const int cursor = b->cursorPosition();
        m_inserting = true;
        b->setText(text);
        m_inserting = false;
        b->setCursorPosition(std::min(cursor, int(text.size())));
    }

    // Any other edit that added text.
    void edited() {
        m_edited = true;
        if (m_inserting)
            return;
        const QString after = box()->text();
        const Change c = changeBetween(m_before, after);
        if (c.added.isEmpty())
            return; // removed text only
        // The program's own text back, by undo.
        if (m_whole && after == m_programText)
            return;
        const Entry entry{c.added, m_before, int(c.head), int(c.removed),
                          m_typing && m_whole ? EntryRoad::Typed : EntryRoad::Other};
        const EntryResult r = judge(entry);
        if (r.taken && r.whole) {
            const Change w = changeBetween(after, r.text);
            if (w.removed != 0 || !w.added.isEmpty())
                replace(w.head, w.removed, w.added);
            return;
        }
        if (r.taken && r.text == c.added)
            return;
        replace(c.head, c.added.size(), r.taken ? r.text : m_before.mid(c.head, c.removed));
        if (!r.taken)
            report(r.why);
    }

    void changed() {
        const bool edited = std::exchange(m_edited, false);
        const QString after = box()->text();
        if (m_program)
            m_programText = after;
        if (edited || m_inserting || m_program || !m_whole) {
            m_before = after;
            return;
        }
        // Set from outside the program (an assistive technology): the box's
        // whole new text is the entry.
        const QString before = std::exchange(m_before, after);
        m_programText.clear();
        // Taking text away adds nothing to judge (and the program empties
        // its boxes, locked ones too, by clearing them).
        if (changeBetween(before, after).added.isEmpty())
            return;
        // A locked box takes nothing.
        if (box()->isReadOnly()) {
            reset(before);
            return;
        }
        const EntryResult r =
            judge(Entry{after, before, 0, int(before.size()), EntryRoad::Accessibility});
        if (r.taken && r.text == after)
            return;
        reset(r.taken ? r.text : before);
        if (!r.taken)
            report(r.why);
    }

    EntryRules m_rules;
    bool m_whole = false;
    int m_limit = 0;
    QString m_before;
    QString m_programText;
    bool m_inserting = false;
    bool m_program = false;
    bool m_edited = false;
    int m_typing = 0;
};

EntryFilter* entryFilterOf(QLineEdit* box) {
    return box ? box->findChild<EntryFilter*>(QLatin1String(kEntryName), Qt::FindDirectChildrenOnly)
               : nullptr;
}

void install(QLineEdit* box, EntryRules rules, bool whole) {
    if (!box)
        return;
    if (EntryFilter* existing = entryFilterOf(box)) {
        existing->setRules(std::move(rules), whole);
        return;
    }
    new EntryFilter(box, std::move(rules), whole);
}

bool isDash(char32_t c) {
    // Hyphen, non-breaking hyphen, figure dash, en dash, minus sign.
    return (c >= 0x2010 && c <= 0x2013) || c == 0x2212;
}

} // namespace

void filterEnteredText(QLineEdit* box, TextFilter filter) {
    EntryRules rules;
    rules.filter = [filter = std::move(filter)](const Entry& entry) {
        return EntryResult{true, filter(entry.text), {}};
    };
    install(box, std::move(rules), false);
}

void filterEnteredText(QLineEdit* box, EntryRules rules) {
    install(box, std::move(rules), true);
}

void setProgramText(QLineEdit* box, const QString& text) {
    if (EntryFilter* filter = entryFilterOf(box))
        filter->putProgramText(text);
    else if (box)
        box->setText(text);
}

void setEntryLimit(QLineEdit* box, int length) {
    if (EntryFilter* filter = entryFilterOf(box))
        filter->setLimit(length);
}

void typeText(QLineEdit* box, const QString& text) {
    if (!box || box->isReadOnly())
        return;
    if (EntryFilter* filter = entryFilterOf(box))
        filter->type(text);
    else
        box->insert(text);
}

bool isInvisible(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString withoutInvisibleCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4())
        if (!isInvisible(c))
            out += QString::fromUcs4(&c, 1);
    return out;
}

char32_t plainCharacter(char32_t c) {
    if (QChar::isDigit(c))
        return U'0' + char32_t(QChar::digitValue(c));
    if (c < 128)
        return c;
    if (isDash(c))
        return U'-';
    // Full-width and small forms of the signs and separators only: a
    // superscript digit is a footnote's mark, never part of a figure.
    const QList<uint> plain =
        QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC).toUcs4();
    if (plain.size() == 1 && QStringView(u"+-.,()' ").contains(QChar(char16_t(plain[0]))))
        return plain[0];
    return c;
}

bool EnteredNumber::isZero() const {
    for (QChar c : whole + fraction)
        if (c != u'0')
            return false;
    return true;
}

bool EnteredNumber::hasFraction() const {
    for (QChar c : fraction)
        if (c != u'0')
            return true;
    return false;
}

QString EnteredNumber::asEntered() const {
    if (exponent)
        return plain();
    return (negative ? QStringLiteral("-") : QString()) + whole +
           (point ? QStringLiteral(".") + fraction : QString());
}

QString EnteredNumber::plain() const {
    QString w = whole;
    while (w.size() > 1 && w.startsWith(u'0'))
        w.remove(0, 1);
    if (w.isEmpty())
        w = QStringLiteral("0");
    QString f = fraction;
    while (f.endsWith(u'0'))
        f.chop(1);
    return (negative && !isZero() ? QStringLiteral("-") : QString()) + w +
           (f.isEmpty() ? QString() : QStringLiteral(".") + f);
}

namespace {

bool allDigits(QStringView text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Whole digits grouped in thousands by `group`: a first group of one to
// three digits that starts with no zero, then groups of three.
bool groupedDigits(QStringView text, QChar group) {
    const QList<QStringView> groups = text.split(group);
    if (groups.size() < 2)
        return false;
    const QStringView first = groups.first();
    if (first.isEmpty() || first.size() > 3 || !allDigits(first) || first.startsWith(u'0'))
        return false;
    for (qsizetype i = 1; i < groups.size(); ++i)
        if (groups[i].size() != 3 || !allDigits(groups[i]))
            return false;
    return true;
}

// The characters of pasted number text in their plain forms: blanks of
// every kind (line feeds, no-break and thin spaces) as spaces, invisible
// marks dropped, digits of every script as 0 to 9, dashes as minus, the
// Arabic separators and the typographic apostrophe as their plain ones.
QString plainNumberCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        if (QChar::isSpace(c))
            c = U' ';
        else if (QChar::category(c) == QChar::Other_Format)
            continue;
        else if (c == 0x066B)
            c = U'.';
        else if (c == 0x066C)
            c = U',';
        else if (c == 0x2019 || c == 0x02BC)
            c = U'\'';
        else
            c = plainCharacter(c);
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

bool isCurrency(QChar c) {
    return c.category() == QChar::Symbol_Currency;
}

} // namespace

std::optional<EnteredNumber> readEnteredNumber(const QString& text, LoneSeparator loneReading) {
    QString s = plainNumberCharacters(text).trimmed();
    EnteredNumber n;

    // The wrappings around the digits: one sign or a pair of parentheses,
    // one currency sign before and one after, blanks between them.
    bool sign = false, parentheses = false, currencyBefore = false, currencyAfter = false;
    for (bool more = true; more && !s.isEmpty();) {
        if (!sign && !parentheses && s.size() > 1 && s.startsWith(u'(') && s.endsWith(u')')) {
            parentheses = true;
            n.negative = true;
            s = s.mid(1, s.size() - 2);
        } else if (!sign && !parentheses && (s.startsWith(u'-') || s.startsWith(u'+'))) {
            sign = true;
            n.negative = s.startsWith(u'-');
            s.remove(0, 1);
        } else if (!currencyBefore && isCurrency(s.front())) {
            currencyBefore = true;
            s.remove(0, 1);
        } else if (!currencyAfter && isCurrency(s.back())) {
            currencyAfter = true;
            s.chop(1);
        } else {
            more = false;
        }
        s = s.trimmed();
    }

    // An exponent: E, an optional sign, one to three digits.
    int exponent = 0;
    qsizetype e = s.indexOf(u'e', 0, Qt::CaseInsensitive);
    if (e >= 0) {
        QStringView power = QStringView(s).mid(e + 1);
        bool negativePower = false;
        if (power.startsWith(u'+') || power.startsWith(u'-')) {
            negativePower = power.startsWith(u'-');
            power = power.mid(1);
        }
        if (power.isEmpty() || power.size() > 3 || !allDigits(power))
            return std::nullopt;
        exponent = power.toInt() * (negativePower ? -1 : 1);
        n.exponent = true;
        s.truncate(e);
    }

    // The mantissa: digits and separators alone.
    for (QChar c : s)
        if (!(c >= u'0' && c <= u'9') && !QStringView(u",. '").contains(c))
            return std::nullopt;
    const qsizetype commas = s.count(u','), points = s.count(u'.');
    const bool blanks = s.contains(u' '), apostrophes = s.contains(u'\'');
    if (blanks && apostrophes)
        return std::nullopt;
    QChar group = blanks ? QChar(u' ') : apostrophes ? QChar(u'\'') : QChar();
    QChar decimal;
    if (commas && points) {
        // The one that comes last is the decimal separator.
        decimal = s.lastIndexOf(u',') > s.lastIndexOf(u'.') ? QChar(u',') : QChar(u'.');
        const QChar other = decimal == u',' ? QChar(u'.') : QChar(u',');
        if (s.count(decimal) != 1 || (!group.isNull() && group != other))
            return std::nullopt;
        group = other;
    } else if (points > 1 || commas > 1) {
        if (!group.isNull())
            return std::nullopt;
        group = points > 1 ? QChar(u'.') : QChar(u',');
    } else if (points == 1 || commas == 1) {
        // "1,234" and "1.234" are a thousand and more; "1,5", "0,925" or
        // "1.2345" can only be decimals.
        const QChar lone = points == 1 ? QChar(u'.') : QChar(u',');
        // A mantissa before an exponent is written with a decimal point.
        const bool decimalMark = loneReading == LoneSeparator::Decimal ||
                                 (loneReading == LoneSeparator::PointIsDecimal && lone == u'.');
        if (!decimalMark && !n.exponent && group.isNull() && groupedDigits(s, lone))
            group = lone;
        else
            decimal = lone;
    }
    const qsizetype at = decimal.isNull() ? -1 : s.indexOf(decimal);
    const QStringView whole = at < 0 ? QStringView(s) : QStringView(s).left(at);
    const QStringView fraction = at < 0 ? QStringView() : QStringView(s).mid(at + 1);
    if (!allDigits(fraction))
        return std::nullopt;
    if (!group.isNull() && whole.contains(group)) {
        if (!groupedDigits(whole, group))
            return std::nullopt;
    } else if (!allDigits(whole)) {
        return std::nullopt;
    }
    n.whole = whole.toString();
    if (!group.isNull())
        n.whole.remove(group);
    n.fraction = fraction.toString();
    n.point = at >= 0;
    if (n.whole.isEmpty() && n.fraction.isEmpty())
        return std::nullopt;

    if (exponent != 0) {
        // The point moves; zeros fill where no digit stood.
        const QString digits = n.whole + n.fraction;
        qsizetype pointAt = n.whole.size() + exponent;
        QString w, f;
        if (pointAt <= 0) {
            w = QString();
            f = QString(-pointAt, u'0') + digits;
        } else if (pointAt >= digits.size()) {
            w = digits + QString(pointAt - digits.size(), u'0');
        } else {
            w = digits.left(pointAt);
            f = digits.mid(pointAt);
        }
        n.whole = w;
        n.fraction = f;
        n.point = !f.isEmpty();
    }
    return n;
}

} // namespace platform::ui
