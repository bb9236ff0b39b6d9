/*
 * Keeps the uninstaller's two shortcut flags, empties them together with the shared install
 * values, and checks whether a flag reads as the number 1.
 */
#include "install/uninstall/module1.h"

#include "install/common/module1.h"

#include "platform/value/value.h"

namespace uninstall {

QString DesktopFlag;
QString MenuFlag;

void ResetProgramValues() {
    install::ResetProgramValues();
    DesktopFlag.clear();
    MenuFlag.clear();
}

bool IsOne(const QString& flag) {
    return platform::isOne(platform::Value(flag));
}

} // namespace uninstall
