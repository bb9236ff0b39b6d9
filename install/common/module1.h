#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>

// The routines that setup and uninstallvdx3 share: folder look-ups, the
// install record, the user guide and the shortcuts.
namespace install {

// Registry roots. HKEY_LOCAL_MACHINE holds the install record; under
// HKEY_CURRENT_USER the settings area of an application name is the
// settings store's file for that name.
enum Root { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };

inline constexpr int REG_SZ = 1;
inline constexpr int REG_BINARY = 3;
inline constexpr int REG_DWORD = 4;

inline const QString kUninstallKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Valdrix 3.0");
inline const QString kSettingsKeyPrefix = QStringLiteral("Software\\VB and VBA Program Settings\\");

// Program-wide values of both programs; no trailing separator.
extern QString InstallDir;
extern QString SystemFolder;
// Set to 1 by CheckSettingsKey when the settings key is missing.
extern int NoSettingsKey;
// Empties the values above, as at the start of a program (each program's
// own ResetProgramValues calls it; tests run many programs in one process).
void ResetProgramValues();

// The folder look-ups; "" when the folder cannot be had. They make nothing:
// a folder of ours that is not there yet counts when it can be made. The
// temporary folder ends with a separator.
QString GetWindowsFolder();
QString GetSystemFolder();
QString GetTempFolder();
// Makes a folder of ours with the folders on its way, private to the user
// when made here; true when it is a folder afterwards.
bool MakePrivateFolder(const QString& folder);

// Creates (or opens) the key. When that fails it shows its "Error" box and
// ends the program, returning false: the caller returns at once.
bool CreateUninstallKey(Root root, const QString& subkey);
// Writes one value into an existing key (type 1, 3 or 4); nothing when the
// key is missing. Throws platform::Failure when the value does not convert.
void SetRegistryValue(Root root, const QString& subkey, const QString& name, int type,
                      const QVariant& value);
// Returns when the key can be read; else shows its "Error" box, ends the
// program and returns false.
bool RequireUninstallKey(Root root, const QString& subkey);
void CheckSettingsKey(Root root, const QString& subkey);
// A text, byte array or 32-bit number, or the default.
QVariant QueryRegistryValue(Root root, const QString& subkey, const QString& name, int type,
                            const QVariant& defaultValue);
// Deletes the key; true when it is gone afterwards (missing already
// counts), so that the removal can tell what it could not delete.
bool DeleteRegistryKey(Root root, const QString& subkey);

// Opens a web address as it is, anything else as the installed user guide.
// `done`, when given, runs once on the event loop when it is known whether
// a program took the page (false: nothing could open it).
void OpenUserGuide(const QString& target, std::function<void(bool opened)> done = {});
// Where OpenUserGuide sends its page, and who gives the verdict; tests
// answer for the browser instead of opening.
using UrlOpener = std::function<void(const QUrl&, std::function<void(bool opened)>)>;
void setUrlOpener(UrlOpener opener);

// The shortcut files: desktop entries, named as the Windows shortcuts with
// ".desktop" for ".lnk". Earlier versions kept the ".lnk" names; such an
// entry of ours is replaced where a shortcut is written and removed with it.
// An entry is ours when it carries setup's mark (X-Valdrix-Setup), or, as
// earlier versions wrote it, when its Exec or Path point into the install
// folder (or it starts our uninstaller): a user's own entry of the same name
// is never taken for one, neither written over nor deleted. Each entry
// names its program in TryExec too, so that a leftover entry hides once the
// program is gone.
inline const QString kDesktopShortcut = QStringLiteral("Valdrix 3.0.desktop");
inline const QString kProgramMenuShortcut = QStringLiteral("Valdrix 3.0.desktop");
inline const QString kGuideMenuShortcut = QStringLiteral("Guide.desktop");
inline const QString kUninstallMenuShortcut = QStringLiteral("Uninstall Valdrix 3.0.desktop");

// Shortcuts to the installed program (Failure passes to the caller, also
// when the install or the system folder cannot stand in an entry), at the
// places of record.h (this environment's until they are set). The
// program's icon is written beside graph07.ico as graph07.png, which
// desktops can draw. The menu shortcuts form the submenu "Valdrix 3.0" the
// freedesktop way: their folder, a directory entry and a merged menu that
// names them; only the program's entry is filed under Office as well. A
// file there that is not ours is kept as it is: the routines give the
// paths of those they kept, and go on with the rest. Nothing is written at
// a place refused below (Failure names it).
QStringList CreateDesktopShortcut(const QString& linkName);
QStringList CreateMenuShortcuts(const QString& arguments);
// The line that lists a file of the user's kept in place of one of ours.
QString KeptFileLine(const QString& path);

// Why the places of the shortcuts cannot be used, naming the folder (see
// PlaceRefusal: the desktop any folder of the user's; the submenu's folder
// ".../applications/Valdrix 3.0", no link, beside "desktop-directories";
// the merged menu "Valdrix 3.0.menu" in ".../menus/applications-merged"),
// or "" when they can.
QString DesktopPlaceRefusal();
QString MenuPlaceRefusal(); // the submenu's folder and directory entry
QString MergedPlaceRefusal();

// The desktop shortcut's files of ours as they are now: under its name,
// and under the ".lnk" name of an earlier version, on the desktop of the
// places and, when it is another one, on this environment's desktop (the
// shortcut is known by its content, which tells that setup wrote it).
QStringList DesktopShortcutFiles(const QString& linkName);
// The folder of the menu shortcuts, and the entries of ours in it now.
QString MenuFolderPath();
QStringList MenuShortcutFiles();
// The submenu's directory entry and merged menu, and those of them that
// are there now and ours (regular files as CreateMenuShortcuts writes them).
// None at a refused place.
QString MenuDirectoryFile();
QString MergedMenuFile();
QStringList SubmenuFiles();

// What a write of a shortcut file that was cut short left beside it: its
// temporary ".NAME-XXXXXX", a regular file of ours that is empty or holds
// what setup writes there. None at a refused place.
QStringList ShortcutTemporaries();

} // namespace install
