#include "install/uninstall/form1.h"

#include "install/common/installpaths.h"
#include "install/common/look.h"
#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/common/programfolder.h"
#include "install/common/record.h"
#include "install/common/restoreplan.h"
#include "install/uninstall/module1.h"
#include "platform/system/filefacts.h"
#include "platform/system/fileops.h"
#include "platform/system/locations.h"
#include "platform/system/process.h"
#include "platform/system/settingsstore.h"
#include "platform/system/shortcut.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "platform/value/failure.h"

#include "ui_form1.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <sys/stat.h>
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
    return install::RestoreFolderPath();
}
QString workFolder() {
    return install::WorkFolderPath();
}

// Something is still at the path, a dangling link included.
bool present(const QString& path) {
    return !path.isEmpty() && (QFileInfo::exists(path) || fo::isSymLink(path));
}

// Whether a file is the program's settings file as the settings store
// writes it: a regular file of ours (no link) of lines that are sections,
// keys with their values, or blank. Anything else at its name is the
// user's.
bool isSettingsFile(const QString& path) {
    QByteArray text;
    platform::FileFacts facts;
    if (!skip([&] { text = fo::readWholeFile(path, 1 << 20, &facts); }) || !facts.ownedByUs())
        return false;
    const QString lines = QString::fromUtf8(text);
    if (lines.toUtf8() != text)
        return false;
    for (const QString& raw : lines.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.isEmpty() &&
            !(line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) &&
            line.indexOf(QLatin1Char('=')) < 1)
            return false;
    }
    return true;
}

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
    m_lock.release();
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
    // A record an earlier setup wrote where the state folder then was is
    // moved, under the lock, into the one place where every run looks.
    QString earlier;
    skip([&] { earlier = EarlierRecordFile(); });
    if (!earlier.isEmpty()) {
        const QString busy = m_lock.take();
        if (!busy.isEmpty()) {
            ui::dialogs().message(busy, ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
            endProgram();
            return;
        }
        skip([&] { AdoptEarlierRecord(); });
    }
    if (!RequireUninstallKey(HKEY_LOCAL_MACHINE, kUninstallKey))
        return;
    // One installer at a time: a setup or another uninstaller at work would
    // change what this one reads and removes. The record is looked for again
    // under the lock: a removal that just ended took it.
    const QString busy = m_lock.take();
    if (!busy.isEmpty()) {
        ui::dialogs().message(busy, ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
        endProgram();
        return;
    }
    if (!RequireUninstallKey(HKEY_LOCAL_MACHINE, kUninstallKey))
        return;
    // A setup cut short made only part of the installation, and its
    // restore set may be missing or half made: nothing whole to repair. The
    // removal takes what it left; the page stays for it.
    if (m_ui->Option2->isChecked()) {
        RecordedInstall found;
        skip([&] { found = ReadRecordedInstall(); });
        if (found.present && !found.finished) {
            m_lock.release();
            ui::dialogs().message(
                QStringLiteral("The setup of Valdrix 3.0 into\n%1\ndid not finish: there is no "
                               "whole installation to repair.\nChoose REMOVE to take away what "
                               "it left, then run setup again.")
                    .arg(found.shownFolder()),
                ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Attention"));
            return;
        }
    }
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
    // A record cut short says nothing of the shortcuts: the removal then
    // looks for those of ours all the same.
    if (lookForShortcuts(DesktopFlag) && !DesktopShortcutFiles(kDesktopShortcut).isEmpty())
        desktopLinkFound = 1;
    if (lookForShortcuts(MenuFlag) && fo::folderExists(MenuFolderPath()))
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

bool Form1::lookForShortcuts(const QString& flag) const {
    // Only the removal: the repair makes again only what the record asks.
    return IsOne(flag) || (flag.isEmpty() && !m_ui->Option2->isChecked());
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
    // system folder with it. A folder refused stays and is named; the rest
    // goes, the record too, so that setup can run again (it refuses while an
    // installation is recorded): no state is one that no run gets out of.
    // A folder too long for the record's value is refused too.
    const bool named = !RecordedText(QStringLiteral("dirinst")).isEmpty();
    const QString refusal = InstallDir.isEmpty() && named
                                ? QStringLiteral("the install record names it with more than 1023 "
                                                 "characters")
                                : InstallFolderRefusal(InstallDir);
    m_folderRefused = named && !refusal.isEmpty();
    if (!named)
        m_failed << QStringLiteral("the install folder: the install record names none (if "
                                   "Valdrix 3.0 is still in a folder, delete that folder)");
    else if (InstallDir.isEmpty())
        m_failed << QStringLiteral("the install folder, left in place: %1").arg(refusal);
    else if (!refusal.isEmpty())
        m_failed << QStringLiteral("the folder %1, left in place: %2").arg(InstallDir, refusal);
    else if (dirFound == 1) {
        skip([&] { fo::deleteFolder(InstallDir); });
        if (present(InstallDir))
            m_failed << QStringLiteral("the folder %1").arg(InstallDir);
    }
    // A place that is not where setup puts its part is not touched, and is
    // named.
    const bool desktop = lookForShortcuts(DesktopFlag), menu = lookForShortcuts(MenuFlag);
    const QString systemRefusal = SystemPlaceRefusal();
    const QString desktopRefusal = IsOne(DesktopFlag) ? DesktopPlaceRefusal() : QString();
    const QString menuRefusal = IsOne(MenuFlag) ? MenuPlaceRefusal() : QString();
    const QString mergedRefusal = IsOne(MenuFlag) ? MergedPlaceRefusal() : QString();
    if (!systemRefusal.isEmpty())
        m_failed << QStringLiteral("the restore folder %1, left in place: %2")
                        .arg(restoreFolder(), systemRefusal);
    if (!desktopRefusal.isEmpty())
        m_failed
            << QStringLiteral("the shortcut on the desktop, left in place: %1").arg(desktopRefusal);
    if (!menuRefusal.isEmpty())
        m_failed << QStringLiteral("the shortcuts in the programs menu, left in place: %1")
                        .arg(menuRefusal);
    if (!mergedRefusal.isEmpty())
        m_failed << QStringLiteral("the menu file %1, left in place: %2")
                        .arg(MergedMenuFile(), mergedRefusal);
    // What a shortcut's write cut short left beside it goes with it.
    for (const QString& file : InstallTemporaries())
        skip([&] { fo::deleteFile(file); });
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
    }
    // The submenu's directory entry and merged menu, where they are ours,
    // and what a write of a shortcut file that was cut short left.
    QStringList files;
    if (menu)
        files << SubmenuFiles();
    if (desktop || menu)
        files << ShortcutTemporaries();
    for (const QString& file : files) {
        skip([&] { fo::deleteFile(file); });
        if (present(file))
            m_failed << QStringLiteral("the menu file %1").arg(file);
    }
    const QString folder = MenuFolderPath();
    if (menuFolderFound == 1 && menuRefusal.isEmpty() && !fo::isSymLink(folder) &&
        present(folder) && ::rmdir(QFile::encodeName(folder).constData()) != 0 &&
        errno != ENOTEMPTY && errno != EEXIST)
        m_failed << QStringLiteral("the menu folder %1").arg(folder);
    if (systemRefusal.isEmpty()) {
        removeRestoreSet();
        if (present(restoreFolder()))
            m_failed << QStringLiteral("the restore folder %1").arg(restoreFolder());
        for (const QString& file : SystemTemporaries()) {
            skip([&] { fo::deleteFile(file); });
            if (present(file))
                m_failed << QStringLiteral("the file %1").arg(file);
        }
    }
    // The settings lie beside the merged menu's folder, made or not.
    removeSettings(MergedPlaceRefusal().isEmpty());
    // The record goes last: a removal cut short before it runs again.
    bool recordGone = false;
    skip([&] { recordGone = DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallKey); });
    if (!recordGone)
        m_failed << QStringLiteral("the install record");
    m_lock.release();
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
    // Everything in the restore folder is ours by its place: setup made the
    // folder inside the system folder of ours, and only setup, the cabinet
    // maker, the repair and its extractor write there.
    if (install::IsOwnFolder(restore))
        skip([&] { fo::deleteFolder(restore); });
}

void Form1::removeSettings(bool recordedToo) {
    // Where setup's session kept the program's settings, and where this
    // session keeps them: both are the program's, when what lies there is
    // a settings file of ours; anything else is the user's and stays.
    QStringList files;
    if (recordedToo && !install::SettingsFile.isEmpty())
        files << install::SettingsFile;
    const QString here = platform::IniSettingsStore::fileFor(QStringLiteral("Valdrix 3.0"));
    if (!files.contains(here))
        files << here;
    for (const QString& file : files) {
        if (!present(file))
            continue;
        // A link (a dotfile manager's) goes itself; what it leads to stays.
        if (!fo::isSymLink(file) && !isSettingsFile(file)) {
            m_failed << QStringLiteral("the file %1, left in place: it is no settings file of "
                                       "Valdrix 3.0")
                            .arg(file);
            continue;
        }
        skip([&] { fo::deleteFile(file); });
        if (present(file))
            m_failed << QStringLiteral("the settings of Valdrix 3.0 %1").arg(file);
    }
}

void Form1::on_Timer1_timeout() {
    Timer1->stop();
    if (!m_failed.isEmpty()) {
        const QString text =
            QStringLiteral("The removal could not take away:\n") + m_failed.join(QLatin1Char('\n'));
        ui::dialogs().message(text, ui::Buttons::Ok, ui::Icon::Exclamation,
                              QStringLiteral("Attention"));
        m_ui->Label2->setText(QStringLiteral("Valdrix 3.0 not completely removed"));
    }
    setPageVisible(m_ui->Frame4, false);
    if (present(InstallDir)) {
        // A folder refused is named, never with the advice to remove it.
        if (m_folderRefused)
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
    m_diskFull = false;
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
    const QString systemRefusal = install::SystemPlaceRefusal();
    if (!systemRefusal.isEmpty()) {
        m_failed << QStringLiteral("the restore folder %1 (not used: %2)")
                        .arg(restoreFolder(), systemRefusal);
    } else if (!install::IsOwnFolder(restoreFolder())) {
        m_failed << install::NotOwnFolder(QStringLiteral("restore folder"), restoreFolder());
    } else {
        // What a copy that was cut short left in the system folder goes.
        for (const QString& file : install::SystemTemporaries() + install::InstallTemporaries())
            skip([&] { fo::deleteFile(file); });
        // What an earlier, cut-short repair left is taken away, never copied
        // back; nothing is extracted beside files of another's.
        if (!install::ClearWorkFolder(workFolder())) {
            m_failed << QStringLiteral("the working folder %1 (it holds files that are not the "
                                       "repair's: left as they are)")
                            .arg(workFolder());
        } else {
            // A disk with no room for it is named, never the folder.
            QStringList full;
            const QString cause = install::MakeFolderCause(workFolder(), full);
            m_diskFull = !full.isEmpty();
            m_workOk = cause.isEmpty() && install::IsOwnFolder(workFolder());
            if (!cause.isEmpty())
                m_failed << QStringLiteral("the working folder %1 (not made: %2)")
                                .arg(workFolder(), cause);
            else if (!m_workOk)
                m_failed << install::NotOwnFolder(QStringLiteral("working folder"), workFolder());
        }
    }
    // The extractor runs only as setup left it, when setup recorded it, and
    // only on a cabinet that is a regular file: it is never left waiting on a
    // named pipe.
    const QString extractor = joinPath(restoreFolder(), QStringLiteral("expand.exe"));
    const QString cabinet = joinPath(restoreFolder(), QStringLiteral("rip.cab"));
    const QMap<QString, install::PackedFile> packed = install::RecordedPackedFiles();
    const auto known = packed.find(QStringLiteral("expand.exe"));
    m_extractorRefused = m_workOk && known != packed.end() && present(extractor) &&
                         !install::Fingerprint(extractor).sameContent(*known);
    m_cabinetOk = platform::fileFacts(cabinet).regular(); // itself, no link
    // What the extractor says of a failure names its cause.
    m_expandMessages = std::make_unique<install::ToolMessages>();
    if (m_workOk && !m_extractorRefused && m_cabinetOk)
        m_expandStarted = skip([&] {
            expandTask = fo::startHidden(
                extractor, {cabinet, QStringLiteral("-f:*"), workFolder() + QLatin1Char('/')},
                m_expandMessages->fd());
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
    install::Extraction extraction;
    extraction.workOk = m_workOk;
    extraction.started = m_expandStarted;
    extraction.extractorRefused = m_extractorRefused;
    extraction.cabinetOk = m_cabinetOk;
    extraction.timedOut = m_expandTimedOut;
    extraction.exitCode = m_expandExit;
    if (m_expandMessages)
        extraction.said = m_expandMessages->firstLine();
    m_expandMessages.reset();
    install::RestorePlan plan(extraction, dirFound == 1);
    plan.prepare();
    restoreRemaining = 5980.0f - m_bar;
    restoreStep = restoreRemaining / float(plan.files().size());
    skip([&] { repaint(); });
    // The bar takes its step after each file, copied or not.
    for (qsizetype i = 0; i < plan.files().size(); ++i) {
        plan.restore(i);
        setBar(m_bar + restoreStep);
    }
    m_failed << plan.failures();
    m_diskFull = m_diskFull || plan.diskFull();
    m_extractorStopped = plan.extractorStopped();

    // Shortcuts to a program that is not there would replace working ones,
    // and a refused install folder gets none: they stay as they were.
    const bool programThere = plan.programThere();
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
    if (m_workOk && install::IsOwnFolder(restoreFolder()) &&
        !install::ClearWorkFolder(workFolder()))
        m_failed << QStringLiteral("the working folder %1").arg(workFolder());
    m_lock.release();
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
        // Setup refuses while an installation is recorded: after a removal
        // (which leaves a refused folder as it is, and names it) it installs
        // again. Files of the user's in the way of shortcuts need only be
        // moved; a full disk needs room.
        m_ui->Label6->setText(
            m_onlyKept   ? QStringLiteral("Move your files listed before, then repair again.")
            : m_diskFull ? QStringLiteral("Make room on the disk named before, then repair again.")
            : m_extractorStopped
                ? QStringLiteral("Run the repair again: it may complete what this one began.")
                : QStringLiteral("Remove Valdrix 3.0, then run setup again."));
    }
    setPageVisible(m_ui->Frame4, false);
}

} // namespace uninstall
