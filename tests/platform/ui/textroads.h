#pragma once

// The roads by which text reaches a one-line box other than typed key by
// key, each taken as the user takes it: the paste keys as a keyboard sends
// them, the box's own context menu, a drop, an input method's commit, an
// assistive technology inserting through the accessibility interface.

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <vector>

namespace textroads {

enum class Road { PasteKeys, ContextMenu, Drop, InputMethod, Accessible };

inline const char* name(Road road) {
    switch (road) {
    case Road::PasteKeys:
        return "Ctrl+V";
    case Road::ContextMenu:
        return "context menu";
    case Road::Drop:
        return "drop";
    case Road::InputMethod:
        return "input method";
    case Road::Accessible:
        return "accessibility";
    }
    return "";
}

inline std::vector<Road> allRoads() {
    return {Road::PasteKeys, Road::ContextMenu, Road::Drop, Road::InputMethod, Road::Accessible};
}

// An item of the box's context menu ("&Paste", "Cu&t", "&Undo"...), opened
// as the menu key opens it and clicked; false when no menu or no such
// enabled item came up.
inline bool clickContextMenu(QLineEdit* box, const QString& item) {
    const QPoint at = box->rect().center();
    QContextMenuEvent open(QContextMenuEvent::Keyboard, at, box->mapToGlobal(at));
    QApplication::sendEvent(box, &open);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().startsWith(item))
            chosen = action;
    if (!chosen || !chosen->isEnabled()) {
        menu->close();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    QCoreApplication::processEvents();
    return true;
}

inline bool pasteFromContextMenu(QLineEdit* box) {
    return clickContextMenu(box, QStringLiteral("&Paste"));
}

// A control key (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y, Ctrl+X, Ctrl+A...) as a
// keyboard sends it: with its control character as the text. QTest's own
// key click carries the letter, which a figure box's key filter swallows,
// so the key would never reach the box.
inline void controlKey(QWidget* box, Qt::Key key, Qt::KeyboardModifiers extra = {}) {
    const QChar control(char16_t(key - Qt::Key_A + 1));
    QTest::sendKeyEvent(QTest::Click, box, key, QString(control), Qt::ControlModifier | extra);
}

// Text entered into the box by one road; false when the road was not there
// to take (the context menu without a Paste).
inline bool enter(QLineEdit* box, const QString& text, Road road) {
    switch (road) {
    case Road::PasteKeys:
        QGuiApplication::clipboard()->setText(text);
        // What a keyboard sends: the control character of Ctrl+V as text.
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_V, QString(QChar(0x16)),
                            Qt::ControlModifier);
        return true;
    case Road::ContextMenu:
        QGuiApplication::clipboard()->setText(text);
        return pasteFromContextMenu(box);
    case Road::Drop: {
        QMimeData data;
        data.setText(text);
        const QPoint at = box->rect().center();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        // Dragged over the box first: the drop goes where the drag entered.
        QDragEnterEvent over(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &over);
        if (over.isAccepted()) {
            QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &drop);
        }
        return true;
    }
    case Road::InputMethod: {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(box, &commit);
        return true;
    }
    case Road::Accessible: {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        if (!accessible || !accessible->editableTextInterface())
            return false;
        accessible->editableTextInterface()->insertText(box->cursorPosition(), text);
        return true;
    }
    }
    return false;
}

} // namespace textroads
