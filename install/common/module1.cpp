#include "install/common/module1.h"

#include "install/common/programend.h"
#include "platform/system/fileops.h"
#include "platform/system/locations.h"
#include "platform/system/registry.h"
#include "platform/system/settingsstore.h"
#include "platform/system/shortcut.h"
#include "platform/ui/dialogs.h"
#include "platform/value/failure.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <sys/stat.h>

namespace install {

QString InstallDir;
QString SystemFolder;
int NoSettingsKey = 0;

using platform::joinPath;
using platform::Locations;
using platform::RegistryStore;
using platform::RegistryValue;
namespace ui = platform::ui;

namespace {

// Our folders are private ones that may not exist yet on a first run.
QString ensured(const QString& folder, QFileDevice::Permissions mode) {
    if (folder.isEmpty())
        return QString();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return QString();
        QFile::setPermissions(folder, mode);
    }
    return QFileInfo(folder).isDir() ? folder : QString();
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

std::function<void(const QUrl&)>& urlOpener() {
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) {
        QDesktopServices::openUrl(url);
    };
    return opener;
}

// Desktops draw PNG icons, and the program's icon file is an ICO: its
// largest picture is written beside it as PNG each time shortcuts are made,
// so a repair that brings the ICO back brings the PNG back too. Without it
// the entries name the ICO, which some desktops draw.
QString shortcutIcon() {
    const QString ico = joinPath(InstallDir, QLatin1String("graph07.ico"));
    const QString png = joinPath(InstallDir, QLatin1String("graph07.png"));
    QImageReader reader(ico);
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

platform::Shortcut programShortcut(const QString& icon, const QString& description,
                                   const QString& arguments, const QString& categories) {
    QString target = joinPath(InstallDir, QLatin1String("valdrix 3.0.exe"));
    return {target, icon, InstallDir + QLatin1Char('/'), description, arguments, categories};
}

// The same shortcut under the ".lnk" name an earlier version gave it, when
// an entry of ours is there; "" otherwise.
QString oldShortcut(const QString& folder, const QString& name) {
    QString old = joinPath(folder, platform::oldShortcutName(name));
    return old != joinPath(folder, name) && platform::isShortcutFile(old) ? old : QString();
}

// Writes one shortcut and takes away the same entry of an earlier version.
void writeShortcut(const QString& folder, const QString& name, const platform::Shortcut& s) {
    platform::saveShortcut(joinPath(folder, name), s);
    const QString old = oldShortcut(folder, name);
    if (!old.isEmpty())
        platform::skip([&] { platform::fileops::deleteFile(old); });
}

} // namespace

QString GetWindowsFolder() {
    return ensured(Locations::instance().windowsFolder(),
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString GetSystemFolder() {
    return ensured(Locations::instance().systemFolder(),
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString GetTempFolder() {
    QString t = Locations::instance().tempFolder();
    QString folder = ensured(t, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (folder.isEmpty())
        return QString();
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool CreateUninstallKey(Root root, const QString& subkey) {
    if (platform::trap([&] { store(root).createKey(subkey); }))
        return true;
    ui::dialogs().message(
        QStringLiteral("Error in the registry editor, impossible to continue\n"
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
    if (keyOpens(root, subkey))
        return true;
    ui::dialogs().message(
        QStringLiteral("Impossible to continue, maybe the software has been removed already"),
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

void OpenUserGuide(const QString& target) {
    QUrl url;
    if (target.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        url = QUrl(target);
    else
        url = QUrl::fromLocalFile(joinPath(InstallDir, QLatin1String("guide/guide.htm")));
    platform::skip([&] { urlOpener()(url); });
}

void setUrlOpener(std::function<void(const QUrl&)> opener) {
    urlOpener() =
        opener ? std::move(opener) : [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

QStringList DesktopShortcutFiles(const QString& linkName) {
    const QString desktop = Locations::instance().desktopFolder();
    QStringList files;
    if (platform::fileops::fileExists(joinPath(desktop, linkName)))
        files << joinPath(desktop, linkName);
    const QString old = oldShortcut(desktop, linkName);
    if (!old.isEmpty())
        files << old;
    return files;
}

QString MenuFolderPath() {
    return joinPath(Locations::instance().programsMenuFolder(), QLatin1String("Valdrix 3.0"));
}

// A fresh account may have no desktop or applications folder yet; the
// shortcuts asked for are still made.
static void makeFolderPath(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw platform::Failure(QStringLiteral("Cannot make the folder %1").arg(folder));
}

void CreateDesktopShortcut(const QString& linkName) {
    const QString desktop = Locations::instance().desktopFolder();
    makeFolderPath(desktop);
    writeShortcut(desktop, linkName,
                  programShortcut(shortcutIcon(), QStringLiteral("Valdrix 3.0 by Corvanti"),
                                  QString(), QString()));
}

void CreateMenuShortcuts(const QString& arguments) {
    QString folder = MenuFolderPath();
    makeFolderPath(folder);
    // The menu folder is ours: one that is a link is not written through.
    if (platform::fileops::isSymLink(folder) || !QFileInfo(folder).isDir())
        throw platform::Failure(QStringLiteral("%1 is no folder of the menu").arg(folder));
    const QString icon = shortcutIcon();
    const QString categories = QStringLiteral("Office;Finance;");
    writeShortcut(folder, kProgramMenuShortcut,
                  programShortcut(icon, QString(), arguments, categories));
    QString guide = joinPath(InstallDir, QLatin1String("guide/guide.htm"));
    // A page has no icon of its own: the theme's icon of web pages.
    writeShortcut(folder, kGuideMenuShortcut,
                  {guide, QStringLiteral("text-html"),
                   joinPath(InstallDir, QLatin1String("guide")) + '/', QString(), arguments,
                   categories});
    QString uninstaller = joinPath(SystemFolder, QLatin1String("uninstallvdx3.exe"));
    writeShortcut(
        folder, kUninstallMenuShortcut,
        {uninstaller, icon, SystemFolder + QLatin1Char('/'), QString(), arguments, categories});
}

} // namespace install
