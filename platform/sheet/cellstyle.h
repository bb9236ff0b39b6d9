#pragma once

#include <QColor>
#include <QString>

namespace platform {

// The look of one cell. Lines are thin black lines along the cell's edges.
struct CellStyle {
    enum class HAlign { General, Left, Center, Right };
    enum class VAlign { Bottom, Center, Top };

    QString fontName = QStringLiteral("Arial");
    double fontSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = QColor(0, 0, 0);
    QColor background; // invalid: no fill
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool lineLeft = false;
    bool lineTop = false;
    bool lineRight = false;
    bool lineBottom = false;
    QString numberFormat = QStringLiteral("General");
    bool locked = true;

    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

} // namespace platform
