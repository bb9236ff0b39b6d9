#include "install/uninstall/module1.h"

#include "install/common/module1.h"

#include "platform/value/failure.h"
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
    bool one = false;
    platform::trap([&] { one = platform::Value(flag) == platform::Value(1); });
    return one;
}

} // namespace uninstall
