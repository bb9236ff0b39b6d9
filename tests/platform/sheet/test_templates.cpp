/*
 * Tests that each named spreadsheet template loads into a fresh sheet with the texts, formulas,
 * number formats, styles, sizes and display settings it should have, and that the sheet script
 * reader rejects lines it cannot read. The fixture's load builds a new Sheet with a US English
 * locale and keeps it, and texts reads from that kept sheet, so load must run before texts.
 * Several tests enter figures with setValue and check the recomputed cells, tracing the template
 * formulas with small worked numbers. The last test calls applySheetScript directly on short
 * scripts.
 */
#include "app/templates/sheets/templates.h"
#include "platform/sheet/sheet.h"
#include "platform/sheet/sheetscript.h"
#include "platform/value/failure.h"
#include "tests/platform/sheet/printers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <memory>

using platform::CellRange;
using platform::Failure;
using platform::Sheet;

namespace {

class TemplateTest : public testsupport::SandboxTest {
protected:
    // Replaces any earlier sheet, so every call starts from an empty Sheet. The locale is set
    // before the template is applied, and the returned reference stays valid only until the next
    // load.
    Sheet& load(const QString& name) {
        sheet = std::make_unique<Sheet>();
        sheet->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        valdrix::loadTemplate(name, *sheet);
        return *sheet;
    }
    // Texts of column A (or another) for rows first..last.
    QStringList texts(const QString& column, int first, int last) {
        // Reads the cells column+row for each row from first to last inclusive, so texts("a", 3,
        // 11) yields nine entries.
        QStringList out;
        for (int row = first; row <= last; ++row)
            out << sheet->value(column + QString::number(row)).toText();
        return out;
    }
    // Null until load runs; owning the sheet here keeps the reference that load returns alive for
    // the whole test.
    std::unique_ptr<Sheet> sheet;
};

// The value columns of the income template, every second letter from B to P; each is followed by
// its percentage column. Eight pairs cover B through Q, columns 2 to 17.
const char* const kPairs[] = {"b", "d", "f", "h", "j", "l", "n", "p"};

// Shifts the first character up by one code point, so "B" gives "C" and "P" gives "Q". Only the
// first character is read, so this fits single-letter columns only.
QString next(const QString& column) {
    return QString(QChar(column[0].unicode() + 1));
}

} // namespace

// Every listed template must load without throwing and be left unprotected; a name outside the
// list, "Spreadsheet7", must throw Failure.
TEST_F(TemplateTest, EveryTemplateLoads) {
    for (const QString& name : valdrix::templateNames()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_NO_THROW(load(name));
        EXPECT_FALSE(sheet->isProtected());
    }
    Sheet s;
    EXPECT_THROW(valdrix::loadTemplate("Spreadsheet7", s), Failure);
}

TEST_F(TemplateTest, StatementsOfIncomeTextsAndFormulas) {
    Sheet& s = load("Spreadsheet1");
    EXPECT_EQ(texts("a", 3, 11),
              (QStringList{"Total revenues", "Cost of sales", "Gross profit (ebitda)",
                           "Amortization & Depreciation", "Operating profit (ebit)",
                           "Interest expense", "Income before minority interests",
                           "Minority interests & Taxation", "Net income"}));
    // v is a value column and pc the percentage column after it, for example B and C.
    for (const char* p : kPairs) {
        const QString v = QString::fromLatin1(p).toUpper(), pc = next(v);
        SCOPED_TRACE(v.toStdString());
        // Rows 4 and 6 take the absolute difference of their neighbours, while rows 8 and 10 are
        // plain differences and can go negative.
        EXPECT_EQ(s.formula(v + "4"), "=ABS(" + v + "5-" + v + "3)");
        EXPECT_EQ(s.formula(v + "6"), "=ABS(" + v + "7-" + v + "5)");
        EXPECT_EQ(s.formula(v + "8"), "=" + v + "9-" + v + "7");
        EXPECT_EQ(s.formula(v + "10"), "=" + v + "11-" + v + "9");
        // Row 3 of each percentage column holds 100, the base against which every later row is
        // scaled by v3.
        EXPECT_EQ(s.value(pc + "3").toNumber(), 100);
        // The percentage is |v4| * pc3 / v3; for example 700 * 100 / 1000 = 70.
        EXPECT_EQ(s.formula(pc + "4"), "=(ABS(" + v + "4)*" + pc + "3)/" + v + "3");
        EXPECT_EQ(s.formula(pc + "5"), "=(" + v + "5)*" + pc + "3/" + v + "3");
        EXPECT_EQ(s.formula(pc + "11"), "=(" + v + "11)*" + pc + "3/" + v + "3");
        EXPECT_EQ(s.numberFormat(3, platform::parseCell(v + "3").column), "Standard");
        EXPECT_EQ(s.numberFormat(11, platform::parseCell(pc + "11").column), "Standard");
        // Before any figure: derived values 0, percentages the division error.
        EXPECT_EQ(s.value(v + "4").toNumber(), 0);
        EXPECT_EQ(s.value(pc + "4").toText(), "#DIV/0!");
        // Row 1 holds a merge at every value column, and row 2 merges each value cell with its
        // percentage cell, such as B2:C2.
        ASSERT_TRUE(s.mergeAt(1, platform::parseCell(v + "1").column).has_value());
        EXPECT_EQ(*s.mergeAt(2, platform::parseCell(pc + "2").column),
                  platform::parseRange(v + "2:" + pc + "2"));
    }
    // The headers differ only in spaces, so the exact strings are pinned.
    EXPECT_EQ(s.value("b2").toText(), "% ");
    EXPECT_EQ(s.value("d2").toText(), "% ");
    EXPECT_EQ(s.value("f2").toText(), " % ");
    EXPECT_EQ(s.value("h2").toText(), " % ");
    EXPECT_EQ(s.value("p2").toText(), "% ");
}

// setValue takes row then column, so column 4 is D. The figures D3=1000, D5=300, D7=200, D9=180
// and D11=50 drive the checks below.
TEST_F(TemplateTest, StatementsOfIncomeComputeTheWorkedColumn) {
    Sheet& s = load("Spreadsheet1");
    s.setValue(3, 4, "1000");
    s.setValue(5, 4, "300");
    s.setValue(7, 4, "200");
    s.setValue(9, 4, "180");
    s.setValue(11, 4, "50");
    // D4 = |300 - 1000| = 700 and D6 = |200 - 300| = 100. D8 = 180 - 200 = -20 and D10 = 50 - 180
    // = -130, with no ABS.
    EXPECT_EQ(s.value("d4").toNumber(), 700);
    EXPECT_EQ(s.value("d6").toNumber(), 100);
    EXPECT_EQ(s.value("d8").toNumber(), -20);
    EXPECT_EQ(s.value("d10").toNumber(), -130);
    // E4 = 700 * 100 / 1000 = 70 and E11 = 50 * 100 / 1000 = 5.
    EXPECT_EQ(s.value("e4").toNumber(), 70);
    EXPECT_EQ(s.value("e8").toNumber(), 2); // taken of the absolute value
    EXPECT_EQ(s.value("e11").toNumber(), 5);
    // Under the Standard format the value 70 in E4 shows with two decimals.
    EXPECT_EQ(s.displayText(4, 5), "70.00");
    // The second section of this format applies to negatives and colours them red, so D8 shows -20
    // in red.
    s.setNumberFormat("d3:d11", "#,##0;[Red]-#,##0");
    EXPECT_EQ(s.displayText(8, 4), "-20");
    EXPECT_EQ(s.displayColor(8, 4), QColor(Qt::red));
}

TEST_F(TemplateTest, StatementsOfIncomeLook) {
    Sheet& s = load("Spreadsheet1");
    EXPECT_EQ(s.columnWidth(1), 190);
    for (int c = 2; c <= 17; ++c)
        EXPECT_EQ(s.columnWidth(c), c % 2 == 0 ? 90 : 40) << c;
    EXPECT_EQ(s.columnWidth(18), 64);
    EXPECT_EQ(s.rowHeight(11), 17);
    // The view shows rows up to 11, hides headings and the vertical bar, and freezes column A.
    auto d = s.display();
    EXPECT_EQ(d.viewable.bottom, 11);
    EXPECT_FALSE(d.columnHeadings);
    EXPECT_FALSE(d.rowHeadings);
    EXPECT_FALSE(d.verticalScrollBar);
    EXPECT_TRUE(d.horizontalScrollBar);
    EXPECT_EQ(d.frozenColumns, 1);
    EXPECT_EQ(d.frozenRows, 0);
    EXPECT_FALSE(s.isVisible());
    EXPECT_TRUE(s.automaticCalculation());

    // style takes row then column, so (1, 1) is A1.
    auto a1 = s.style(1, 1);
    EXPECT_EQ(a1.fontName, "Arial");
    EXPECT_EQ(a1.fontSize, 12);
    EXPECT_TRUE(a1.bold);
    EXPECT_EQ(a1.color, QColor(0, 0, 255));
    EXPECT_EQ(a1.hAlign, platform::CellStyle::HAlign::Center);
    auto a2 = s.style(2, 1);
    EXPECT_TRUE(a2.italic);
    EXPECT_TRUE(a2.lineBottom);
    EXPECT_EQ(s.style(1, 4).fontSize, 10);
    EXPECT_EQ(s.style(2, 4).color, QColor(0x33, 0xCC, 0xCC));
    EXPECT_TRUE(s.style(3, 1).bold);
    EXPECT_FALSE(s.style(4, 1).bold);
    EXPECT_TRUE(s.style(5, 4).bold);
    EXPECT_FALSE(s.style(6, 4).bold);
    auto pct = s.style(4, 5);
    EXPECT_TRUE(pct.italic);
    EXPECT_EQ(pct.color, QColor(0x33, 0xCC, 0xCC));
    EXPECT_EQ(pct.hAlign, platform::CellStyle::HAlign::Center);
    // Value cells are right-aligned, unlike the centred percentage cells.
    EXPECT_EQ(s.style(4, 4).hAlign, platform::CellStyle::HAlign::Right);
    // Lines frame each pair; P has none on the left of its stored figures.
    EXPECT_TRUE(s.style(4, 4).lineLeft);
    EXPECT_TRUE(s.style(4, 5).lineRight);
    EXPECT_TRUE(s.style(3, 2).lineLeft);
    EXPECT_FALSE(s.style(3, 16).lineLeft);
    EXPECT_TRUE(s.style(4, 16).lineLeft);
    // Column R, just past the last pair, is shaded grey while Q has no background.
    EXPECT_EQ(s.style(5, 18).background, QColor(192, 192, 192));
    EXPECT_FALSE(s.style(5, 17).background.isValid());
}

// Decided: the income table keeps every cell locked once protected.
TEST_F(TemplateTest, StatementsOfIncomeLockEveryCell) {
    // After protect, every listed cell refuses edits, whether it is a header, a formula, a stored
    // figure or the far corner Q11, and edit throws Failure.
    Sheet& s = load("Spreadsheet1");
    s.protect();
    for (const char* cell :
         {"d1", "e1", "b2", "c2", "d2", "e2", "d3", "e3", "d4", "d5", "d7", "d8", "a1", "q11"}) {
        auto r = platform::parseCell(cell);
        EXPECT_FALSE(s.isEditable(r.row, r.column)) << cell;
        EXPECT_THROW(s.edit(r.row, r.column, "1"), Failure) << cell;
    }
}

// The income graph data template has labels in A2 to A6, manual calculation, and an empty block
// B1:I7.
TEST_F(TemplateTest, IncomeGraphData) {
    Sheet& s = load("Spreadsheet5");
    EXPECT_EQ(texts("a", 2, 6),
              (QStringList{"Total revenues", "Gross profit (ebitda)", "Operating profit (ebit)",
                           "Income before minority interests", "Net income"}));
    EXPECT_FALSE(s.automaticCalculation());
    EXPECT_EQ(s.numberFormat(2, 2), "Standard");
    EXPECT_EQ(s.numberFormat(6, 9), "Standard");
    EXPECT_EQ(s.style(2, 1).fontSize, 8);
    EXPECT_TRUE(s.style(6, 1).bold);
    EXPECT_EQ(s.columnWidth(1), 197);
    EXPECT_EQ(s.columnWidth(2), 64);
    EXPECT_EQ(s.display().viewable.bottom, 7);
    EXPECT_FALSE(s.isVisible());
    for (int r = 1; r <= 7; ++r)
        for (int c = 2; c <= 9; ++c)
            EXPECT_TRUE(s.cellValue(r, c).isEmpty());
}

TEST_F(TemplateTest, BalanceSheet) {
    Sheet& s = load("Spreadsheet2");
    EXPECT_EQ(texts("a", 3, 13),
              (QStringList{"Cash and cash equivalents", "Inventories", "Current assets",
                           "Fixed assets", "TOTAL ASSETS", "", "Current liabilities",
                           "Long-term debt", "Total Liabilities", "Shareholders' equity",
                           "TOTAL LIABILITIES AND SHAREHOLDERS'S EQUITY"}));
    // The formulas derive rows upward from the entered totals in rows 7 and 13; column J has none.
    for (char c = 'B'; c <= 'I'; ++c) {
        const QString x(QChar::fromLatin1(c));
        EXPECT_EQ(s.formula(x + "3"), "=" + x + "5-" + x + "4");
        EXPECT_EQ(s.formula(x + "5"), "=" + x + "7-" + x + "6");
        EXPECT_EQ(s.formula(x + "10"), "=" + x + "11-" + x + "9");
        EXPECT_EQ(s.formula(x + "11"), "=" + x + "13-" + x + "12");
        EXPECT_EQ(s.formula(x + "13"), "=" + x + "7");
    }
    EXPECT_EQ(s.formula("j3"), "");
    // Column 3 is C, and C4=100, C6=400, C7=1000, C9=200, C12=300 are entered.
    s.setValue(4, 3, "100");
    s.setValue(6, 3, "400");
    s.setValue(7, 3, "1000");
    s.setValue(9, 3, "200");
    s.setValue(12, 3, "300");
    // C5 = C7 - C6 = 600, then C3 = C5 - C4 = 500. C13 = C7 = 1000, C11 = C13 - C12 = 700, and C10
    // = C11 - C9 = 500.
    EXPECT_EQ(s.value("c5").toNumber(), 600);
    EXPECT_EQ(s.value("c3").toNumber(), 500);
    EXPECT_EQ(s.value("c13").toNumber(), 1000);
    EXPECT_EQ(s.value("c11").toNumber(), 700);
    EXPECT_EQ(s.value("c10").toNumber(), 500);

    EXPECT_EQ(s.columnWidth(1), 270);
    EXPECT_EQ(s.columnWidth(9), 128);
    // Row 8 is the empty spacer between assets and liabilities: 7 high and shaded grey.
    EXPECT_EQ(s.rowHeight(8), 7);
    EXPECT_EQ(s.rowHeight(9), 17);
    EXPECT_EQ(s.style(8, 3).background, QColor(192, 192, 192));
    EXPECT_EQ(s.style(3, 10).background, QColor(192, 192, 192));
    EXPECT_TRUE(s.style(5, 3).bold);
    EXPECT_FALSE(s.style(3, 3).bold);
    EXPECT_TRUE(s.style(13, 1).bold);
    EXPECT_EQ(s.style(3, 3).hAlign, platform::CellStyle::HAlign::Right);
    EXPECT_TRUE(s.style(1, 2).lineTop);
    EXPECT_TRUE(s.style(2, 2).lineBottom);
    EXPECT_EQ(s.numberFormat(3, 2), "Standard");
    EXPECT_EQ(s.display().frozenColumns, 1);
    EXPECT_EQ(s.display().viewable.bottom, 13);
    EXPECT_FALSE(s.isVisible());
    // Under protection even an input cell such as B4 cannot be edited.
    s.protect();
    EXPECT_FALSE(s.isEditable(4, 2));
}

TEST_F(TemplateTest, Ratios) {
    Sheet& s = load("Spreadsheet3");
    // The row labels include an empty A21 between the asset-utilization rows and the net financial
    // position.
    EXPECT_EQ(texts("a", 3, 22), (QStringList{"PROFITABILITY",
                                              "  Roi  (%)",
                                              "  Roe  (%)",
                                              "  Ros  (%)",
                                              "  Net income / Ebit",
                                              "LEVERAGE",
                                              "  Working capital",
                                              "  Treasury margin",
                                              "  Structural margin",
                                              "  Financial autonomy",
                                              "  Employment of capital's rigidity",
                                              "LIQUIDITY",
                                              "  Current ratio",
                                              "  Acid test",
                                              "  Cash flow provided by operations",
                                              "ASSET UTILIZATION",
                                              "  Employment of capital turnover",
                                              "  Inventory turnover (days)",
                                              "",
                                              "  Net financial position"}));
    // Column J carries the descriptions of the ratios, pinned exactly as stored.
    EXPECT_EQ(texts("j", 1, 7),
              (QStringList{"Information about the ratios", "", "", "Ebit / Total assets",
                           "Net income / Shareholders' equity", "Ebit / Total revenues",
                           "Net income / Ebit"}));
    EXPECT_EQ(s.value("j19").toText(), "Total revenues / Totale assets");
    EXPECT_EQ(s.value("j20").toText(),
              "( Inventories * 365 ) / ( Cost of sales + Amortization & Depreciation )");
    EXPECT_EQ(s.value("j22").toText(), "Cash and cash equivalents - Total liabilities");
    // The ratio block B1:I22 holds neither values nor formulas, and the sheet has no merges.
    for (int r = 1; r <= 22; ++r)
        for (int c = 2; c <= 9; ++c) {
            EXPECT_TRUE(s.cellValue(r, c).isEmpty());
            EXPECT_EQ(s.formula(r, c), "");
        }
    EXPECT_TRUE(s.merges().isEmpty());
    EXPECT_TRUE(s.style(3, 1).bold);
    EXPECT_FALSE(s.style(4, 1).bold);
    EXPECT_TRUE(s.style(1, 10).bold);
    EXPECT_TRUE(s.style(5, 10).italic);
    EXPECT_EQ(s.style(5, 10).color, QColor(0, 0, 255));
    EXPECT_EQ(s.style(5, 3).hAlign, platform::CellStyle::HAlign::Center);
    EXPECT_EQ(s.numberFormat(22, 9), "Standard");
    EXPECT_EQ(s.columnWidth(10), 350);
    EXPECT_EQ(s.columnWidth(11), 78);
    EXPECT_EQ(s.style(4, 11).background, QColor(192, 192, 192));
    EXPECT_FALSE(s.style(4, 10).background.isValid());
    EXPECT_EQ(s.display().frozenRows, 2);
    EXPECT_EQ(s.display().frozenColumns, 1);
    EXPECT_TRUE(s.display().verticalScrollBar);
    // This template, unlike the income and balance templates, is visible and scrolls vertically,
    // with A1 selected.
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(s.selection(), (CellRange{1, 1, 1, 1}));
}

// Column A keeps the General format while the data cells use Standard; calculation is automatic,
// unlike the income graph data.
TEST_F(TemplateTest, RatioGraphData) {
    Sheet& s = load("Spreadsheet6");
    EXPECT_EQ(texts("a", 1, 7),
              (QStringList{"", "Working capital", "Treasury margin", "Structural margin",
                           "Cash flow provided by operations", "Net financial position",
                           "Fixed assets"}));
    EXPECT_EQ(s.numberFormat(2, 1), "General");
    EXPECT_EQ(s.numberFormat(1, 2), "Standard");
    EXPECT_EQ(s.numberFormat(7, 9), "Standard");
    EXPECT_TRUE(s.automaticCalculation());
    EXPECT_FALSE(s.isVisible());
}

TEST_F(TemplateTest, ValuationMeasures) {
    Sheet& s = load("Spreadsheet4");
    EXPECT_EQ(texts("a", 3, 13),
              (QStringList{"Share quantity", "Share price", "Market capitalization", "",
                           "Shareholders' equity per share", "Eps  (earning per share)",
                           "P / e  (price / earnings)", "P / cf  (price / cash flow)",
                           "P / bv  (price / book value)", "Ev  (enterprise value)", "Ev / ebit"}));
    EXPECT_EQ(
        texts("j", 1, 13),
        (QStringList{"Information about the valuation measures", "", "", "",
                     "Share quantity * Share price", "", "Shareholders's equity / Share quantity",
                     "Net income / Share quantity", "Share price / Net income per share",
                     "Share price / Cash flow per share",
                     "Share price / Shareholders' equity per share",
                     "Market capitalization - Net financial position", "Enterprise value / Ebit"}));
    // Market capitalization is shares times price, and P / e and P / bv divide the price by rows 8
    // and 7.
    for (char c = 'B'; c <= 'I'; ++c) {
        const QString x(QChar::fromLatin1(c));
        EXPECT_EQ(s.formula(x + "5"), "=" + x + "3*" + x + "4");
        EXPECT_EQ(s.formula(x + "9"), "=" + x + "4/" + x + "8");
        EXPECT_EQ(s.formula(x + "11"), "=" + x + "4/" + x + "7");
    }
    // Empty columns: 0 market capitalization, division errors in P / e and P / bv.
    EXPECT_EQ(s.value("c5").toNumber(), 0);
    EXPECT_EQ(s.value("c9").toText(), "#DIV/0!");
    EXPECT_EQ(s.value("c11").toText(), "#DIV/0!");
    // Column 2 is B: 1000 shares at 12.5 give B5 = 12500.
    s.setValue(3, 2, "1000");
    s.setValue(4, 2, "12.5");
    EXPECT_EQ(s.value("b5").toNumber(), 12500);
    EXPECT_EQ(s.numberFormat(4, 2), "Standard");
    EXPECT_TRUE(s.style(5, 1).bold);
    EXPECT_TRUE(s.style(12, 5).bold);
    EXPECT_FALSE(s.style(7, 5).bold);
    EXPECT_EQ(s.style(7, 5).hAlign, platform::CellStyle::HAlign::Center);
    EXPECT_TRUE(s.style(1, 10).bold);
    EXPECT_TRUE(s.style(8, 10).italic);
    // Row 6 is a grey spacer 7 high, matching the empty label in A6.
    EXPECT_EQ(s.rowHeight(6), 7);
    EXPECT_EQ(s.style(6, 3).background, QColor(192, 192, 192));
    EXPECT_EQ(s.style(2, 11).background, QColor(192, 192, 192));
    EXPECT_EQ(s.columnWidth(10), 360);
    EXPECT_EQ(s.display().viewable.bottom, 13);
    EXPECT_EQ(s.display().frozenColumns, 1);
    EXPECT_TRUE(s.isVisible());
}

TEST(SheetScript, ReportsTheLineItCannotRead) {
    Sheet s;
    try {
        platform::applySheetScript(s, "text a1 \"ok\"\n\nwidth a 190\nfont a1 huge\n");
        // Reached only when the script does not throw.
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_TRUE(f.message().startsWith("Template line 4")) << f.message().toStdString();
    }
    // An unclosed quote, an incomplete formula, an unaccepted fill name and an unknown command
    // each throw Failure.
    EXPECT_THROW(platform::applySheetScript(s, "text a1 \"open"), Failure);
    EXPECT_THROW(platform::applySheetScript(s, "formula a1 =1+"), Failure);
    EXPECT_THROW(platform::applySheetScript(s, "fill a1 purple"), Failure);
    EXPECT_THROW(platform::applySheetScript(s, "jump a1"), Failure);
    // Inside quoted text a doubled quote stands for one quote, and copy carries the value of A2
    // into B3.
    platform::applySheetScript(s, "text a2 \"say \"\"hi\"\"\"\ncopy a2 b3");
    EXPECT_EQ(s.value("b3").toText(), "say \"hi\"");
}
