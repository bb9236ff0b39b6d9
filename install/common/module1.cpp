#include "install/common/module1.h"

#include "install/common/installpaths.h"
#include "install/common/programend.h"
#include "install/common/programfolder.h"
#include "install/common/record.h"
#include "platform/system/filefacts.h"
#include "platform/system/fileops.h"
#include "platform/system/locations.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/settingsstore.h"
#include "platform/system/shortcut.h"
#include "platform/ui/dialogs.h"
#include "platform/value/failure.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMap>

#include <memory>
#include <sys/stat.h>
#include <utility>

namespace install {

QString InstallDir;
QString SystemFolder;
int NoSettingsKey = 0;

void ResetProgramValues() {
    InstallDir.clear();
    SystemFolder.clear();
    NoSettingsKey = 0;
    ResetPlaces();
}

using platform::joinPath;
using platform::Locations;
using platform::RegistryStore;
using platform::RegistryValue;
namespace ui = platform::ui;

namespace {

// Our folders may not exist yet on a first run; nothing is made before the
// installation starts, so a folder counts when it is a folder or can be
// made (what lies on its way is a folder).
QString attainable(const QString& folder) {
    for (QString f = folder; !f.isEmpty();) {
        const QFileInfo fi(f);
        if (fi.exists() || fi.isSymLink())
            return fi.isDir() ? folder : QString();
        const QString up = fi.path();
        if (up == f)
            break;
        f = up;
    }
    return QString();
}

RegistryStore store(Root root) {
    return RegistryStore::forRoot(root == HKEY_LOCAL_MACHINE ? RegistryStore::Root::LocalMachine
                                                             : RegistryStore::Root::CurrentUser);
}

// The application name when the key is a settings area of the store.
QString settingsArea(Root root, const QString& subkey) {
    if (root != HKEY_CURRENT_USER || !subkey.startsWith(kSettingsKeyPrefix, Qt::CaseInsensitive))
        return QString();
    QString app = subkey.mid(kSettingsKeyPrefix.size());
    return app.contains(QLatin1Char('\\')) ? QString() : app;
}

bool keyOpens(Root root, const QString& subkey) {
    QString app = settingsArea(root, subkey);
    if (!app.isEmpty())
        return QFileInfo(platform::IniSettingsStore::fileFor(app)).isFile();
    bool exists = false;
    platform::skip([&] { exists = store(root).keyExists(subkey); });
    return exists;
}

// The bytes a value occupies in the registry: a text with its
// terminating zero, a number in four little-endian bytes.
QByteArray storedBytes(const RegistryValue& v) {
    switch (v.type) {
    case RegistryValue::Text:
        return v.text.toLocal8Bit() + '\0';
    case RegistryValue::Binary:
        return v.bytes;
    case RegistryValue::Dword: {
        quint32 n = quint32(v.number);
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((n >> (8 * i)) & 0xff);
        return b;
    }
    }
    return QByteArray();
}

// The desktop's default program for the page, started and watched.
void openInBrowser(const QUrl& url, std::function<void(bool)> done) {
    platform::openWithDefaultApplication(url.isLocalFile() ? url.toLocalFile() : url.toString(),
                                         std::move(done));
}

UrlOpener& urlOpener() {
    static UrlOpener opener = openInBrowser;
    return opener;
}

// Desktops draw PNG icons, and the program's icon file is an ICO: its
// largest picture is written beside it as PNG each time shortcuts are made,
// so a repair that brings the ICO back brings the PNG back too. Without it
// the entries name the ICO, which some desktops draw.
QString shortcutIcon() {
    const QString ico = joinPath(InstallDir, QLatin1String("graph07.ico"));
    const QString png = joinPath(InstallDir, QLatin1String("graph07.png"));
    // Read as a regular file: a named pipe in its place must not hold us.
    QByteArray icon;
    platform::skip([&] { icon = platform::fileops::readWholeFile(ico, 16 << 20); });
    QBuffer iconBuffer(&icon);
    iconBuffer.open(QIODevice::ReadOnly);
    QImageReader reader(&iconBuffer, "ico");
    QImage largest;
    for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        QImage image = reader.read();
        if (!image.isNull() && image.width() * image.height() > largest.width() * largest.height())
            largest = image;
    }
    QByteArray data;
    QBuffer buffer(&data);
    if (largest.isNull() || !buffer.open(QIODevice::WriteOnly) || !largest.save(&buffer, "PNG"))
        return ico;
    bool written = platform::skip([&] {
        platform::replaceFile(
            png, data, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    });
    return written ? png : ico;
}

QString programFile() {
    return joinPath(InstallDir, QLatin1String(kProgramFile));
}
QString uninstallerFile() {
    return joinPath(SystemFolder, QStringLiteral("uninstallvdx3.exe"));
}

platform::Shortcut programShortcut(const QString& icon, const QString& description,
                                   const QString& arguments, const QString& categories) {
    return {programFile(), icon, InstallDir + QLatin1Char('/'), description, arguments, categories};
}

// The keys of a file's [Desktop Entry] group, their values unescaped; none
// for a link or anything but a regular, small file.
QMap<QString, QString> entryKeys(const QString& path) {
    QMap<QString, QString> keys;
    QByteArray text;
    if (!platform::skip([&] { text = platform::fileops::readWholeFile(path, 65536); }))
        return keys;
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line.trimmed() == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (!inGroup || eq < 1 || line.startsWith(QLatin1Char('#')))
            continue;
        QString value;
        const QString raw = line.mid(eq + 1).trimmed();
        for (int i = 0; i < raw.size(); ++i) {
            if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            const QChar e = raw[++i];
            value += e == QLatin1Char('s')   ? QChar(' ')
                     : e == QLatin1Char('n') ? QChar('\n')
                     : e == QLatin1Char('t') ? QChar('\t')
                     : e == QLatin1Char('r') ? QChar('\r')
                                             : e;
        }
        keys.insert(line.left(eq).trimmed(), value);
    }
    return keys;
}

// The arguments of an Exec value, its quoting and "%%" undone.
QStringList execArguments(const QString& exec) {
    QStringList args;
    QString arg;
    bool quoted = false, any = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
            arg += exec[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (!quoted && c.isSpace()) {
            if (any || !arg.isEmpty())
                args << arg;
            arg.clear();
            any = false;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec[i + 1] == c) {
            arg += exec[++i];
        } else {
            arg += c;
        }
    }
    if (any || !arg.isEmpty())
        args << arg;
    return args;
}

bool pointsInto(const QString& path, const QString& folder) {
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString p = QDir::cleanPath(path), f = QDir::cleanPath(folder);
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

const QString kMenuName = QStringLiteral("Valdrix 3.0");

// The key by which a desktop or directory entry shows that setup wrote it.
const QString kWrittenBy = QStringLiteral("X-Valdrix-Setup");
QString writtenByLine() {
    return kWrittenBy + QLatin1Char('=') + kMenuName + QLatin1Char('\n');
}

// Whether something is at the path, a link included.
bool present(const QString& path) {
    return !path.isEmpty() && platform::fileFacts(path).exists();
}

// Whether a desktop entry is one of ours: setup's mark is in it, or (as an
// earlier setup wrote it) it starts something in the install folder (Exec
// or Path) or our uninstaller. A web link or an entry of the user's own
// under our name is not.
bool isOurEntry(const QString& path) {
    const QMap<QString, QString> keys = entryKeys(path);
    if (keys.value(kWrittenBy) == kMenuName)
        return true;
    if (pointsInto(keys.value(QStringLiteral("Path")), InstallDir))
        return true;
    for (const QString& arg : execArguments(keys.value(QStringLiteral("Exec"))))
        if (pointsInto(arg, InstallDir) || (!SystemFolder.isEmpty() && arg == uninstallerFile()))
            return true;
    return false;
}

// The same shortcut under the ".lnk" name an earlier version gave it, when
// an entry of ours is there; "" otherwise.
QString oldShortcut(const QString& folder, const QString& name) {
    QString old = joinPath(folder, platform::oldShortcutName(name));
    return old != joinPath(folder, name) && isOurEntry(old) ? old : QString();
}

// A value of the desktop entry "string" type; the paths written here hold
// no control character (requireEntryPath).
QString entryString(QString s) {
    return s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

// Writes one shortcut, with the program whose absence hides it and setup's
// mark, and takes away the same entry of an earlier version. A file that is
// not ours (a link among them) is kept: its path goes into `kept`.
void writeShortcut(const QString& folder, const QString& name, const platform::Shortcut& s,
                   const QString& tryExec, QStringList& kept) {
    const QString path = joinPath(folder, name);
    if (present(path) && !isOurEntry(path)) {
        kept << path;
        return;
    }
    const QString text = platform::desktopEntryText(path, s) +
                         QStringLiteral("TryExec=%1\n").arg(entryString(tryExec)) + writtenByLine();
    platform::replaceFile(path, text.toUtf8(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadGroup | QFile::ReadOther);
    const QString old = oldShortcut(folder, name);
    if (!old.isEmpty())
        platform::skip([&] { platform::fileops::deleteFile(old); });
}

// Entries made of a path that an entry cannot carry would be hidden or
// refused by the desktops: none is written.
void requireEntryPath(const QString& path) {
    const QString refusal = DesktopEntryRefusal(path);
    if (!refusal.isEmpty())
        throw platform::Failure(QStringLiteral("%1 holds %2").arg(path, refusal));
}

// A place's refusal, naming the place: "" when it has none.
QString placeRefusal(const QString& place, const QString& tail, int own) {
    const QString why = PlaceRefusal(place, tail, own);
    return why.isEmpty() ? why : QStringLiteral("%1: %2").arg(place, why);
}

// Nothing is written at a refused place.
void requirePlace(const QString& refusal) {
    if (!refusal.isEmpty())
        throw platform::Failure(refusal);
}

// The merged menu: Applications > "Valdrix 3.0", described by the directory
// entry and holding the three entries by their desktop IDs (the menu
// folder's name, "-" and the file name). Plain XML without a document type
// declaration: the desktops' menu readers parse it without one.
QString mergedMenuText() {
    QString t = QStringLiteral("<Menu>\n"
                               "  <Name>Applications</Name>\n"
                               "  <Menu>\n"
                               "    <Name>%1</Name>\n"
                               "    <Directory>%1.directory</Directory>\n"
                               "    <Include>\n")
                    .arg(kMenuName);
    for (const QString& entry : {kProgramMenuShortcut, kGuideMenuShortcut, kUninstallMenuShortcut})
        t += QStringLiteral("      <Filename>%1-%2</Filename>\n").arg(kMenuName, entry);
    return t + QStringLiteral("    </Include>\n  </Menu>\n</Menu>\n");
}

QString directoryEntryText(const QString& icon) {
    return QStringLiteral("[Desktop Entry]\nType=Directory\nName=%1\nIcon=%2\n")
               .arg(kMenuName, entryString(icon)) +
           writtenByLine();
}

// Whether the submenu's directory entry is ours: setup's mark, or (as an
// earlier setup wrote it) our icon from the install folder.
bool isOurDirectory(const QString& path) {
    const QMap<QString, QString> keys = entryKeys(path);
    return keys.value(QStringLiteral("Type")) == QLatin1String("Directory") &&
           keys.value(QStringLiteral("Name")) == kMenuName &&
           (keys.value(kWrittenBy) == kMenuName ||
            pointsInto(keys.value(QStringLiteral("Icon")), InstallDir));
}

// Whether the merged menu is ours: a regular file as setup writes it.
bool isOurMergedMenu(const QString& path) {
    QByteArray text;
    return platform::skip([&] { text = platform::fileops::readWholeFile(path, 65536); }) &&
           text == mergedMenuText().toUtf8();
}

// Writes a file of the submenu unless a file that is not ours is there.
void writeMenuFile(const QString& path, const QString& text, bool ours, QStringList& kept) {
    if (present(path) && !ours) {
        kept << path;
        return;
    }
    platform::replaceFile(path, text.toUtf8(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                              QFile::ReadOther);
}

QString desktopFolder() {
    return DesktopFolder.isEmpty() ? Locations::instance().desktopFolder() : DesktopFolder;
}

} // namespace

// In their clean form, as the record keeps them.
QString GetWindowsFolder() {
    return attainable(QDir::cleanPath(Locations::instance().windowsFolder()));
}

QString GetSystemFolder() {
    return attainable(QDir::cleanPath(Locations::instance().systemFolder()));
}

QString GetTempFolder() {
    QString folder = attainable(QDir::cleanPath(Locations::instance().tempFolder()));
    if (folder.isEmpty())
        return QString();
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool MakePrivateFolder(const QString& folder) {
    if (folder.isEmpty())
        return false;
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return false;
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return QFileInfo(folder).isDir();
}

bool CreateUninstallKey(Root root, const QString& subkey) {
    // A record that could not be written names why (a full disk, a
    // read-only one): nothing is installed then.
    QString why;
    try {
        store(root).createKey(subkey);
        return true;
    } catch (const platform::RegistryWriteFailure& f) {
        why = f.message();
    } catch (...) {
    }
    ui::dialogs().message(
        !why.isEmpty()
            ? QStringLiteral("The install record cannot be written:\n%1\nimpossible to continue")
                  .arg(why)
            : QStringLiteral("Error in the registry editor, impossible to continue\n"
                             "Maybe the software is installed on your computer already"),
        ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
    EndProgram();
    return false;
}

void SetRegistryValue(Root root, const QString& subkey, const QString& name, int type,
                      const QVariant& value) {
    if (!keyOpens(root, subkey) || !settingsArea(root, subkey).isEmpty())
        return;
    RegistryValue v;
    switch (type) {
    case REG_SZ:
        if (value.isValid() && !value.canConvert<QString>())
            throw platform::Failure(QStringLiteral("Type mismatch"));
        v = RegistryValue::fromText(value.isValid() ? value.toString() : QString());
        break;
    case REG_BINARY:
        if (value.typeId() != QMetaType::QByteArray)
            throw platform::Failure(QStringLiteral("Type mismatch"));
        v = RegistryValue::fromBytes(value.toByteArray());
        break;
    case REG_DWORD: {
        bool ok = false;
        qlonglong n = value.isValid() ? value.toLongLong(&ok) : 0;
        if (value.isValid() && (!ok || n < INT32_MIN || n > INT32_MAX))
            throw platform::Failure(QStringLiteral("Type mismatch"));
        v = RegistryValue::fromNumber(qint32(n));
        break;
    }
    default:
        return;
    }
    platform::skip([&] { store(root).setValue(subkey, name, v); });
}

bool RequireUninstallKey(Root root, const QString& subkey) {
    // A record that is there but cannot be read is named as such: the
    // software has not been removed then.
    bool exists = false;
    QString why;
    if (settingsArea(root, subkey).isEmpty())
        platform::trap([&] { exists = store(root).keyExists(subkey); }, &why);
    else
        exists = keyOpens(root, subkey);
    if (exists)
        return true;
    ui::dialogs().message(
        why.isEmpty()
            ? QStringLiteral("Impossible to continue, maybe the software has been removed already")
            : QStringLiteral("The install record cannot be read:\n%1\nimpossible to continue")
                  .arg(why),
        ui::Buttons::Ok, ui::Icon::Stop, QStringLiteral("Error"));
    EndProgram();
    return false;
}

void CheckSettingsKey(Root root, const QString& subkey) {
    if (!keyOpens(root, subkey))
        NoSettingsKey = 1;
}

QVariant QueryRegistryValue(Root root, const QString& subkey, const QString& name, int type,
                            const QVariant& defaultValue) {
    if (!keyOpens(root, subkey) || !settingsArea(root, subkey).isEmpty())
        return defaultValue;
    std::optional<RegistryValue> stored;
    platform::skip([&] { stored = store(root).value(subkey, name); });
    if (!stored)
        return defaultValue;
    // A text's buffer holds 1024 characters, one of them for the terminating
    // zero; counted in characters, as the ANSI code page gives one byte to
    // each, whatever bytes the text takes here.
    if (type == REG_SZ && stored->type == RegistryValue::Text)
        return stored->text.toUcs4().size() > 1023 ? defaultValue : QVariant(stored->text);
    // Other stored bytes are taken in the form asked for, within the buffer
    // each form gets.
    QByteArray bytes = storedBytes(*stored);
    switch (type) {
    case REG_SZ:
        if (bytes.size() > 1024)
            return defaultValue;
        return bytes.size() <= 1 ? QString() : QString::fromLocal8Bit(bytes.left(bytes.size() - 1));
    case REG_BINARY:
        if (bytes.size() > 4096)
            return defaultValue;
        return bytes;
    case REG_DWORD: {
        if (bytes.size() > 4)
            return defaultValue;
        quint32 n = 0;
        for (int i = 0; i < bytes.size(); ++i)
            n |= quint32(quint8(bytes[i])) << (8 * i);
        return qint32(n);
    }
    default:
        return defaultValue;
    }
}

bool DeleteRegistryKey(Root root, const QString& subkey) {
    platform::skip([&] { store(root).deleteKey(subkey); });
    bool gone = false;
    platform::skip([&] { gone = !store(root).keyExists(subkey); });
    return gone;
}

void OpenUserGuide(const QString& target, std::function<void(bool opened)> done) {
    QUrl url;
    if (target.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        url = QUrl(target);
    else
        url = QUrl::fromLocalFile(joinPath(InstallDir, QLatin1String("guide/guide.htm")));
    // The verdict comes once, whatever the opener does.
    auto once = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto verdict = [once](bool opened) {
        if (auto f = std::exchange(*once, nullptr))
            f(opened);
    };
    if (!platform::skip([&] { urlOpener()(url, verdict); }))
        verdict(false);
}

void setUrlOpener(UrlOpener opener) {
    urlOpener() = opener ? std::move(opener) : UrlOpener(openInBrowser);
}

QString DesktopPlaceRefusal() {
    return placeRefusal(desktopFolder(), QString(), 0);
}

QString MenuPlaceRefusal() {
    const QString folder = placeRefusal(MenuFolderPath(), kMenuFolderTail, 1);
    return !folder.isEmpty() ? folder
                             : placeRefusal(QFileInfo(MenuDirectoryFile()).path(),
                                            QStringLiteral("desktop-directories"), 0);
}

QString MergedPlaceRefusal() {
    if (QFileInfo(MergedMenuFile()).fileName() != kMenuName + QStringLiteral(".menu"))
        return QStringLiteral("%1: it is not where setup puts it").arg(MergedMenuFile());
    return placeRefusal(QFileInfo(MergedMenuFile()).path(), kMergedMenuTail, 0);
}

QStringList DesktopShortcutFiles(const QString& linkName) {
    QStringList desktops;
    if (DesktopPlaceRefusal().isEmpty())
        desktops << desktopFolder();
    const QString here = QDir::cleanPath(Locations::instance().desktopFolder());
    if (!desktops.contains(here) && placeRefusal(here, QString(), 0).isEmpty())
        desktops << here;
    QStringList files;
    for (const QString& desktop : desktops) {
        if (isOurEntry(joinPath(desktop, linkName)))
            files << joinPath(desktop, linkName);
        const QString old = oldShortcut(desktop, linkName);
        if (!old.isEmpty())
            files << old;
    }
    return files;
}

// The places setup uses, or the recorded ones; this environment's until
// either is set.
QString MenuFolderPath() {
    return MenuFolder.isEmpty()
               ? joinPath(QDir::cleanPath(Locations::instance().programsMenuFolder()), kMenuName)
               : MenuFolder;
}

QString MenuDirectoryFile() {
    if (!MenuDirectory.isEmpty())
        return MenuDirectory;
    const QString data = QFileInfo(Locations::instance().programsMenuFolder()).path();
    return joinPath(data, QStringLiteral("desktop-directories/%1.directory").arg(kMenuName));
}

QString MergedMenuFile() {
    return MergedMenu.isEmpty()
               ? joinPath(Locations::instance().configFolder(),
                          QStringLiteral("menus/applications-merged/%1.menu").arg(kMenuName))
               : MergedMenu;
}

QStringList MenuShortcutFiles() {
    const QString folder = MenuFolderPath();
    QStringList files;
    // Nothing is taken out of a folder reached through a link: setup never
    // wrote there.
    if (platform::fileops::isSymLink(folder) || !MenuPlaceRefusal().isEmpty())
        return files;
    for (const QString& name : {kProgramMenuShortcut, kGuideMenuShortcut, kUninstallMenuShortcut}) {
        if (isOurEntry(joinPath(folder, name)))
            files << joinPath(folder, name);
        const QString old = oldShortcut(folder, name);
        if (!old.isEmpty())
            files << old;
    }
    return files;
}

QStringList SubmenuFiles() {
    QStringList files;
    if (MenuPlaceRefusal().isEmpty() && isOurDirectory(MenuDirectoryFile()))
        files << MenuDirectoryFile();
    if (MergedPlaceRefusal().isEmpty() && isOurMergedMenu(MergedMenuFile()))
        files << MergedMenuFile();
    return files;
}

QStringList ShortcutTemporaries() {
    QList<std::pair<QString, QStringList>> places;
    if (DesktopPlaceRefusal().isEmpty())
        places.append({desktopFolder(), {kDesktopShortcut}});
    if (MenuPlaceRefusal().isEmpty() && !platform::fileops::isSymLink(MenuFolderPath())) {
        places.append(
            {MenuFolderPath(), {kProgramMenuShortcut, kGuideMenuShortcut, kUninstallMenuShortcut}});
        places.append(
            {QFileInfo(MenuDirectoryFile()).path(), {QFileInfo(MenuDirectoryFile()).fileName()}});
    }
    if (MergedPlaceRefusal().isEmpty())
        places.append(
            {QFileInfo(MergedMenuFile()).path(), {QFileInfo(MergedMenuFile()).fileName()}});
    QStringList found;
    for (const auto& [folder, names] : places) {
        const QStringList entries =
            QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& entry : entries) {
            bool named = false;
            for (const QString& name : names)
                named |= platform::fileops::isTemporaryOf(joinPath(folder, name), entry);
            const QString path = joinPath(folder, entry);
            QByteArray text;
            platform::FileFacts facts;
            if (!named || !platform::skip([&] {
                    text = platform::fileops::readWholeFile(path, 65536, &facts);
                }) ||
                !facts.ownedByUs())
                continue;
            if (text.isEmpty() || text == mergedMenuText().toUtf8() ||
                entryKeys(path).value(kWrittenBy) == kMenuName)
                found << path;
        }
    }
    return found;
}

// A fresh account may have no desktop or applications folder yet; the
// shortcuts asked for are still made.
static void makeFolderPath(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw platform::Failure(QStringLiteral("Cannot make the folder %1").arg(folder));
}

QStringList CreateDesktopShortcut(const QString& linkName) {
    requireEntryPath(InstallDir);
    requirePlace(DesktopPlaceRefusal());
    const QString desktop = desktopFolder();
    makeFolderPath(desktop);
    QStringList kept;
    writeShortcut(desktop, linkName,
                  programShortcut(shortcutIcon(), QStringLiteral("Valdrix 3.0 by Corvanti"),
                                  QString(), QString()),
                  programFile(), kept);
    return kept;
}

QStringList CreateMenuShortcuts(const QString& arguments) {
    requireEntryPath(InstallDir);
    requireEntryPath(SystemFolder);
    requirePlace(MenuPlaceRefusal());
    requirePlace(MergedPlaceRefusal());
    QString folder = MenuFolderPath();
    makeFolderPath(folder);
    // The menu folder is ours: one that is a link is not written through.
    if (platform::fileops::isSymLink(folder) || !QFileInfo(folder).isDir())
        throw platform::Failure(QStringLiteral("%1 is no folder of the menu").arg(folder));
    const QString icon = shortcutIcon();
    QStringList kept;
    // The program is an Office and Finance application; the guide and the
    // uninstaller stand in the submenu alone.
    writeShortcut(folder, kProgramMenuShortcut,
                  programShortcut(icon, QString(), arguments, QStringLiteral("Office;Finance;")),
                  programFile(), kept);
    QString guide = joinPath(InstallDir, QLatin1String("guide/guide.htm"));
    // A page has no icon of its own: the theme's icon of web pages. The
    // entry hides with the program it belongs to.
    writeShortcut(folder, kGuideMenuShortcut,
                  {guide, QStringLiteral("text-html"),
                   joinPath(InstallDir, QLatin1String("guide")) + '/', QString(), arguments,
                   QString()},
                  programFile(), kept);
    writeShortcut(
        folder, kUninstallMenuShortcut,
        {uninstallerFile(), icon, SystemFolder + QLatin1Char('/'), QString(), arguments, QString()},
        uninstallerFile(), kept);

    makeFolderPath(QFileInfo(MenuDirectoryFile()).path());
    writeMenuFile(MenuDirectoryFile(), directoryEntryText(icon),
                  isOurDirectory(MenuDirectoryFile()), kept);
    makeFolderPath(QFileInfo(MergedMenuFile()).path());
    writeMenuFile(MergedMenuFile(), mergedMenuText(), isOurMergedMenu(MergedMenuFile()), kept);
    return kept;
}

QString KeptFileLine(const QString& path) {
    return path + QStringLiteral(" (a file of yours: kept, not replaced)");
}

} // namespace install
