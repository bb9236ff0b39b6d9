#include "app/analysis/conversion.h"

#include <gtest/gtest.h>

#include <cmath>

using valdrix::figuresUnits;
using valdrix::pickFactors;
using valdrix::UnitFactors;

namespace {

// Magnitude and currency of each unit, in table order.
constexpr double kMagnitude[6] = {1, 1000, 1000000, 1, 1000, 1000000};
constexpr bool kDollar[6] = {false, false, false, true, true, true};

} // namespace

// Every one of the 36 (reference, source) pairs with a rate of 1.25.
TEST(Conversion, AllThirtySixPairs) {
    const double r = 1.25;
    for (int ref = 0; ref < 6; ++ref) {
        for (int src = 0; src < 6; ++src) {
            SCOPED_TRACE(figuresUnits()[ref].toStdString() + " <- " +
                         figuresUnits()[src].toStdString());
            auto f = pickFactors(figuresUnits()[ref], figuresUnits()[src], "1.25");
            ASSERT_TRUE(f.has_value());
            EXPECT_DOUBLE_EQ(f->scale, kMagnitude[src] / kMagnitude[ref]);
            double currency = 1;
            if (kDollar[src] && !kDollar[ref])
                currency = 1 / r;
            else if (!kDollar[src] && kDollar[ref])
                currency = r;
            EXPECT_DOUBLE_EQ(f->currency, currency);
        }
    }
}

struct ConversionCase {
    const char* ref;
    const char* src;
    const char* rate;
    double stored;
    double expected; // stored * scale * currency
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.src << " into " << c.ref << " at " << c.rate;
}

class ConversionExamples : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionExamples, ConvertsAFigure) {
    const auto& c = GetParam();
    auto f = pickFactors(c.ref, c.src, c.rate);
    ASSERT_TRUE(f.has_value());
    EXPECT_NEAR(c.stored * f->scale * f->currency, c.expected, std::fabs(c.expected) * 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConversionExamples,
    ::testing::Values(ConversionCase{"thousands of EURO", "millions of DOLLARS", "1.25", 2, 1600},
                      ConversionCase{"DOLLARS", "thousands of EURO", "1.25", 2, 2500},
                      ConversionCase{"millions of EURO", "EURO", "0", 250, 0.00025},
                      ConversionCase{"DOLLARS", "EURO", "1.1", 100, 110},
                      ConversionCase{"EURO", "DOLLARS", "1.1", 110, 100},
                      // No rate given: currencies convert one to one.
                      ConversionCase{"EURO", "thousands of DOLLARS", "0", 3, 3000},
                      // A rate that reads as zero counts like "0".
                      ConversionCase{"EURO", "DOLLARS", "0.00", 7, 7},
                      ConversionCase{"EURO", "EURO", "abc", 5, 5},
                      ConversionCase{"millions of DOLLARS", "millions of DOLLARS", "", -4, -4}));

TEST(Conversion, ShareQuantityFollowsTheMagnitudeOnly) {
    auto f = pickFactors("thousands of EURO", "millions of DOLLARS", "1.25");
    ASSERT_TRUE(f);
    EXPECT_DOUBLE_EQ(2 * f->scale, 2000);
}

TEST(Conversion, UndeterminedFactors) {
    // Units outside the six (case and blanks count), a missing reference, and
    // a cross-currency pair whose rate is no number give no factors at all.
    EXPECT_FALSE(pickFactors("EURO", "Euro", "1"));
    EXPECT_FALSE(pickFactors("EURO", "EURO ", "1"));
    EXPECT_FALSE(pickFactors("", "EURO", "1"));
    EXPECT_FALSE(pickFactors("euro", "EURO", "1"));
    EXPECT_FALSE(pickFactors("EURO", "DOLLARS", "abc"));
    EXPECT_FALSE(pickFactors("DOLLARS", "EURO", ""));
    // A comma decimal is not the stored form.
    EXPECT_FALSE(pickFactors("DOLLARS", "EURO", "1;25"));
}

TEST(Conversion, RateReading) {
    EXPECT_EQ(valdrix::usableRate("0"), 1.0);
    EXPECT_EQ(valdrix::usableRate("0.0"), 1.0);
    EXPECT_EQ(valdrix::usableRate("1.5"), 1.5);
    EXPECT_FALSE(valdrix::usableRate(""));
    EXPECT_FALSE(valdrix::usableRate("x"));
}
