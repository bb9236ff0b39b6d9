/*
 * Keeps the places that setup and the uninstaller share as program-wide strings. They are filled
 * from this environment or from the install record, and the restore folder, menu directory and
 * settings file are derived from the others. The record is the uninstall key of the local-machine
 * store: RecordedText reads its text values and WriteRecordValues stores them. Fingerprint and
 * PackedFilesText give each packed file's size, SHA-256 and executable bit as lines that
 * RecordedPackedFiles parses back. A record in an earlier state folder serves as a fallback, or is
 * moved into the current store.
 */
#include "install/common/record.h"

#include "install/common/installpaths.h"
#include "install/common/module1.h"
#include "platform/system/filefacts.h"
#include "platform/system/locations.h"
#include "platform/system/registry.h"
#include "platform/value/failure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace install {

QString RestoreFolder;
QString DesktopFolder;
QString MenuFolder;
QString MenuDirectory;
QString MergedMenu;
QString SettingsFile;

// Clears the places so that a later program in the same process starts without an earlier one's
// values.
void ResetPlaces() {
    RestoreFolder.clear();
    DesktopFolder.clear();
    MenuFolder.clear();
    MenuDirectory.clear();
    MergedMenu.clear();
    SettingsFile.clear();
}

using platform::joinPath;

namespace {

const QString kMenuName = QStringLiteral("Valdrix 3.0");
const QString kSystemTail = QStringLiteral("windows/system32");

// A recorded value, when the record has one.
void take(const char* value, QString& place) {
    const QString recorded = RecordedText(QLatin1String(value));
    // An empty recorded text counts as no value, so the place keeps what it had.
    if (!recorded.isEmpty())
        place = recorded;
}

// The places that follow from the roots, as setup puts them.
void derivePlaces() {
    // Derived from SystemFolder, which must be set first: "/x/windows/system32" gives
    // "/x/windows/system32/ripvdx3".
    RestoreFolder = joinPath(SystemFolder, QStringLiteral("ripvdx3"));
    // When no root follows from the menu folder, the menu directory stays empty rather than
    // guessed; the settings file likewise depends on the merged menu's folder.
    const QString data = PlaceRoot(MenuFolder, kMenuFolderTail);
    MenuDirectory =
        data.isEmpty()
            ? QString()
            : joinPath(data, QStringLiteral("desktop-directories/%1.directory").arg(kMenuName));
    const QString config = PlaceRoot(QFileInfo(MergedMenu).path(), kMergedMenuTail);
    SettingsFile =
        config.isEmpty() ? QString() : joinPath(config, QStringLiteral("%1.ini").arg(kMenuName));
}

} // namespace

void UseCurrentPlaces() {
    const platform::Locations& l = platform::Locations::instance();
    DesktopFolder = QDir::cleanPath(l.desktopFolder());
    // MenuFolder is the submenu folder "Valdrix 3.0" inside the programs menu, and MergedMenu is
    // ".../menus/applications-merged/Valdrix 3.0.menu" under the config folder.
    MenuFolder = joinPath(QDir::cleanPath(l.programsMenuFolder()), kMenuName);
    MergedMenu = joinPath(QDir::cleanPath(l.configFolder()),
                          QStringLiteral("menus/applications-merged/%1.menu").arg(kMenuName));
    // Must run after the three assignments above, since it reads MenuFolder and MergedMenu.
    derivePlaces();
}

void UseRecordedPlaces() {
    // The uninstaller's own place says where the system folder was when the
    // record has no value of its own for it.
    const QString uninstaller = RecordedText(QStringLiteral("UninstallString"));
    // Only a path ending in the uninstaller's name is taken: "/s/uninstallvdx3.exe" gives "/s". A
    // "sysdir" value below still overrides it.
    if (uninstaller.endsWith(QLatin1String("/uninstallvdx3.exe")))
        SystemFolder = QFileInfo(uninstaller).path();
    take("sysdir", SystemFolder);
    // Current places come first, then recorded values override them. derivePlaces runs again so
    // that the derived places, RestoreFolder included, follow the recorded roots.
    UseCurrentPlaces();
    take("lnkdesdir", DesktopFolder);
    take("lnkmendir", MenuFolder);
    take("mergedmenu", MergedMenu);
    derivePlaces();
}

// The names match those that UseRecordedPlaces reads back with take; the icon is graph07.png in
// the install folder.
QList<std::pair<QString, QString>> PlaceValues() {
    return {{QStringLiteral("sysdir"), SystemFolder},
            {QStringLiteral("ripdir"), RestoreFolder},
            {QStringLiteral("lnkdesdir"), DesktopFolder},
            {QStringLiteral("lnkmendir"), MenuFolder},
            {QStringLiteral("menudirectory"), MenuDirectory},
            {QStringLiteral("mergedmenu"), MergedMenu},
            {QStringLiteral("settings"), SettingsFile},
            {QStringLiteral("icon"), joinPath(InstallDir, QStringLiteral("graph07.png"))}};
}

QString SystemPlaceRefusal() {
    // The system folder is checked against the tail "windows/system32".
    return PlaceRefusal(SystemFolder, kSystemTail, 2);
}

PackedFile Fingerprint(const QString& file) {
    PackedFile facts;
    // A link at the path is not followed. On any failure the facts are returned as
    // default-constructed.
    const platform::OpenedFile opened =
        platform::openRegularFile(file, platform::FileCheck::NoFollow);
    if (!opened.ok())
        return facts;
    QFile f;
    // AutoCloseHandle hands the descriptor to QFile, so it is closed here only when that open
    // fails.
    if (!f.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        return facts;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A read error leaves the facts default, so a partly hashed file never gets a size or hash.
    if (!hash.addData(&f))
        return facts;
    facts.size = opened.facts.size;
    facts.sha256 = hash.result().toHex();
    // Only the owner's execute bit counts.
    facts.executable = (opened.facts.mode & S_IXUSR) != 0;
    return facts;
}

// One line a file: size, SHA-256, "x" for a program or "-", and the name.
QString PackedFilesText(const QMap<QString, PackedFile>& files) {
    QString text;
    // QMap iterates in key order, so the lines are sorted by name.
    for (auto it = files.begin(); it != files.end(); ++it)
        text += QStringLiteral("%1 %2 %3 %4\n")
                    .arg(it->size)
                    .arg(QString::fromLatin1(it->sha256), it->executable ? "x" : "-", it.key());
    return text;
}

QMap<QString, PackedFile> RecordedPackedFiles() {
    QMap<QString, PackedFile> files;
    for (const QString& line :
         RecordedText(kPackedFilesValue).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char(' '));
        bool number = false;
        PackedFile f{parts.value(0).toLongLong(&number), parts.value(1).toLatin1(),
                     parts.value(2) == QLatin1String("x")};
        // The name is everything after the third blank, so names with blanks survive: "10 <hash> -
        // valdrix 3.0.exe" gives "valdrix 3.0.exe".
        const QString name = line.section(QLatin1Char(' '), 3);
        // A line is dropped when its size is not a number or is negative, its hash is not 64
        // characters, or it has no name.
        if (number && f.size >= 0 && f.sha256.size() == 64 && !name.isEmpty())
            files.insert(name, f);
    }
    return files;
}

void WriteRecordValues(const QList<std::pair<QString, QString>>& values) {
    QList<std::pair<QString, platform::RegistryValue>> stored;
    for (const auto& [name, text] : values)
        stored.append({name, platform::RegistryValue::fromText(text)});
    platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine)
        .setValues(kUninstallKey, stored);
}

namespace {

bool holdsRecord(const platform::RegistryStore& store) {
    // An existing key without values does not count as a record.
    return store.keyExists(kUninstallKey) && !store.valueNames(kUninstallKey).isEmpty();
}

platform::RegistryStore theStore() {
    return platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine);
}

// A folder of ours itself, never through a link.
bool ownFolderItself(const QString& folder) {
    const platform::FileFacts facts = platform::fileFacts(folder);
    return facts.folder() && facts.ownedByUs();
}

RecordedInstall readFrom(const platform::RegistryStore& store) {
    RecordedInstall found;
    if (!holdsRecord(store))
        return found;
    const auto text = [&](const QString& name) {
        const std::optional<platform::RegistryValue> v = store.value(kUninstallKey, name);
        return v && v->type == platform::RegistryValue::Text ? v->text : QString();
    };
    found.present = true;
    const QString state = text(kStateValue);
    // No state, or kStateInstalled, counts as finished; any other state marks an install cut
    // short.
    found.finished = state.isEmpty() || state == kStateInstalled;
    found.installDir = RecordedFolder(text(QStringLiteral("dirinst")));
    found.uninstaller = text(QStringLiteral("UninstallString"));
    return found;
}

} // namespace

QString EarlierRecordFile() {
    const platform::Locations& l = platform::Locations::instance();
    const QString one = QDir::cleanPath(l.recordFolder());
    // No earlier record is looked for when the current record folder is unknown or the current
    // store already holds a record.
    if (one.isEmpty() || holdsRecord(theStore()))
        return QString();
    const QString name = QFileInfo(theStore().file()).fileName();
    for (const QString& folder :
         {l.stateFolder(), joinPath(l.homeFolder(), QStringLiteral(".local/state/valdrix"))}) {
        const QString clean = QDir::cleanPath(folder);
        // Relative folders and the current record folder itself are passed over.
        if (!clean.startsWith(QLatin1Char('/')) || clean == one)
            continue;
        // Only a record of ours: one that another could write would name
        // what the removal takes.
        const QString registry = joinPath(clean, QStringLiteral("registry"));
        const QString file = joinPath(registry, name);
        const platform::FileFacts facts = platform::fileFacts(file);
        if (!ownFolderItself(clean) || !ownFolderItself(registry) || !facts.regular() ||
            !facts.ownedByUs())
            continue;
        bool held = false;
        // held stays false unless the file's store holds a record. The state folder is tried
        // before ~/.local/state/valdrix, and the first hit wins.
        platform::skip([&] { held = holdsRecord(platform::RegistryStore(file)); });
        if (held)
            return file;
    }
    return QString();
}

void AdoptEarlierRecord() {
    const QString earlier = EarlierRecordFile();
    if (earlier.isEmpty())
        return;
    platform::RegistryStore from(earlier);
    QList<std::pair<QString, platform::RegistryValue>> values;
    for (const QString& name : from.valueNames(kUninstallKey))
        if (const std::optional<platform::RegistryValue> v = from.value(kUninstallKey, name))
            values.append({name, *v});
    platform::RegistryStore to = theStore();
    // The key is created first so that the copied values have a key to go into.
    to.createKey(kUninstallKey);
    to.setValues(kUninstallKey, values);
    // Moved, not copied: once the one place holds it, the earlier one goes,
    // so that it never comes back after a removal.
    from.deleteKey(kUninstallKey);
}

RecordedInstall ReadRecordedInstall() {
    // The earlier record is only read here, as a fallback when the current store has none;
    // AdoptEarlierRecord is what moves it.
    RecordedInstall found = readFrom(theStore());
    if (!found.present) {
        const QString earlier = EarlierRecordFile();
        if (!earlier.isEmpty())
            found = readFrom(platform::RegistryStore(earlier));
    }
    return found;
}

QString RecordedText(const QString& name) {
    std::optional<platform::RegistryValue> v;
    platform::skip([&] {
        v = platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine)
                .value(kUninstallKey, name);
    });
    // A value that is missing or is not text reads as empty.
    return v && v->type == platform::RegistryValue::Text ? v->text : QString();
}

} // namespace install
