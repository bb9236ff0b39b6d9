// The decimal keys of the share-price and exchange-rate boxes: a rate is
// never written with thousands separators, so its comma key types the
// decimal point; in the share price a dropped comma says how decimals are
// typed. Text pasted, dropped or committed by an input method passes the
// same filters as typed keys, so a box shows what will be saved.

#include "tests/app/data/test_datapanel_fixture.h"
#include "tests/platform/ui/textroads.h"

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

// Each case entered by every road gives what typing the same keys gives.
TEST_F(DataPanelKeys, EnteredTextPassesTheFiltersOfTypedKeys) {
    struct Case {
        const char* box;
        QString text;
        QString shown;
        bool pointHint = false;
    };
    const Case cases[] = {
        {"Text17", "1,5", "1.5"},
        {"Text16", "12,50", "1250", true},
        {"Text16", "1,234.5", "1234.5", true},
        {"Text9", "2x", "2"},
        {"Text8", "-1,234", "-1234"},
        {"Text3", "-7", "7"},
        {"Text15", "1 000 000", "1000000"},
        {"Text17", "0.92 €", "0.92"},
        {"Text9", QString::fromUtf8("１２3"), "3"}, // wide digits are no digits
        // Separators do not count against the box's twelve characters.
        {"Text9", "1,234,567,890", "1234567890"},
        {"Text9", "12345678901234", "123456789012"},
        // No key types a control character, in any box.
        {"Text11", "Acme\nHoldings\t", "AcmeHoldings"},
        {"Text10", "2024\r\n", "2024"},
        {"Text6", "/pics/holders.png\n", "/pics/holders.png"},
    };
    for (textroads::Road road : textroads::allRoads()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(textroads::name(road)) + " into " + c.box + ": " +
                         c.text.toStdString());
            w->on_mnudatins_triggered();
            auto* box = w->findChild<QLineEdit*>(c.box);
            ASSERT_NE(box, nullptr);
            box->setFocus();
            w->setHint(QString());
            ASSERT_TRUE(textroads::enter(box, c.text, road));
            EXPECT_EQ(box->text(), c.shown);
            EXPECT_EQ(w->hint(), c.pointHint ? kPointHint : QString());
            // The same keys typed, where a key types each character.
            if (!c.text.contains(QRegularExpression("[^\\x20-\\x7e]"))) {
                box->clear();
                typeInto(box, c.text);
                EXPECT_EQ(box->text(), c.shown) << "typed";
            }
        }
    }
}

// What the boxes show after a paste is what the save stores.
TEST_F(DataPanelKeys, PastedFiguresAreSavedAsShown) {
    w->on_mnudatins_triggered();
    ui().Text11->setText("Alpina");
    ui().Text10->setText("2024");
    const std::pair<QLineEdit*, QString> pasted[] = {
        {ui().Text9, "52,000"}, {ui().Text16, "12,50"}, {ui().Text17, "1,5"}};
    for (const auto& [box, text] : pasted)
        ASSERT_TRUE(textroads::enter(box, text, textroads::Road::PasteKeys));
    EXPECT_EQ(ui().Text9->text(), "52000");
    EXPECT_EQ(ui().Text16->text(), "1250");
    EXPECT_EQ(ui().Text17->text(), "1.5");
    w->on_Command6_clicked();
    const QList<QStringList> rows = table("tab2");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().at(2), "52000");
    EXPECT_EQ(rows.first().at(13), "1250");
    EXPECT_EQ(rows.first().at(15), "1.5");
}

// A locked box takes nothing by any road.
TEST_F(DataPanelKeys, ALockedBoxTakesNoEnteredText) {
    addFirm("Acme", {"2024"});
    buildTree();
    click("Acme", "2024");
    for (textroads::Road road : textroads::allRoads()) {
        SCOPED_TRACE(textroads::name(road));
        for (QLineEdit* box : {ui().Text9, ui().Text17, ui().Text11}) {
            ASSERT_TRUE(Form1::isLocked(box));
            const QString shown = box->text();
            textroads::enter(box, "1,5", road);
            EXPECT_EQ(box->text(), shown);
        }
    }
}

// Text that reaches the share quantity without a key press is its first
// entry all the same: the hint shows once, after the box took the text.
TEST_F(DataPanelKeys, TheShareQuantityHintShowsForPastedText) {
    setHintSwitch("0");
    for (textroads::Road road : textroads::allRoads()) {
        SCOPED_TRACE(textroads::name(road));
        clearBoxes();
        w->on_mnudatins_triggered();
        script.setNextAnswer(Answer::Yes);
        ASSERT_TRUE(textroads::enter(ui().Text15, "1,000", road));
        QCoreApplication::processEvents();
        EXPECT_EQ(ui().Text15->text(), "1000");
        EXPECT_EQ(boxes().size(), 1);
        textroads::enter(ui().Text15, "2", road);
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes().size(), 1) << "shown again";
    }
}

} // namespace
