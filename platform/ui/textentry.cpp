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

// From textentry_keys.cpp: keys on their way to the program are known from
// now on, for holdTypedKeys().
void watchTypedKeys();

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
    // Never inside a character: the change takes all of one it touches.
    if (c.head > 0 && before.at(c.head - 1).isHighSurrogate())
        --c.head;
    qsizetype tail = 0;
    while (tail < shorter - c.head &&
           before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    if (tail > 0 && before.at(before.size() - tail).isLowSurrogate())
        --tail;
    c.removed = before.size() - c.head - tail;
    c.added = after.mid(c.head, after.size() - c.head - tail);
    return c;
}

// Whether the text has half of a character: a surrogate without its other
// half, as a place inside a character splits it.
bool splitsACharacter(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// A place in the text moved off the middle of a character: back to its
// start, or on past its end.
int wholeCharacterAt(const QString& text, int at, bool forward) {
    if (at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
        return forward ? at + 1 : at - 1;
    return at;
}

class EntryFilter : public QObject {
public:
    EntryFilter(QLineEdit* box, EntryRules rules, bool whole)
        : QObject(box), m_rules(std::move(rules)), m_whole(whole) {
        setObjectName(QLatin1String(kEntryName));
        box->installEventFilter(this);
        m_before = box->text();
        // textEdited comes for every edit of the box, before textChanged,
        // which comes for the text set from outside the box's keys as well.
        connect(box, &QLineEdit::textEdited, this, &EntryFilter::edited);
        connect(box, &QLineEdit::textChanged, this, &EntryFilter::changed);
    }

    void setRules(EntryRules rules, bool whole) {
        m_rules = std::move(rules);
        m_whole = whole;
    }

    void putProgramText(const QString& text) {
        const During program(*this, Doing::ProgramText);
        endComposition();
        box()->setText(text);
        m_programText = box()->text();
        m_before = m_programText;
    }

    void setLimit(int length) {
        m_limit = length;
        box()->setMaxLength(32767);
    }

    // An edit the program's key handler made of a key.
    void keyEdit(const QString& text, int caret) {
        const During typing(*this, Doing::Typing);
        {
            const During applying(*this, Doing::Applying);
            editTo(text);
        }
        box()->setCursorPosition(std::clamp(caret, 0, int(box()->text().size())));
    }

    void type(const QString& text) {
        const During typing(*this, Doing::Typing);
        box()->insert(text);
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
                // What the key adds or takes away is typed: the program's
                // key handlers, which ran before this, have filtered it.
                {
                    const During typing(*this, Doing::Typing);
                    static_cast<QObject*>(box())->event(event);
                }
                keepCaretInText();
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
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The box puts its caret under the pointer.
            static_cast<QObject*>(box())->event(event);
            keepCaretInText();
            return true;
        }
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
    // What the filter is doing while the box's text may change; each change
    // is taken for what this says it is.
    enum class Doing {
        Watching,    // nothing of its own: a change comes by a road not named,
                     // or from outside the box's keys (an assistive technology)
        Typing,      // the box's own key handling: the keys the program's key
                     // handlers let through, undo and redo
        Applying,    // its own edit: a judged entry put in, or one taken back
        ProgramText, // the program's own text put in
    };
    // The state for the length of a step, and the one before it back after.
    class During {
    public:
        During(EntryFilter& filter, Doing doing)
            : m_filter(filter), m_previous(std::exchange(filter.m_doing, doing)) {}
        ~During() { m_filter.m_doing = m_previous; }
        During(const During&) = delete;
        During& operator=(const During&) = delete;

    private:
        EntryFilter& m_filter;
        Doing m_previous;
    };

    QLineEdit* box() const { return static_cast<QLineEdit*>(parent()); }

    // The part a new entry replaces: the selection, or nothing at the caret.
    Entry entryHere(const QString& text, EntryRoad road) const {
        const QLineEdit* b = box();
        Entry e{text, b->text(), b->cursorPosition(), 0, road};
        if (b->hasSelectedText()) {
            e.start = b->selectionStart();
            e.length = int(b->selectedText().size());
        }
        return whole(e);
    }

    // The entry over whole characters only.
    static Entry whole(Entry e) {
        const int start = wholeCharacterAt(e.before, e.start, false);
        const int end =
            e.length == 0 ? start : wholeCharacterAt(e.before, e.start + e.length, true);
        e.start = start;
        e.length = end - start;
        return e;
    }

    // The entry through the filter, then cut to what the limit leaves room
    // for beside the rest of the box's text. Nothing that would leave half
    // a character in the box is taken.
    EntryResult judge(const Entry& entry) const {
        if (splitsACharacter(entry.result()))
            return {false, {}, {}};
        EntryResult r = judgeWhole(entry);
        if (r.taken && splitsACharacter(outcome(entry, r)))
            r = {false, {}, {}};
        return r;
    }

    EntryResult judgeWhole(const Entry& entry) const {
        EntryResult r = m_rules.filter ? m_rules.filter(entry) : EntryResult{true, entry.text, {}};
        if (r.taken && r.whole) {
            // The box's whole text: taken as it stands or not at all.
            // Over the limit only if it grows: a text the program put
            // there may be shortened.
            if (m_limit > 0 && r.text.size() > m_limit && r.text.size() > entry.before.size() &&
                r.text != m_programText)
                r.taken = false;
        } else if (r.taken && m_limit > 0 && !r.text.isEmpty()) {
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

    // The box's text once the entry is taken as judged.
    static QString outcome(const Entry& entry, const EntryResult& r) {
        if (!r.taken)
            return entry.before;
        if (r.whole)
            return r.text;
        return entry.before.left(entry.start) + r.text +
               entry.before.mid(entry.start + entry.length);
    }

    // Makes the box hold `text` by one edit of what it holds now (its undo
    // takes the edit back).
    void editTo(const QString& text) {
        const Change c = changeBetween(box()->text(), text);
        if (c.removed == 0 && c.added.isEmpty())
            return;
        QLineEdit* b = box();
        const During applying(*this, Doing::Applying);
        b->setSelection(int(c.head), int(c.removed));
        if (c.added.isEmpty())
            b->del();
        else
            b->insert(c.added);
    }

    // The box places its caret among what an input method shows composed,
    // as if it were text: a caret past the end of the text would take the
    // next key past it.
    void keepCaretInText() {
        QLineEdit* b = box();
        if (b->cursorPosition() > b->text().size())
            b->setCursorPosition(int(b->text().size()));
    }

    // What an input method shows composed goes when the text is replaced:
    // left over, it would stand beside another text, and the box would
    // place its caret among it, past the end of its text.
    void endComposition() {
        QLineEdit* b = box();
        b->deselect();
        QInputMethodEvent ended;
        static_cast<QObject*>(b)->event(&ended);
    }

    // The box's whole text, set as its setText sets it (which keeps no
    // undo history of what came before).
    void reset(const QString& text) {
        QLineEdit* b = box();
        const int cursor = std::min(b->cursorPosition(), int(b->text().size()));
        {
            const During applying(*this, Doing::Applying);
            endComposition();
            b->setText(text);
        }
        b->setCursorPosition(std::min(cursor, int(text.size())));
    }

    // Says why, once the event under way has been handled.
    void report(const QString& why) {
        if (why.isEmpty() || !m_rules.refused)
            return;
        QTimer::singleShot(0, this, [this, why] { m_rules.refused(why); });
    }

    // An entry brought by an event the filter took from the box: put in as
    // judged, as an edit of the box; nothing taken changes nothing (a
    // selection stays, as it does when a refused key is typed over it).
    void take(const Entry& entry) {
        const EntryResult r = judge(entry);
        if (!r.taken) {
            report(r.why);
            return;
        }
        // Nothing kept of the text changes nothing.
        if (!r.whole && r.text.isEmpty())
            return;
        if (!box()->isReadOnly())
            editTo(outcome(entry, r));
        placeCaret(r);
    }

    // Where a whole result says the caret goes.
    void placeCaret(const EntryResult& r) {
        if (r.taken && r.whole && r.caret >= 0 && box()->text() == r.text)
            box()->setCursorPosition(std::min(r.caret, int(r.text.size())));
    }

    // Takes text the way the box's own paste does, judged first.
    void paste(QClipboard::Mode mode) {
        take(entryHere(QGuiApplication::clipboard()->text(mode), EntryRoad::Paste));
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
                    {
                        const During typing(*this, Doing::Typing);
                        undo ? box()->undo() : box()->redo();
                    }
                    keepCaretInText();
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
            editTo(outcome(entry, r));
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return true;
        }
        QMimeData filtered;
        filtered.setText(r.text);
        QDropEvent copy(event->position(), event->possibleActions(), &filtered, event->buttons(),
                        event->modifiers());
        {
            const During applying(*this, Doing::Applying);
            // Straight to the box: past this filter, and past the routing of
            // drops, which goes by the drag under way.
            static_cast<QObject*>(box())->event(&copy);
        }
        // What the box refused stays where it came from: never moved away.
        event->setDropAction(r.text == text ? copy.dropAction() : Qt::CopyAction);
        event->setAccepted(copy.isAccepted());
        return true;
    }

    // A commit is the filter's to put in, where it was judged and as it was
    // judged: the box, which would place it by rules of its own (past the
    // end, or over a part the judgement did not see), gets the composition
    // alone.
    bool inputMethod(QInputMethodEvent* input) {
        if (input->commitString().isEmpty() && input->replacementLength() == 0)
            return false; // composing: the box shows it
        QLineEdit* b = box();
        const bool locked = b->isReadOnly();
        Entry entry = entryHere(input->commitString(), EntryRoad::InputMethod);
        if (input->replacementStart() != 0 || input->replacementLength() != 0) {
            entry.start = std::clamp(b->cursorPosition() + input->replacementStart(), 0,
                                     int(entry.before.size()));
            entry.length =
                std::clamp(input->replacementLength(), 0, int(entry.before.size()) - entry.start);
            entry = whole(entry);
        }
        // The composition shown so far ends with nothing committed.
        QInputMethodEvent ended;
        static_cast<QObject*>(b)->event(&ended);
        // A box locked while an input method composed takes nothing.
        if (!locked && b->text() == entry.before)
            take(entry);
        if (!input->preeditString().isEmpty() || !input->attributes().isEmpty()) {
            QInputMethodEvent next(input->preeditString(), input->attributes());
            static_cast<QObject*>(b)->event(&next);
        }
        input->accept();
        return true;
    }

    // Every edit of the box: what the filter or the program put in is
    // theirs; any other is judged as the entry it is.
    void edited() {
        const QString after = box()->text();
        const QString before = std::exchange(m_before, after);
        if (m_doing == Doing::Applying || m_doing == Doing::ProgramText)
            return;
        const Change c = changeBetween(before, after);
        if (!m_whole) {
            if (c.added.isEmpty())
                return; // removed text only
            const Entry entry{c.added, before, int(c.head), int(c.removed), EntryRoad::Other};
            const EntryResult r = judge(entry);
            if (r.taken && r.text == c.added)
                return;
            editTo(outcome(entry, r));
            if (!r.taken)
                report(r.why);
            return;
        }
        // The program's own text back, by undo; an emptied box holds
        // nothing to judge.
        if (after == m_programText || after.isEmpty())
            return;
        const Entry entry{c.added, before, int(c.head), int(c.removed),
                          m_doing == Doing::Typing ? EntryRoad::Typed : EntryRoad::Other};
        const EntryResult r = judge(entry);
        editTo(outcome(entry, r));
        placeCaret(r);
        if (!r.taken)
            report(r.why);
    }

    // A change that came with no edit: the program's own text, or the
    // box's whole text set from outside (an assistive technology).
    void changed() {
        const QString after = box()->text();
        if (after == m_before)
            return; // an edit, handled as it came
        const QString before = std::exchange(m_before, after);
        if (m_doing != Doing::Watching || !m_whole)
            return;
        m_programText.clear();
        // Emptied: nothing entered (the program empties its boxes, locked
        // ones too, by clearing them).
        if (after.isEmpty())
            return;
        // A locked box takes nothing.
        if (box()->isReadOnly()) {
            reset(before);
            return;
        }
        // What changed, where it changed: the same entry as by any road.
        const Change c = changeBetween(before, after);
        const Entry entry{c.added, before, int(c.head), int(c.removed), EntryRoad::Accessibility};
        const EntryResult r = judge(entry);
        const QString kept = outcome(entry, r);
        if (kept != after)
            reset(kept);
        if (!r.taken)
            report(r.why);
    }

    EntryRules m_rules;
    bool m_whole = false;
    int m_limit = 0;
    Doing m_doing = Doing::Watching;
    QString m_before;      // the box's text as the filter saw it last
    QString m_programText; // the program's own text, as long as it stands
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
    watchTypedKeys();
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

void editText(QLineEdit* box, const QString& text, int caret) {
    if (!box || box->isReadOnly())
        return;
    if (EntryFilter* filter = entryFilterOf(box)) {
        filter->keyEdit(text, caret);
    } else {
        box->setText(text);
        box->setCursorPosition(caret);
    }
}

void typeText(QLineEdit* box, const QString& text) {
    if (!box || box->isReadOnly())
        return;
    if (EntryFilter* filter = entryFilterOf(box))
        filter->type(text);
    else
        box->insert(text);
}

} // namespace platform::ui
