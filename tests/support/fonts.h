#pragma once

#include <QFontDatabase>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

// The windows and graphs are laid out for Liberation Sans (Arial's metric
// twin; fontconfig gives it for "Arial" too). A size checked in another
// font proves nothing either way, so such a check first asks for this one:
//   ASSERT_TRUE(testsupport::layoutFontInstalled());
inline ::testing::AssertionResult layoutFontInstalled() {
    const QString family = QStringLiteral("Liberation Sans");
    if (QFontDatabase::families().contains(family))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the font \"Liberation Sans\" is not installed (Debian: apt-get install "
              "fonts-liberation, which scripts/deps.sh installs); the sizes checked here are "
              "those of that font";
}

} // namespace testsupport
