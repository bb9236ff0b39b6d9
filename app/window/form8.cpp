/*
 * Window that shows the analysis window's second picture enlarged, built like the shareholders
 * window. It has a drawn icon, PictureForm's bind over Picture1 and Command1, and printing from
 * Command1.
 */
#include "app/window/form8.h"

#include "app/shell/forms.h"
#include "app/window/form6.h"

#include "ui_form8.h"

#include <QIcon>
#include <QPainter>

namespace valdrix {

namespace {

// The window's icon: a share price line.
QIcon shareGraphIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawLine(3, 29, 29, 29);
    p.drawLine(3, 29, 3, 3);
    p.setPen(QPen(QColor(200, 30, 30), 2.5));
    // The points run left to right inside the axes drawn at x 3 and y 29.
    const QPoint line[5] = {{5, 24}, {11, 15}, {17, 19}, {23, 8}, {29, 11}};
    p.drawPolyline(line, 5);
    return QIcon(pm);
}

} // namespace

Form8::Form8() : m_ui(std::make_unique<Ui::Form8>()) {
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("Form8"));
    setWindowIcon(shareGraphIcon());
    bind(m_ui->Picture1, m_ui->Command1);
}

Form8::~Form8() = default;

void Form8::on_Command1_clicked() {
    printWindow();
}

QImage Form8::analysisPicture() const {
    // With no analysis window open, the picture is a null QImage.
    Form6* w = form6().peek();
    return w ? w->model().Image2 : QImage();
}

platform::ui::FormHolder<Form8>& form8() {
    static platform::ui::FormHolder<Form8> holder(windowRole(WindowKind::Picture));
    return holder;
}

} // namespace valdrix
