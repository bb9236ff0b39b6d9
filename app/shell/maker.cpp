/*
 * Builds the splash credit text: a fixed title and description, then the maker's name, web address
 * and mail put into %1, %2 and %3.
 */
#include "app/shell/maker.h"

namespace valdrix {

QString splashCreditText() {
    return QStringLiteral("Valdrix 3.0\n"
                          "software of financial statement analysis\n\n"
                          "made by %1\n\n"
                          "web: %2\n"
                          "e-mail: %3")
        .arg(kMakerName, kMakerWeb, kMakerMail);
}

} // namespace valdrix
