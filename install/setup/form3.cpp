/*
 * A small window that makes a new folder inside the folder shown by the install-folder picker it
 * was given. Form_Load copies the picker's folder into Text1 and clears the name field. OK checks
 * the typed name, joins it to the picker's folder and makes that folder, then closes. Closing
 * re-enables the picker and calls its Form_Activate. The picker is held through a QPointer, which
 * becomes null if the picker is deleted, so every use checks it first.
 */
#include "install/setup/form3.h"

#include "install/common/look.h"
#include "install/setup/form2.h"
#include "platform/system/fileops.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "platform/value/failure.h"

#include "ui_form2.h"
#include "ui_form3.h"

#include <QCloseEvent>

namespace setup {

namespace ui = platform::ui;

Form3::Form3(Form2* picker) : m_ui(std::make_unique<Ui::Form3>()), m_picker(picker) {
    m_ui->setupUi(this);
    // The window deletes itself once closed, so nothing may use it after close().
    setAttribute(Qt::WA_DeleteOnClose);
    install::setDialogLook(this);
    QPalette p = m_ui->Text1->palette();
    p.setColor(QPalette::Base, install::kWindowBlue);
    m_ui->Text1->setPalette(p);
}

Form3::~Form3() = default;

void Form3::Form_Load() {
    if (m_picker)
        m_ui->Text1->setText(m_picker->ui()->Text1->text());
    m_ui->Text2->clear();
}

bool Form3::IsFolderName(const QString& name) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    // "." and ".." would name the folder itself or its parent rather than a new folder inside it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (forbidden.contains(c) || c.unicode() < 32)
            return false;
    return true;
}

void Form3::on_Command1_clicked() {
    QString name = m_ui->Text2->text();
    QString parent = m_picker ? m_picker->ui()->Text1->text() : QString();
    // Short-circuiting means the folder is made only for a valid name under a known parent. A
    // failure reported through trap leaves ok false.
    bool ok = IsFolderName(name) && !parent.isEmpty() && platform::trap([&] {
                  platform::fileops::makeFolder(platform::joinPath(parent, name));
              });
    if (ok) {
        hide();
        close();
        return;
    }
    // The same text is shown for every failure, including a missing parent or a folder that could
    // not be made.
    ui::dialogs().message(QStringLiteral("A folder name cannot be empty or contain any of the\n"
                                         "following characters  \\ / : * ? < > |"),
                          ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
}

void Form3::closeEvent(QCloseEvent* event) {
    if (m_picker) {
        // This runs on every close, including the title-bar close, so the picker is never left
        // disabled.
        m_picker->setEnabled(true);
        m_picker->Form_Activate();
    }
    event->accept();
}

} // namespace setup
