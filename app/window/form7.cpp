/*
 * Window that shows the analysis window's first picture enlarged. The constructor sets up the
 * form, draws the icon and passes Picture1 and Command1 to PictureForm's bind. Command1 prints the
 * window, and analysisPicture supplies the picture.
 */
#include "app/window/form7.h"

#include "app/shell/forms.h"
#include "app/window/form6.h"

#include "ui_form7.h"

#include <QIcon>
#include <QPainter>

namespace valdrix {

namespace {

// The window's icon: a pie of three shares.
QIcon holdersIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[3] = {QColor(40, 80, 200), QColor(220, 120, 30), QColor(60, 160, 80)};
    // The spans add up to 360 degrees, so the pie closes. Starting at 90 degrees puts the first
    // slice at the top, and drawPie takes its angles in sixteenths of a degree.
    const int spans[3] = {190, 100, 70};
    int start = 90;
    for (int i = 0; i < 3; ++i) {
        p.setBrush(colours[i]);
        p.drawPie(QRect(3, 3, 26, 26), start * 16, spans[i] * 16);
        start += spans[i];
    }
    return QIcon(pm);
}

} // namespace

Form7::Form7() : m_ui(std::make_unique<Ui::Form7>()) {
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("Form7"));
    setWindowIcon(holdersIcon());
    bind(m_ui->Picture1, m_ui->Command1);
}

Form7::~Form7() = default;

void Form7::on_Command1_clicked() {
    printWindow();
}

QImage Form7::analysisPicture() const {
    // With no analysis window open, the picture is a null QImage.
    Form6* w = form6().peek();
    return w ? w->model().Image1 : QImage();
}

platform::ui::FormHolder<Form7>& form7() {
    static platform::ui::FormHolder<Form7> holder(windowRole(WindowKind::Picture));
    return holder;
}

} // namespace valdrix
