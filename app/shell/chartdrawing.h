#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class QTextEdit;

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

// The maker panel that the splash and About windows share: the version
// labels in red, the logo, and the credit text on the window's own colour.
void dressMakerPanel(QWidget* window, QLabel* version, QLabel* number, QLabel* logo,
                     QTextEdit* credit);

} // namespace valdrix
