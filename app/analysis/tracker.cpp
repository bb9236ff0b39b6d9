/*
 * Keeps each running maximum as caption text plus a list, reads the caption back as a number, and
 * turns a maximum into an axis step and its locale text.
 */
#include "app/analysis/tracker.h"

#include "platform/value/value.h"

#include <QLocale>

#include <cmath>

namespace valdrix {

void RunningMax::reset() {
    caption = QStringLiteral("0");
    items.clear();
}

void RunningMax::clearList() {
    items.clear();
}

void RunningMax::feed(double value) {
    const QString text = platform::storedNumberText(value);
    if (value > maximum())
        items.prepend(text);
    else
        items.append(text);
    caption = items.front();
}

double RunningMax::maximum() const {
    return platform::storedNumberOrZero(caption);
}

double axisStep(double maximum, int decimals) {
    const double scale = decimals == 2 ? 100.0 : 1.0;
    // 30500 gives round(5083.3) = 5083; a maximum of -2 rounds to -0, which is returned as 0.
    const double step = std::round(maximum / 6.0 * scale) / scale;
    return step == 0 ? 0.0 : step; // no "-0"
}

QString axisStepText(double step, int decimals) {
    QLocale locale; // the user's, unless a test set another default
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(step, 'f', decimals == 2 ? 2 : 0);
}

} // namespace valdrix
