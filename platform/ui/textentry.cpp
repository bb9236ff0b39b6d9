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

namespace platform::ui {

namespace {

const char* const kEntryName = "vdxEntryFilter";

class EntryFilter : public QObject {
public:
    EntryFilter(QLineEdit* box, TextFilter filter) : QObject(box), m_filter(std::move(filter)) {
        setObjectName(QLatin1String(kEntryName));
        box->installEventFilter(this);
        m_before = box->text();
        // Emitted after textEdited, also for the program's own changes: the
        // text an edit started from.
        connect(box, &QLineEdit::textChanged, this, [this] { m_before = this->box()->text(); });
        connect(box, &QLineEdit::textEdited, this, &EntryFilter::edited);
    }

    void setFilter(TextFilter filter) { m_filter = std::move(filter); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != box())
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) &&
                !box()->isReadOnly()) {
                paste(QClipboard::Clipboard);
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
        case QEvent::InputMethod: {
            auto* input = static_cast<QInputMethodEvent*>(event);
            if (input->commitString().isEmpty())
                break;
            // A box locked while an input method composed takes nothing.
            if (box()->isReadOnly())
                return true;
            input->setCommitString(m_filter(input->commitString()), input->replacementStart(),
                                   input->replacementLength());
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    QLineEdit* box() const { return static_cast<QLineEdit*>(parent()); }

    // Takes text the way the box's own paste does, filtered first: nothing
    // left of it changes nothing (a selection stays, as it does when a
    // refused key is typed over it).
    void paste(QClipboard::Mode mode) {
        insert(m_filter(QGuiApplication::clipboard()->text(mode)));
    }

    void insert(const QString& text) {
        if (text.isEmpty() || box()->isReadOnly())
            return;
        m_inserting = true;
        box()->insert(text);
        m_inserting = false;
    }

    // The box's own menu, its Paste taking the filtered text.
    void contextMenu(QContextMenuEvent* event) {
        QMenu* menu = box()->createStandardContextMenu();
        if (!menu)
            return;
        const QString pasteKey =
            QLatin1Char('\t') +
            QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
        for (QAction* action : menu->actions()) {
            if (action->objectName() != QLatin1String("edit-paste") &&
                !action->text().endsWith(pasteKey))
                continue;
            disconnect(action, nullptr, box(), nullptr);
            connect(action, &QAction::triggered, this, [this] { paste(QClipboard::Clipboard); });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

    // The box places dropped text itself; it gets the filtered text. Text
    // it moves within itself is its own already.
    bool drop(QDropEvent* event) {
        if (event->source() == box() || !event->mimeData()->hasText() || box()->isReadOnly())
            return false;
        const QString text = event->mimeData()->text();
        const QString kept = m_filter(text);
        if (kept.isEmpty()) {
            event->ignore();
            return true;
        }
        QMimeData filtered;
        filtered.setText(kept);
        QDropEvent copy(event->position(), event->possibleActions(), &filtered, event->buttons(),
                        event->modifiers());
        m_inserting = true;
        // Straight to the box: past this filter, and past the routing of
        // drops, which goes by the drag under way.
        static_cast<QObject*>(box())->event(&copy);
        m_inserting = false;
        // What the box refused stays where it came from: never moved away.
        event->setDropAction(kept == text ? copy.dropAction() : Qt::CopyAction);
        event->setAccepted(copy.isAccepted());
        return true;
    }

    // Any other edit that added text: the added part through the filter.
    void edited() {
        if (m_inserting)
            return;
        QLineEdit* b = box();
        const QString after = b->text();
        const QString& before = m_before;
        qsizetype head = 0;
        const qsizetype shorter = std::min(before.size(), after.size());
        while (head < shorter && before.at(head) == after.at(head))
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head &&
               before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
            ++tail;
        const QString added = after.mid(head, after.size() - head - tail);
        if (added.isEmpty())
            return;
        const QString kept = m_filter(added);
        if (kept == added)
            return;
        m_inserting = true;
        b->setSelection(int(head), int(added.size()));
        if (kept.isEmpty())
            b->del();
        else
            b->insert(kept);
        m_inserting = false;
    }

    TextFilter m_filter;
    QString m_before;
    bool m_inserting = false;
};

} // namespace

void filterEnteredText(QLineEdit* box, TextFilter filter) {
    if (!box)
        return;
    if (auto* existing =
            box->findChild<EntryFilter*>(QLatin1String(kEntryName), Qt::FindDirectChildrenOnly)) {
        existing->setFilter(std::move(filter));
        return;
    }
    new EntryFilter(box, std::move(filter));
}

QString withoutControlCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.category() != QChar::Other_Control)
            out += c;
    return out;
}

} // namespace platform::ui
