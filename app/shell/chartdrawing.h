#pragma once

#include <QPixmap>
#include <QWidget>

namespace valdrix {

// The small column chart of the splash and About windows: five coloured
// bars on an axis with grid lines and a thick line over them, on a
// light-green panel with curved corners.
class ChartDrawing : public QWidget {
    Q_OBJECT
public:
    explicit ChartDrawing(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The maker's logo, 333 x 59 pixels.
QPixmap makerLogo();

} // namespace valdrix
