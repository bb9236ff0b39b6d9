/*
 * Tests of the value layer in the platform library. They cover how Value compares empty, numeric
 * and text values, and when isOne holds. They check that storedNumberText writes one locale-free
 * form that parseStoredNumber and leadingNumber read back bit for bit. They pin down how
 * leadingNumber converts the leading part of a typed text, and how trap and skip report a thrown
 * Failure.
 */
#include "platform/value/failure.h"
#include "platform/value/value.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using platform::Value;

// The empty value matches both the empty text and the number zero, yet the text "0" does not match
// it, though "0" does equal the number 0 below.
TEST(Value, EmptyEqualsEmptyTextAndZero) {
    Value empty;
    EXPECT_TRUE(empty == Value(""));
    EXPECT_TRUE(empty == Value(0));
    EXPECT_TRUE(empty == Value());
    EXPECT_FALSE(empty == Value("0")); // a text "0" is not the empty text
    EXPECT_FALSE(empty == Value(1));
    EXPECT_EQ(empty.toText(), "");
    EXPECT_EQ(empty.toNumber(), 0);
}

TEST(Value, NumericTextEqualsItsNumber) {
    EXPECT_TRUE(Value("1") == Value(1));
    EXPECT_TRUE(Value(0) == Value("0"));
    EXPECT_TRUE(Value("12.5") == Value(12.5));
    EXPECT_FALSE(Value("2") == Value(1));
}

// Two texts compare character by character, with case and trailing spaces, and are never read as
// numbers against each other.
TEST(Value, TextsCompareExactly) {
    EXPECT_TRUE(Value("Acme") == Value("Acme"));
    EXPECT_FALSE(Value("Acme") == Value("acme"));
    EXPECT_FALSE(Value("Acme ") == Value("Acme"));
    EXPECT_FALSE(Value("1") == Value("1.0")); // texts are not read as numbers
}

// Against a number, a text that is not numeric throws Failure instead of giving false, and so does
// toNumber on it.
TEST(Value, NonNumericTextAgainstNumberFails) {
    EXPECT_THROW((void)(Value("abc") == Value(1)), platform::Failure);
    EXPECT_THROW(Value("abc").toNumber(), platform::Failure);
}

// isOne accepts spaces around the digits and "1.0", and gives false, without throwing, for "abc"
// where equality would throw.
TEST(Value, IsOneNeverFails) {
    for (const Value& one : {Value(1), Value(1.0), Value("1"), Value(" 1 "), Value("1.0")})
        EXPECT_TRUE(platform::isOne(one)) << one.toText().toStdString();
    for (const Value& other : {Value(), Value(0), Value(""), Value("0"), Value(2), Value(0.5),
                               Value("abc"), Value("1x"), Value("one")})
        EXPECT_FALSE(platform::isOne(other)) << other.toText().toStdString();
}

TEST(Value, TextForms) {
    EXPECT_EQ(Value(1).toText(), "1");
    EXPECT_EQ(Value(0).toText(), "0");
    EXPECT_EQ(Value(" x ").toText(), " x ");
}

// The written form has no exponent and uses the point: 1e15 comes out in full, 1.25e-3 as
// "0.00125", and negative zero as "0".
TEST(StoredNumber, WritesOneForm) {
    struct Case {
        double in;
        const char* out;
    } cases[] = {
        {1234567, "1234567"}, {-5, "-5"},
        {12.5, "12.5"},       {-0.0, "0"},
        {0.1, "0.1"},         {1e15, "1000000000000000"},
        {1.25e-3, "0.00125"}, {123456789012.5, "123456789012.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::storedNumberText(c.in), QString(c.out)) << c.in;
}

// Italian uses the decimal comma, so an exact round trip here shows that neither writing nor
// reading follows the default locale.
TEST(StoredNumber, RoundTripsAndIgnoresLocale) {
    QLocale::setDefault(QLocale(QLocale::Italian));
    for (double d : {0.1, -7.25, 1e20, 3.0 / 7.0, 99999999999.99})
        EXPECT_EQ(*platform::parseStoredNumber(platform::storedNumberText(d)), d);
    QLocale::setDefault(QLocale::system());
}

// Spaces around the number, an exponent and a leading plus are read; commas, inf, nan, hex and an
// exponent beyond double range such as 1e400 are refused, and storedNumberOrZero turns a refusal
// into 0.
TEST(StoredNumber, ReadsOnlyTheStoredForm) {
    EXPECT_EQ(*platform::parseStoredNumber(" 12.5 "), 12.5);
    EXPECT_EQ(*platform::parseStoredNumber("1e3"), 1000);
    EXPECT_EQ(*platform::parseStoredNumber("+4"), 4);
    EXPECT_EQ(*platform::parseStoredNumber("9e+25"), 9e25);
    for (const char* bad : {"", "12,5", "1,000", "abc", "inf", "nan", "1 2", "--1", "0x10", "+-1",
                            "1+2", "1e+-2", "e5", "1e400"})
        EXPECT_FALSE(platform::parseStoredNumber(bad).has_value()) << bad;
    EXPECT_EQ(platform::storedNumberOrZero("x"), 0);
}

// Whatever finite number is written must read back as the very same number,
// through the stored form and through the leading-number conversion that an
// edit uses on the text it shows.
TEST(StoredNumber, EveryFiniteNumberReadsBackAsItself) {
    std::vector<double> numbers = {
        1e21,
        9e25,
        -9e25,
        std::nextafter(1e21, 0.0),
        std::nextafter(1e21, 1e300),
        1e-6,
        std::nextafter(1e-6, 0.0),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::epsilon(),
        9007199254740993.0,
        123456789012.0,
    };
    // A fixed seed gives the same numbers on every run, so a failure repeats.
    std::mt19937_64 random(20240601);
    while (numbers.size() < 200000) {
        // Any bit pattern, so that every exponent and the subnormals come up.
        const double d = std::bit_cast<double>(random());
        // Bit patterns that decode to an infinity or a NaN are dropped; only finite numbers go
        // into the list.
        if (std::isfinite(d))
            numbers.push_back(d);
    }
    int wrong = 0;
    for (double d : numbers) {
        const QString text = platform::storedNumberText(d);
        const std::optional<double> stored = platform::parseStoredNumber(text);
        const double typed = platform::leadingNumber(text);
        // Negative zero is written "0" and reads back as positive zero, so that is the expected
        // bit pattern.
        const double want = d == 0 ? 0.0 : d; // -0 is written as 0
        // Comparing bit patterns rather than with == makes a zero of the wrong sign count as
        // wrong.
        if (!stored || std::bit_cast<quint64>(*stored) != std::bit_cast<quint64>(want) ||
            std::bit_cast<quint64>(typed) != std::bit_cast<quint64>(want)) {
            // Only the first ten mismatches are printed; the count still covers them all.
            if (++wrong <= 10)
                ADD_FAILURE() << std::hexfloat << d << " written as " << text.toStdString();
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The cases show whitespace skipped anywhere ("  1 2 3" is 123, "- 5" is -5), reading stopping at
// the first character that cannot continue a number ("12,5" is 12), D serving as an exponent mark
// like E, &H and &O giving hex and octal, and &HFFFF giving -1 while &h10000 gives 65536.
TEST(LeadingNumber, Conversions) {
    struct Case {
        const char* in;
        double out;
    } cases[] = {
        {"", 0},        {"abc", 0},    {"123", 123},    {"  1 2 3", 123},
        {"-45", -45},   {"+7", 7},     {"12.5", 12.5},  {"12,5", 12},
        {"1.2.3", 1.2}, {"1e3", 1000}, {"2D2", 200},    {"1.5E-1x", 0.15},
        {"3e", 3},      {"&HFF", 255}, {"&HFFFF", -1},  {"&h10000", 65536},
        {"&O17", 15},   {"&X1", 0},    {"--1", 0},      {"- 5", -5},
        {".5", 0.5},    {"-.5", -0.5}, {"12abc34", 12}, {"\t9\n9", 99},
        {"-0", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(platform::leadingNumber(c.in), c.out) << c.in;
    // "-0" yields positive zero, not a zero with its sign bit set.
    EXPECT_FALSE(std::signbit(platform::leadingNumber("-0")));
}

// trap gives false when the body throws Failure, stops the body at the throw and passes the
// message to `why`; skip gave true here after running its body.
TEST(Failure, TrapAndSkip) {
    int after = 0;
    EXPECT_FALSE(platform::trap([&] {
        throw platform::Failure("boom");
        after = 1;
    }));
    EXPECT_EQ(after, 0);
    QString why;
    EXPECT_FALSE(platform::trap([] { throw platform::Failure("File not found"); }, &why));
    EXPECT_EQ(why, "File not found");
    EXPECT_TRUE(platform::skip([&] { after = 2; }));
    EXPECT_EQ(after, 2);
}
