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
#include "platform/system/shortcut.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "platform/value/failure.h"

#include "ui_form1.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QStyle>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <dirent.h>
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

// A regular file itself (no link, no named pipe, no folder).
bool isPlainFile(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

const QString kRestoreFiles = QStringLiteral("the restore files (rip.cab)");

// The largest file the restore set holds, read whole.
constexpr qint64 kLargestFile = qint64(1) << 30;

// A plain file of ours, read whole through one descriptor (so what is
// checked is what is copied); its permission bits into `mode`.
bool readOwnFile(const QString& path, QByteArray* data, mode_t* mode) {
    return skip([&] {
        QFile in;
        const int fd = fo::openPlainFile(path);
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || st.st_size > kLargestFile ||
            !in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw platform::Failure(QStringLiteral("Cannot read %1").arg(path));
        }
        *mode = st.st_mode;
        *data = in.readAll();
        if (in.error() != QFileDevice::NoError || qint64(data->size()) != qint64(st.st_size))
            throw platform::Failure(QStringLiteral("Cannot read %1").arg(path));
    });
}

bool isNumber(const QByteArray& name) {
    bool number = false;
    name.toULongLong(&number);
    return number && !name.isEmpty() && name.front() != '+' && name.front() != '-';
}

// The entries of a folder as bytes, and each one's facts (not followed).
QList<std::pair<QByteArray, struct stat>> entriesOf(const QByteArray& folder) {
    QList<std::pair<QByteArray, struct stat>> entries;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d)) {
            struct stat st;
            if (qstrcmp(e->d_name, ".") && qstrcmp(e->d_name, "..") &&
                ::lstat((folder + '/' + e->d_name).constData(), &st) == 0)
                entries.append({QByteArray(e->d_name), st});
        }
        ::closedir(d);
    }
    return entries;
}

bool ownPlain(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Whether an entry of the working folder is what the repair and its
// extractor leave there: a member as the extractor writes it (a plain file
// of ours named as a member of the restore set: the extractor writes those
// names, over whatever is there), or its scratch folder (".expand-XXXXXX"
// of ours, holding only plain files named by numbers).
bool isRepairLeftover(const QByteArray& folder, const QByteArray& name, const struct stat& st) {
    static const QList<QByteArray> members = [] {
        QList<QByteArray> names;
        for (const install::RestoredFile& r : install::RestoredFiles())
            names << QFile::encodeName(r.source);
        return names;
    }();
    if (ownPlain(st))
        return members.contains(name);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || !name.startsWith(".expand-") ||
        name.size() != 14)
        return false;
    for (const auto& [inner, facts] : entriesOf(folder + '/' + name))
        if (!ownPlain(facts) || !isNumber(inner))
            return false;
    return true;
}

// Takes away what the repair left in its working folder, then the folder
// when nothing else is in it (a link in its place goes itself); true when
// it is gone.
bool clearWorkFolder(const QString& work) {
    if (fo::isSymLink(work))
        skip([&] { fo::deleteFile(work); });
    if (!present(work))
        return true;
    if (!install::IsOwnFolder(work))
        return false;
    const QByteArray folder = QFile::encodeName(work);
    for (const auto& [name, st] : entriesOf(folder))
        if (isRepairLeftover(folder, name, st)) {
            const QString entry = QFile::decodeName(folder + '/' + name);
            skip([&] { S_ISDIR(st.st_mode) ? fo::deleteFolder(entry) : fo::deleteFile(entry); });
        }
    return ::rmdir(folder.constData()) == 0;
}

// Whether an entry of the restore folder is what a cabinet maker that was
// stopped left: its temporary (".rip.cab-XXXXXX", or "rip.cab.part" as an
// earlier version named it), a plain file of ours holding the start of a
// cabinet or nothing yet.
bool isCabinetLeftover(const QString& folder, const QByteArray& name, const struct stat& st) {
    const bool named =
        (name.startsWith(".rip.cab-") && name.size() == 15) || name == "rip.cab.part";
    if (!named || !ownPlain(st))
        return false;
    QByteArray head;
    return skip([&] {
               QFile in;
               if (in.open(fo::openPlainFile(joinPath(folder, QFile::decodeName(name))),
                           QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                   head = in.read(4);
           }) &&
           (head.isEmpty() || head == "MSCF");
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
    // A place that is not where setup puts its part is not touched; it keeps
    // the record, as a refused install folder does.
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
    m_keepRecord |= !(systemRefusal + desktopRefusal + menuRefusal + mergedRefusal).isEmpty();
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
        if (menuRefusal.isEmpty() && !fo::isSymLink(folder) && present(folder) &&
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
    // The settings lie beside the merged menu's folder, made or not.
    removeSettings(MergedPlaceRefusal().isEmpty());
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
    // The cabinet and the extractor only as setup recorded them; anything
    // else keeps the folder, which is then listed.
    const QMap<QString, install::PackedFile> packed = install::RecordedPackedFiles();
    for (const QString& name : {QStringLiteral("rip.cab"), QStringLiteral("expand.exe")}) {
        const QString file = joinPath(restore, name);
        if (!present(file))
            continue;
        const auto facts = packed.find(name);
        if (facts != packed.end() && install::Fingerprint(file).sameContent(*facts))
            skip([&] { fo::deleteFile(file); });
        else
            m_failed << QStringLiteral("the file %1, left in place: it is not the one setup put "
                                       "there")
                            .arg(file);
    }
    for (const auto& [name, st] : entriesOf(QFile::encodeName(restore)))
        if (isCabinetLeftover(restore, name, st))
            skip([&] { fo::deleteFile(joinPath(restore, QFile::decodeName(name))); });
    clearWorkFolder(workFolder());
    skip([&] { fo::removeEmptyFolder(restore); });
}

void Form1::removeSettings(bool recordedToo) {
    // Where setup's session kept the program's settings, and where this
    // session keeps them: both are the program's. A link goes itself;
    // anything but a plain file is no settings file and stays.
    QStringList files;
    if (recordedToo && !install::SettingsFile.isEmpty())
        files << install::SettingsFile;
    const QString here = platform::IniSettingsStore::fileFor(QStringLiteral("Valdrix 3.0"));
    if (!files.contains(here))
        files << here;
    for (const QString& file : files) {
        if (!present(file))
            continue;
        if (isPlainFile(file) || fo::isSymLink(file))
            skip([&] { fo::deleteFile(file); });
        if (present(file))
            m_failed << QStringLiteral("the settings of Valdrix 3.0 %1").arg(file);
    }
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
    const QString systemRefusal = install::SystemPlaceRefusal();
    if (!systemRefusal.isEmpty()) {
        m_failed << QStringLiteral("the restore folder %1 (not used: %2)")
                        .arg(restoreFolder(), systemRefusal);
    } else if (!install::IsOwnFolder(restoreFolder())) {
        m_failed << install::NotOwnFolder(QStringLiteral("restore folder"), restoreFolder());
    } else if (!clearWorkFolder(workFolder())) {
        // What an earlier, cut-short repair left is taken away, never copied
        // back; nothing is extracted beside files of another's.
        m_failed << QStringLiteral("the working folder %1 (it holds files that are not the "
                                   "repair's: left as they are)")
                        .arg(workFolder());
    } else {
        skip([&] { fo::makeFolder(workFolder()); });
        m_workOk = install::IsOwnFolder(workFolder());
        if (!m_workOk)
            m_failed << install::NotOwnFolder(QStringLiteral("working folder"), workFolder());
    }
    // The extractor runs only as setup left it, when setup recorded it, and
    // only on a cabinet that is a plain file: it is never left waiting on a
    // named pipe.
    const QString extractor = joinPath(restoreFolder(), QStringLiteral("expand.exe"));
    const QString cabinet = joinPath(restoreFolder(), QStringLiteral("rip.cab"));
    const QMap<QString, install::PackedFile> packed = install::RecordedPackedFiles();
    const auto known = packed.find(QStringLiteral("expand.exe"));
    m_extractorRefused = m_workOk && known != packed.end() && present(extractor) &&
                         !install::Fingerprint(extractor).sameContent(*known);
    m_cabinetOk = isPlainFile(cabinet);
    if (m_workOk && !m_extractorRefused && m_cabinetOk)
        m_expandStarted = skip([&] {
            expandTask = fo::startHidden(
                extractor, {cabinet, QStringLiteral("-f:*"), workFolder() + QLatin1Char('/')});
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
        // The member is read once: what is checked is what is copied, even
        // if its file is replaced meanwhile.
        const QString member = joinPath(work, r.source);
        const auto facts = packed.find(r.source);
        QByteArray data;
        mode_t mode = 0;
        const bool read = workOk && m_expandStarted && readOwnFile(member, &data, &mode);
        const bool whole =
            read && (facts != packed.end()
                         ? qint64(data.size()) == facts->size &&
                               QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex() ==
                                   facts->sha256
                         : m_expandExit == 0);
        damaged |= !whole;
        bool copied = false;
        const bool program = facts != packed.end() ? facts->executable : (mode & S_IXUSR) != 0;
        if (whole && (r.place == 'S' || (installOk && !(r.place == 'G' && fo::isSymLink(folder)))))
            copied = skip([&] {
                platform::replaceFile(joinPath(folder, r.target), data,
                                      program
                                          ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther
                                          : QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther);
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
    const QString cabinet = joinPath(restoreFolder(), QStringLiteral("rip.cab"));
    if (workOk && m_extractorRefused)
        causes << QStringLiteral("the extractor %1 (not the one setup put there: not run)")
                      .arg(extractor);
    else if (workOk && !m_cabinetOk && !present(cabinet))
        causes << kRestoreFiles;
    else if (workOk && !m_cabinetOk)
        causes << kRestoreFiles + QStringLiteral(": %1 is not a plain file").arg(cabinet);
    else if (workOk && !m_expandStarted)
        causes << QStringLiteral("the extractor %1 (missing or not executable)").arg(extractor);
    else if (workOk && m_expandTimedOut)
        causes << kRestoreFiles +
                      QStringLiteral(": %1 did not end within ten minutes and was stopped")
                          .arg(extractor);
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
    if (workOk && !clearWorkFolder(work))
        m_failed << QStringLiteral("the working folder %1").arg(work);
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
