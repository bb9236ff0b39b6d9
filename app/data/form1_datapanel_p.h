#pragma once

#include "app/data/datafile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QLineEdit;

namespace Ui {
class Form1;
}

namespace valdrix::datapanel {

// The eleven figure boxes, from "total revenues" to "share quantity" in the
// order of tab2's columns, and those columns.
QList<QLineEdit*> figureBoxes(const Ui::Form1& ui);
QStringList figureColumns();
// Every one-line text box of the main window, Text1 to Text17.
QList<QLineEdit*> lineFields(const Ui::Form1& ui);
void caretToEnd(QLineEdit* field);
// Gives the field the focus with the caret after its last character.
void focusAtEnd(QLineEdit* field);
// The data panel's message boxes with an OK button alone: a stop icon
// titled "Error", an exclamation icon titled "Attention".
void showError(const QString& text);
void showAttention(const QString& text);
// What the panel says when no database is open.
inline const QString NoDatabaseOpened = QStringLiteral("No database opened");
// What the panel says when the open database is no longer where it was
// opened (another program moved, renamed or deleted it): empty while it is
// there.
QString databaseGone(const QString& file);
// "Medium date": day, abbreviated month and year in the user's order.
QString mediumDate(const QDateTime& when);

// The reading steps of a panel command, each passed over when it fails, as
// a skipping handler passes over them; what failed is kept: whether any
// step did, and the words for the state another program left the file in
// (its hold, see TrapDatabaseWork), which the panel says.
class PanelReads {
public:
    template <class Step> void operator()(Step&& step) {
        QString cause;
        if (TrapDatabaseWork(std::forward<Step>(step), &cause))
            return;
        m_failed = true;
        if (m_held.isEmpty())
            m_held = cause;
    }
    bool failed() const { return m_failed; }
    const QString& held() const { return m_held; }

private:
    bool m_failed = false;
    QString m_held;
};

} // namespace valdrix::datapanel
