#include "install/setup/form1.h"

#include "install/common/installpaths.h"
#include "install/common/look.h"
#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/common/programfolder.h"
#include "install/common/record.h"
#include "install/setup/form2.h"
#include "install/setup/module1.h"
#include "platform/system/fileops.h"
#include "platform/system/locations.h"
#include "platform/system/process.h"
#include "platform/system/shortcut.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "platform/value/failure.h"

#include "ui_form1.h"

#include <QCloseEvent>
#include <QEventLoopLocker>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

using install::InstallDir;
using install::SystemFolder;
using platform::joinPath;
using platform::skip;
namespace fo = platform::fileops;
namespace ui = platform::ui;

namespace {

// The Attention box of the install-folder page.
void attention(const QString& text) {
    ui::dialogs().message(text, ui::Buttons::Ok, ui::Icon::Exclamation,
                          QStringLiteral("Attention"));
}

void error(const QString& text) {
    ui::dialogs().message(text, ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
}

const QString kDoesNotExist =
    QStringLiteral("The directory does not exist, click BROWSE to select an existing directory\n"
                   "or to create a new one");

} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::Form1>()) {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(250);
    m_ui->setupUi(this);
    install::setDialogLook(this);
    install::fillBackground(m_ui->Frame3, Qt::white);
    // Pages are opaque, so the one on top hides those below it.
    for (QFrame* page : {m_ui->Frame2, m_ui->Frame1, m_ui->Frame5, m_ui->Frame6, m_ui->Frame8})
        install::fillBackground(page, install::kWindowBlue);
    install::fillBackground(m_ui->Picture1, Qt::white);
    install::fillBackground(m_ui->Shape1, install::kBarNavy);
    install::styleHeaderLabel(m_ui->Label1);
    m_ui->Image1->setPixmap(install::logoPicture());
    m_ui->Image2->setPixmap(install::headerPicture());
    setBar(15);
    setPageVisible(m_ui->Frame2, true);
}

Form1::~Form1() = default;

Form2* Form1::picker() const {
    return m_form2;
}

bool Form1::Form_Load() {
    // A folder named in bytes that paths cannot carry would put everything
    // in another place.
    const QString refusal = install::LocationsRefusal(true);
    if (!refusal.isEmpty()) {
        ui::dialogs().message(refusal, ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
        endProgram();
        return false;
    }
    SystemFolder = install::GetSystemFolder();
    TempFolder = install::GetTempFolder();
    WindowsFolder = install::GetWindowsFolder();
    // A folder that cannot be had would put every path at the root.
    if (SystemFolder.isEmpty() || TempFolder.isEmpty() || WindowsFolder.isEmpty()) {
        ui::dialogs().message(
            QStringLiteral("Impossible to find the folders of the system, impossible to continue"),
            ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
        endProgram();
        return false;
    }
    install::UseCurrentPlaces();
    // Our own folders where the uninstaller will look for them: no link on
    // their way, nothing of another user's.
    const QString place = install::SystemPlaceRefusal();
    if (!place.isEmpty()) {
        ui::dialogs().message(QStringLiteral("The folder of the system\n%1\ncannot be used: %2, "
                                             "impossible to continue")
                                  .arg(SystemFolder, place),
                              ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
        endProgram();
        return false;
    }
    for (QFrame* page : {m_ui->Frame2, m_ui->Frame1, m_ui->Frame5, m_ui->Frame6, m_ui->Frame8})
        page->setFrameShape(QFrame::NoFrame);
    // An installation the record names already is said at once: another one
    // would take its record, and the first could no longer be removed.
    if (installRecorded()) {
        endProgram();
        return false;
    }
    return true;
}

bool Form1::installRecorded() const {
    install::RecordedInstall found;
    QString why;
    if (!platform::trap([&] { found = install::ReadRecordedInstall(); }, &why)) {
        error(QStringLiteral("The install record cannot be read:\n%1\nimpossible to continue")
                  .arg(why));
        return true;
    }
    if (!found.present)
        return false;
    // A record "installing" is also what a setup at work has written: while
    // another holds the lock, that one is named, never called cut short.
    if (!m_lock.held()) {
        const QString busy = install::InstallLock::heldElsewhere();
        if (!busy.isEmpty()) {
            error(busy);
            return true;
        }
    }
    // The uninstaller setup put in place, or, when a setup was cut short
    // before that, the one in the payload.
    QString uninstaller = found.uninstaller;
    const QString carried = joinPath(PayloadFolder(), QStringLiteral("uninstallvdx3.exe"));
    if (!fo::fileExists(uninstaller) && fo::fileExists(carried))
        uninstaller = carried;
    if (uninstaller.isEmpty())
        uninstaller = joinPath(SystemFolder, QStringLiteral("uninstallvdx3.exe"));
    const QString folder = found.shownFolder();
    attention(found.finished
                  ? QStringLiteral("Valdrix 3.0 is installed already in\n%1\nTo install it "
                                   "again, first remove it:\nstart %2 and choose REMOVE.")
                        .arg(folder, uninstaller)
                  : QStringLiteral("A setup of Valdrix 3.0 into\n%1\ndid not finish. Before "
                                   "you install again, remove what it left:\nstart %2 and "
                                   "choose REMOVE.")
                        .arg(folder, uninstaller));
    return true;
}

void Form1::setPageVisible(QFrame* page, bool visible) {
    page->setVisible(visible);
    // Only the page on top takes input: the covered ones stay out of reach
    // of the keyboard as well as of the mouse.
    bool top = true;
    for (QFrame* p : {m_ui->Frame2, m_ui->Frame1, m_ui->Frame5, m_ui->Frame6, m_ui->Frame8}) {
        p->setEnabled(top && !p->isHidden());
        if (!p->isHidden())
            top = false;
    }
}

QString Form1::topPage() const {
    for (QFrame* page : {m_ui->Frame2, m_ui->Frame1, m_ui->Frame5, m_ui->Frame6, m_ui->Frame8})
        if (!page->isHidden())
            return page->objectName();
    return QString();
}

bool Form1::timerOn() const {
    return Timer1->isActive();
}

void Form1::setBar(int twips) {
    m_bar = twips;
    if (m_installing)
        m_barSteps << twips;
    QRect g = m_ui->Shape1->geometry();
    g.setWidth(std::max(1, ui::twipsToPixels(twips)));
    m_ui->Shape1->setGeometry(g);
}

void Form1::endProgram() {
    leaveWizard();
    install::EndProgram();
}

void Form1::leaveWizard() {
    m_lock.release();
    hide();
    if (m_form2)
        m_form2->unloadAll();
    Timer1->stop();
}

void Form1::on_Command1_clicked() {
    setPageVisible(m_ui->Frame2, false);
    DriveRoot = install::DriveRoot(WindowsFolder);
    m_ui->Text1->setText(defaultInstallDir());
}

void Form1::on_Command2_clicked() {
    endProgram();
}
void Form1::on_Command3_clicked() {
    endProgram();
}
void Form1::on_Command8_clicked() {
    endProgram();
}

QString Form1::defaultInstallDir() const {
    return joinPath(DriveRoot, QStringLiteral("Programs/Valdrix 3.0"));
}

bool Form1::makeDefaultParent() {
    // Only the default folder's parent, and only in the user's own home: a
    // fresh account has no ~/Programs. mkdir never goes through a link left
    // in its place.
    const QString home = platform::Locations::instance().homeFolder();
    if (InstallDir != defaultInstallDir() || DriveRoot != home + QLatin1Char('/'))
        return false;
    const QString parent = joinPath(home, QStringLiteral("Programs"));
    return skip([&] { fo::makeFolder(parent); });
}

QString Form1::folderRefusal() const {
    // What the install record and the desktop entries cannot carry is
    // refused before anything is made.
    if (InstallDir.toUcs4().size() > 1023)
        return QStringLiteral("The installation directory cannot be longer than 1023 "
                              "characters,\nclick BROWSE to select a shorter one");
    const QString entry = install::DesktopEntryRefusal(InstallDir);
    if (!entry.isEmpty())
        return QStringLiteral("The installation directory cannot contain %1\n(menus could not "
                              "start Valdrix 3.0 from it), click BROWSE to select another one")
            .arg(entry);
    // The removal's own rule: setup installs only where the removal will
    // take the folder away again.
    const QString rule = install::InstallFolderRefusal(InstallDir);
    if (!rule.isEmpty())
        return QStringLiteral("The directory\n%1\ncannot be the installation directory: %2.\n"
                              "Click BROWSE to select another one (its name is always Valdrix "
                              "3.0).")
            .arg(InstallDir, rule);
    struct stat st;
    if (::lstat(QFile::encodeName(InstallDir).constData(), &st) == 0)
        return QStringLiteral("The directory\n%1\nexists already, click BROWSE to select "
                              "another one")
            .arg(InstallDir);
    // Its parent must be a folder the user may make folders in; nothing is
    // made to find out, so a setup stopped here leaves nothing. The default
    // folder's parent is made when the installation starts.
    QString parent = QFileInfo(InstallDir).path();
    const bool defaultParent =
        InstallDir == defaultInstallDir() &&
        DriveRoot == platform::Locations::instance().homeFolder() + QLatin1Char('/') &&
        ::lstat(QFile::encodeName(parent).constData(), &st) != 0 && errno == ENOENT;
    if (defaultParent)
        parent = QFileInfo(parent).path();
    if (::stat(QFile::encodeName(parent).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return kDoesNotExist;
    if (::faccessat(AT_FDCWD, QFile::encodeName(parent).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral("You may not make folders in\n%1\nclick BROWSE to select another "
                              "directory")
            .arg(parent);
    return QString();
}

void Form1::on_Command4_clicked() {
    // The folder is taken in its one clean form, which the record keeps and
    // every later comparison uses.
    InstallDir = install::CleanFolder(m_ui->Text1->text());
    if (InstallDir.isEmpty()) {
        InstallDir = m_ui->Text1->text();
        attention(kDoesNotExist);
        return;
    }
    m_ui->Text1->setText(InstallDir);
    const QString refusal = folderRefusal();
    if (!refusal.isEmpty()) {
        attention(refusal);
        return;
    }
    setPageVisible(m_ui->Frame1, false);
}

void Form1::on_Command5_clicked() {
    setEnabled(false);
    m_form2 = new Form2(this);
    m_form2->Form_Load();
    m_form2->show();
}

void Form1::on_Command6_clicked() {
    setPageVisible(m_ui->Frame2, true);
}
void Form1::on_Command7_clicked() {
    setPageVisible(m_ui->Frame1, true);
}

void Form1::runStep(const install::PlanStep& step) {
    if (!step.name.isNull())
        skip([&] { m_ui->Label7->setText(step.name); });
    if (!step.destination.isNull())
        skip([&] { m_ui->Label8->setText(step.destination); });
    if (step.bar)
        skip([&] { setBar(step.bar); });
    install::RunPlanStep(step, m_failed);
}

QList<std::pair<QString, QString>> Form1::recordValues() const {
    QList<std::pair<QString, QString>> values{
        {"DisplayName", QStringLiteral("Valdrix 3.0")},
        {"UninstallString", joinPath(SystemFolder, QStringLiteral("uninstallvdx3.exe"))},
        {"dirinst", InstallDir},
        {"lnkdes", m_ui->Check1->isChecked() ? "1" : "0"},
        {"lnkmen", m_ui->Check2->isChecked() ? "1" : "0"}};
    // Where every part goes, so that the uninstaller need not ask an
    // environment that may have changed.
    values += install::PlaceValues();
    return values;
}

void Form1::on_Command9_clicked() {
    const QString p = PayloadFolder();
    // Whoever can write the payload folder decides what gets installed.
    if (!install::IsPrivateFolder(TempFolder) || !install::IsPrivateFolder(p)) {
        error(QStringLiteral("The folder of the setup files\n%1\nmust belong to you and no one "
                             "else may write to it, impossible to continue")
                  .arg(p));
        endProgram();
        return;
    }
    // One installer at a time, and never over an installation that is
    // recorded: the record is read again under the lock.
    const QString busy = m_lock.take();
    if (!busy.isEmpty()) {
        error(busy);
        endProgram();
        return;
    }
    // A record an earlier setup wrote elsewhere comes into the one place.
    skip([&] { install::AdoptEarlierRecord(); });
    if (installRecorded()) {
        endProgram();
        return;
    }
    // The folder may have been made since the folder page.
    const QString refusal = folderRefusal();
    if (!refusal.isEmpty()) {
        m_lock.release();
        attention(refusal);
        setPageVisible(m_ui->Frame1, true);
        return;
    }
    m_installing = true;
    m_cabinetTicks = 0;
    m_makecabTimedOut = false;
    m_failed.clear();
    m_keptFiles = false;
    m_barSteps.clear();
    skip([&] { setPageVisible(m_ui->Frame5, false); });
    if (!install::CreateUninstallKey(install::HKEY_LOCAL_MACHINE, install::kUninstallKey)) {
        m_installing = false;
        endProgram();
        return;
    }
    // The whole record first, in one write: whatever instant a kill comes
    // at, the record names every part made so far, and the removal finds
    // them.
    QString why;
    QList<std::pair<QString, QString>> values = recordValues();
    values.append({install::kStateValue, install::kStateInstalling});
    if (!platform::trap([&] { install::WriteRecordValues(values); }, &why)) {
        skip([&] {
            install::DeleteRegistryKey(install::HKEY_LOCAL_MACHINE, install::kUninstallKey);
        });
        m_installing = false;
        error(QStringLiteral("The install record cannot be written:\n%1\nimpossible to continue")
                  .arg(why));
        endProgram();
        return;
    }
    // Our own folders are made now, not before: a setup that ends earlier
    // leaves nothing. Nothing is copied into a folder that this setup did
    // not make.
    if (!install::MakePrivateFolder(WindowsFolder) || !install::MakePrivateFolder(SystemFolder))
        m_failed << QStringLiteral("the folder ") + SystemFolder;
    makeDefaultParent();
    if (!platform::trap([&] { fo::makeFolder(InstallDir); }, &why)) {
        skip([&] {
            install::DeleteRegistryKey(install::HKEY_LOCAL_MACHINE, install::kUninstallKey);
        });
        m_installing = false;
        m_lock.release();
        error(QStringLiteral("The installation directory cannot be made:\n%1").arg(why));
        endProgram();
        return;
    }
    skip([&] { repaint(); });

    m_plan = std::make_unique<install::InstallPlan>(p);
    for (const install::PlanStep& step : m_plan->copySteps())
        runStep(step);
    skip([&] { m_ui->Frame7->setTitle(QStringLiteral("Creating restore files . . .")); });
    skip([&] { m_ui->Label7->setText(QString()); });
    skip([&] { m_ui->Label8->setText(QString()); });
    skip([&] { setBar(3000); });
    for (const install::PlanStep& step : m_plan->restoreSetSteps())
        runStep(step);
    makecabTask = m_plan->makecab();
    Timer1->start();
}

int Form1::s_cabinetDeadline = 2400; // ten minutes of 250 ms ticks

void Form1::setCabinetDeadline(int ticks) {
    s_cabinetDeadline = ticks;
}

void Form1::on_Timer1_timeout() {
    setBar(m_bar + 35);
    // A cabinet maker that does not end is stopped: the installation ends
    // without a restore set, and says so.
    if (platform::IsProcessRunning(makecabTask, 0) && ++m_cabinetTicks < s_cabinetDeadline)
        return;
    if (platform::IsProcessRunning(makecabTask, 0)) {
        fo::stopHidden(makecabTask);
        m_makecabTimedOut = true;
    }
    Timer1->stop();
    makecabTask = 0;
    FinishInstall();
}

void Form1::FinishInstall() {
    skip([&] { m_ui->Frame7->setTitle(QStringLiteral("Deleting temporary files . . .")); });
    skip([&] { m_ui->Label7->setText(QString()); });
    skip([&] { m_ui->Label8->setText(QString()); });
    skip([&] { setBar(6000); });
    // The cabinet, as the repair will check it; without one, why not.
    QString cause;
    if (!m_plan->takeCabinet(m_makecabTimedOut, &cause) && m_plan->restoreFolderOk())
        m_failed << QStringLiteral("the restore files (rip.cab): ") + cause;
    // The payload's uninstaller stays when none could be put in place: it
    // is then the one that can remove this installation.
    const bool uninstallerInPlace =
        fo::fileExists(joinPath(SystemFolder, QStringLiteral("uninstallvdx3.exe")));
    for (const install::PlanStep& step : m_plan->payloadCleanupSteps())
        if (uninstallerInPlace || step.name != QLatin1String("uninstallvdx3.exe"))
            install::RunPlanStep(step, m_failed);

    // Files of the user's where shortcuts go are kept, and listed.
    QStringList kept;
    if (m_ui->Check1->isChecked() &&
        !skip([&] { kept += install::CreateDesktopShortcut(install::kDesktopShortcut); }))
        m_failed << QStringLiteral("the shortcut on the desktop");
    if (m_ui->Check2->isChecked() &&
        !skip([&] { kept += install::CreateMenuShortcuts(QString()); }))
        m_failed << QStringLiteral("the shortcuts in the programs menu");
    for (const QString& file : kept)
        m_failed << install::KeptFileLine(file);
    m_keptFiles = !kept.isEmpty();

    // What the restore set holds, and that the installation ended.
    QList<std::pair<QString, QString>> values = recordValues();
    values.append({install::kPackedFilesValue, install::PackedFilesText(m_plan->packed())});
    values.append({install::kStateValue, install::kStateInstalled});
    skip([&] { install::WriteRecordValues(values); });
    // Without its record the installation can be neither removed nor
    // repaired.
    bool recorded = true;
    for (const auto& [name, value] : values)
        recorded &= install::RecordedText(name) == value;
    if (!recorded)
        m_failed << QStringLiteral("the install record");
    m_lock.release();

    if (!m_failed.isEmpty()) {
        ui::dialogs().message(QStringLiteral("The installation could not complete these steps:\n") +
                                  m_failed.join(QLatin1Char('\n')) + QLatin1Char('\n') + advice(),
                              ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Attention"));
        m_ui->Label4->setText(QStringLiteral(
            "Installation of Valdrix 3.0 completed with errors: some files are missing."));
    }
    skip([&] { setBar(6460); });
    m_installing = false;
    skip([&] { setPageVisible(m_ui->Frame6, false); });
}

QString Form1::advice() const {
    // Setup refuses while an installation is recorded, so "run setup again"
    // alone leads nowhere: the repair completes what its restore set holds,
    // and the removal, which the record written at the start lets find
    // every part, clears the way for setup.
    QString uninstaller = joinPath(SystemFolder, QStringLiteral("uninstallvdx3.exe"));
    if (!fo::fileExists(uninstaller))
        uninstaller = joinPath(PayloadFolder(), QStringLiteral("uninstallvdx3.exe"));
    const bool complete = !m_failed.contains(QStringLiteral("the install record"));
    const bool removable = fo::fileExists(uninstaller);
    const QString restore = install::RestoreFolder;
    // Files of the user's in the way stay there until the user moves them.
    const QString first =
        m_keptFiles ? QStringLiteral("move the files of yours named above elsewhere, then ")
                    : QString();
    if (complete && removable && m_plan && m_plan->restoreFolderOk() &&
        fo::fileExists(joinPath(restore, "rip.cab")) &&
        fo::fileExists(joinPath(restore, "expand.exe")))
        return QStringLiteral("To complete it, %1start %2 and choose REPAIR.")
            .arg(first, uninstaller);
    if (removable)
        return QStringLiteral("To complete it, %1start %2 and choose REMOVE, then run setup again.")
            .arg(first, uninstaller);
    return QStringLiteral("To complete it, %1delete the folder %2, then run setup again.")
        .arg(first, InstallDir);
}

void Form1::on_Command10_clicked() {
    if (!m_ui->Check3->isChecked()) {
        endProgram();
        return;
    }
    // The wizard goes at once; the program ends once the opener has said
    // whether a browser took the guide, however long it takes (it may wait
    // for the browser it starts). Without one the user gets the page's path
    // to open it by hand.
    const QString guide = joinPath(InstallDir, QStringLiteral("guide/guide.htm"));
    // Held until the verdict: no window closed meanwhile ends the program.
    auto running = std::make_shared<QEventLoopLocker>();
    leaveWizard();
    install::OpenUserGuide(guide, [guide, running](bool opened) {
        if (!opened)
            attention(QStringLiteral("No program to show web pages was found. Open the user "
                                     "guide with a web browser:\n\n%1")
                          .arg(guide));
        install::EndProgram();
    });
}

void Form1::closeEvent(QCloseEvent* event) {
    // A half installation would leave a bare install record behind; while
    // the picker is open the wizard takes no input, its close box included.
    if (m_installing || !isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_form2)
        m_form2->unloadAll();
    if (!install::ProgramEnded())
        install::EndProgram();
}

} // namespace setup
