// Entered text read as one number, and the characters a box keeps, free of
// any window: these tests run without an application object.

#include "platform/value/enterednumber.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(ReadEnteredNumber, TheFormsPeoplePaste) {
    struct Case {
        QString text;
        const char* asEntered; // nullptr: not one number
        const char* plain = nullptr;
        LoneSeparator lone = LoneSeparator::Thousands;
    };
    const Case cases[] = {
        {"1234", "1234", "1234"},
        {"  52,000\n", "52000", "52000"},
        {"1,234,567.5", "1234567.5", "1234567.5"},
        {"1.234.567,50", "1234567.50", "1234567.5"},
        {"1 234,5", "1234.5", "1234.5"},
        {QString::fromUtf8("1\u202f234\u00a0567"), "1234567", "1234567"},
        {"1'234.50", "1234.50", "1234.5"},
        {QString::fromUtf8("1\u2019234"), "1234", "1234"},
        {"1,5", "1.5", "1.5"},
        {"0,925", "0.925", "0.925"},
        {"1,2345", "1.2345", "1.2345"},
        {"1,234", "1234", "1234"},
        {"1,234", "1.234", "1.234", LoneSeparator::Decimal},
        // A lone point before three digits is thousands as a lone comma is:
        // "1.000" is a thousand, never one.
        {"1.234", "1234", "1234"},
        {"1.000", "1000", "1000"},
        {"12.000", "12000", "12000"},
        {"250.000", "250000", "250000"},
        {"-1.000", "-1000", "-1000"},
        {"1.234", "1.234", "1.234", LoneSeparator::Decimal},
        {"1.000", "1.000", "1", LoneSeparator::Decimal},
        {"1,000.5", "1000.5", "1000.5", LoneSeparator::Decimal},
        {"0.125", "0.125", "0.125"},
        {"1.2345", "1.2345", "1.2345"},
        {"1234.500", "1234.500", "1234.5"},
        {".500", ".500", "0.5"},
        {"1.234E+5", "123400", "123400"},
        {"1,234e3", "1234", "1234"},
        {".5", ".5", "0.5"},
        {"5.", "5.", "5"},
        {"007", "007", "7"},
        {"-12", "-12", "-12"},
        {"+12", "12", "12"},
        {"(1,234)", "-1234", "-1234"},
        {QString::fromUtf8("\u22121234"), "-1234", "-1234"},
        {QString::fromUtf8("\u20131234"), "-1234", "-1234"},
        {QString::fromUtf8("\uff0d\uff11\uff12"), "-12", "-12"},
        {"-0", "-0", "0"},
        {"$1,234.50", "1234.50", "1234.5"},
        {QString::fromUtf8("-\u20ac 12"), "-12", "-12"},
        {QString::fromUtf8("12 \u20ac"), "12", "12"},
        {"($5)", "-5", "-5"},
        {"1e5", "100000", "100000"},
        {"1.5E-3", "0.0015", "0.0015"},
        {"1.23457E+11", "123457000000", "123457000000"},
        {QString::fromUtf8("\uff11\uff12\uff13"), "123", "123"},
        {QString::fromUtf8("\u0661\u0662\u0663\u066b\u0665"), "123.5", "123.5"},
        {QString::fromUtf8("\u200f\u0661\u0662"), "12", "12"},
        {"", nullptr},
        {"   ", nullptr},
        {"2x", nullptr},
        {"abc", nullptr},
        {"12-", nullptr},
        {"5-3", nullptr},
        {"--5", nullptr},
        {"-(5)", nullptr},
        {"1.2.3", nullptr},
        {"1,5,0", nullptr},
        {"12,34,567", nullptr},
        {"1,234.567,8", nullptr},
        {"1 234'567", nullptr},
        {"12\n34", nullptr},
        {"12\t34", nullptr},
        {"1e", nullptr},
        {"1e1234", nullptr},
        {"5%", nullptr},
        {"&H10", nullptr},
        {QString::fromUtf8("1\u00b2"), nullptr}, // a footnote mark is no digit
        {QString::fromUtf8("\u2460"), nullptr},
        {"EUR 12", nullptr},
        {"0x10", nullptr},
        {"inf", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<EnteredNumber> n = readEnteredNumber(c.text, c.lone);
        if (!c.asEntered) {
            EXPECT_FALSE(n.has_value()) << n->asEntered().toStdString();
            continue;
        }
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(n->asEntered(), QString::fromLatin1(c.asEntered));
        EXPECT_EQ(n->plain(), QString::fromLatin1(c.plain));
    }
}

TEST(PlainCharacter, DigitsOfEveryScriptAndFullWidthSigns) {
    EXPECT_EQ(plainCharacter(U'\uff15'), U'5');
    EXPECT_EQ(plainCharacter(U'\u0665'), U'5');
    EXPECT_EQ(plainCharacter(U'\u096b'), U'5'); // Devanagari
    EXPECT_EQ(plainCharacter(U'\U0001D7D3'), U'5');
    EXPECT_EQ(plainCharacter(U'\uff0d'), U'-');
    EXPECT_EQ(plainCharacter(U'\uff0e'), U'.');
    EXPECT_EQ(plainCharacter(U'\uff0c'), U',');
    EXPECT_EQ(plainCharacter(U'\u2212'), U'-');
    EXPECT_EQ(plainCharacter(U'\u00b2'), U'\u00b2');
    EXPECT_EQ(plainCharacter(U'\u00e9'), U'\u00e9');
    EXPECT_EQ(plainCharacter(U'a'), U'a');
}

// Control characters, the direction overrides, embeddings and isolates,
// the byte-order mark and the line and paragraph separators go; the
// invisible characters that are parts of words stay: the zero-width joiner
// and non-joiner, the zero-width space, the direction marks, the soft
// hyphen.
TEST(WithoutSteeringCharacters, DropsWhatSteersTheTextUnseenAndKeepsWordParts) {
    EXPECT_EQ(withoutSteeringCharacters(QString::fromUtf8("a\tb\r\nc\x7f\u0085d é€")),
              QString::fromUtf8("abcd é€"));
    EXPECT_EQ(
        withoutSteeringCharacters(QString::fromUtf8(
            "Ac\u2028me\u2029 H\u202ao\u202bl\u202cd\u202d\u202e\u2066\u2067\u2068\u2069\ufeff")),
        QString::fromUtf8("Acme Hold"));
    const QString kept[] = {QString::fromUtf8("\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645"),
                            QString::fromUtf8("\U0001F469\u200d\U0001F4BB"),
                            QString::fromUtf8("a\u200bb\u00adc"),
                            QString::fromUtf8("\u200fabc\u200e\u061c"),
                            QString::fromUtf8("\U0001F3F4\U000E0067\U000E007F")};
    for (const QString& text : kept)
        EXPECT_EQ(withoutSteeringCharacters(text), text) << text.toStdString();
}

// Which reading a separator that can mean two numbers was given, so that
// the user can be told.
TEST(ReadEnteredNumber, SaysHowASeparatorWasRead) {
    struct Case {
        QString text;
        LoneSeparator lone;
        bool commaDecimal;
        bool loneGroup;
    };
    const Case cases[] = {
        {"1,234", LoneSeparator::Thousands, false, true},
        {"1.234", LoneSeparator::Thousands, false, true},
        {"1,234", LoneSeparator::Decimal, true, false},
        {"1.234", LoneSeparator::Decimal, false, false},
        {"12,50", LoneSeparator::Thousands, true, false},
        {"1.234,50", LoneSeparator::Decimal, true, false},
        {"1,234.50", LoneSeparator::Thousands, false, false},
        {"1,234,567", LoneSeparator::Thousands, false, false},
        {"1234", LoneSeparator::Decimal, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<EnteredNumber> n = readEnteredNumber(c.text, c.lone);
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(n->commaDecimal, c.commaDecimal);
        EXPECT_EQ(n->loneGroup, c.loneGroup);
    }
}

TEST(EnteredNumber, RoundedToAWholeNumberDigitByDigit) {
    const std::pair<const char*, const char*> cases[] = {
        {"0.4", "0"},       {"0.5", "1"},
        {"-2.5", "-3"},     {"9.5", "10"},
        {"999.99", "1000"}, {"123456789012345678901234567890.5", "123456789012345678901234567891"},
        {"12", "12"},       {"-0.4", "0"},
    };
    for (const auto& [text, whole] : cases) {
        SCOPED_TRACE(text);
        const std::optional<EnteredNumber> n =
            readEnteredNumber(QString::fromLatin1(text), LoneSeparator::Decimal);
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(n->rounded().plain(), QString::fromLatin1(whole));
    }
}

} // namespace

// Two cells of a spreadsheet column or row, copied together ("100" and
// "250"), are two numbers: a tab or a line end between digits is no
// thousands separator in any locale. Read as one, the box takes 100250
// without a word.
TEST(ReadEnteredNumber, CellsCopiedTogetherAreNotOneNumber) {
    for (const QString& text :
         {QStringLiteral("100\t250"), QStringLiteral("100\n250"), QStringLiteral("100\r\n250"),
          QStringLiteral("1\n234\n567"), QString::fromUtf8("100\u2028250")}) {
        SCOPED_TRACE(text.toStdString());
        for (LoneSeparator lone : {LoneSeparator::Thousands, LoneSeparator::Decimal}) {
            const std::optional<EnteredNumber> n = readEnteredNumber(text, lone);
            EXPECT_FALSE(n.has_value()) << "read as " << n->plain().toStdString();
        }
    }
}
