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
// SystemFolder are; empty until set.
extern QString RestoreFolder; // the restore set, "ripvdx3"
extern QString DesktopFolder; // where the desktop shortcut goes
extern QString MenuFolder;    // the submenu's entries, "Valdrix 3.0"
extern QString MenuDirectory; // the submenu's directory entry file
extern QString MergedMenu;    // the submenu's merged menu file
void ResetPlaces();

// The places this environment gives (setup's), in clean form; the restore
// set lies in SystemFolder.
void UseCurrentPlaces();
// SystemFolder and the places as the install record gives them. A value
// it lacks (written by an earlier setup) or that is no clean absolute path
// of the right name comes from this environment; the system folder then
// comes from the uninstaller's path in the record first.
void UseRecordedPlaces();
// The record's values for the places, in the order setup writes them.
QList<std::pair<QString, QString>> PlaceValues();

// A file as setup packed it into the restore set.
struct PackedFile {
    qint64 size = -1;  // -1: it could not be read
    QByteArray sha256; // hexadecimal
    bool executable = false;
    bool sameContent(const PackedFile& other) const {
        return size >= 0 && size == other.size && sha256 == other.sha256;
    }
};
// The facts of a plain file (a link is not read).
PackedFile Fingerprint(const QString& file);
// The record value of the restore set's files, by their names in the
// cabinet, and the files as the record gives them (none from an earlier
// setup, which did not record them).
inline const QString kPackedFilesValue = QStringLiteral("files");
QString PackedFilesText(const QMap<QString, PackedFile>& files);
QMap<QString, PackedFile> RecordedPackedFiles();

// A text value of the install record of any length; "" when missing.
QString RecordedText(const QString& name);

} // namespace install
