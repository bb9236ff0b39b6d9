/*
 * Runs the create-database window. On activation it disables the main window, along with each
 * button whose database file already sits, unhidden, in the program folder. Each of the three
 * buttons passes its file's name to makeDatabase, which builds the file through
 * CreateDatabaseFileSafely. A button is disabled once its file is made and stays enabled after a
 * failure, so the user can try again. Moving the mouse over the window, its frame or a button
 * writes a hint; the buttons take theirs from the labels beside them.
 */
#include "app/data/form2.h"

#include "app/data/datafile.h"
#include "app/data/filework.h"
#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "platform/ui/dialogs.h"
#include "platform/value/failure.h"

#include "ui_form2.h"

#include <QFileInfo>

namespace valdrix {

namespace {

// The hint of the window and its frame.
const QString kCreateHint = QStringLiteral("Select the new database to create");

} // namespace

// Made on the first call and kept for the whole run, with the role of a window its caller waits
// for.
platform::ui::FormHolder<Form2>& form2() {
    static platform::ui::FormHolder<Form2> holder(windowRole(WindowKind::WaitedFor));
    return holder;
}

Form2::Form2(QWidget* parent)
    : DatabaseFileWindow(parent, MainWindow::Held), m_ui(std::make_unique<Ui::Form2>()) {
    m_ui->setupUi(this);
    finishSetup();
    trackMouse(this, [this] { Form_MouseMove(); });
    trackMouse(m_ui->Frame1, [this] { Frame1_MouseMove(); });
    trackMouse(m_ui->Command1, [this] { Command1_MouseMove(); });
    trackMouse(m_ui->Command3, [this] { Command3_MouseMove(); });
    trackMouse(m_ui->Command2, [this] { Command2_MouseMove(); });
}

Form2::~Form2() = default;

void Form2::Form_Activate() {
    if (Form1* main = mainWindow())
        main->setEnabled(false);
    // Pairs each file name with its button: Command1 quarterly, Command2 yearly, Command3
    // six-monthly, as the click handlers below also map them.
    const std::pair<const QString*, QPushButton*> files[] = {
        {&QuarterlyDatabaseName, m_ui->Command1},
        {&YearlyDatabaseName, m_ui->Command2},
        {&SixMonthlyDatabaseName, m_ui->Command3},
    };
    for (const auto& [name, button] : files) {
        const QFileInfo file(DatabaseFileInProgramFolder(*name));
        // An ordinary search: hidden files are not seen.
        if (file.isFile() && !file.isHidden())
            button->setEnabled(false);
    }
}

void Form2::makeDatabase(const QString& name, QPushButton* button) {
    const QString path = DatabaseFileInProgramFolder(name);
    QString cause;
    // TrapDatabaseWork returns false on a failure and fills cause with the reason, which is added
    // after a blank line only when it is not empty.
    if (!TrapDatabaseWork([&] { CreateDatabaseFileSafely(path); }, &cause)) {
        // The button stays for another try; no half-made file is left. What
        // another program left where the file goes is named.
        const QString what =
            QStringLiteral("The database %1 was not created.").arg(QFileInfo(path).fileName());
        platform::ui::dialogs().message(
            cause.isEmpty() ? what : what + QStringLiteral("\n\n") + cause,
            platform::ui::Buttons::Ok, platform::ui::Icon::Stop, QStringLiteral("Error"));
        return;
    }
    button->setEnabled(false);
}

void Form2::on_Command1_clicked() {
    makeDatabase(QuarterlyDatabaseName, m_ui->Command1);
}

void Form2::on_Command3_clicked() {
    makeDatabase(SixMonthlyDatabaseName, m_ui->Command3);
}

void Form2::on_Command2_clicked() {
    makeDatabase(YearlyDatabaseName, m_ui->Command2);
}

void Form2::Form_MouseMove() {
    writeHint(kCreateHint);
}

void Form2::Frame1_MouseMove() {
    writeHint(kCreateHint);
}

void Form2::Command1_MouseMove() {
    writeHint(m_ui->Label1->text());
}

void Form2::Command3_MouseMove() {
    writeHint(m_ui->Label2->text());
}

void Form2::Command2_MouseMove() {
    writeHint(m_ui->Label3->text());
}

} // namespace valdrix
