#include "platform/sheet/formula.h"
#include "platform/sheet/sheet.h"
#include "platform/value/failure.h"
#include "tests/platform/sheet/printers.h"

#include <gtest/gtest.h>

using platform::CellError;
using platform::Failure;
using platform::Sheet;
using platform::Value;

namespace {

struct FormulaCase {
    const char* formula;
    double expected;
};

} // namespace

TEST(Formula, Arithmetic) {
    Sheet sheet;
    sheet.setValue("a1", 6);
    sheet.setValue("a2", -4);
    sheet.setValue("b1", 2);
    const FormulaCase cases[] = {
        {"=A1+A2", 2},     {"=a1-a2", 10},      {"=A1*B1", 12},  {"=A1/B1", 3},
        {"=A1+A2*B1", -2}, {"=(A1+A2)*B1", 4},  {"=-A1", -6},    {"=--A1", 6},
        {"=ABS(A2)", 4},   {"=abs(A2-A1)", 10}, {"=B1^3", 8},    {"=-B1^2", 4},
        {"=2^3^2", 64},    {"=$A$1*2", 12},     {"=A1/B1/3", 1}, {"= 1.5e2 + .5", 150.5},
        {"=C9", 0},        {"=C9*5", 0},        {"=ABS(C9)", 0}, {"=+A2", -4},
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.formula);
        sheet.setFormula("d1", c.formula);
        ASSERT_TRUE(sheet.cellValue(1, 4).isNumber());
        EXPECT_DOUBLE_EQ(sheet.cellValue(1, 4).number(), c.expected);
    }
}

TEST(Formula, ErrorValues) {
    Sheet sheet;
    sheet.setValue("a1", 6);
    sheet.setValue("a2", "Acme");
    sheet.setValue("a3", 0);
    struct {
        const char* formula;
        CellError error;
        const char* shown;
    } cases[] = {
        {"=A1/A3", CellError::DivideByZero, "#DIV/0!"},
        {"=A1/C9", CellError::DivideByZero, "#DIV/0!"}, // an empty divisor
        {"=C9/C9", CellError::DivideByZero, "#DIV/0!"},
        {"=A1+A2", CellError::Value, "#VALUE!"},
        {"=ABS(A2)", CellError::Value, "#VALUE!"},
        {"=-A2", CellError::Value, "#VALUE!"},
        {"=SQRT(A1)", CellError::Name, "#NAME?"},
        {"=foo+1", CellError::Name, "#NAME?"},
        {"=ABS(A1,A1)", CellError::Value, "#VALUE!"},
        {"=(A1/A3)+A2", CellError::DivideByZero, "#DIV/0!"}, // the first error wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        sheet.setFormula("d1", c.formula);
        ASSERT_TRUE(sheet.cellValue(1, 4).isError());
        EXPECT_EQ(sheet.cellValue(1, 4).error(), c.error);
        EXPECT_EQ(sheet.displayText(1, 4), c.shown);
        EXPECT_EQ(sheet.value(1, 4).toText(), c.shown);
        EXPECT_THROW(sheet.value(1, 4).toNumber(), Failure); // an error is no number
    }
    // An error in a cell that another formula reads passes on.
    sheet.setFormula("d1", "=A1/A3");
    sheet.setFormula("d2", "=D1*2");
    EXPECT_EQ(sheet.displayText(2, 4), "#DIV/0!");
}

// A sum taken in doubles that may not be the exact sum's whole number is
// no number the sheet shows: past 2^53 a double no longer holds every whole
// number, and below it a rounding of half a unit or more moves the sum.
// The rest of floating point's rounding (0.1 + 0.2) is no such loss.
TEST(Formula, ASumThatLosesWholeUnitsIsANumberError) {
    const double two53 = 9007199254740992.0;
    const struct {
        const char* what;
        double a;
        double b;
        const char* formula;
        bool lost;
    } cases[] = {
        {"whole numbers below 2^53", 1e15, 1, "=A1+B1", false},
        {"decimals", 0.1, 0.2, "=A1+B1", false},
        {"a difference below 2^53", two53 - 1, 1, "=A1-B1", false},
        {"nothing added", 1e29, 0, "=A1+B1", false},
        {"nothing taken", 0, 1e29, "=A1-B1", false},
        {"thirty digits less 400", 1.2345678901234568e29, 400, "=A1-B1", true},
        {"a sum that rounds back", 1e20, 1, "=A1+B1", true},
        {"two that may stand for others", 1e20, 1e20, "=A1-B1", true},
        {"at 2^53", two53, 2, "=A1+B1", true},
        {"half a unit below 2^53", two53 / 2, 0.5, "=A1+B1", true},
        {"in a longer sum", two53, 1, "=ABS(A1+B1)*2", true},
        {"a product is no sum", 1e20, 3, "=A1*B1", false},
    };
    Sheet sheet;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sheet.setValue("a1", c.a);
        sheet.setValue("b1", c.b);
        sheet.setFormula("d1", c.formula);
        const platform::CellValue v = sheet.cellValue(1, 4);
        if (c.lost) {
            ASSERT_TRUE(v.isError());
            EXPECT_EQ(v.error(), CellError::Num);
        } else {
            EXPECT_TRUE(v.isNumber());
        }
    }
    // The passes' own sums are judged by the same rule.
    EXPECT_TRUE(platform::sumLosesWholeUnits(1e20, -400));
    EXPECT_FALSE(platform::sumLosesWholeUnits(1e20, 0));
    EXPECT_FALSE(platform::sumLosesWholeUnits(1234.5, -0.25));
    // It passes on as any error does.
    sheet.setValue("a1", 1e20);
    sheet.setValue("b1", 1);
    sheet.setFormula("d1", "=A1+B1");
    sheet.setFormula("d2", "=D1-B1");
    EXPECT_EQ(sheet.displayText(2, 4), "#NUM!");
}

TEST(Formula, ReferenceShowsTextItReads) {
    Sheet sheet;
    sheet.setValue("b7", "n/a");
    sheet.setFormula("b13", "=B7");
    sheet.setFormula("b11", "=B13-B12");
    EXPECT_EQ(sheet.value("b13").toText(), "n/a");
    EXPECT_EQ(sheet.displayText(11, 2), "#VALUE!");
}

TEST(Formula, BadFormulasAreRefusedAndChangeNothing) {
    Sheet sheet;
    sheet.setFormula("a1", "=1+1");
    for (const char* bad :
         {"1+1", "=", "=1+", "=(1", "=1)", "=A1 B1", "=1;2", "=\"x\"", "=A1:B2"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(sheet.setFormula("a1", bad), Failure);
        EXPECT_EQ(sheet.formula("a1"), "=1+1");
        EXPECT_EQ(sheet.value("a1").toNumber(), 2);
    }
}

TEST(Formula, CircularReferenceGivesAnErrorNotAHang) {
    Sheet sheet;
    sheet.setFormula("a1", "=B1+1");
    sheet.setFormula("b1", "=A1+1");
    EXPECT_TRUE(sheet.cellValue(1, 1).isError() || sheet.cellValue(1, 2).isError());
    sheet.setFormula("c1", "=C1");
    EXPECT_TRUE(sheet.cellValue(1, 3).isError());
}

// Names and nesting come from whoever writes the formula: a name too long
// to be a column is an unknown name, nesting beyond what a person writes is
// a #VALUE! formula, and a long run of one operator is no nesting at all.
TEST(Formula, HostileFormulasGiveErrorValuesNotACrash) {
    Sheet sheet;
    sheet.setValue("a1", 2);
    const QString deepParens = "=" + QString(30000, '(') + "1" + QString(30000, ')');
    const QString deepSigns = "=" + QString(50000, '-') + "1";
    QString deepAbs = "=";
    for (int i = 0; i < 20000; ++i)
        deepAbs += "ABS(";
    deepAbs += "A1" + QString(20000, ')');
    const struct {
        QString formula;
        CellError error;
    } cases[] = {
        {"=ABCDEFGHIJKLMNOPQRSTUVWXYZ1", CellError::Name},
        {"=" + QString(200, 'Z') + "1+1", CellError::Name},
        {"=XFE1", CellError::Ref},
        {deepParens, CellError::Value},
        {deepSigns, CellError::Value},
        {deepAbs, CellError::Value},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula.left(40).toStdString());
        sheet.setFormula("d1", c.formula);
        EXPECT_EQ(sheet.formula("d1"), c.formula);
        ASSERT_TRUE(sheet.cellValue(1, 4).isError());
        EXPECT_EQ(sheet.cellValue(1, 4).error(), c.error);
    }
    // Nesting that a person writes still counts.
    sheet.setFormula("d1", "=" + QString(60, '(') + "-A1" + QString(60, ')') + "*--3");
    EXPECT_EQ(sheet.cellValue(1, 4).number(), -6);

    QString sum = "=A1";
    for (int i = 0; i < 100000; ++i)
        sum += i % 2 ? "+1" : "*1";
    sheet.setFormula("d1", sum);
    EXPECT_EQ(sheet.cellValue(1, 4).number(), 50002);
    QString chain = "=2";
    for (int i = 0; i < 50000; ++i)
        chain += "^1";
    sheet.setFormula("d1", chain);
    EXPECT_EQ(sheet.cellValue(1, 4).number(), 2);
    // A long formula still moves in one pass.
    QString refs = "=A1";
    for (int i = 0; i < 20000; ++i)
        refs += "+B2";
    const QString moved = platform::Formula::parse(refs).shifted(1, 1);
    EXPECT_TRUE(moved.startsWith("=B2+C3+C3"));
    EXPECT_EQ(moved.size(), refs.size());
}

TEST(Formula, ShiftedMovesRelativePartsOnly) {
    auto f = platform::Formula::parse("=ABS(D5-D3)+$D$3+D$4+$E5");
    EXPECT_EQ(f.shifted(0, -2), "=ABS(B5-B3)+$D$3+B$4+$E5");
    EXPECT_EQ(f.shifted(2, 1), "=ABS(E7-E5)+$D$3+E$4+$E7");
    EXPECT_EQ(platform::Formula::parse("=A1*2").shifted(0, -1), "=#REF!*2");
    Sheet sheet;
    sheet.setFormula("b1", "=#REF!*2");
    EXPECT_EQ(sheet.displayText(1, 2), "#REF!");
}
