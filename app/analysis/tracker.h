#pragma once

#include <QString>
#include <QStringList>

namespace valdrix {

// A running maximum as the analysis window keeps it: a hidden label whose
// caption is the largest value fed since the last emptying, and a hidden
// list of every value fed, the maximum first. Values are kept in the stored
// number form, so nothing here depends on the user's locale.
struct RunningMax {
    QString caption = QStringLiteral("0"); // the label (Label4 / Label5)
    QStringList items;                     // the list (List2 / List3)

    // Caption "0" and an empty list.
    void reset();
    // Empties the list alone; the caption keeps the last maximum.
    void clearList();
    // A value strictly above the caption goes in front, any other goes last;
    // the caption then shows the front item. The first value after an
    // emptying always lands in front.
    void feed(double value);
    // The caption read as a number (0 when it is no number).
    double maximum() const;
};

// An axis step: about six major units over the largest value, rounded to a
// whole number (decimals 0) or to hundredths (decimals 2). A negative
// maximum gives a negative step.
double axisStep(double maximum, int decimals = 0);

// The step as the user sees it: "#,##0" or "#,##0.00" in the user's locale.
QString axisStepText(double step, int decimals = 0);

} // namespace valdrix
