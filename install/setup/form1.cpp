#include "install/setup/form1.h"

#include "install/cabtools/directive.h"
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
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTimer>

#include <unistd.h>

namespace setup {

using install::InstallDir;
using install::SystemFolder;
using platform::joinPath;
using platform::skip;
namespace fo = platform::fileops;
namespace ui = platform::ui;

namespace {

// The files of the restore cabinet, as the directive file names them under
// the payload folder.
QStringList cabinetFiles() {
    QStringList files = install::ProgramFolderTopFiles();
    files << QLatin1String(install::kCabinetProgramFile) << install::ComponentFiles()
          << QStringLiteral("msv/") + install::kRuntimeLibrary;
    for (const QString& folder : install::ProgramFolderSubfolders())
        for (const QString& f : install::ProgramFolderFilesIn(folder))
            files << folder + QLatin1Char('/') + f;
    return files;
}

// The Attention box of the install-folder page.
void attention(const QString& text) {
    ui::dialogs().message(text, ui::Buttons::Ok, ui::Icon::Exclamation,
                          QStringLiteral("Attention"));
}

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
    hide();
    if (m_form2)
        m_form2->unloadAll();
    Timer1->stop();
    install::EndProgram();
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

void Form1::on_Command4_clicked() {
    // The folder is taken in its one clean form, which the record keeps and
    // every later comparison uses.
    InstallDir = install::CleanFolder(m_ui->Text1->text());
    if (InstallDir.isEmpty()) {
        InstallDir = m_ui->Text1->text();
        attention(QStringLiteral(
            "The directory does not exist, click BROWSE to select an existing directory\n"
            "or to create a new one"));
        return;
    }
    m_ui->Text1->setText(InstallDir);
    // What the install record and the desktop entries cannot carry is
    // refused before anything is made.
    if (InstallDir.toUcs4().size() > 1023) {
        attention(QStringLiteral("The installation directory cannot be longer than 1023 "
                                 "characters,\nclick BROWSE to select a shorter one"));
        return;
    }
    const QString refusal = install::DesktopEntryRefusal(InstallDir);
    if (!refusal.isEmpty()) {
        attention(QStringLiteral("The installation directory cannot contain %1\n(menus could not "
                                 "start Valdrix 3.0 from it), click BROWSE to select another one")
                      .arg(refusal));
        return;
    }
    const bool madeParent = makeDefaultParent();
    bool ok = platform::trap([&] {
        fo::makeFolder(InstallDir);
        fo::removeEmptyFolder(InstallDir);
    });
    // The installation makes it again; a cancelled setup leaves nothing.
    if (madeParent)
        skip([&] { fo::removeEmptyFolder(QFileInfo(InstallDir).path()); });
    if (ok) {
        setPageVisible(m_ui->Frame1, false);
        return;
    }
    attention(QStringLiteral(
        "The directory does not exist, click BROWSE to select an existing directory\n"
        "or to create a new one"));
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

void Form1::copyStep(int step, const QString& name, const QString& destination,
                     const std::function<void()>& copy) {
    skip([&] { m_ui->Label7->setText(name); });
    skip([&] { m_ui->Label8->setText(destination); });
    skip([&] { setBar(230 * step); });
    if (!skip(copy))
        m_failed << name;
}

bool Form1::writeDirective() {
    const QString restore = SystemFolder + QStringLiteral("/ripvdx3/");
    QStringList files;
    for (const QString& f : cabinetFiles())
        files << TempFolder + QStringLiteral("vdx3/") + f;
    // Every path is quoted, so that none can pass for a directive; a control
    // character would end the line, and no path holding one is written.
    for (const QString& path : QStringList(restore) + files) {
        const QString c = install::ControlCharacterIn(path);
        if (!c.isEmpty())
            throw platform::Failure(QStringLiteral("%1 holds %2").arg(path, c));
    }
    QStringList lines{QStringLiteral(".OPTION EXPLICIT"),
                      QStringLiteral(".Set Cabinet=off"),
                      QStringLiteral(".Set Compress=off"),
                      QStringLiteral(".Set MaxDiskSize=CDROM"),
                      QStringLiteral(".Set ReservePerCabinetSize=6144"),
                      QStringLiteral(".Set DiskDirectoryTemplate=") + cabtools::quoted(restore),
                      QStringLiteral(".Set CompressionType=MSZIP"),
                      QStringLiteral(".Set CompressionLevel=7"),
                      QStringLiteral(".Set CompressionMemory=21"),
                      QStringLiteral(".Set CabinetNameTemplate=") + QStringLiteral("rip.cab"),
                      QStringLiteral(".Set Cabinet=on"),
                      QStringLiteral(".Set Compress=on")};
    for (const QString& f : files)
        lines << cabtools::quoted(f);
    QByteArray text;
    for (const QString& l : lines)
        text += l.toLocal8Bit() + "\r\n";
    // Written beside its place and renamed onto it: what lies there (a named
    // pipe among them) is never opened.
    platform::replaceFile(PayloadFolder() + QStringLiteral("/rip.ddf"), text,
                          QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

QString Form1::cabinetCause() const {
    const QString maker = joinPath(PayloadFolder(), QStringLiteral("makecab.exe"));
    if (!m_directiveError.isEmpty())
        return m_directiveError;
    if (!m_makecabStarted)
        return QStringLiteral("%1 could not be started").arg(maker);
    if (m_makecabTimedOut)
        return QStringLiteral("%1 did not end within ten minutes and was stopped").arg(maker);
    // The cabinet maker's own word, its first line.
    QByteArray said;
    if (m_makecabErrors && m_makecabErrors->seek(0))
        said = m_makecabErrors->read(4096);
    const QString first = QString::fromLocal8Bit(said).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!first.isEmpty())
        return first;
    return QStringLiteral("%1 ended without writing it").arg(maker);
}

void Form1::on_Command9_clicked() {
    const QString p = PayloadFolder();
    // Whoever can write the payload folder decides what gets installed.
    if (!install::IsPrivateFolder(TempFolder) || !install::IsPrivateFolder(p)) {
        ui::dialogs().message(
            QStringLiteral("The folder of the setup files\n%1\nmust belong to you and no one else "
                           "may write to it, impossible to continue")
                .arg(p),
            ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
        endProgram();
        return;
    }
    m_installing = true;
    m_cabinetTicks = 0;
    m_failed.clear();
    m_keptFiles = false;
    m_barSteps.clear();
    skip([&] { setPageVisible(m_ui->Frame5, false); });
    if (!install::CreateUninstallKey(install::HKEY_LOCAL_MACHINE, install::kUninstallKey)) {
        m_installing = false;
        endProgram();
        return;
    }
    // Our own folders are made now, not before: a setup that ends earlier
    // leaves nothing.
    if (!install::MakePrivateFolder(WindowsFolder) || !install::MakePrivateFolder(SystemFolder))
        m_failed << QStringLiteral("the folder ") + SystemFolder;
    makeDefaultParent();
    if (!skip([&] { fo::makeFolder(InstallDir); }))
        m_failed << QStringLiteral("the folder ") + InstallDir;
    skip([&] { repaint(); });

    // The program folder's files at its top, the program, its sub-folders
    // with their files, then the system folder's files.
    auto file = [&](const QString& name, const QString& folder) {
        return [=] { fo::copyFile(joinPath(p, name), joinPath(folder, name)); };
    };
    int step = 0;
    for (const QString& f : install::ProgramFolderTopFiles())
        copyStep(++step, f, InstallDir, file(f, InstallDir));
    copyStep(++step, install::kProgramFile, InstallDir, file(install::kProgramFile, InstallDir));
    for (const QString& folder : install::ProgramFolderSubfolders())
        copyStep(++step, folder, InstallDir, [&] {
            const QString target = joinPath(InstallDir, folder);
            if (!fo::folderExists(target))
                fo::makeFolder(target);
            for (const QString& f : install::ProgramFolderFilesIn(folder))
                fo::copyFile(joinPath(p, folder + QLatin1Char('/') + f), joinPath(target, f));
        });
    for (const QString& c : install::ComponentFiles())
        copyStep(++step, c, SystemFolder, file(c, SystemFolder));
    copyStep(++step, install::kRuntimeLibrary, SystemFolder, [&] {
        fo::copyFile(joinPath(p, QStringLiteral("msv/") + install::kRuntimeLibrary),
                     joinPath(SystemFolder, install::kRuntimeLibrary));
    });
    copyStep(++step, "uninstallvdx3.exe", SystemFolder, file("uninstallvdx3.exe", SystemFolder));

    skip([&] { m_ui->Frame7->setTitle(QStringLiteral("Creating restore files . . .")); });
    skip([&] { m_ui->Label7->setText(QString()); });
    skip([&] { m_ui->Label8->setText(QString()); });
    skip([&] { setBar(3000); });
    // A copy left by an earlier, cut-short setup must not go into the
    // cabinet in place of this program.
    if (fo::fileExists(joinPath(p, "valdrix 3.0.exe")))
        skip([&] { fo::deleteFile(joinPath(p, "valdrix3.0.exe")); });
    skip([&] { fo::renameFile(joinPath(p, "valdrix 3.0.exe"), joinPath(p, "valdrix3.0.exe")); });
    // What goes into the restore set (the cabinet's files and the
    // extractor), as the repair will check it.
    m_packed.clear();
    const QStringList restoreSet = cabinetFiles() << QStringLiteral("expand.exe");
    for (const QString& f : restoreSet) {
        const install::PackedFile packed = install::Fingerprint(joinPath(p, f));
        if (packed.size >= 0)
            m_packed.insert(f.section(QLatin1Char('/'), -1), packed);
    }
    const QString restore = install::RestoreFolder;
    skip([&] { fo::makeFolder(restore); });
    // Only into a folder of our own: through a link the restore set would
    // overwrite another folder's files.
    m_restoreOk = install::IsOwnFolder(restore);
    if (!m_restoreOk)
        m_failed << install::NotOwnFolder(QStringLiteral("restore folder"), restore);
    m_directiveError.clear();
    m_makecabStarted = false;
    m_makecabTimedOut = false;
    const bool directive = platform::trap([&] { writeDirective(); }, &m_directiveError);
    if (m_restoreOk) {
        if (!skip(
                [&] { fo::copyFile(joinPath(p, "expand.exe"), joinPath(restore, "expand.exe")); }))
            m_failed << QStringLiteral("expand.exe");
        // The old cabinet must not pass for the new one.
        skip([&] { fo::deleteFile(joinPath(restore, "rip.cab")); });
        // What the cabinet maker says of a failure goes into a file of our
        // own, nameless from the start, so that nothing of it is left.
        m_makecabErrors =
            std::make_unique<QTemporaryFile>(TempFolder + QStringLiteral("makecab-XXXXXX"));
        if (m_makecabErrors->open()) {
            ::unlink(QFile::encodeName(m_makecabErrors->fileName()).constData());
            m_makecabErrors->setAutoRemove(false);
        }
        if (directive)
            m_makecabStarted = skip([&] {
                makecabTask = fo::startHidden(
                    joinPath(p, "makecab.exe"), {QStringLiteral("/f"), joinPath(p, "rip.ddf")},
                    m_makecabErrors->isOpen() ? m_makecabErrors->handle() : -1);
            });
    }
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
    const QString p = PayloadFolder();
    skip([&] { m_ui->Frame7->setTitle(QStringLiteral("Deleting temporary files . . .")); });
    skip([&] { m_ui->Label7->setText(QString()); });
    skip([&] { m_ui->Label8->setText(QString()); });
    skip([&] { setBar(6000); });
    // The cabinet, as the repair and the removal will check it; without one,
    // why not.
    const QString cabinet = joinPath(install::RestoreFolder, QStringLiteral("rip.cab"));
    const install::PackedFile made = install::Fingerprint(cabinet);
    if (m_restoreOk && made.size >= 0)
        m_packed.insert(QStringLiteral("rip.cab"), made);
    else if (m_restoreOk)
        m_failed << QStringLiteral("the restore files (rip.cab): ") + cabinetCause();
    m_makecabErrors.reset();

    for (const QString& folder : install::ProgramFolderSubfolders())
        skip([&] { fo::deleteFolder(joinPath(p, folder)); });
    skip([&] { fo::deleteFolder(joinPath(p, "msv")); });
    QStringList known = install::ProgramFolderTopFiles();
    known << QLatin1String(install::kCabinetProgramFile) << install::ComponentFiles()
          << QStringLiteral("uninstallvdx3.exe") << QStringLiteral("makecab.exe")
          << QStringLiteral("rip.ddf") << QStringLiteral("expand.exe");
    for (const QString& name : known)
        skip([&] { fo::deleteFile(joinPath(p, name)); });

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

    using install::HKEY_LOCAL_MACHINE;
    using install::kUninstallKey;
    using install::REG_SZ;
    const QList<std::pair<QString, QVariant>> record{
        {"DisplayName", QStringLiteral("Valdrix 3.0")},
        {"UninstallString", joinPath(SystemFolder, QStringLiteral("uninstallvdx3.exe"))},
        {"dirinst", InstallDir},
        {"lnkdes", m_ui->Check1->isChecked() ? 1 : 0},
        {"lnkmen", m_ui->Check2->isChecked() ? 1 : 0}};
    // Where every part went and what the restore set holds, so that the
    // uninstaller need not ask an environment that may have changed.
    QList<std::pair<QString, QVariant>> places;
    for (const auto& [name, value] : install::PlaceValues())
        places.append({name, value});
    places.append({install::kPackedFilesValue, install::PackedFilesText(m_packed)});
    for (const auto& [name, value] : record + places)
        skip([&] {
            install::SetRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, name, REG_SZ, value);
        });
    // Without its record the installation can be neither removed nor
    // repaired.
    bool recorded = true;
    for (const auto& [name, value] : record)
        recorded &= install::QueryRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, name, REG_SZ,
                                                QVariant()) == value.toString();
    for (const auto& [name, value] : places)
        recorded &= install::RecordedText(name) == value.toString();
    if (!recorded)
        m_failed << QStringLiteral("the install record");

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
    // Setup refuses an install folder that exists, so "run setup again" alone
    // leads nowhere: the repair completes what its restore set holds, the
    // removal clears the way for setup, and without a record only deleting
    // the folder does.
    const QString uninstaller = joinPath(SystemFolder, QStringLiteral("uninstallvdx3.exe"));
    const bool record = !m_failed.contains(QStringLiteral("the install record"));
    const bool removable = record && fo::fileExists(uninstaller);
    const QString restore = install::RestoreFolder;
    // Files of the user's in the way stay there until the user moves them.
    const QString first =
        m_keptFiles ? QStringLiteral("move the files of yours named above elsewhere, then ")
                    : QString();
    if (removable && m_restoreOk && fo::fileExists(joinPath(restore, "rip.cab")) &&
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
    if (m_ui->Check3->isChecked())
        install::OpenUserGuide(joinPath(InstallDir, QStringLiteral("guide/guide.htm")));
    endProgram();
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
