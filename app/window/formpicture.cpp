#include "app/window/formpicture.h"

#include "platform/ui/printing.h"
#include "platform/ui/toplevel.h"
#include "platform/ui/twips.h"
#include "platform/value/failure.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>

#include <limits>

namespace valdrix {

using platform::skip;

namespace {

// The opener gives the window's outer size, frame included: the picture
// plus 100 twips across and 800 twips down.
const QSize kAroundPicture(platform::ui::twipsToPixels(100), platform::ui::twipsToPixels(800));
// The button sits 20 twips below the picture and is 10 twips wider.
constexpr int kButtonGap = 1;
constexpr int kButtonHeight = 25;

// The picture box's sunken border, 2 pixels on each side.
constexpr int kBorder = 2;

// The copies read from the printer dialog, as the 16-bit integer they were.
int copiesAsShort(int copies) {
    if (copies > std::numeric_limits<qint16>::max())
        throw platform::Failure(QStringLiteral("Overflow"));
    return copies;
}

} // namespace

void PictureForm::bind(QLabel* picture, QPushButton* button) {
    m_picture = picture;
    m_button = button;
    // Fixed single border, a close box and nothing else.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    setAutoFillBackground(true);
    setBackground(QApplication::palette().color(QPalette::Button));
    // From the keyboard, Print answers Return as well as Space.
    m_button->setAutoDefault(true);
}

void PictureForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    Form_Load();
}

void PictureForm::Form_Load() {
    setPicture(analysisPicture());
    // The button is placed only here: a later picture leaves it where the
    // first one put it.
    m_button->setGeometry(0, m_picture->height() + kButtonGap, m_picture->width() + 1,
                          kButtonHeight);
}

void PictureForm::setPicture(const QImage& picture) {
    m_picture->setPixmap(QPixmap::fromImage(picture));
    m_picture->resize(picture.size() + QSize(2 * kBorder, 2 * kBorder));
}

void PictureForm::fitToPicture() {
    // Where the window manager's frame is thicker than the allowance, the
    // window grows: the picture and the button below it stay whole.
    const QSize whole = m_picture->size() + QSize(1, kButtonGap + kButtonHeight);
    platform::ui::setOuterSize(this, m_picture->size() + kAroundPicture, whole);
}

void PictureForm::open(const QString& caption, const QImage& picture) {
    show();
    raise();
    activateWindow();
    setWindowTitle(caption);
    setPicture(picture);
    fitToPicture();
}

void PictureForm::setBackground(const QColor& colour) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

void PictureForm::printWindow() {
    std::unique_ptr<platform::ui::PrintJob> job;
    const bool printed = platform::trap([&] {
        job = platform::ui::printing().newJob();
        if (!job->showPrinter())
            throw platform::Failure(QStringLiteral("Cancel was selected."));
        const int copies = copiesAsShort(job->copies());
        for (int copy = 1; copy <= copies; ++copy) {
            m_button->hide();
            setBackground(Qt::white); // the window-background colour
            job->printWindow(*this);
        }
        job->endDoc();
    });
    if (!printed && job) {
        skip([&] { job->endDoc(); });
        skip([&] { job->killDoc(); });
    }
    // Also after a failure part-way: the window is never left without its
    // button.
    m_button->show();
    setBackground(QApplication::palette().color(QPalette::Button));
}

} // namespace valdrix
