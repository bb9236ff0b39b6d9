#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <vector>

class QLineEdit;

namespace platform {
class Connection;
class Recordset;
} // namespace platform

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

// The searches of the data panel's commands in a table open in rs over cn.
// Each reads the key columns of the rows alone (over a second recordset of
// its own) and then moves rs to what it found.

// The marks of the rows of rs's table that match, in table order (the first
// one alone when asked): the firm's name, and the period when one is given.
// rs stays where it is.
std::vector<qint64> matchingRows(platform::Connection& cn, const platform::Recordset& rs,
                                 const QString& firm, const QString* period, bool firstOnly);
// Stands rs (on tab2) on the first row of the balance sheet; false, at its
// end, when there is none. A firm's name "0" marks blank rows, which are no
// balance sheet.
bool findFirstSheet(platform::Connection& cn, platform::Recordset& rs, const QString& firm,
                    const QString& period);
// Stands rs on the first blank row of its table, or at its end.
void findBlankRow(platform::Connection& cn, platform::Recordset& rs);
// Deletes every row of rs's table whose "firm's name" is the firm.
void deleteFirmRows(platform::Connection& cn, platform::Recordset& rs, const QString& firm);

} // namespace valdrix::datapanel
