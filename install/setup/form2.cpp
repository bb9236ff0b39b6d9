/*
 * Lets the user pick the install folder for the wizard that opened it. The picker starts in the
 * drive root's Programs folder and mirrors the folder list's current path into its text box. It
 * also reports folders the list refuses or cannot read, and opens Form3 for a new folder,
 * disabling itself meanwhile. OK trims the chosen path and hands the wizard the path plus
 * "/Valdrix 3.0". On any close, the new-folder dialog is closed and the wizard, which was disabled
 * while the picker was open, is enabled again.
 */
#include "install/setup/form2.h"

#include "install/common/installpaths.h"
#include "install/common/look.h"
#include "install/setup/folderlist.h"
#include "install/setup/form1.h"
#include "install/setup/form3.h"
#include "install/setup/module1.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "platform/value/failure.h"

#include "ui_form1.h"
#include "ui_form2.h"

#include <QCloseEvent>
#include <QDir>

namespace setup {

namespace ui = platform::ui;

Form2::Form2(Form1* wizard) : m_ui(std::make_unique<Ui::Form2>()), m_wizard(wizard) {
    m_ui->setupUi(this);
    // Closing deletes the picker, so the wizard's QPointer to it becomes null.
    setAttribute(Qt::WA_DeleteOnClose);
    install::setDialogLook(this);
    // The "drives": the home that stands in for the Windows drive, and the
    // file system's root.
    QString home = install::DriveRoot(WindowsFolder);
    m_ui->Drive1->addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), home);
    // When the home is the file system's root, the same drive is not listed twice.
    if (home != QLatin1String("/"))
        m_ui->Drive1->addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), QStringLiteral("/"));
    connect(m_ui->Dir1, &FolderList::refused, this, [](const QString& shown) {
        ui::dialogs().message(
            QStringLiteral(
                "The name of the folder\n%1\nis not valid UTF-8 text: Valdrix 3.0 cannot "
                "be installed in it, rename it or select another one")
                .arg(shown),
            ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Attention"));
    });
    connect(m_ui->Dir1, &FolderList::unreadable, this, [](const QString& folder) {
        ui::dialogs().message(
            QStringLiteral("The folder\n%1\ncannot be read, select another one").arg(folder),
            ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Attention"));
    });
}

Form2::~Form2() = default;

Form3* Form2::newFolderDialog() const {
    return m_form3;
}
Form1* Form2::wizard() const {
    return m_wizard;
}

void Form2::Form_Load() {
    platform::skip([&] { m_ui->Dir1->setPath(platform::joinPath(DriveRoot, "Programs")); });
    // A failed first setPath is swallowed by skip; an empty path then falls back to the current
    // directory.
    if (m_ui->Dir1->path().isEmpty())
        platform::skip([&] { m_ui->Dir1->setPath(QDir::currentPath()); });
    m_ui->Text1->setText(m_ui->Dir1->path());
}

void Form2::Form_Activate() {
    m_ui->Dir1->refresh();
}

// Runs on each activation, so folders changed while the window was inactive are listed again.
bool Form2::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(e);
}

void Form2::on_Dir1_change() {
    m_ui->Text1->setText(m_ui->Dir1->path());
}
void Form2::on_Dir1_click() {
    m_ui->Text1->setText(m_ui->Dir1->path());
}

void Form2::on_Drive1_activated(int index) {
    QString drive = m_ui->Drive1->itemText(index);
    // m_drive changes only when the folder list accepted the drive; otherwise the earlier index
    // stays.
    if (platform::trap([&] { m_ui->Dir1->setPath(drive); })) {
        m_drive = index;
        return;
    }
    ui::dialogs().message(QStringLiteral("Drive not ready"), ui::Buttons::Ok, ui::Icon::Exclamation,
                          QStringLiteral("Attention"));
}

void Form2::on_Command1_clicked() {
    setEnabled(false);
    m_form3 = new Form3(this);
    m_form3->Form_Load();
    m_form3->show();
}

void Form2::on_Command2_clicked() {
    if (m_wizard)
        m_wizard->setEnabled(true);
    sfog = m_ui->Text1->text();
    // A root gives its folder without the separator, so one joins the name.
    while (sfog.endsWith(QLatin1Char('/')))
        sfog.chop(1);
    if (m_wizard)
        m_wizard->ui()->Text1->setText(sfog + QStringLiteral("/Valdrix 3.0"));
    hide();
    close();
}

void Form2::unloadAll() {
    if (m_form3)
        m_form3->close();
    close();
}

// This runs on every close path (OK, unloadAll or the close box), so the wizard never stays
// disabled.
void Form2::closeEvent(QCloseEvent* event) {
    if (m_form3)
        m_form3->close();
    if (m_wizard)
        m_wizard->setEnabled(true);
    event->accept();
}

} // namespace setup
