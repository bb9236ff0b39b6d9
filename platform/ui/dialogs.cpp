/*
 * Puts message boxes, file pickers and print dialogs behind the Dialogs interface. dialogs()
 * returns the installed implementation, or a static QtDialogs when none is installed. QtDialogs
 * shows real Qt dialogs, each wrapped in OwnedDialog, which keeps it above the owner from
 * dialogOwner and returns activation to that owner afterwards. ScriptedDialogs answers from queues
 * filled in advance and records every request. A request with no queued answer goes through fail,
 * which also calls onUnexpected. install and the destructor chain back to whatever was installed
 * before.
 */
#include "platform/ui/dialogs.h"

#include "platform/ui/toplevel.h"
#include "platform/value/failure.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

namespace platform::ui {

namespace {

// Not owned. Null selects the static QtDialogs.
Dialogs* g_installed = nullptr;

// A modal dialog on the screen, its owner made active again once it
// returns: window managers differ in where they put the focus when a dialog
// goes, some on a disabled window behind it.
class OwnedDialog {
public:
    // m_owner is a QPointer, so if the owner is destroyed while the dialog is open, the destructor
    // skips returning activation.
    explicit OwnedDialog(QWidget* dialog) : m_owner(dialogOwner()) { keepAbove(dialog, m_owner); }
    ~OwnedDialog() {
        if (m_owner)
            returnActivation(m_owner->window());
    }
    OwnedDialog(const OwnedDialog&) = delete;
    OwnedDialog& operator=(const OwnedDialog&) = delete;

private:
    QPointer<QWidget> m_owner;
};

// Used only in the text of an unexpected message.
QString describe(Buttons b) {
    switch (b) {
    case Buttons::Ok:
        return QStringLiteral("Ok");
    case Buttons::OkCancel:
        return QStringLiteral("OkCancel");
    case Buttons::YesNo:
        return QStringLiteral("YesNo");
    case Buttons::YesNoCancel:
        return QStringLiteral("YesNoCancel");
    case Buttons::RetryCancel:
        return QStringLiteral("RetryCancel");
    }
    return {};
}

} // namespace

// Turns "desc|*.a;*.b|desc2|*.c" into Qt's "desc (*.a *.b);;desc2 (*.c)".
QString qtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs, so a trailing description without patterns is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts.at(i).trimmed();
        const QString patterns =
            parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        // A description that already ends in parentheses loses them. "Text (*.txt)|*.txt;*.log"
        // becomes "Text (*.txt *.log)", not a doubled list.
        if (desc.endsWith(QLatin1Char(')')) && desc.contains(QLatin1Char('(')))
            desc = desc.left(desc.lastIndexOf(QLatin1Char('('))).trimmed();
        out << QStringLiteral("%1 (%2)").arg(desc, patterns);
    }
    return out.join(QStringLiteral(";;"));
}

Dialogs& dialogs() {
    static QtDialogs qt;
    return g_installed ? *g_installed : qt;
}

void setDialogs(Dialogs* d) {
    g_installed = d;
}

Answer QtDialogs::message(const QString& text, Buttons buttons, Icon icon, const QString& title) {
    QMessageBox box;
    const OwnedDialog owned(&box);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setWindowTitle(title);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    }
    QMessageBox::StandardButtons set;
    // The escape button decides what Escape or closing the window returns.
    QMessageBox::StandardButton escape = QMessageBox::NoButton;
    switch (buttons) {
    case Buttons::Ok:
        set = QMessageBox::Ok;
        escape = QMessageBox::Ok;
        break;
    case Buttons::OkCancel:
        set = QMessageBox::Ok | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    case Buttons::YesNo:
        set = QMessageBox::Yes | QMessageBox::No;
        escape = QMessageBox::No;
        break;
    case Buttons::YesNoCancel:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    case Buttons::RetryCancel:
        set = QMessageBox::Retry | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    }
    box.setStandardButtons(set);
    box.setEscapeButton(escape);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    default:
        // Any unmapped result, such as Cancel or a closed window, gives Cancel, or Ok when Ok is
        // the only button.
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
}

QString fileDialogStart(const FileRequest& request) {
    // An absolute file name is used as it is, folder and all.
    if (!request.fileName.isEmpty() && QFileInfo(request.fileName).isAbsolute())
        return request.fileName;
    // QFileDialog reads a missing folder as a file name to select and opens
    // in the working folder, so fall back to the nearest folder that exists.
    QString folder = request.initialFolder;
    // The loop climbs to the nearest existing folder: "/home/u/gone/deeper" ends at "/home/u". A
    // relative folder that is missing ends empty, because its parent is not absolute.
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        folder = parent == folder || !QFileInfo(parent).isAbsolute() ? QString() : parent;
    }
    if (request.fileName.isEmpty())
        return folder;
    return folder.isEmpty() ? request.fileName : QDir(folder).filePath(request.fileName);
}

bool QtDialogs::openFile(FileRequest& request) {
    // The dialog has no parent widget; OwnedDialog sets its placement instead.
    QFileDialog dialog(nullptr, request.title, fileDialogStart(request),
                       qtFileFilter(request.filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const OwnedDialog owned(&dialog);
    const QString chosen =
        dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    // Cancel and an empty selection are treated alike.
    if (chosen.isEmpty()) {
        if (request.cancelIsFailure)
            throw Failure(QStringLiteral("Cancel was selected."));
        return false;
    }
    request.fileName = QDir::toNativeSeparators(chosen);
    return true;
}

bool QtDialogs::printDialog(QPrinter& printer) {
    QPrintDialog dialog(&printer);
    const OwnedDialog owned(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

ScriptedDialogs::ScriptedDialogs() = default;

ScriptedDialogs::~ScriptedDialogs() {
    // Only restores the previous set while this object is still the installed one, so a later
    // install on top is not undone.
    if (m_installed && g_installed == this)
        setDialogs(m_previous);
}

void ScriptedDialogs::install() {
    if (m_installed)
        return;
    m_previous = g_installed;
    setDialogs(this);
    m_installed = true;
}

void ScriptedDialogs::expectMessage(Answer answer) {
    m_answers.append(answer);
}

void ScriptedDialogs::setNextFileName(const QString& fileName) {
    m_fileAnswers.append(FileAnswer{false, fileName});
}

void ScriptedDialogs::setNextFileCancel() {
    m_fileAnswers.append(FileAnswer{true, {}});
}

void ScriptedDialogs::setNextPrint(bool accept) {
    m_printAnswers.append(accept);
}

void ScriptedDialogs::fail(const QString& what) {
    m_unexpected.append(what);
    if (onUnexpected)
        onUnexpected(what);
}

Answer ScriptedDialogs::message(const QString& text, Buttons buttons, Icon icon,
                                const QString& title) {
    m_messages.append(MessageRecord{text, title, icon, buttons});
    // With no queued answer, the box is recorded as unexpected and answered as if closed.
    if (m_answers.isEmpty()) {
        fail(QStringLiteral("unexpected message box \"%1\" titled \"%2\" (%3)")
                 .arg(text, title, describe(buttons)));
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
    return m_answers.takeFirst();
}

bool ScriptedDialogs::openFile(FileRequest& request) {
    m_files.append(
        FileRecord{request.title, request.filter, request.initialFolder, request.fileName});
    // A file picker with no queued answer behaves as if cancelled.
    FileAnswer answer{true, {}};
    if (m_fileAnswers.isEmpty())
        fail(QStringLiteral("unexpected file picker \"%1\"").arg(request.title));
    else
        answer = m_fileAnswers.takeFirst();
    if (answer.cancel) {
        if (request.cancelIsFailure)
            throw Failure(QStringLiteral("Cancel was selected."));
        return false;
    }
    request.fileName = answer.fileName;
    return true;
}

bool ScriptedDialogs::printDialog(QPrinter&) {
    ++m_prints;
    if (m_printAnswers.isEmpty()) {
        fail(QStringLiteral("unexpected printer dialog"));
        return false;
    }
    return m_printAnswers.takeFirst();
}

// Answers queued but never consumed, across all three queues.
int ScriptedDialogs::pendingAnswers() const {
    return int(m_answers.size() + m_fileAnswers.size() + m_printAnswers.size());
}

// Resets the queues, records and counts. The installation and onUnexpected are left as they are.
void ScriptedDialogs::clear() {
    m_answers.clear();
    m_fileAnswers.clear();
    m_printAnswers.clear();
    m_messages.clear();
    m_files.clear();
    m_prints = 0;
    m_unexpected.clear();
}

} // namespace platform::ui
