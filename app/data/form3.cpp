/*
 * Runs the delete-database window. Command1 opens a picker and keeps the chosen path both in
 * filedel and in the location box. Command2, after a Yes, deletes that file through
 * DeleteDatabaseFile inside TrapDatabaseWork. The main window is disabled while this window is
 * active; after a deletion it is re-enabled and shown while this window hides, and if it had the
 * deleted database open, that database is forgotten and its tree emptied. A failure leaves this
 * window open with a message.
 */
#include "app/data/form3.h"

#include "app/data/datafile.h"
#include "app/data/filework.h"
#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "platform/system/locations.h"
#include "platform/ui/ticktree.h"
#include "platform/value/failure.h"

#include "ui_form3.h"

#include <QStyle>

namespace valdrix {

using platform::ui::Buttons;
using platform::ui::dialogs;
using platform::ui::Icon;

namespace {

// The hint of the window, its frame and the location box.
const QString kLocationHint = QStringLiteral("Insert location of database to delete");

} // namespace

platform::ui::FormHolder<Form3>& form3() {
    static platform::ui::FormHolder<Form3> holder(windowRole(WindowKind::WaitedFor));
    return holder;
}

Form3::Form3(QWidget* parent)
    : DatabaseFileWindow(parent, MainWindow::Held), m_ui(std::make_unique<Ui::Form3>()) {
    m_ui->setupUi(this);
    finishSetup();
    m_ui->Command1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_ui->Command2->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    CommonDialog1.title = QStringLiteral("Delete database");
    trackMouse(this, [this] { Form_MouseMove(); });
    trackMouse(m_ui->Frame1, [this] { Frame1_MouseMove(); });
    trackMouse(m_ui->Text1, [this] { Text1_MouseMove(); });
    trackMouse(m_ui->Command1, [this] { Command1_MouseMove(); });
    trackMouse(m_ui->Command2, [this] { Command2_MouseMove(); });
}

Form3::~Form3() = default;

void Form3::Form_Activate() {
    if (Form1* main = mainWindow())
        main->setEnabled(false);
    // filedel is kept, but an empty box makes Delete refuse until a file is picked again.
    m_ui->Text1->clear();
}

void Form3::on_Command1_clicked() {
    filedel.clear();
    // A picker that fails leaves filedel empty, so "Delete" refuses.
    platform::skip([&] {
        CommonDialog1.fileName.clear();
        CommonDialog1.filter = DatabaseFileFilter;
        dialogs().openFile(CommonDialog1);
        // Set after the picker has shown, so it takes effect only from the next pick on.
        CommonDialog1.initialFolder = platform::Locations::instance().programFolder();
        filedel = CommonDialog1.fileName;
        m_ui->Text1->setText(filedel);
        m_ui->Text1->setCursorPosition(m_ui->Text1->text().length());
    });
}

void Form3::on_Command2_clicked() {
    // Only the file that was picked is deleted: a box that no longer holds
    // exactly its path counts as nothing selected.
    if (filedel.isEmpty() || m_ui->Text1->text().isEmpty() || m_ui->Text1->text() != filedel) {
        dialogs().message(QStringLiteral("File not selected"), Buttons::Ok, Icon::Stop,
                          QStringLiteral("Error"));
        return;
    }
    if (dialogs().message(QStringLiteral("Delete this database ?"), Buttons::YesNo, Icon::None,
                          QStringLiteral("Attention")) != platform::ui::Answer::Yes)
        return;
    // A file that another program holds is named as such.
    QString cause;
    // The steps after the deletion run only if it succeeded; with no main window, this window is
    // just hidden.
    const bool done = TrapDatabaseWork(
        [&] {
            DeleteDatabaseFile(filedel);
            m_ui->Text1->clear();
            hide();
            Form1* main = mainWindow();
            if (!main)
                return;
            main->show();
            main->setEnabled(true);
            // The main window's file is first taken again from its picker's name and only then
            // compared with the deleted path; a match clears its tree and both names.
            main->file = main->CommonDialog1.fileName;
            if (filedel == main->file.toText()) {
                main->treeView()->clear();
                main->CommonDialog1.fileName.clear();
                main->file = QString();
            }
        },
        &cause);
    // With no cause from TrapDatabaseWork, the message falls back to a plain not-found.
    if (!done)
        dialogs().message(cause.isEmpty() ? QStringLiteral("File not found!") : cause, Buttons::Ok,
                          Icon::Exclamation, QStringLiteral("Attention"));
}

// Hover hints: the window, the frame and the box share one text, and each button has its own.
void Form3::Form_MouseMove() {
    writeHint(kLocationHint);
}

void Form3::Frame1_MouseMove() {
    writeHint(kLocationHint);
}

void Form3::Text1_MouseMove() {
    writeHint(kLocationHint);
}

void Form3::Command1_MouseMove() {
    writeHint(QStringLiteral("Select database to delete"));
}

void Form3::Command2_MouseMove() {
    writeHint(QStringLiteral("Delete database"));
}

} // namespace valdrix
