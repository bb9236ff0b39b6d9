#pragma once

#include <QColor>
#include <QLocale>
#include <QString>

namespace platform {

// What a number looks like in a cell: its text and, where the format names
// one ("[Red]"), its colour; an invalid colour means the cell's own.
struct FormattedNumber {
    QString text;
    QColor color;
};

// Renders a number with a number format of the spreadsheet kind:
// "General", "Standard" (two decimals with grouping), or patterns such as
// "#,##0", "#,##0.00;[Red]-#,##0.00", "###0.###0", "0%", with up to three
// sections (positive; negative; zero) and colour tags. Digits, grouping and
// the decimal sign follow the given locale.
FormattedNumber formatNumber(double number, const QString& format,
                             const QLocale& locale = QLocale());

// Whether the format text can be read (the sheet refuses one that cannot).
bool isValidNumberFormat(const QString& format);

} // namespace platform
