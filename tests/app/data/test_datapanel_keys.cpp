// The decimal keys of the share-price and exchange-rate boxes: a rate is
// never written with thousands separators, so its comma key types the
// decimal point; in the share price a dropped comma says how decimals are
// typed.

#include "tests/app/data/test_datapanel_fixture.h"

using namespace datapaneltest;
using namespace valdrix;

namespace {

const QString kPointHint =
    QStringLiteral("Share price: decimals are typed with a point, as in 12.50");

class DataPanelKeys : public DataPanelTest {
protected:
    // Typed key by key through the window's own key handling.
    static void typeInto(QWidget* field, const QString& keys) {
        for (QChar c : keys)
            QTest::keyClick(field, char(c.unicode()));
    }
};

TEST_F(DataPanelKeys, TheRatesCommaTypesThePoint) {
    struct Case {
        const char* keys;
        const char* expected;
    };
    const Case cases[] = {
        {"1,10", "1.10"},   {"1,1,0", "1.1.0"},  // like the point itself: no check of count
        {"0,925", "0.925"}, {"12,345", "12.34"}, // the box's five characters still bind
        {"1.1a", "1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        w->on_mnudatins_triggered();
        w->setHint(QString());
        typeInto(ui().Text17, QString::fromLatin1(c.keys));
        EXPECT_EQ(ui().Text17->text(), QString::fromLatin1(c.expected));
        EXPECT_EQ(w->hint(), QString());
    }
}

TEST_F(DataPanelKeys, TheCommaReplacesASelectionLikeAnyKey) {
    w->on_mnudatins_triggered();
    typeInto(ui().Text17, "1234");
    ui().Text17->setSelection(1, 2);
    QTest::keyClick(ui().Text17, ',');
    EXPECT_EQ(ui().Text17->text(), "1.4");
    EXPECT_EQ(ui().Text17->cursorPosition(), 2);
}

TEST_F(DataPanelKeys, ALockedRateTakesNoComma) {
    addFirm("Acme", {"2024"});
    buildTree();
    click("Acme", "2024"); // a stored balance sheet shown, the boxes locked
    ASSERT_TRUE(Form1::isLocked(ui().Text17));
    const QString shown = ui().Text17->text();
    typeInto(ui().Text17, ",");
    EXPECT_EQ(ui().Text17->text(), shown);
}

// "1,10" typed as the rate is saved as 1.1, not 110.
TEST_F(DataPanelKeys, ARateTypedWithACommaIsSavedAsTyped) {
    w->on_mnudatins_triggered();
    ui().Text11->setText("Alpina");
    ui().Text10->setText("2024");
    typeInto(ui().Text9, "52000");
    typeInto(ui().Text17, "1,10");
    w->on_Command6_clicked();
    const QList<QStringList> rows = table("tab2");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().at(15), "1.1");
}

TEST_F(DataPanelKeys, ACommaInTheSharePriceIsDroppedWithAHint) {
    w->on_mnudatins_triggered();
    w->setHint(QString());
    typeInto(ui().Text16, "12.5");
    EXPECT_EQ(w->hint(), QString()); // nothing to say while the keys are right
    ui().Text16->clear();
    typeInto(ui().Text16, "12,50");
    EXPECT_EQ(ui().Text16->text(), "1250");
    EXPECT_EQ(w->hint(), kPointHint);

    // Other refused keys say nothing.
    w->setHint(QString());
    typeInto(ui().Text16, "a-");
    EXPECT_EQ(w->hint(), QString());
}

} // namespace
