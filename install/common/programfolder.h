#pragma once

#include <QString>
#include <QStringList>

// What setup installs into the install folder, repeated by the restore set
// and the repair: the program and the files of its program folder, from the
// one list that the build copies beside the program
// (cmake/ProgramFolder.cmake).
namespace install {

// The files of the program folder besides the program, as paths relative to
// the folder ("guide/guide.htm"), in the order setup installs them.
const QStringList& ProgramFolderFiles();

// The listed files at the top of the folder ("graph07.ico", ...).
QStringList ProgramFolderTopFiles();
// The listed sub-folders ("guide"), and the listed files of one of them.
QStringList ProgramFolderSubfolders();
QStringList ProgramFolderFilesIn(const QString& subfolder);

// The program file in the install folder and its name in the restore
// cabinet (without the blank).
inline constexpr const char* kProgramFile = "valdrix 3.0.exe";
inline constexpr const char* kCabinetProgramFile = "valdrix3.0.exe";
// The component files that setup copies into the system folder and packs,
// and the runtime library that the payload carries in its folder "msv".
inline constexpr const char* kRuntimeLibrary = "msvbvm60.dll";
QStringList ComponentFiles(); // "msowc.dll", ..., "mscomct2.ocx"

// Where the restore set puts one of its files: 'I' the install folder, 'G'
// a sub-folder of it (named in `folder`), 'S' the system folder.
struct RestoredFile {
    QString source; // bare name in the cabinet
    char place;
    QString folder; // the sub-folder for 'G'
    QString target; // name at the target
};
// The files of the restore cabinet in copy order: the program folder's top
// files, the program, the components with the runtime library, then the
// sub-folders' files.
QList<RestoredFile> RestoredFiles();

} // namespace install
