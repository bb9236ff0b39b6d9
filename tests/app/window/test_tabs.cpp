// The analysis window's tab checks and its second graphs.

#include "tests/app/window/test_report_fixture.h"
#include "tests/support/drawntext.h"

#include <QRegularExpression>

using namespace reporttest;
using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Icon;
using valdrix::Form6;

namespace {

const QString kRefusal = QStringLiteral("Error creating the second graph of this table,\n"
                                        "maybe there are figures not valid or equal to zero\n"
                                        "where these figures should not be.\n\n"
                                        "Please check the figures and try again");

using TabsTest = ReportTest;

// Figures of the first balance sheet (and of the others, where the case
// needs them) against the tabs whose second graph is refused.
TEST_F(TabsTest, SecondGraphChecksRefuseTheTabsThatLackFigures) {
    enum Figure { Revenues = 0, TotalAssets = 7, CurrentLiabilities = 8 };
    struct Case {
        const char* name;
        std::vector<std::pair<Figure, double>> first; // changes to the first sheet
        bool firstMissing;
        std::array<bool, 4> refused; // tabs 2, 3, 4, 5
    };
    const Case cases[] = {
        {"sound figures", {}, false, {false, false, false, false}},
        {"revenues 0", {{Revenues, 0}}, false, {true, false, false, true}},
        {"total assets 0", {{TotalAssets, 0}}, false, {false, true, true, true}},
        // Largest revenues 2: the step 2 / 6 shows as "0".
        {"revenues step 0", {{Revenues, 2}}, false, {true, false, false, false}},
        {"negative revenues", {{Revenues, -500}}, false, {true, false, false, false}},
        // Working capital below zero: the ratios tab refuses on that step.
        {"working capital negative",
         {{CurrentLiabilities, 700}},
         false,
         {false, false, true, false}},
        {"first balance sheet missing", {}, true, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        valdrix::form6().unload();
        QFile::remove(db);
        dialogs.clear();
        Sheet only{"acme", "2001"};
        for (const auto& [figure, value] : c.first)
            only.numbers[figure] = value;
        std::vector<Sheet> stored{only};
        if (c.firstMissing)
            stored[0].period = "1999";
        store(stored);
        select({only});
        Form6& w = valdrix::form6().get();
        w.Show();

        for (int k = 2; k <= 5; ++k) {
            SCOPED_TRACE(k);
            clickTab(w, 1);
            const int before = dialogs.messages().size();
            if (c.refused[k - 2])
                dialogs.expectMessage(Answer::Ok);
            clickTab(w, k);
            EXPECT_FALSE(w.ui().Command2->isHidden());
            EXPECT_EQ(w.ui().Command2->isEnabled(), !c.refused[k - 2]);
            ASSERT_EQ(dialogs.messages().size(), before + (c.refused[k - 2] ? 1 : 0));
            if (c.refused[k - 2]) {
                const auto& box = dialogs.messages().last();
                EXPECT_EQ(box.text, kRefusal);
                EXPECT_EQ(box.title, "Error");
                EXPECT_EQ(box.icon, Icon::Stop);
                EXPECT_EQ(box.buttons, Buttons::Ok);
            }
        }
    }
}

TEST_F(TabsTest, ARefusingTabRefusesOnEveryClickAndStillShowsItsPage) {
    Sheet s{"acme", "2001"};
    s.numbers[0] = 0;
    Form6& w = analyse({s});
    for (int i = 0; i < 3; ++i) {
        dialogs.expectMessage(Answer::Ok);
        clickTab(w, 2);
        EXPECT_FALSE(w.ui().Picture2->isHidden());
        EXPECT_TRUE(w.model().ChartSpace(1).isVisible());
        EXPECT_FALSE(w.ui().Command2->isEnabled());
        clickTab(w, 1); // no check, no message
    }
    EXPECT_EQ(dialogs.messages().size(), 3);
    EXPECT_EQ(main->hint(), "Table showing the SHAREHOLDERS and the SHARE GRAPH");
}

TEST_F(TabsTest, SecondIncomeGraphHasOneSeriesPerBalanceSheet) {
    for (int n : {1, 3, 8}) {
        SCOPED_TRACE(n);
        valdrix::form6().unload();
        QFile::remove(db);
        Form6& w = analyse(periods(n));
        clickTab(w, 2);
        w.on_Command2_clicked();
        EXPECT_FALSE(w.model().ChartSpace(1).isVisible());
        EXPECT_TRUE(w.model().ChartSpace(5).isVisible());
        EXPECT_TRUE(w.ui().Command1->isEnabled());
        EXPECT_FALSE(w.ui().Command2->isEnabled());

        const platform::ChartDescription d = w.model().ChartSpace(5).describe();
        EXPECT_EQ(d.type, 0);
        EXPECT_TRUE(d.legend);
        EXPECT_EQ(d.categories,
                  QStringList({"Total revenues", "Gross profit (ebitda)", "Operating profit (ebit)",
                               "Income before minority interests", "Net income"}));
        ASSERT_EQ(d.series.size(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(d.series[i].name, QString::number(2001 + i));
        platform::Chart& chart = w.model().ChartSpace(5).chart(0);
        EXPECT_EQ(chart.series(n - 1).nameRange(), QString(QChar('b' + n - 1)) + "1");
        EXPECT_EQ(chart.series(0).valuesRange(), "b2:b6");
        ASSERT_TRUE(d.majorUnit.has_value());
        EXPECT_DOUBLE_EQ(*d.majorUnit, w.model().unitconto);
        EXPECT_GT(w.model().unitconto, 0);

        // Back and forth: rebuilt from nothing, never more series.
        w.on_Command1_clicked();
        EXPECT_TRUE(w.model().ChartSpace(1).isVisible());
        EXPECT_FALSE(w.model().ChartSpace(5).isVisible());
        EXPECT_TRUE(w.ui().Command2->isEnabled());
        EXPECT_FALSE(w.ui().Command1->isEnabled());
        w.on_Command2_clicked();
        EXPECT_EQ(w.model().ChartSpace(5).describe().series.size(), n);
        EXPECT_EQ(w.model().ChartSpace(5).chartCount(), 1);
    }
}

TEST_F(TabsTest, IncomeStepOfLargestRevenuesOverSix) {
    std::vector<Sheet> sheets = periods(2);
    sheets[1].numbers[0] = 1200000;
    Form6& w = analyse(sheets);
    clickTab(w, 2);
    w.on_Command2_clicked();
    EXPECT_EQ(w.model().ChartSpace(5).describe().majorUnit, 200000);
}

// The second graphs of the other three tabs: data, series, chart type and
// axis step.
TEST_F(TabsTest, SecondGraphsOfTheOtherTabs) {
    Form6& w = analyse(periods(3), 0);
    valdrix::AnalysisModel& m = w.model();
    struct Case {
        int tab;
        int type;
        QStringList names;
        QStringList values;
        double unit;
        const platform::Sheet* data;
    };
    const Case cases[] = {
        {3,
         1,
         {"Shareholders' equity", "Long-term debt", "Current liabilities"},
         {"b12:i12", "b10:i10", "b9:i9"},
         m.unitstato,
         &w.model().Spreadsheet2()},
        {4,
         0,
         {"Working capital", "Treasury margin", "Structural margin"},
         {"b2:i2", "b3:i3", "b4:i4"},
         m.unitindici2,
         &w.model().Spreadsheet6()},
        {5,
         0,
         {w.model().Spreadsheet4().value(7, 1).toText(),
          w.model().Spreadsheet4().value(8, 1).toText()},
         {"b7:i7", "b8:i8"},
         m.unitmultipli2,
         &w.model().Spreadsheet4()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        EXPECT_GT(c.unit, 0);
        clickTab(w, c.tab);
        ASSERT_TRUE(w.ui().Command2->isEnabled());
        EXPECT_FALSE(m.ChartSpace(c.tab + 3).isVisible()); // hidden until asked for
        w.on_Command2_clicked();
        platform::ChartSpace& chart = m.ChartSpace(c.tab + 3);
        EXPECT_TRUE(chart.isVisible());
        EXPECT_FALSE(m.ChartSpace(c.tab - 1).isVisible());
        EXPECT_EQ(chart.dataSource(), c.data);
        const platform::ChartDescription d = chart.describe();
        EXPECT_EQ(d.type, c.type);
        EXPECT_TRUE(d.legend);
        EXPECT_EQ(d.categories.size(), 8); // every slot column B to I
        EXPECT_EQ(d.categories.mid(0, 3), QStringList({"2001", "2002", "2003"}));
        ASSERT_EQ(d.series.size(), c.names.size());
        for (int i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(d.series[i].name, c.names[i]);
            EXPECT_EQ(chart.chart(0).series(i).valuesRange(), c.values[i]);
            EXPECT_EQ(chart.chart(0).series(i).categoriesRange(), "b1:i1");
        }
        EXPECT_EQ(d.majorUnit, c.unit);
        EXPECT_TRUE(w.ui().Command1->isEnabled());
        EXPECT_FALSE(w.ui().Command2->isEnabled());
    }
    EXPECT_EQ(cases[2].names,
              QStringList({"Shareholders' equity per share", "Eps  (earning per share)"}));
}

TEST_F(TabsTest, EachTabKeepsItsGraphAcrossSwitches) {
    Form6& w = analyse(periods(2));
    clickTab(w, 2);
    w.on_Command2_clicked();
    clickTab(w, 3);
    EXPECT_FALSE(w.ui().Command1->isEnabled());
    EXPECT_TRUE(w.ui().Command2->isEnabled());
    w.on_Command2_clicked();
    w.on_Command1_clicked(); // back to the first balance-sheet graph
    EXPECT_TRUE(w.model().ChartSpace(2).isVisible());
    EXPECT_FALSE(w.model().ChartSpace(6).isVisible());
    EXPECT_TRUE(w.ui().Command2->isEnabled());
    EXPECT_FALSE(w.ui().Command1->isEnabled());

    clickTab(w, 2);
    EXPECT_TRUE(w.model().ChartSpace(5).isVisible());
    EXPECT_FALSE(w.model().ChartSpace(1).isVisible());
    EXPECT_TRUE(w.ui().Command1->isEnabled());
    EXPECT_FALSE(w.ui().Command2->isEnabled());
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(TabsTest, ExplanationButtonsSelectJ3AndLeaveTheGraphs) {
    Form6& w = analyse(periods(1));
    clickTab(w, 4);
    w.on_Command3_clicked();
    EXPECT_EQ(w.model().Spreadsheet3().activeCell().row, 3);
    EXPECT_EQ(w.model().Spreadsheet3().activeCell().column, 10);
    EXPECT_TRUE(w.model().ChartSpace(3).isVisible());
    EXPECT_TRUE(w.ui().Command2->isEnabled());
    clickTab(w, 5);
    w.on_Command4_clicked();
    EXPECT_EQ(w.model().Spreadsheet4().activeCell().column, 10);
}

// A figure of thirty digits is wider than its column: its cell shows "#"
// marks, never its last digits alone, which would read as a smaller number.
// The sums of it are left empty, and the window names where precision was
// lost.
TEST_F(TabsTest, AFigureWiderThanItsColumnIsMarkedNeverCut) {
    Sheet only{"acme", "2001"};
    only.numbers[0] = 123456789012345678901234567890.0;
    Form6& w = analyse({only});
    EXPECT_TRUE(w.precisionLost().contains("acme  2001: Cost of sales"))
        << w.precisionLost().join(" | ").toStdString();
    clickTab(w, 2);
    QCoreApplication::processEvents();
    const platform::Sheet& table = w.model().Spreadsheet1();
    const QString figure = table.displayText(3, 2);
    QStringList drawn;
    for (const testsupport::DrawnText& t : testsupport::drawnTexts(*w.ui().Spreadsheet1))
        drawn << t.text;
    EXPECT_FALSE(drawn.contains(figure));
    EXPECT_EQ(drawn.filter(QRegularExpression("^#+$")).size(), 1)
        << drawn.join(" | ").toStdString();
    EXPECT_TRUE(drawn.contains(table.displayText(5, 2))); // ebitda, 300
}

} // namespace
