/*
 * Tests the address helpers and a Sheet's cells: how written values get their type, how formulas
 * recalculate or wait for calculate, and clearing, selection, number formats, protection, merges
 * and sizes. They also cover copying into another sheet, hyperlinks, visibility and the used
 * range. Rows and columns count from 1, and a CellRange lists top row, left column, bottom row and
 * right column, so "b3:i13" reads as {3, 2, 13, 9}. Many tests check that a call throwing Failure
 * leaves the earlier state in place.
 */
#include "platform/sheet/sheet.h"
#include "platform/value/failure.h"
#include "tests/platform/sheet/printers.h"
#include "tests/support/sandbox.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using platform::CellRange;
using platform::Failure;
using platform::Sheet;
using platform::Value;

class SheetTest : public testsupport::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // A fixed US English locale makes displayed numbers such as "-1,234" the same on every
        // machine; only NumbersShowInTheSheetLocale changes it, for itself.
        sheet.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    Sheet sheet;
};

TEST(Address, ReadsThePassesForms) {
    struct {
        const char* text;
        CellRange range;
    } cases[] = {
        {"b3:i13", {3, 2, 13, 9}},
        {"B2", {2, 2, 2, 2}},
        {"a1", {1, 1, 1, 1}},
        {"I13:B3", {3, 2, 13, 9}},
        {"$C$1:$I$22", {1, 3, 22, 9}},
        {" j3 ", {3, 10, 3, 10}},
        {"IV65536", {65536, 256, 65536, 256}},
        {"aa10", {10, 27, 10, 27}},
    };
    // Case and outer spaces are ignored, reversed corners come back top-left first, and dollar
    // signs are dropped. IV65536, column 256 and row 65536, is read as it stands.
    for (const auto& c : cases)
        EXPECT_EQ(platform::parseRange(c.text), c.range) << c.text;
    // columnName counts letters from 1: AA is 1*26 + 1 = 27, and IV is 9*26 + 22 = 256.
    EXPECT_EQ(platform::rangeName({3, 2, 13, 9}), "B3:I13");
    EXPECT_EQ(platform::columnName(27), "AA");
    EXPECT_EQ(platform::columnName(256), "IV");
}

TEST(Address, RefusesBadAddresses) {
    // Refused are empty text, a lone column or row, row 0, column IW (257), row 65537, open or
    // three-part ranges, a sign, a space, a semicolon, row before column, four letters and a
    // letter outside A to Z.
    for (const char* bad : {"", "b", "3", "b0", "IW1", "a65537", "b3:", ":b3", "b3:c4:d5", "b-3",
                            "b3 c4", "3b", "abcd1", "b3;c4", "é3"})
        EXPECT_THROW(platform::parseRange(bad), Failure) << bad;
    // parseCell takes one cell only and throws on a range, even a well-formed one.
    EXPECT_THROW(platform::parseCell("b3:c4"), Failure);
}

// Only the plain form of a number turns written text into a number. Grouped or comma-decimal text
// stays text, "=1+1" is stored as text and not as a formula, and "inf" stays text.
TEST_F(SheetTest, TypedInputBecomesANumberOnlyInTheStoredForm) {
    struct {
        Value written;
        bool number;
        double n;
        const char* text;
    } cases[] = {
        {Value("1234"), true, 1234, ""},
        {Value("-12.5"), true, -12.5, ""},
        {Value(" 42 "), true, 42, ""},
        {Value("1e3"), true, 1000, ""},
        {Value("0"), true, 0, ""},
        {Value("1,234"), false, 0, "1,234"}, // grouping is display only
        {Value("12,5"), false, 0, "12,5"},   // so is a decimal comma
        {Value("=1+1"), false, 0, "=1+1"},   // never a formula
        {Value("Acme"), false, 0, "Acme"},
        {Value("inf"), false, 0, "inf"},
        {Value(7.25), true, 7.25, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.toText().toStdString());
        sheet.setValue(3, 2, c.written);
        Value read = sheet.value(3, 2);
        EXPECT_EQ(read.isNumber(), c.number);
        if (c.number)
            EXPECT_DOUBLE_EQ(read.toNumber(), c.n);
        else
            EXPECT_EQ(read.toText(), QString::fromUtf8(c.text));
        // formula stays empty in every case, so setValue never makes a formula.
        EXPECT_EQ(sheet.formula(3, 2), "");
    }
}

// An empty string and a null Value both empty the cell rather than storing empty text.
TEST_F(SheetTest, EmptyWritesLeaveTheCellEmpty) {
    sheet.setValue("b2", 5);
    sheet.setValue("b2", "");
    EXPECT_TRUE(sheet.value("b2").isEmpty());
    sheet.setValue("b2", 5);
    sheet.setValue("b2", Value());
    EXPECT_TRUE(sheet.cellValue(2, 2).isEmpty());
}

// Row 0, column 257, a range where one cell is needed, infinity and a 40000-character text each
// throw, and B2 keeps its 5. A read past row 65536 throws too.
TEST_F(SheetTest, BadWritesThrowAndChangeNothing) {
    sheet.setValue("b2", 5);
    EXPECT_THROW(sheet.setValue(0, 2, 1), Failure);
    EXPECT_THROW(sheet.setValue(2, 257, 1), Failure);
    EXPECT_THROW(sheet.setValue("b2:c3", 1), Failure);
    EXPECT_THROW(sheet.setValue("b2", std::numeric_limits<double>::infinity()), Failure);
    EXPECT_THROW(sheet.setValue("b2", QString(40000, u'x')), Failure);
    EXPECT_EQ(sheet.value("b2").toNumber(), 5);
    EXPECT_THROW(sheet.value(65537, 1), Failure);
}

TEST_F(SheetTest, TextStaysTextWhenSetAsText) {
    // setText keeps "100" as text where setValue would store the number.
    sheet.setText("a3", "100");
    EXPECT_TRUE(sheet.value("a3").isText());
}

// The derived rows of the income table, recomputed as each figure arrives.
TEST_F(SheetTest, RecalculationChainsBeforeTheWriteReturns) {
    sheet.setValue("e3", 100);
    sheet.setFormula("d4", "=ABS(D5-D3)");
    sheet.setFormula("e4", "=(ABS(D4)*E3)/D3");
    sheet.setFormula("d6", "=ABS(D7-D5)");
    sheet.setFormula("e6", "=(ABS(D6)*E3)/D3");
    EXPECT_EQ(sheet.displayText(4, 5), "#DIV/0!"); // no total revenues yet

    // With D3 = 1000 and D5 empty, D4 = ABS(0 - 1000) = 1000 and E4 = 1000 * 100 / 1000 = 100,
    // read straight after the write.
    sheet.setValue(3, 4, "1000");
    EXPECT_EQ(sheet.value("d4").toNumber(), 1000);
    EXPECT_EQ(sheet.value("e4").toNumber(), 100);
    // D5 = 300 gives D4 = 700 and, through D4, E4 = 70, while D6 = ABS(0 - 300) = 300.
    sheet.setValue(5, 4, "300");
    EXPECT_EQ(sheet.value("d4").toNumber(), 700);
    EXPECT_EQ(sheet.value("e4").toNumber(), 70);
    EXPECT_EQ(sheet.value("d6").toNumber(), 300);
    // D7 = 200 gives D6 = 100 and E6 = 100 * 100 / 1000 = 10.
    sheet.setValue(7, 4, "200");
    EXPECT_EQ(sheet.value("d6").toNumber(), 100);
    EXPECT_EQ(sheet.value("e6").toNumber(), 10);
    // D3 = 0 turns E4 back into #DIV/0!, while D4 = ABS(300 - 0) stays a number.
    sheet.setValue(3, 4, 0);
    EXPECT_EQ(sheet.displayText(4, 5), "#DIV/0!");
    EXPECT_EQ(sheet.value("d4").toNumber(), 300);
}

TEST_F(SheetTest, BalanceSheetFormulasOfTheWorkedExample) {
    // The formulas are set before their inputs and out of dependency order: B5 = 1000 - 400 = 600,
    // B3 = 600 - 100 = 500, B13 = B7 = 1000, B11 = 1000 - 300 = 700 and B10 = 700 - 200 = 500.
    sheet.setFormula("b3", "=B5-B4");
    sheet.setFormula("b5", "=B7-B6");
    sheet.setFormula("b10", "=B11-B9");
    sheet.setFormula("b11", "=B13-B12");
    sheet.setFormula("b13", "=B7");
    sheet.setValue(4, 2, "100");
    sheet.setValue(6, 2, "400");
    sheet.setValue(7, 2, "1000");
    sheet.setValue(9, 2, "200");
    sheet.setValue(12, 2, "300");
    EXPECT_EQ(sheet.value("b5").toNumber(), 600);
    EXPECT_EQ(sheet.value("b3").toNumber(), 500);
    EXPECT_EQ(sheet.value("b13").toNumber(), 1000);
    EXPECT_EQ(sheet.value("b11").toNumber(), 700);
    EXPECT_EQ(sheet.value("b10").toNumber(), 500);
}

TEST_F(SheetTest, ManualCalculationWaitsForCalculate) {
    // With automatic calculation off, a new formula has no value until calculate runs. It then
    // keeps its last result until the next calculate or until automatic calculation is turned back
    // on, which recalculates at once: 5 * 2 = 10.
    sheet.setAutomaticCalculation(false);
    sheet.setFormula("a2", "=A1*2");
    sheet.setValue("a1", 4);
    EXPECT_TRUE(sheet.value("a2").isEmpty());
    sheet.calculate();
    EXPECT_EQ(sheet.value("a2").toNumber(), 8);
    sheet.setValue("a1", 5);
    EXPECT_EQ(sheet.value("a2").toNumber(), 8);
    sheet.setAutomaticCalculation(true);
    EXPECT_EQ(sheet.value("a2").toNumber(), 10);
}

// clear empties values, texts and formulas in the range but keeps number formats and merges. It
// also recalculates formulas outside the range: B5 reads the emptied C4 as 0, giving 1.
TEST_F(SheetTest, ClearRemovesValuesTextsAndFormulasButKeepsTheLook) {
    sheet.setValue("c1", "2003");
    sheet.setText("c2", "% ");
    sheet.setFormula("c4", "=C5-C3");
    sheet.setValue("b4", 1);
    sheet.setFormula("b5", "=C4+1"); // outside the range, reads a cleared cell
    sheet.setNumberFormat("c1:c11", "#,##0");
    sheet.merge("c1:d1");
    sheet.clear("c1:i13");
    for (int row = 1; row <= 13; ++row)
        for (int column = 3; column <= 9; ++column) {
            EXPECT_TRUE(sheet.cellValue(row, column).isEmpty());
            EXPECT_EQ(sheet.formula(row, column), "");
        }
    EXPECT_EQ(sheet.value("b4").toNumber(), 1);
    EXPECT_EQ(sheet.value("b5").toNumber(), 1); // recomputed with the cleared cell
    EXPECT_EQ(sheet.numberFormat(1, 3), "#,##0");
    EXPECT_EQ(sheet.merges().size(), 1);
    // An open-ended range throws.
    EXPECT_THROW(sheet.clear("c1:"), Failure);
}

TEST_F(SheetTest, SelectionAndNumberFormat) {
    QSignalSpy spy(&sheet, &Sheet::selectionChanged);
    sheet.select("d3:d11");
    EXPECT_EQ(sheet.selection(), (CellRange{3, 4, 11, 4}));
    EXPECT_EQ(sheet.activeCell().row, 3);
    // Without a range, the format applies to the selection D3:D11, so D12 keeps General.
    sheet.setNumberFormat("#,##0;[Red]-#,##0");
    sheet.setValue("d3", -1234.4);
    sheet.setValue("d12", -1234.4);
    EXPECT_EQ(sheet.displayText(3, 4), "-1,234");
    EXPECT_EQ(sheet.displayColor(3, 4), QColor(Qt::red));
    EXPECT_EQ(sheet.displayText(12, 4), "-1234.4");   // outside the selection: General
    EXPECT_EQ(sheet.value("d3").toNumber(), -1234.4); // the full value stays

    sheet.select("B2");
    EXPECT_EQ(sheet.activeCell().column, 2);
    // Two selects that succeed give two signals.
    EXPECT_EQ(spy.count(), 2);
    // A failing select or format changes nothing.
    EXPECT_THROW(sheet.select("b2:"), Failure);
    EXPECT_THROW(sheet.setNumberFormat("[Purple]0"), Failure);
    EXPECT_EQ(sheet.selection(), (CellRange{2, 2, 2, 2}));
    EXPECT_EQ(sheet.numberFormat(2, 2), "General");
}

TEST_F(SheetTest, NumbersShowInTheSheetLocale) {
    // The sheet's locale chooses the separators: Standard with Italian gives 1234.5 as "1.234,50".
    sheet.setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    sheet.setNumberFormat("a1", "Standard");
    sheet.setValue("a1", 1234.5);
    EXPECT_EQ(sheet.displayText(1, 1), "1.234,50");
}

// Cells start locked, as B2 shows once protection is on. The unlock is made before protect and
// still holds afterwards, so D1 and E1 still take edits while a locked cell throws and keeps its
// value.
TEST_F(SheetTest, ProtectionStopsEditsOfLockedCellsOnly) {
    sheet.setLocked("d1:e1", false);
    sheet.edit(2, 2, "7");
    EXPECT_EQ(sheet.value("b2").toNumber(), 7);
    QSignalSpy spy(&sheet, &Sheet::protectionChanged);
    sheet.protect();
    EXPECT_TRUE(sheet.isProtected());
    // protect emits protectionChanged once.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_THROW(sheet.edit(2, 2, "8"), Failure);
    EXPECT_EQ(sheet.value("b2").toNumber(), 7);
    EXPECT_FALSE(sheet.isEditable(2, 2));
    EXPECT_TRUE(sheet.isEditable(1, 4));
    sheet.edit(1, 4, "2004");
    EXPECT_EQ(sheet.value("d1").toNumber(), 2004);
    sheet.select("b3"); // selection still works
    EXPECT_EQ(sheet.activeCell().row, 3);
    sheet.edit(1, 5, "=D1*2"); // typed formulas stay text
    EXPECT_EQ(sheet.value("e1").toText(), "=D1*2");
}

TEST_F(SheetTest, MergesMayNotOverlap) {
    sheet.merge("b1:c1");
    // A merge that overlaps another throws and leaves the first one in place.
    EXPECT_THROW(sheet.merge("c1:d1"), Failure);
    EXPECT_EQ(sheet.merges().size(), 1);
    ASSERT_TRUE(sheet.mergeAt(1, 3).has_value());
    // mergeAt gives the merge covering any of its cells, not only the top-left: (1, 3) gives
    // B1:C1.
    EXPECT_EQ(*sheet.mergeAt(1, 3), (CellRange{1, 2, 1, 3}));
    EXPECT_FALSE(sheet.mergeAt(1, 4).has_value());
}

TEST_F(SheetTest, WidthsAndHeightsApplyToWholeColumnsAndRows) {
    sheet.setColumnWidth("b1:i13", 80);
    sheet.setRowHeight("a8:i8", 2);
    EXPECT_EQ(sheet.columnWidth(2), 80);
    EXPECT_EQ(sheet.columnWidth(9), 80);
    EXPECT_EQ(sheet.columnWidth(10), 64);
    EXPECT_EQ(sheet.rowHeight(8), 2);
    EXPECT_EQ(sheet.rowHeight(7), 17);
    // A negative width throws and column B keeps 80.
    EXPECT_THROW(sheet.setColumnWidth("b1", -1), Failure);
    EXPECT_EQ(sheet.columnWidth(2), 80);
}

TEST_F(SheetTest, AutoFitFollowsTheLongestTextInItsFont) {
    sheet.setText("a1", "Income before minority interests");
    sheet.setText("a2", "Net income");
    sheet.setFontSize("a1:a2", 6);
    sheet.autoFitColumns("a1:a2");
    int small = sheet.columnWidth(1);
    sheet.setFontSize("a1:a2", 12);
    sheet.autoFitColumns("a1:a2");
    // The widest text decides the width. Above 40 at size 6 shows text was measured, and size 12
    // must widen the column by more than half.
    EXPECT_GT(small, 40);
    EXPECT_GT(sheet.columnWidth(1), small * 3 / 2);
}

TEST_F(SheetTest, CopyIntoAnotherSheetKeepsWhatCellsShow) {
    sheet.setText("a1", "ACME");
    sheet.changeStyle("a1", [](platform::CellStyle& s) {
        s.bold = true;
        s.color = QColor(0, 0, 255);
    });
    sheet.merge("b1:c1");
    sheet.setValue("b1", "2003");
    sheet.setValue("b3", 1000);
    sheet.setFormula("b4", "=B3*2");
    sheet.setFormula("c4", "=B4/0");
    sheet.setFormula("d4", "=Z99+1"); // reads outside the copied range
    sheet.setNumberFormat("b3:b4", "#,##0;[Red]-#,##0");
    sheet.setColumnWidth("a1", 190);
    sheet.setRowHeight("a3", 7);
    sheet.setValue("e1", "outside");

    Sheet report;
    report.setValue("a20", 5);
    // Only results are copied: B4 arrives as 2000 with no formula, C4 still shows #DIV/0!, and D4,
    // reading the empty Z99, arrives as 1. Style, formats, merges, widths and heights come along.
    // E1 outside the range is not copied, and the report's own A20 is kept.
    sheet.copyRange("a1:d4", report);
    EXPECT_EQ(report.value("a1").toText(), "ACME");
    EXPECT_TRUE(report.style(1, 1).bold);
    EXPECT_EQ(report.style(1, 1).color, QColor(0, 0, 255));
    EXPECT_EQ(report.value("b4").toNumber(), 2000);
    EXPECT_EQ(report.formula("b4"), ""); // results, not formulas
    EXPECT_EQ(report.value("d4").toNumber(), 1);
    EXPECT_EQ(report.displayText(4, 3), "#DIV/0!");
    EXPECT_EQ(report.numberFormat(3, 2), "#,##0;[Red]-#,##0");
    EXPECT_EQ(report.merges(), (QList<CellRange>{{1, 2, 1, 3}}));
    EXPECT_EQ(report.columnWidth(1), 190);
    EXPECT_EQ(report.rowHeight(3), 7);
    EXPECT_TRUE(report.value("e1").isEmpty());
    EXPECT_EQ(report.value("a20").toNumber(), 5);
    // The source is unchanged and independent.
    sheet.setValue("b3", 1);
    EXPECT_EQ(report.value("b4").toNumber(), 2000);

    // A second copy to another place; a bad range changes nothing.
    sheet.copyRange("b3:b4", report, "f10");
    // With f10 as target, B3 lands at F10 and B4, now 1 * 2 = 2, at F11.
    EXPECT_EQ(report.value("f11").toNumber(), 2);
    EXPECT_THROW(sheet.copyRange("b3:", report), Failure);
    // Placing A1:B2 at IV1 would need column 257, so it throws.
    EXPECT_THROW(sheet.copyRange("a1:b2", report, "iv1"), Failure);
}

TEST_F(SheetTest, HyperlinksOpenThroughTheDesktop) {
    QList<QUrl> opened;
    // The opener is static and shared by every Sheet. It is reset to nullptr at the end, since
    // this lambda holds a local list.
    Sheet::setLinkOpener([&](const QUrl& url) { opened.append(url); });
    sheet.setHyperlink("b2", "mailto:info@example.com");
    EXPECT_EQ(sheet.hyperlink(2, 2), "mailto:info@example.com");
    sheet.followHyperlink("b2");
    // A cell with no link throws and opens nothing, so only one URL is recorded.
    EXPECT_THROW(sheet.followHyperlink("c1"), Failure);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "mailto");
    Sheet::setLinkOpener(nullptr);
}

TEST_F(SheetTest, VisibilityAndDisplay) {
    QSignalSpy spy(&sheet, &Sheet::visibilityChanged);
    // Hiding emits visibilityChanged once.
    sheet.setVisible(false);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(spy.count(), 1);
    platform::SheetDisplay d;
    d.frozenColumns = 1;
    d.viewable = platform::parseRange("a1:z11");
    sheet.setDisplay(d);
    EXPECT_EQ(sheet.display().frozenColumns, 1);
    d.frozenRows = -1;
    // A negative frozen row count throws, and the display set before stays, with frozenRows still
    // 0.
    EXPECT_THROW(sheet.setDisplay(d), Failure);
    EXPECT_EQ(sheet.display().frozenRows, 0);
}

TEST_F(SheetTest, UsedRangeCoversContentsAndLook) {
    sheet.setValue("c3", 1);
    sheet.changeStyle("e9", [](platform::CellStyle& s) { s.bold = true; });
    // Cells holding only a changed style count as used: C3 and E9 give rows 3 to 9 and columns C
    // to E.
    EXPECT_EQ(sheet.usedRange(), (CellRange{3, 3, 9, 5}));
}
