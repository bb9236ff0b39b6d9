/*
 * Shows the About window as a borderless, fixed-size panel with the credit text and two clickable
 * link cells, web and mail. Building the window runs Form_Load, which disables the main window and
 * fills the link cells. Clicking a link hands it to the system's default application. OK, its keys
 * and any other way of closing all lead to closeEvent, which re-enables the main window.
 */
#include "app/shell/form11.h"

#include "app/shell/chartdrawing.h"
#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "app/shell/maker.h"
#include "platform/system/process.h"
#include "platform/value/failure.h"

#include "ui_form11.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

namespace valdrix {

namespace {

// Both the link and its caption are HTML-escaped, so a character such as & or < cannot break the
// rich-text label; the leading non-breaking space keeps the link off the cell's edge.
QString linkCell(const QString& link, const QString& shown) {
    return QStringLiteral("&nbsp;<a href=\"%1\">%2</a>")
        .arg(link.toHtmlEscaped(), shown.toHtmlEscaped());
}

} // namespace

// One function-local static holder serves every caller and is built on the first call.
platform::ui::FormHolder<Form11>& form11() {
    static platform::ui::FormHolder<Form11> holder(windowRole(WindowKind::WaitedFor));
    return holder;
}

Form11::Form11(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::Form11>()) {
    m_ui->setupUi(this);
    // Borderless, no taskbar button, no minimise or maximise box.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setFixedSize(size());
    setAutoFillBackground(true);

    dressMakerPanel(this, m_ui->Label2, m_ui->Label3, m_ui->Image2, m_ui->Text1);
    m_ui->Text1->setPlainText(
        QStringLiteral("Valdrix 3.0\nsoftware of financial statement analysis\n\n"
                       "Written and maintained by %1.\n"
                       "Charts drawn with Qt, databases kept with SQLite.\n\n"
                       "Version of %2")
            .arg(kMakerName, kVersionDate));

    for (QLabel* cell : {m_ui->Spreadsheet1, m_ui->Spreadsheet2}) {
        cell->setTextFormat(Qt::RichText);
        cell->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        // With this off, the label only emits linkActivated, so followLink is what opens the link.
        cell->setOpenExternalLinks(false);
        connect(cell, &QLabel::linkActivated, this,
                [this](const QString& link) { platform::skip([&] { followLink(link); }); });
    }

    // OK is the way back, by the keyboard too: it holds the focus (the
    // credit text takes none) and answers Return as the default button.
    m_ui->Text1->setFocusPolicy(Qt::NoFocus);
    m_ui->Command1->setAutoDefault(true);
    m_ui->Command1->setDefault(true);
    m_ui->Command1->setFocus();

    // Run under skip, so a failure while loading does not stop the window from being built.
    platform::skip([&] { Form_Load(); });
}

Form11::~Form11() = default;

QString Form11::webLink() {
    return kMakerWeb;
}

QString Form11::mailLink() {
    return QStringLiteral("mailto:") + kMakerMail;
}

void Form11::Form_Load() {
    // Only a main window that peek returns is disabled; without one, the link cells are still
    // filled.
    if (Form1* main = form1().peek())
        main->setEnabled(false);
    m_ui->Spreadsheet2->setText(linkCell(webLink(), kMakerWeb));
    m_ui->Spreadsheet1->setText(linkCell(mailLink(), kMakerMail));
}

void Form11::followLink(const QString& link) {
    platform::openWithDefaultApplication(link);
}

void Form11::on_Command1_clicked() {
    // close() runs closeEvent, which already re-enables the main window; the lines after it bring
    // that window to the front and give it the focus.
    close();
    if (Form1* main = form1().peek()) {
        main->setEnabled(true);
        main->activateWindow();
        main->setFocus();
    }
}

void Form11::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window without a title bar is one some window managers never give
    // the focus of their own accord.
    raise();
    activateWindow();
    m_ui->Command1->setFocus();
}

void Form11::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        // Escape and Space also count as OK, so each of these four keys closes the window.
        platform::skip([&] { on_Command1_clicked(); });
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void Form11::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter p(this);
    // Without a title bar the window has no frame of its own; the 2-pixel border is drawn 1 pixel
    // inside the edge so that none of it is clipped.
    p.setPen(QPen(palette().color(QPalette::Dark), 2));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

void Form11::closeEvent(QCloseEvent* event) {
    // However the window goes, the main window must not stay disabled.
    if (Form1* main = form1().peek())
        main->setEnabled(true);
    event->accept();
}

} // namespace valdrix
