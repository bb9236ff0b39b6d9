/*
 * Checks formatNumber against a table of format strings, numbers and expected texts in a US
 * English and an Italian locale, and isValidNumberFormat against formats it must accept or refuse.
 * Each table row is formatted once per locale, and the text and the red color are checked for
 * both. The color must therefore depend only on the format's sections and the number's sign, never
 * on the locale.
 */
#include "platform/sheet/numberformat.h"
#include "tests/platform/sheet/printers.h"

#include <QLocale>

#include <gtest/gtest.h>

using platform::formatNumber;

namespace {

struct FormatCase {
    const char* format;
    double number;
    const char* english;
    const char* italian;
    // True where a negative number meets a [Red] second section: -0.3 under "#,##0;[Red]-#,##0"
    // shows "-0" and is still red, so the section follows the sign before rounding.
    bool red;
};

// The look of every format the tables use, in an English and an Italian locale.
const FormatCase kCases[] = {
    {"#,##0;[Red]-#,##0", 1234567.4, "1,234,567", "1.234.567", false},
    {"#,##0;[Red]-#,##0", -1234.5, "-1,235", "-1.235", true},
    {"#,##0;[Red]-#,##0", 0, "0", "0", false},
    {"#,##0;[Red]-#,##0", 999.5, "1,000", "1.000", false},
    {"#,##0;[Red]-#,##0", -0.3, "-0", "-0", true},
    {"#,##0.00;[Red]-#,##0.00", 16.666666, "16.67", "16,67", false},
    {"#,##0.00;[Red]-#,##0.00", -100, "-100.00", "-100,00", true},
    {"#,##0.00;[Red]-#,##0.00", 1234.5, "1,234.50", "1.234,50", false},
    {"#,##0.00;[Red]-#,##0.00", 0.005, "0.01", "0,01", false},
    {"#,##0", 1166666.67, "1,166,667", "1.166.667", false},
    {"#,##0", -45.625, "-46", "-46", false},
    {"#,##0", 0.4, "0", "0", false},
    {"#,##0.00", 2.0566, "2.06", "2,06", false},
    {"#,##0.00", -1234.567, "-1,234.57", "-1.234,57", false},
    {"###0.###0", 12.5, "12.5000", "12,5000", false},
    {"###0.###0", 1234.56789, "1234.5679", "1234,5679", false},
    {"###0.###0", 0, "0.0000", "0,0000", false},
    {"Standard", 100, "100.00", "100,00", false},
    {"Standard", 1234567.891, "1,234,567.89", "1.234.567,89", false},
    {"Standard", -70, "-70.00", "-70,00", false},
    {"General", 1234.5, "1234.5", "1234,5", false},
    {"General", 2003, "2003", "2003", false},
    {"General", -0.25, "-0.25", "-0,25", false},
    {"General", 1.0 / 3, "0.333333333", "0,333333333", false},
    {"General", 123456789012.0, "1.23457E+11", "1,23457E+11", false},
    {"0%", 0.256, "26%", "26%", false},
};

} // namespace

// The same case runs in both locales, so grouping and the decimal mark are the only difference:
// 1234.5 under two decimals gives "1,234.50" and "1.234,50".
TEST(NumberFormat, LookOfEachFormatInTwoLocales) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    for (const FormatCase& c : kCases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.number));
        auto en = formatNumber(c.number, c.format, english);
        auto it = formatNumber(c.number, c.format, italian);
        EXPECT_EQ(en.text, QString::fromUtf8(c.english));
        EXPECT_EQ(it.text, QString::fromUtf8(c.italian));
        // Colors are compared only with red, so a case whose red is false passes with any other
        // color or none.
        EXPECT_EQ(en.color == QColor(Qt::red), c.red);
        EXPECT_EQ(it.color == QColor(Qt::red), c.red);
    }
}

// A third section replaces the whole look of zero, and quoted text is copied as it stands. A
// negative number under a two-section format takes the second section without an added minus: -5
// with "(#,##0)" gives "(5)".
TEST(NumberFormat, ZeroSectionAndLiterals) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(formatNumber(0, "#,##0;-#,##0;\"nil\"", english).text, "nil");
    EXPECT_EQ(formatNumber(5, "\"EUR \"#,##0", english).text, "EUR 5");
    EXPECT_EQ(formatNumber(-5, "[Blue]#,##0;(#,##0)", english).text, "(5)");
}

TEST(NumberFormat, ValidFormats) {
    for (const char* f : {"#,##0;[Red]-#,##0", "#,##0.00;[Red]-#,##0.00", "#,##0", "#,##0.00",
                          "###0.###0", "Standard", "General", "0%", "0.0"})
        EXPECT_TRUE(platform::isValidNumberFormat(f)) << f;
    // Refused are an unknown color name, a bare word, an unclosed quote, five sections and an
    // unclosed bracket.
    for (const char* f : {"#,##0;[Purple]-#,##0", "abc", "\"open", "0;0;0;0;0", "[Red"})
        EXPECT_FALSE(platform::isValidNumberFormat(f)) << f;
}
