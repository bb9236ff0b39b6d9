#pragma once

#include <QString>

namespace valdrix {

// Who makes the program and how to reach them: the splash and About
// windows show these, so they are kept in one place.
inline const QString kMakerName = QStringLiteral("Valdrix");
inline const QString kMakerWeb = QStringLiteral("https://www.example.org/valdrix");
inline const QString kMakerMail = QStringLiteral("info@example.org");
// Month and year of this version, for the About window's credit text.
inline const QString kVersionDate = QStringLiteral("December 2026");

// The credit and contact text of the splash window.
QString splashCreditText();

} // namespace valdrix
