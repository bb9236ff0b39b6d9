/*
 * Checks RunningMax, which keeps fed numbers as text with the largest in front and names it in a
 * caption, and axisStep and axisStepText, which give a sixth of an axis maximum rounded to the
 * asked decimals, and its text.
 */
#include "app/analysis/tracker.h"

#include <QLocale>

#include <gtest/gtest.h>

using valdrix::axisStep;
using valdrix::RunningMax;

TEST(RunningMax, KeepsTheMaximumInFront) {
    RunningMax t;
    for (double v : {5.0, 3.0, 7.0, 6.0})
        t.feed(v);
    // A new maximum goes to the front and every other value is appended, so 6, which is smaller
    // than 7 but fed later, ends last.
    EXPECT_EQ(t.items, QStringList({"7", "5", "3", "6"}));
    EXPECT_EQ(t.caption, "7");
    EXPECT_EQ(t.maximum(), 7);
}

TEST(RunningMax, FirstValueAfterEmptyingWinsWhateverItsSign) {
    RunningMax t;
    // A caption of "0", as reset leaves it, sets no lower limit: the first value fed into an empty
    // list takes the caption even when it is below zero.
    t.feed(-5);
    EXPECT_EQ(t.caption, "-5");
    t.feed(-3);
    EXPECT_EQ(t.caption, "-3");
    EXPECT_EQ(t.items, QStringList({"-3", "-5"}));
}

TEST(RunningMax, EqualValueGoesLast) {
    RunningMax t;
    t.feed(4);
    t.feed(4);
    EXPECT_EQ(t.items, QStringList({"4", "4"}));
}

TEST(RunningMax, ClearingTheListKeepsTheCaptionUntilTheFirstFeed) {
    RunningMax t;
    t.feed(1000);
    t.clearList();
    EXPECT_EQ(t.caption, "1000");
    t.feed(400); // smaller, but the list is empty: it replaces the caption
    EXPECT_EQ(t.caption, "400");
    t.reset();
    EXPECT_EQ(t.caption, "0");
    EXPECT_TRUE(t.items.isEmpty());
}

TEST(RunningMax, KeepsFractionsWhateverTheLocale) {
    // Italian writes a comma for the decimal point, yet the maximum must still read 1234.56.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    RunningMax t;
    t.feed(1234.56);
    t.feed(3.75);
    EXPECT_DOUBLE_EQ(t.maximum(), 1234.56);
    QLocale::setDefault(QLocale::system());
}

struct StepCase {
    double maximum;
    int decimals;
    double step;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.maximum << " / 6";
}

class AxisSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(AxisSteps, SixthOfTheMaximumRounded) {
    EXPECT_DOUBLE_EQ(axisStep(GetParam().maximum, GetParam().decimals), GetParam().step);
}

// Worked: 7/6 = 1.17 rounds to 1, 12.34/6 = 2.057 rounds to 2.06 at two decimals, and -1/6 rounds
// to 0.
INSTANTIATE_TEST_SUITE_P(Table, AxisSteps,
                         ::testing::Values(StepCase{7, 0, 1}, StepCase{12, 0, 2}, StepCase{2, 0, 0},
                                           StepCase{0, 0, 0}, StepCase{7000000, 0, 1166667},
                                           StepCase{12.34, 2, 2.06}, StepCase{0.02, 2, 0},
                                           StepCase{-600, 0, -100}, StepCase{-1, 0, 0}));

TEST(AxisSteps, TextUsesTheFormat) {
    // Grouping follows the user's locale; the number itself does not.
    QString whole = valdrix::axisStepText(1166667);
    // The text is parsed back with the system locale, because the grouping separators differ from
    // one locale to another.
    EXPECT_EQ(QLocale::system().toDouble(whole), 1166667);
    QString cents = valdrix::axisStepText(2.06, 2);
    EXPECT_EQ(QLocale::system().toDouble(cents), 2.06);
}
