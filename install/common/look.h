#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QWidget;
class QLabel;

namespace install {

// The installer windows' light blue, and the progress bar's navy.
inline const QColor kWindowBlue(192, 192, 255);
inline const QColor kBarNavy(0, 0, 128);

// The look every installer window shares: a fixed dialog with a close box
// and no minimise or maximise box, at the size of its form, centred, with
// the installers' icon and the light blue background.
void setDialogLook(QWidget* window);

// Gives a widget a solid background of that colour.
void fillBackground(QWidget* widget, const QColor& colour);
// Places a top-level window in the middle of its screen.
void centreOnScreen(QWidget* window);
// The red, bold 13.5-point product line of the header band.
void styleHeaderLabel(QLabel* label);

// Pictures of the installer windows, drawn rather than shipped.
QPixmap logoPicture();   // the square logo at the top left
QPixmap headerPicture(); // the small banner at the header's lower right
QIcon windowIcon();

} // namespace install
