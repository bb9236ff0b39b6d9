#pragma once

#include <QString>

// Program-wide values of the uninstaller, besides InstallDir, SystemFolder
// and NoSettingsKey of the shared routines.
namespace uninstall {

extern QString DesktopFlag; // "lnkdes" of the install record
extern QString MenuFlag;    // "lnkmen" of the install record

// Empties every program-wide value of the uninstaller, the shared ones
// included.
void ResetProgramValues();

// Whether a flag of the install record is 1, compared as a number; any
// other value, text or a missing one, is not.
bool IsOne(const QString& flag);

} // namespace uninstall
