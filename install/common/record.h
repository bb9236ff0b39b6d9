#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <utility>

// What setup records beside the five values of the install record: where it
// put every part of the installation outside the install folder, and what
// it packed into the restore set. The repair and the removal work from
// this, never from the environment of their own run, which may differ.
namespace install {

// The places of the parts, program-wide values as InstallDir and
// SystemFolder are; empty until set. Setup puts each where it follows from
// one of four roots: the system folder (".../windows/system32", which holds
// the restore set "ripvdx3"), the submenu's folder (".../applications/
// Valdrix 3.0", beside which lies "desktop-directories"), the merged menu's
// folder (".../menus/applications-merged" in the config folder, which
// holds the program's settings file) and the desktop.
extern QString RestoreFolder; // the restore set, "ripvdx3"
extern QString DesktopFolder; // where the desktop shortcut goes
extern QString MenuFolder;    // the submenu's entries, "Valdrix 3.0"
extern QString MenuDirectory; // the submenu's directory entry file
extern QString MergedMenu;    // the submenu's merged menu file
extern QString SettingsFile;  // the program's settings, "Valdrix 3.0.ini"
void ResetPlaces();

// The places this environment gives (setup's), in clean form.
void UseCurrentPlaces();
// SystemFolder and the places as the install record gives the four roots;
// the other places follow from them as setup puts them, whatever the record
// says of those. A root the record lacks (written by an earlier setup)
// comes from this environment, the system folder from the uninstaller's
// path in the record first. A recorded root is taken as it stands: the
// refusals below say whether it may be used.
void UseRecordedPlaces();
// The record's values for the places, in the order setup writes them.
QList<std::pair<QString, QString>> PlaceValues();

// The tails of the roots' places (see PlaceRefusal).
inline const QString kMenuFolderTail = QStringLiteral("applications/Valdrix 3.0");
inline const QString kMergedMenuTail = QStringLiteral("menus/applications-merged");

// Why SystemFolder and the restore set in it cannot be used (not where
// setup puts them, a link on the way of setup's own folders, a folder of
// another user's), or "" when they can: nothing there is written or
// deleted then. The shortcuts' places: module1.h.
QString SystemPlaceRefusal();

// A file as setup packed it into the restore set.
struct PackedFile {
    qint64 size = -1;  // -1: it could not be read
    QByteArray sha256; // hexadecimal
    bool executable = false;
    bool sameContent(const PackedFile& other) const {
        return size >= 0 && size == other.size && sha256 == other.sha256;
    }
};
// The facts of a regular file (a link is not read).
PackedFile Fingerprint(const QString& file);
// The record value of the restore set's files, by their names in the
// cabinet, and the files as the record gives them (none from an earlier
// setup, which did not record them).
inline const QString kPackedFilesValue = QStringLiteral("files");
QString PackedFilesText(const QMap<QString, PackedFile>& files);
QMap<QString, PackedFile> RecordedPackedFiles();

// A text value of the install record of any length; "" when missing.
QString RecordedText(const QString& name);

// Setup writes the whole record before it makes anything, with "state"
// "installing", and sets "installed" once it has ended; a kill in between
// leaves a record that names every part setup may have made. A record
// without the value comes from an earlier setup, which wrote it last.
inline const QString kStateValue = QStringLiteral("state");
inline const QString kStateInstalling = QStringLiteral("installing");
inline const QString kStateInstalled = QStringLiteral("installed");
// Writes text values into the record's key in one change: a kill leaves
// all of them or none. Throws platform::Failure.
void WriteRecordValues(const QList<std::pair<QString, QString>>& values);

// An installation that the record names, as setup meets it.
struct RecordedInstall {
    bool present = false; // the key holds values: something was installed
    bool finished = true; // the setup that wrote it ended its work
    QString installDir;   // "dirinst", in its clean form; "" when none
    QString uninstaller;  // "UninstallString"
    // The folder as a box names it.
    QString shownFolder() const {
        return installDir.isEmpty() ? QStringLiteral("(the install record names no folder)")
                                    : installDir;
    }
};
// Throws platform::Failure when the record cannot be read (damaged, not a
// regular file), naming why.
RecordedInstall ReadRecordedInstall();

// The record an earlier setup wrote where the state folder then was (under
// XDG_STATE_HOME, or a HOME that was not the account's), when the one place
// holds none: "" when there is none of ours. ReadRecordedInstall() reads it
// then; AdoptEarlierRecord() (under the lock) moves it into the one place,
// so that every run finds it there.
QString EarlierRecordFile();
void AdoptEarlierRecord();

} // namespace install
