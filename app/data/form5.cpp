/*
 * Supplies the import window's answers to DatabaseTransferWindow: the source is the main window's
 * fileimp and the target is the program folder. Setup runs in the same order as the export window:
 * designer form, finishSetup, then the animation and label for the base class.
 */
#include "app/data/form5.h"

#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "platform/system/locations.h"

#include "ui_form5.h"

namespace valdrix {

platform::ui::FormHolder<Form5>& form5() {
    static platform::ui::FormHolder<Form5> holder(windowRole(WindowKind::WaitedFor));
    return holder;
}

Form5::Form5(QWidget* parent)
    : DatabaseTransferWindow(parent), m_ui(std::make_unique<Ui::Form5>()) {
    m_ui->setupUi(this);
    finishSetup();
    setControls(m_ui->Animation1, m_ui->Label1);
}

Form5::~Form5() = default;

QString Form5::sourcePath() const {
    // peek does not create the main window; when it returns none, the source path is empty.
    Form1* main = form1().peek();
    return main ? main->fileimp.toText() : QString();
}

QString Form5::targetFolder() const {
    return platform::Locations::instance().programFolder();
}

QString Form5::labelText(const QString& fileName) const {
    return QStringLiteral("Importing database ") + fileName + QStringLiteral(" ...");
}

// Shown when the copy fails; it covers a missing disk and a file that is not a usable database.
QString Form5::failureText() const {
    return QStringLiteral("Please insert a Floppy disk into drive A: or select a valid database");
}

} // namespace valdrix
