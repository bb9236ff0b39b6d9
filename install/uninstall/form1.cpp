#include "install/uninstall/form1.h"

#include "install/common/installpaths.h"
#include "install/common/look.h"
#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/common/programfolder.h"
#include "install/common/record.h"
#include "install/uninstall/module1.h"
#include "platform/system/fileops.h"
#include "platform/system/locations.h"
#include "platform/system/process.h"
#include "platform/system/settingsstore.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "platform/value/failure.h"

#include "ui_form1.h"

#include <QCloseEvent>
#include <QDir>
#include <QStyle>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace uninstall {

using install::InstallDir;
using install::SystemFolder;
using platform::joinPath;
using platform::skip;
namespace fo = platform::fileops;
namespace ui = platform::ui;

namespace {

// The restore set where setup recorded it.
QString restoreFolder() {
    return install::RestoreFolder.isEmpty() ? joinPath(SystemFolder, QStringLiteral("ripvdx3"))
                                            : install::RestoreFolder;
}
QString workFolder() {
    return joinPath(restoreFolder(), QStringLiteral("move"));
}

// Something is still at the path, a dangling link included.
bool present(const QString& path) {
    return !path.isEmpty() && (QFileInfo::exists(path) || fo::isSymLink(path));
}

bool isPlainFile(const QString& path) {
    return fo::fileExists(path) && !fo::isSymLink(path);
}

const QString kRestoreFiles = QStringLiteral("the restore files (rip.cab)");

} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::Form1>()) {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(3000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(250);
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(3000);
    m_ui->setupUi(this);
    install::setDialogLook(this);
    install::fillBackground(m_ui->Frame3, Qt::white);
    // Pages are opaque, so the one on top hides those below it.
    for (QFrame* page : {m_ui->Frame1, m_ui->Frame2, m_ui->Frame4, m_ui->Frame5})
        install::fillBackground(page, install::kWindowBlue);
    install::fillBackground(m_ui->Shape1, install::kBarNavy);
    install::styleHeaderLabel(m_ui->Label1);
    m_ui->Image1->setPixmap(install::logoPicture());
    m_ui->Image2->setPixmap(install::headerPicture());
    QPalette white = m_ui->Text2->palette();
    white.setColor(QPalette::Base, Qt::white);
    m_ui->Text2->setPalette(white);
    // The two choices carry a picture of what they do.
    m_ui->Option1->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    m_ui->Option2->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    setBar(15);
    setPageVisible(m_ui->Frame1, true);
}

Form1::~Form1() = default;

bool Form1::Form_Load() {
    for (QFrame* page : {m_ui->Frame1, m_ui->Frame2, m_ui->Frame4, m_ui->Frame5})
        page->setFrameShape(QFrame::NoFrame);
    // A folder named in bytes that paths cannot carry would lead to another
    // place than the installation's.
    const QString refusal = install::LocationsRefusal(false);
    if (!refusal.isEmpty()) {
        ui::dialogs().message(refusal, ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
        endProgram();
        return false;
    }
    SystemFolder = install::GetSystemFolder();
    // Without it every path would be built at the root.
    if (SystemFolder.isEmpty()) {
        ui::dialogs().message(
            QStringLiteral("Impossible to find the folders of the system, impossible to continue"),
            ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
        endProgram();
        return false;
    }
    return true;
}

void Form1::setPageVisible(QFrame* page, bool visible) {
    page->setVisible(visible);
    // Only the page on top takes input: the covered ones stay out of reach
    // of the keyboard as well as of the mouse.
    bool top = true;
    for (QFrame* p : {m_ui->Frame1, m_ui->Frame2, m_ui->Frame4, m_ui->Frame5}) {
        p->setEnabled(top && !p->isHidden());
        if (!p->isHidden())
            top = false;
    }
}

QString Form1::topPage() const {
    for (QFrame* page : {m_ui->Frame1, m_ui->Frame2, m_ui->Frame4, m_ui->Frame5})
        if (!page->isHidden())
            return page->objectName();
    return QString();
}

bool Form1::timer1On() const {
    return Timer1->isActive();
}
bool Form1::timer2On() const {
    return Timer2->isActive();
}
bool Form1::timer3On() const {
    return Timer3->isActive();
}

void Form1::setBar(float twips) {
    m_bar = twips;
    m_barSteps << twips;
    QRect g = m_ui->Shape1->geometry();
    g.setWidth(std::max(1, int(std::lround(twips / ui::kTwipsPerPixel))));
    m_ui->Shape1->setGeometry(g);
}

void Form1::endProgram() {
    hide();
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    install::EndProgram();
}

void Form1::on_Command4_clicked() {
    endProgram();
}
void Form1::on_Command2_clicked() {
    endProgram();
}
void Form1::on_Command3_clicked() {
    endProgram();
}

void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    if (!install::ProgramEnded())
        install::EndProgram();
}

void Form1::on_Command5_clicked() {
    using namespace install;
    if (!RequireUninstallKey(HKEY_LOCAL_MACHINE, kUninstallKey))
        return;
    CheckSettingsKey(HKEY_CURRENT_USER, kSettingsKeyPrefix + QStringLiteral("Valdrix 3.0"));
    setPageVisible(m_ui->Frame1, false);
    // The folder in its clean form, which the entries of ours name.
    InstallDir = RecordedFolder(
        QueryRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "dirinst", REG_SZ, QVariant())
            .toString());
    DesktopFlag =
        QueryRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "lnkdes", REG_SZ, QVariant())
            .toString();
    MenuFlag = QueryRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "lnkmen", REG_SZ, QVariant())
                   .toString();
    // Every part is looked for where setup put it, not where this run's
    // environment would put it.
    UseRecordedPlaces();
    if (!InstallDir.isEmpty() && fo::folderExists(InstallDir))
        dirFound = 1;
    if (IsOne(DesktopFlag) && !DesktopShortcutFiles(kDesktopShortcut).isEmpty())
        desktopLinkFound = 1;
    if (IsOne(MenuFlag) && fo::folderExists(MenuFolderPath()))
        menuFolderFound = 1;
    if (m_ui->Option2->isChecked()) {
        StartRepair();
        return;
    }
    // Only a folder that the removal will delete needs the warning.
    if (dirFound == 1 && IsValidatedInstallFolder(InstallDir))
        firstMdb = fo::firstMatch(InstallDir, QStringLiteral("*.mdb"));
    if (!firstMdb.isEmpty()) {
        repaint();
        m_ui->Text1->setText(InstallDir);
        return;
    }
    removal();
}

void Form1::on_Command6_clicked() {
    setPageVisible(m_ui->Frame1, true);
}

void Form1::on_Command1_clicked() {
    removal();
}

void Form1::removal() {
    using namespace install;
    m_failed.clear();
    skip([&] { setPageVisible(m_ui->Frame2, false); });
    skip([&] { repaint(); });
    skip([&] { setBar(4000); });
    // Each step is judged by what is left after it: what was gone already
    // counts as removed.
    // The folder goes only when it is plainly an install folder of this
    // user's, damaged or not: a wrong record must not take the home or a
    // system folder with it. A folder refused, or one the record cannot
    // name, keeps the record and the restore set, so that the removal or
    // the repair can run again.
    const QString refusal = InstallFolderRefusal(InstallDir);
    m_keepRecord = InstallDir.isEmpty() || !refusal.isEmpty();
    if (InstallDir.isEmpty())
        m_failed << QStringLiteral("the install folder, left in place: the install record "
                                   "names none that can be read");
    else if (!refusal.isEmpty())
        m_failed << QStringLiteral("the folder %1, left in place: %2").arg(InstallDir, refusal);
    else if (dirFound == 1) {
        skip([&] { fo::deleteFolder(InstallDir); });
        if (present(InstallDir))
            m_failed << QStringLiteral("the folder %1").arg(InstallDir);
    }
    if (desktopLinkFound == 1) {
        for (const QString& link : DesktopShortcutFiles(kDesktopShortcut)) {
            skip([&] { fo::deleteFile(link); });
            if (present(link))
                m_failed << QStringLiteral("the shortcut %1").arg(link);
        }
    }
    // The entries of ours go; the folder too when nothing else is in it.
    if (menuFolderFound == 1) {
        for (const QString& entry : MenuShortcutFiles()) {
            skip([&] { fo::deleteFile(entry); });
            if (present(entry))
                m_failed << QStringLiteral("the shortcut %1").arg(entry);
        }
        // A folder that still holds something of the user's stays, and that
        // is no failure.
        const QString folder = MenuFolderPath();
        if (!fo::isSymLink(folder) && present(folder) &&
            ::rmdir(QFile::encodeName(folder).constData()) != 0 && errno != ENOTEMPTY &&
            errno != EEXIST)
            m_failed << QStringLiteral("the menu folder %1").arg(folder);
    }
    // The submenu's directory entry and merged menu, where they are ours.
    if (IsOne(MenuFlag))
        for (const QString& file : SubmenuFiles()) {
            skip([&] { fo::deleteFile(file); });
            if (present(file))
                m_failed << QStringLiteral("the menu file %1").arg(file);
        }
    if (!m_keepRecord) {
        removeRestoreSet();
        if (present(restoreFolder()))
            m_failed << QStringLiteral("the restore folder %1").arg(restoreFolder());
        bool recordGone = false;
        skip([&] { recordGone = DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallKey); });
        if (!recordGone)
            m_failed << QStringLiteral("the install record");
    }
    if (NoSettingsKey != 1) {
        bool settingsGone = false;
        skip([&] { settingsGone = platform::DeleteSettingsArea(QStringLiteral("Valdrix 3.0")); });
        if (!settingsGone)
            m_failed << QStringLiteral("the settings of Valdrix 3.0");
    }
    skip([&] { setBar(5980); });
    skip([&] { repaint(); });
    Timer1->start();
}

void Form1::removeRestoreSet() {
    const QString restore = restoreFolder();
    // A link in its place goes itself, never what it points to.
    if (fo::isSymLink(restore)) {
        skip([&] { fo::deleteFile(restore); });
        return;
    }
    if (!install::IsOwnFolder(restore))
        return;
    // What setup, the cabinet tools and the repair put there; anything else
    // keeps the folder, which is then listed.
    for (const char* name : {"rip.cab", "rip.cab.part", "expand.exe"})
        if (present(joinPath(restore, name)))
            skip([&] { fo::deleteFile(joinPath(restore, name)); });
    if (present(workFolder()))
        skip([&] { fo::deleteFolder(workFolder()); });
    skip([&] { fo::removeEmptyFolder(restore); });
}

void Form1::on_Timer1_timeout() {
    Timer1->stop();
    if (!m_failed.isEmpty()) {
        QString text =
            QStringLiteral("The removal could not take away:\n") + m_failed.join(QLatin1Char('\n'));
        if (m_keepRecord)
            text += QStringLiteral("\nThe install record and the restore files stay, so that "
                                   "the removal or the repair can run again.");
        ui::dialogs().message(text, ui::Buttons::Ok, ui::Icon::Exclamation,
                              QStringLiteral("Attention"));
        m_ui->Label2->setText(QStringLiteral("Valdrix 3.0 not completely removed"));
    }
    setPageVisible(m_ui->Frame4, false);
    if (present(InstallDir)) {
        // A folder refused is named, never with the advice to remove it.
        if (m_keepRecord)
            m_ui->Label6->setText(QStringLiteral("This folder was left in place:"));
        m_ui->Label6->show();
        m_ui->Text2->show();
        m_ui->Text2->setText(InstallDir);
    }
}

int Form1::s_extractionDeadline = 2400; // ten minutes of 250 ms ticks

void Form1::setExtractionDeadline(int ticks) {
    s_extractionDeadline = ticks;
}

void Form1::StartRepair() {
    m_failed.clear();
    skip([&] { setPageVisible(m_ui->Frame1, false); });
    skip([&] { setPageVisible(m_ui->Frame2, false); });
    skip([&] { m_ui->Frame6->setTitle(QStringLiteral("Restoring files . . .")); });
    // The extractor writes into the working folder and the restore deletes
    // it: both only inside folders of our own, never through a link.
    m_workOk = false;
    m_expandStarted = false;
    m_expandExit = -1;
    m_extractorRefused = false;
    m_expandTimedOut = false;
    m_extractionTicks = 0;
    if (!install::IsOwnFolder(restoreFolder())) {
        m_failed << install::NotOwnFolder(QStringLiteral("restore folder"), restoreFolder());
    } else {
        // What an earlier, cut-short repair left must not be copied back; a
        // link in its place goes itself, not what it points to.
        if (fo::isSymLink(workFolder()) || install::IsOwnFolder(workFolder()))
            skip([&] { fo::deleteFolder(workFolder()); });
        skip([&] { fo::makeFolder(workFolder()); });
        m_workOk = install::IsOwnFolder(workFolder());
        if (!m_workOk)
            m_failed << install::NotOwnFolder(QStringLiteral("working folder"), workFolder());
    }
    // The extractor runs only as setup left it, when setup recorded it.
    const QString extractor = joinPath(restoreFolder(), QStringLiteral("expand.exe"));
    const QMap<QString, install::PackedFile> packed = install::RecordedPackedFiles();
    const auto known = packed.find(QStringLiteral("expand.exe"));
    m_extractorRefused = m_workOk && known != packed.end() && present(extractor) &&
                         !install::Fingerprint(extractor).sameContent(*known);
    if (m_workOk && !m_extractorRefused)
        m_expandStarted = skip([&] {
            expandTask = fo::startHidden(extractor,
                                         {joinPath(restoreFolder(), "rip.cab"),
                                          QStringLiteral("-f:*"), workFolder() + QLatin1Char('/')});
        });
    Timer2->start();
}

void Form1::on_Timer2_timeout() {
    setBar(m_bar + 50.0f);
    if (platform::IsProcessRunning(expandTask, 0)) {
        // An extraction that does not end is stopped, and said so.
        if (++m_extractionTicks < s_extractionDeadline)
            return;
        fo::stopHidden(expandTask);
        m_expandTimedOut = true;
    }
    Timer2->stop();
    // Its status says whether the restore set came out whole.
    m_expandExit = m_expandTimedOut ? -1 : platform::EndedChildExitCode(expandTask);
    expandTask = 0;
    RestoreFiles();
}

void Form1::RestoreFiles() {
    // Without a plain install folder only the system folder is restored.
    const bool installOk = install::IsValidatedInstallFolder(InstallDir);
    m_installOk = installOk;
    QStringList causes, files;
    if (!installOk)
        causes << QStringLiteral("the install folder %1 (not restored)").arg(InstallDir);
    const QString work = workFolder();
    // Still the folders of our own that the extraction filled.
    const bool workOk =
        m_workOk && install::IsOwnFolder(restoreFolder()) && install::IsOwnFolder(work);
    // What setup packed, file by file; an earlier setup recorded nothing,
    // and then only a whole extraction is taken.
    const QMap<QString, install::PackedFile> packed = install::RecordedPackedFiles();
    bool damaged = m_expandExit != 0;
    if (installOk && dirFound != 1)
        skip([&] { fo::makeFolder(InstallDir); });
    const QList<install::RestoredFile> restored = install::RestoredFiles();
    restoreRemaining = 5980.0f - m_bar;
    restoreStep = restoreRemaining / float(restored.size());
    skip([&] { repaint(); });

    QStringList foldersMade;
    for (const install::RestoredFile& r : restored) {
        const QString folder = r.place == 'S'   ? SystemFolder
                               : r.place == 'I' ? InstallDir
                                                : joinPath(InstallDir, r.folder);
        // A sub-folder of the install folder is made when it is missing, and
        // never written through a link in its place.
        if (r.place == 'G' && installOk && !foldersMade.contains(r.folder)) {
            foldersMade << r.folder;
            if (!fo::folderExists(folder) && !fo::isSymLink(folder))
                skip([&] { fo::makeFolder(folder); });
        }
        // A file is copied only when it came out of the restore set whole
        // and as setup packed it: the file in place is never replaced by a
        // worse one.
        const QString member = joinPath(work, r.source);
        const auto facts = packed.find(r.source);
        const bool whole = workOk && m_expandStarted && isPlainFile(member) &&
                           (facts != packed.end() ? install::Fingerprint(member).sameContent(*facts)
                                                  : m_expandExit == 0);
        damaged |= !whole;
        bool copied = false;
        if (whole && (r.place == 'S' || (installOk && !(r.place == 'G' && fo::isSymLink(folder)))))
            copied = skip([&] {
                if (facts != packed.end())
                    QFile::setPermissions(member, facts->executable
                                                      ? QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ExeOwner | QFile::ReadGroup |
                                                            QFile::ExeGroup | QFile::ReadOther |
                                                            QFile::ExeOther
                                                      : QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ReadGroup | QFile::ReadOther);
                fo::copyFile(member, joinPath(folder, r.target));
            });
        // The program leads the files that could not be restored.
        if (!copied && (r.place == 'S' || installOk)) {
            if (r.target == QLatin1String(install::kProgramFile))
                files.prepend(r.target);
            else
                files << r.target;
        }
        setBar(m_bar + restoreStep);
    }
    const QString extractor = joinPath(restoreFolder(), QStringLiteral("expand.exe"));
    if (workOk && m_extractorRefused)
        causes << QStringLiteral("the extractor %1 (not the one setup put there: not run)")
                      .arg(extractor);
    else if (workOk && !m_expandStarted)
        causes << QStringLiteral("the extractor %1 (missing or not executable)").arg(extractor);
    else if (workOk && m_expandTimedOut)
        causes << kRestoreFiles +
                      QStringLiteral(": %1 did not end within ten minutes and was stopped")
                          .arg(extractor);
    else if (workOk && !isPlainFile(joinPath(restoreFolder(), QStringLiteral("rip.cab"))))
        causes << kRestoreFiles;
    else if (workOk && damaged)
        causes << kRestoreFiles + QStringLiteral(": %1 is damaged")
                                      .arg(joinPath(restoreFolder(), QStringLiteral("rip.cab")));
    m_failed << causes << files;

    // Shortcuts to a program that is not there would replace working ones,
    // and a refused install folder gets none: they stay as they were.
    const bool programThere = installOk &&
                              fo::fileExists(joinPath(InstallDir, install::kProgramFile)) &&
                              !fo::isSymLink(joinPath(InstallDir, install::kProgramFile));
    if (!programThere && (IsOne(DesktopFlag) || IsOne(MenuFlag)))
        m_failed << QStringLiteral(
            "the shortcuts, left as they were: the program could not be restored");
    // Files of the user's where shortcuts go are kept, and listed.
    QStringList kept;
    if (programThere && IsOne(DesktopFlag) &&
        !skip([&] { kept += install::CreateDesktopShortcut(install::kDesktopShortcut); }))
        m_failed << QStringLiteral("the shortcut on the desktop");
    if (programThere && IsOne(MenuFlag) &&
        !skip([&] { kept += install::CreateMenuShortcuts(QString()); }))
        m_failed << QStringLiteral("the shortcuts in the programs menu");
    for (const QString& file : kept)
        m_failed << install::KeptFileLine(file);
    m_onlyKept = !kept.isEmpty() && m_failed.size() == kept.size();
    if (workOk)
        skip([&] { fo::deleteFolder(work); });
    skip([&] { repaint(); });
    Timer3->start();
}

void Form1::on_Timer3_timeout() {
    Timer3->stop();
    m_ui->Label6->show();
    m_ui->Text2->hide();
    m_ui->Label2->setText(QStringLiteral("Valdrix 3.0 repaired with success"));
    m_ui->Label6->setText(QStringLiteral("The software is now ready to be used again."));
    if (!m_failed.isEmpty()) {
        ui::dialogs().message(QStringLiteral("The repair could not restore:\n") +
                                  m_failed.join(QLatin1Char('\n')),
                              ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Attention"));
        m_ui->Label2->setText(QStringLiteral("Valdrix 3.0 repaired with errors"));
        // Setup refuses an install folder that exists: after a removal it
        // installs again; a refused folder is not for setup to take. Files
        // of the user's in the way of shortcuts need only be moved.
        m_ui->Label6->setText(
            m_onlyKept    ? QStringLiteral("Move your files listed before, then repair again.")
            : m_installOk ? QStringLiteral("Remove Valdrix 3.0, then run setup again.")
                          : QStringLiteral("Run setup again into another directory."));
    }
    setPageVisible(m_ui->Frame4, false);
}

} // namespace uninstall
