/*
 * Supplies the export window's answers to DatabaseTransferWindow: the source is the main window's
 * fileexp and the target is the exchange drive. The constructor builds the designer form, runs
 * finishSetup, then gives the base class the animation and label it drives during the copy.
 */
#include "app/data/form4.h"

#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "platform/system/locations.h"

#include "ui_form4.h"

namespace valdrix {

platform::ui::FormHolder<Form4>& form4() {
    static platform::ui::FormHolder<Form4> holder(windowRole(WindowKind::WaitedFor));
    return holder;
}

Form4::Form4(QWidget* parent)
    : DatabaseTransferWindow(parent), m_ui(std::make_unique<Ui::Form4>()) {
    m_ui->setupUi(this);
    finishSetup();
    setControls(m_ui->Animation1, m_ui->Label1);
}

Form4::~Form4() = default;

QString Form4::sourcePath() const {
    // peek does not create the main window; when it returns none, the source path is empty.
    Form1* main = form1().peek();
    return main ? main->fileexp.toText() : QString();
}

QString Form4::targetFolder() const {
    return platform::Locations::instance().exchangeDrive();
}

QString Form4::labelText(const QString& fileName) const {
    return QStringLiteral("Exporting database ") + fileName + QStringLiteral(" ...");
}

// Shown when the copy fails; it names both a missing disk and write protection, the two causes
// given to the user.
QString Form4::failureText() const {
    return QStringLiteral(
        "Please insert a Floppy disk into drive A: or remove the write protection");
}

} // namespace valdrix
