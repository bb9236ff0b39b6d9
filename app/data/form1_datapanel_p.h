#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class QLineEdit;

namespace Ui {
class Form1;
}

namespace valdrix::datapanel {

// The eleven figure boxes, from "total revenues" to "share quantity" in the
// order of tab2's columns.
QList<QLineEdit*> figureBoxes(const Ui::Form1& ui);
// Every one-line text box of the main window, Text1 to Text17.
QList<QLineEdit*> lineFields(const Ui::Form1& ui);
void caretToEnd(QLineEdit* field);
// "Medium date": day, abbreviated month and year in the user's order.
QString mediumDate(const QDateTime& when);

} // namespace valdrix::datapanel
