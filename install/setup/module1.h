#pragma once

#include <QString>

// Program-wide values of setup, besides InstallDir and SystemFolder of the
// shared routines.
namespace setup {

extern QString TempFolder;    // ends with a separator
extern QString WindowsFolder; // no trailing separator
extern QString DriveRoot;     // the drive root of WindowsFolder, ends with a separator

// Empties every program-wide value of setup, the shared ones included.
void ResetProgramValues();

// The payload folder "vdx3" in the temporary folder.
QString PayloadFolder();

} // namespace setup
