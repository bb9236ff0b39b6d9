/*
 * Holds setup's program-wide folder values and empties them together with the shared ones.
 */
#include "install/setup/module1.h"

#include "install/common/module1.h"

namespace setup {

QString TempFolder;
QString WindowsFolder;
QString DriveRoot;

void ResetProgramValues() {
    install::ResetProgramValues();
    TempFolder.clear();
    WindowsFolder.clear();
    DriveRoot.clear();
}

QString PayloadFolder() {
    // With TempFolder "/tmp/", the result is "/tmp/vdx3".
    return TempFolder + QStringLiteral("vdx3");
}

} // namespace setup
