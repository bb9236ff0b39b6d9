#pragma once

#include <QPoint>
#include <QString>
#include <QVector>

class QWidget;

namespace testsupport {

// A text a widget drew, and where: its baseline's start in the widget's
// coordinates.
struct DrawnText {
    QString text;
    QPoint at;
};

// The texts a widget and its children draw as they are now, in the order
// drawn: every text whole, whatever part of it its clip lets show.
QVector<DrawnText> drawnTexts(QWidget& widget);

} // namespace testsupport
