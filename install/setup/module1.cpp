#include "install/setup/module1.h"

namespace setup {

QString TempFolder;
QString WindowsFolder;
QString DriveRoot;

QString PayloadFolder() {
    return TempFolder + QStringLiteral("vdx3");
}

} // namespace setup
