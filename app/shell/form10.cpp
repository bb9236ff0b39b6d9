#include "app/shell/form10.h"

#include "app/shell/chartdrawing.h"
#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "app/shell/maker.h"
#include "platform/value/failure.h"

#include "ui_form10.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace valdrix {

Form10::Form10(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::Form10>()) {
    m_ui->setupUi(this);
    // Borderless, no taskbar button, not movable: a splash screen.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(size());
    setAutoFillBackground(true);

    dressMakerPanel(this, m_ui->Label2, m_ui->Label3, m_ui->Image2, m_ui->Text1);
    m_ui->Text1->setPlainText(splashCreditText());
    m_ui->Text1->selectAll();
    m_ui->Text1->setAlignment(Qt::AlignCenter);
    m_ui->Text1->moveCursor(QTextCursor::Start);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The loading: the timer runs, then the main window is loaded hidden.
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(3000);
    connect(m_timer1, &QTimer::timeout, this, [this] { platform::skip([&] { Timer1_Timer(); }); });
    m_timer1->start();
    form1().get();
}

Form10::~Form10() = default;

void Form10::Timer1_Timer() {
    if (m_flag != 1) {
        m_ui->Label2->show();
        m_ui->Label3->show();
        m_ui->Text1->show();
        // Maximised also where no window manager does it for us.
        Form1& main = form1().get();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            main.setGeometry(screen->availableGeometry());
        main.showMaximized();
        // Showing the main window activates it before the splash comes back
        // to the front; the activation places Frame7.
        main.Form_Activate();
        raise();
        activateWindow();
        m_flag = 1;
        return;
    }
    hide();
    close();
    m_timer1->stop();
}

} // namespace valdrix
