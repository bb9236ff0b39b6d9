// The decimal keys of the share-price and exchange-rate boxes: the comma
// types the decimal separator, kept as typed and read with the box's
// whole text, as the same text pasted is; the hint line says how it was
// read. Text pasted, dropped, committed by an input method or written by
// an assistive technology is read whole, as one number in the forms people
// paste, and put in the box's own form, or refused whole with a word; so a
// box shows what will be saved.

#include "tests/app/data/test_datapanel_fixture.h"
#include "tests/platform/ui/textroads.h"

#include "platform/ui/textentry.h"
#include "platform/value/value.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>

using namespace datapaneltest;
using namespace valdrix;
using textroads::Road;

namespace {

const QString kPointHint =
    QStringLiteral("Share price: a comma is taken as the decimal point (12,50 is 12.50).");
const QString kShareQuantityHint =
    "Attention|none|Share quantity in thousands with balance sheet's figures in thousands,\n"
    "share quantity in millions with balance sheet's figures in millions\n\n\n"
    "(show this message in future ?)";

class DataPanelKeys : public DataPanelTest {
protected:
    // One key event that carries `text`, as an input tool or a keyboard
    // layout sends it.
    static void keyWithText(QWidget* field, const QString& text) {
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text, Qt::NoModifier);
    }
    // The stored text of a tab2 column after saving a new balance sheet
    // whose only figure is `text` entered into `field`.
    QString savedFrom(QLineEdit* field, const QString& text, int column) {
        w->on_mnudatins_triggered();
        ui().Text11->setText("Alpina");
        ui().Text10->setText("2024");
        field->setFocus();
        textroads::enter(field, text, Road::PasteKeys);
        QCoreApplication::processEvents();
        w->on_Command6_clicked();
        const QList<QStringList> rows = table("tab2");
        const QString stored = rows.isEmpty() ? QString() : rows.last().at(column);
        sql("DELETE FROM tab2");
        sql("DELETE FROM tab1");
        return stored;
    }
};

TEST_F(DataPanelKeys, TheRatesCommaTypesThePoint) {
    const QString comma = "Exchange rate: a comma is taken as the decimal point (12,50 is 12.50).";
    struct Case {
        const char* keys;
        const char* expected;
        QString hint; // what the last word said
    };
    const Case cases[] = {
        // A second point would show what is not saved.
        // Kept as typed, read whole (before, the comma key typed a point:
        // "1.10"; the box now shows what the same text pasted reads as).
        {"1,10", "1,10", comma},
        // A second comma is refused; the 0 after it is typed.
        {"1,1,0", "1,10", comma},
        {"0,925", "0,925", comma},
        // The box's five characters still bind.
        {"12,345", "12,34", "Exchange rate takes at most 5 characters: \"5\" was not entered."},
        {"1.1a", "1.1", "Exchange rate takes digits and one decimal point: \"a\" was not typed."},
        {"1.25", "1.25", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        w->on_mnudatins_triggered();
        w->setHint(QString());
        typeInto(ui().Text17, QString::fromLatin1(c.keys));
        EXPECT_EQ(ui().Text17->text(), QString::fromLatin1(c.expected));
        EXPECT_EQ(w->hint(), c.hint);
    }
}

TEST_F(DataPanelKeys, TheCommaReplacesASelectionLikeAnyKey) {
    w->on_mnudatins_triggered();
    typeInto(ui().Text17, "1234");
    ui().Text17->setSelection(1, 2);
    QTest::keyClick(ui().Text17, ',');
    EXPECT_EQ(ui().Text17->text(), "1,4");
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

// The share price's comma is its decimal separator too, as a pasted
// "12,50" reads, and says so; other refused keys say why.
TEST_F(DataPanelKeys, ACommaInTheSharePriceTypesThePointWithAWord) {
    w->on_mnudatins_triggered();
    w->setHint(QString());
    typeInto(ui().Text16, "12.5");
    EXPECT_EQ(w->hint(), QString()); // nothing to say while the keys are right
    ui().Text16->clear();
    typeInto(ui().Text16, "12,50");
    EXPECT_EQ(ui().Text16->text(), "12,50");
    EXPECT_EQ(w->hint(), kPointHint);

    w->setHint(QString());
    typeInto(ui().Text16, "a");
    EXPECT_EQ(w->hint(), "Share price takes digits and one decimal point: \"a\" was not typed.");
    typeInto(ui().Text16, "-");
    EXPECT_EQ(w->hint(), "Share price takes digits and one decimal point: \"-\" was not typed.");
    EXPECT_EQ(ui().Text16->text(), "12,50");
}

// Digits of other scripts and full-width signs, typed through a keyboard
// layout or an input method, are the plain keys; other characters that
// no box shows never reach a name.
TEST_F(DataPanelKeys, TypedKeysOfOtherScripts) {
    struct Case {
        const char* box;
        QString keys; // one key event each
        QString shown;
    };
    const Case cases[] = {
        {"Text9", QString::fromUtf8("１２３"), "123"},
        {"Text9", QString::fromUtf8("١٢٣"), "123"},
        {"Text9", QString::fromUtf8("१२"), "12"},
        {"Text8", QString::fromUtf8("－５"), "-5"},
        {"Text16", QString::fromUtf8("１．５"), "1.5"},
        {"Text17", QString::fromUtf8("１，５"), "1,5"},
        {"Text9", QString::fromUtf8("1²"), "1"},
        {"Text11", QString::fromUtf8("Ac\u200bme\u202e\u2028\ufeff"),
         QString::fromUtf8("Ac\u200bme")},
        {"Text10", QString::fromUtf8("2024\u2029"), "2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + ": " + c.keys.toStdString());
        w->on_mnudatins_triggered();
        QLineEdit* field = box(c.box);
        for (QChar key : c.keys)
            keyWithText(field, QString(key));
        EXPECT_EQ(field->text(), c.shown);
    }
    // Several characters in one key event: each through the filter before
    // the box's length cuts what is kept.
    w->on_mnudatins_triggered();
    typeInto(ui().Text9, "1234567890");
    keyWithText(ui().Text9, "x12");
    EXPECT_EQ(ui().Text9->text(), "123456789012");
    keyWithText(ui().Text9, "3");
    EXPECT_EQ(ui().Text9->text(), "123456789012");
    keyWithText(ui().Text17, "1,5x");
    EXPECT_EQ(ui().Text17->text(), "1,5");
    for (int i = 0; i < 3; ++i) {
        textroads::controlKey(ui().Text17, Qt::Key_Z);
        EXPECT_FALSE(ui().Text17->text().contains(QRegularExpression("x")))
            << ui().Text17->text().toStdString();
    }
}

// Entered text is read whole as one number, by every road, and put in the
// box's own form; what cannot be read as one number, or would not fit the
// box as it stands, is refused whole with a word, and the box keeps what
// it held.
TEST_F(DataPanelKeys, EnteredTextIsReadWholeAsOneNumber) {
    struct Case {
        const char* box;
        QString text;
        QString shown;        // what the box shows after it
        QString refusal = {}; // the message, when it is refused
        // What the hint line says of a separator that can mean two numbers.
        enum { Nothing, CommaIsThePoint, ThousandsSeparator, PointIsThePoint } said = Nothing;
    };
    const auto Comma = Case::CommaIsThePoint;
    const auto Group = Case::ThousandsSeparator;
    const auto Point = Case::PointIsThePoint;
    const QString notANumber = "%1 is not a number: %2 was left as it was.";
    const Case cases[] = {
        {"Text17", "1,5", "1.5", {}, Comma},
        {"Text16", "12,50", "12.50", {}, Comma},
        {"Text16", "1,234.5", "1234.5"},
        {"Text16", "1.234,50", "1234.50", {}, Comma},
        {"Text8", "-1,234", "-1234", {}, Group},
        {"Text8", "(1,234)", "-1234", {}, Group},
        {"Text8", QString::fromUtf8("−1234"), "-1234"},
        {"Text8", QString::fromUtf8("–1234"), "-1234"},
        {"Text15", "1 000 000", "1000000"},
        {"Text17", QString::fromUtf8("0.92 €"), "0.92"},
        {"Text17", "0,92500", "0.925", {}, Comma}, // shortened to fit, the number unchanged
        {"Text9", "$52,000\n", "52000", {}, Group},
        {"Text9", "1e5", "100000"},
        {"Text9", "1,234.00", "1234"},
        {"Text9", QString::fromUtf8("１２３"), "123"},
        {"Text9", QString::fromUtf8("١٢٣"), "123"},
        {"Text9", QString::fromUtf8("１２3"), "123"},
        // Separators do not count against the box's twelve characters.
        {"Text9", "123,456,789,012", "123456789012"},
        {"Text9", " \n", ""},
        // A lone point or comma before three digits groups thousands in a
        // box of whole numbers; where a box takes decimals either is the
        // decimal point, as either key types it there. Both readings are
        // said.
        {"Text9", "1.000", "1000", {}, Group},
        {"Text9", "12.000", "12000", {}, Group},
        {"Text9", "250.000", "250000", {}, Group},
        {"Text9", "1,000", "1000", {}, Group},
        {"Text16", "1.000", "1.000", {}, Point},
        {"Text16", "12.500", "12.500", {}, Point},
        {"Text16", "1,000", "1.000", {}, Comma},
        {"Text16", "0.125", "0.125"},
        {"Text17", "1.000", "1.000", {}, Point},
        {"Text17", "1,000", "1.000", {}, Comma},
        // Names and locations: nothing that no key types or no box shows.
        {"Text11", "Acme\nHoldings\t", "AcmeHoldings"},
        {"Text11", QString::fromUtf8("Acme\u2028Holdings"), "AcmeHoldings"},
        {"Text11", QString::fromUtf8("\u202eAc\u200bme\ufeff\u2029"),
         QString::fromUtf8("Ac\u200bme")},
        {"Text10", "2024\r\n", "2024"},
        {"Text6", "/pics/holders.png\n", "/pics/holders.png"},
        // Refused whole.
        {"Text9", "2x", "", notANumber.arg("\"2x\"", "Total revenues")},
        {"Text8", "5-3", "", notANumber.arg("\"5-3\"", "Ebitda")},
        {"Text8", "12-", "", notANumber.arg("\"12-\"", "Ebitda")},
        {"Text16", "1.2.3", "", notANumber.arg("\"1.2.3\"", "Share price")},
        {"Text17", "1,5,0", "", notANumber.arg("\"1,5,0\"", "Exchange rate")},
        {"Text9", "12\n34", "",
         "\"12 34\" holds more than one figure, as cells copied together: Total revenues was "
         "left as it was."},
        {"Text9", QString::fromUtf8("1,234¹"), "",
         notANumber.arg(QString::fromUtf8("\"1,234¹\""), "Total revenues")},
        {"Text3", "-7", "", "Inventories cannot be negative: \"-7\" was not entered."},
        {"Text9", "(1,234)", "", "Total revenues cannot be negative: \"(1,234)\" was not entered."},
        {"Text9", "1,234.56", "",
         "Total revenues takes whole numbers: \"1,234.56\" was not entered."},
        {"Text9", "1,5", "", "Total revenues takes whole numbers: \"1,5\" was not entered."},
        {"Text9", "1,234,567,890,123", "",
         "Total revenues takes at most 12 characters: \"1,234,567,890,123\" was not entered."},
        {"Text9", "12345678901234", "",
         "Total revenues takes at most 12 characters: \"12345678901234\" was not entered."},
        {"Text17", "1,450.30", "",
         "Exchange rate takes at most 5 characters: \"1,450.30\" was not entered."},
        {"Text17", "1.08453", "",
         "Exchange rate takes at most 5 characters: \"1.08453\" was not entered."},
    };
    for (Road road : textroads::allRoads()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(textroads::name(road)) + " into " + c.box + ": " +
                         c.text.toStdString());
            clearBoxes();
            w->on_mnudatins_triggered();
            QLineEdit* field = box(c.box);
            ASSERT_NE(field, nullptr);
            field->setFocus();
            w->setHint(QString());
            if (!c.refusal.isEmpty())
                script.expectMessage(Answer::Ok);
            ASSERT_TRUE(textroads::enter(field, c.text, road));
            QCoreApplication::processEvents();
            EXPECT_EQ(field->text(), c.shown);
            EXPECT_EQ(boxes(), c.refusal.isEmpty()
                                   ? QStringList()
                                   : QStringList{"Attention|exclamation|" + c.refusal});
            const QString label = c.box == QLatin1String("Text17")   ? "Exchange rate"
                                  : c.box == QLatin1String("Text16") ? "Share price"
                                  : c.box == QLatin1String("Text8")  ? "Ebitda"
                                                                     : "Total revenues";
            EXPECT_EQ(w->hint(),
                      c.said == Case::CommaIsThePoint
                          ? label + ": a comma is taken as the decimal point (12,50 is 12.50)."
                      : c.said == Case::ThousandsSeparator
                          ? label + ": a point or comma before three digits is taken as a "
                                    "thousands separator (1,234 is 1234)."
                      : c.said == Case::PointIsThePoint
                          ? label + ": a point before three digits is taken as the decimal point "
                                    "(1.234 is 1.234, not 1234)."
                          : QString());
        }
    }
}

// Entered text goes where the caret is, or over the selection, and only
// where the box still holds one number afterwards.
TEST_F(DataPanelKeys, EnteredTextGoesWhereTheBoxStillHoldsOneNumber) {
    w->on_mnudatins_triggered();
    typeInto(ui().Text8, "12");
    textroads::enter(ui().Text8, "34", Road::PasteKeys);
    EXPECT_EQ(ui().Text8->text(), "1234");
    ui().Text8->setSelection(1, 2);
    textroads::enter(ui().Text8, "9", Road::ContextMenu);
    EXPECT_EQ(ui().Text8->text(), "194");
    ui().Text8->end(false);
    script.expectMessage(Answer::Ok);
    textroads::enter(ui().Text8, "-5", Road::PasteKeys);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui().Text8->text(), "194");
    EXPECT_EQ(boxes(), QStringList{"Attention|exclamation|\"-5\" cannot go there: Ebitda would no "
                                   "longer hold one number."});
    ui().Text8->home(false);
    textroads::enter(ui().Text8, "-", Road::InputMethod); // one character: a key
    EXPECT_EQ(ui().Text8->text(), "-194");
    clearBoxes();
    // The rate's five characters count what is there already.
    typeInto(ui().Text17, "1.0");
    script.expectMessage(Answer::Ok);
    textroads::enter(ui().Text17, "845", Road::Drop);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui().Text17->text(), "1.0");
    EXPECT_EQ(boxes(), QStringList{"Attention|exclamation|Exchange rate takes at most 5 "
                                   "characters: \"845\" was not entered."});
}

// Entered text is read together with the digits beside it, the box's whole
// text as one number, the same by every road: never a number of its own
// joined to them ("1" and ",000" is a thousand, not ten).
TEST_F(DataPanelKeys, EnteredTextIsReadWithTheDigitsBesideIt) {
    struct Case {
        const char* box;
        const char* typed;
        const char* entered;
        const char* shown;
        QString refusal = {};
    };
    const Case cases[] = {
        {"Text9", "1", ",000", "1000"},
        {"Text9", "1", ".000", "1000"},
        {"Text9", "5", "00,000", "500000"},
        {"Text9", "2", ",500,000", "2500000"},
        {"Text9", "1", "0.0", "10"},
        {"Text9", "12", "e3", "12000"},
        {"Text8", "-", "1,234", "-1234"},
        {"Text16", "12", ",50", "12.50"},
        {"Text17", "1", ",5", "1.5"},
        {"Text9", "1", ",5", "1", "Total revenues takes whole numbers: \",5\" was not entered."},
        {"Text9", "12", "xy", "12", "\"xy\" is not a number: Total revenues was left as it was."},
        {"Text8", "12", "-5", "12",
         "\"-5\" cannot go there: Ebitda would no longer hold one number."},
    };
    for (Road road : textroads::allRoads()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(textroads::name(road)) + " into " + c.box + ": " + c.typed +
                         " then " + c.entered);
            clearBoxes();
            w->on_mnudatins_triggered();
            QLineEdit* field = box(c.box);
            field->setFocus();
            typeInto(field, QString::fromLatin1(c.typed));
            if (!c.refusal.isEmpty())
                script.expectMessage(Answer::Ok);
            ASSERT_TRUE(textroads::enter(field, QString::fromLatin1(c.entered), road));
            QCoreApplication::processEvents();
            EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
            // The accessibility road writes the box's whole text, which the
            // message then quotes.
            if (road != Road::Accessible || c.refusal.isEmpty()) {
                EXPECT_EQ(boxes(), c.refusal.isEmpty()
                                       ? QStringList()
                                       : QStringList{"Attention|exclamation|" + c.refusal});
            } else {
                EXPECT_EQ(boxes().size(), 1);
            }
        }
    }
    clearBoxes();
}

// One character from an input method is a key typed through it; a commit
// of several is entered text, refused whole when it is not one number.
TEST_F(DataPanelKeys, InputMethodCommits) {
    w->on_mnudatins_triggered();
    QLineEdit* field = ui().Text9;
    field->setFocus();
    {
        QInputMethodEvent preedit(QStringLiteral("1,2a"), {});
        QApplication::sendEvent(field, &preedit);
    }
    EXPECT_EQ(field->text(), "");
    script.expectMessage(Answer::Ok);
    textroads::enter(field, "3x4", Road::InputMethod);
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(boxes().size(), 1);
    textroads::enter(field, "34", Road::InputMethod);
    EXPECT_EQ(field->text(), "34");
    {
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("y"), -2, 1); // over the "3"
        QApplication::sendEvent(field, &commit);
    }
    EXPECT_EQ(field->text(), "34") << "a refused key leaves the box as it was";
    {
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8("５"), -2, 1);
        QApplication::sendEvent(field, &commit);
    }
    EXPECT_EQ(field->text(), "54");
    field->clear();
    textroads::enter(field, QString::fromUtf8("５０"), Road::InputMethod);
    EXPECT_EQ(field->text(), "50");
}

// What the boxes show after a paste is what the save stores, the sign and
// the size of the number as meant; a refused paste stores nothing of it.
TEST_F(DataPanelKeys, PastedFiguresAreSavedAsShown) {
    struct Case {
        const char* box;
        int column;
        QString text;
        const char* stored;
        bool refused = false;
    };
    const Case cases[] = {
        {"Text9", 2, "52,000", "52000"},
        {"Text8", 3, "(1,234)", "-1234"},
        {"Text8", 3, QString::fromUtf8("−1234"), "-1234"},
        {"Text8", 3, QString::fromUtf8("–1234"), "-1234"},
        {"Text9", 2, "1e5", "100000"},
        {"Text9", 2, QString::fromUtf8("１２３"), "123"},
        {"Text9", 2, QString::fromUtf8("١٢٣"), "123"},
        {"Text16", 13, "12,50", "12.5"},
        {"Text16", 13, "1.234,50", "1234.5"},
        {"Text17", 15, "1,5", "1.5"},
        {"Text9", 2, "1,234.56", "0", true},
        {"Text9", 2, "1,234,567,890,123", "0", true},
        {"Text17", 15, "1,450.30", "0", true},
        {"Text17", 15, "1,5,0", "0", true},
        {"Text8", 3, "5-3", "0", true},
        {"Text8", 3, "12-", "0", true},
        {"Text16", 13, "1.2.3", "0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + ": " + c.text.toStdString());
        clearBoxes();
        if (c.refused)
            script.expectMessage(Answer::Ok);
        QLineEdit* field = box(c.box);
        EXPECT_EQ(savedFrom(field, c.text, c.column), c.stored);
        EXPECT_EQ(boxes().size(), c.refused ? 1 : 0);
    }
}

// An assistive technology writes through the accessibility interface,
// which sets the box's text: that is entered text too, and a locked box
// takes none of it.
TEST_F(DataPanelKeys, AccessibleTextIsEnteredText) {
    w->on_mnudatins_triggered();
    ui().Text11->setText("Alpina");
    ui().Text10->setText("2024");
    QAccessibleInterface* rate = QAccessible::queryAccessibleInterface(ui().Text17);
    ASSERT_NE(rate, nullptr);
    ASSERT_NE(rate->editableTextInterface(), nullptr);
    rate->editableTextInterface()->insertText(0, QStringLiteral("1,5"));
    EXPECT_EQ(ui().Text17->text(), "1.5");
    QAccessibleInterface* revenues = QAccessible::queryAccessibleInterface(ui().Text9);
    revenues->setText(QAccessible::Value, QStringLiteral("52,000"));
    EXPECT_EQ(ui().Text9->text(), "52000");
    script.expectMessage(Answer::Ok);
    revenues->setText(QAccessible::Value, QStringLiteral("2x"));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui().Text9->text(), "52000");
    EXPECT_EQ(boxes(), QStringList{"Attention|exclamation|\"2x\" is not a number: Total "
                                   "revenues was left as it was."});
    QAccessible::queryAccessibleInterface(ui().Text11)
        ->setText(QAccessible::Value, QString::fromUtf8("Alpina\ufeff"));
    EXPECT_EQ(ui().Text11->text(), "Alpina");
    w->on_Command6_clicked();
    const QList<QStringList> rows = table("tab2");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().at(0), "Alpina");
    EXPECT_EQ(rows.first().at(2), "52000");
    EXPECT_EQ(rows.first().at(15), "1.5");

    // A locked box.
    addFirm("Acme", {"2024"});
    buildTree();
    click("Acme", "2024");
    ASSERT_TRUE(Form1::isLocked(ui().Text9));
    const QString shown = ui().Text9->text();
    revenues->setText(QAccessible::Value, QStringLiteral("7"));
    revenues->editableTextInterface()->insertText(0, QStringLiteral("7"));
    EXPECT_EQ(ui().Text9->text(), shown);
    // The unit comes from its list only.
    QAccessibleInterface* unit = QAccessible::queryAccessibleInterface(ui().Combo1->lineEdit());
    ASSERT_NE(unit, nullptr);
    w->on_mnudatins_triggered();
    unit->setText(QAccessible::Value, QStringLiteral("pounds"));
    EXPECT_EQ(ui().Combo1->currentText(), "EURO");
}

// Every paste key and a huge paste: judged whole, one word for it.
TEST_F(DataPanelKeys, EveryPasteKeyAndAHugePaste) {
    w->on_mnudatins_triggered();
    ui().Text17->setFocus();
    QGuiApplication::clipboard()->setText("1,5");
    QTest::keyClick(ui().Text17, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(ui().Text17->text(), "1.5");
    ui().Text16->setFocus();
    script.expectMessage(Answer::Ok);
    textroads::enter(ui().Text16, QString(2'000'000, u','), Road::PasteKeys);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui().Text16->text(), "");
    EXPECT_EQ(boxes().size(), 1);
}

// Undo never brings back what a filter refused, by any road; the undo and
// redo keys still undo and redo what the box took.
TEST_F(DataPanelKeys, UndoNeverBringsBackRefusedText) {
    for (Road road : textroads::allRoads()) {
        SCOPED_TRACE(textroads::name(road));
        w->on_mnudatins_triggered();
        ui().Text17->setFocus();
        textroads::enter(ui().Text17, "1,5", road);
        EXPECT_EQ(ui().Text17->text(), "1.5");
        for (int i = 0; i < 3; ++i) {
            textroads::controlKey(ui().Text17, Qt::Key_Z);
            EXPECT_FALSE(ui().Text17->text().contains(u',')) << ui().Text17->text().toStdString();
        }
        // An assistive technology sets the box's text, which leaves
        // nothing to undo.
        if (road != Road::Accessible) {
            EXPECT_EQ(ui().Text17->text(), "");
        }
        for (int i = 0; i < 3; ++i) {
            textroads::controlKey(ui().Text17, Qt::Key_Z, Qt::ShiftModifier);
            EXPECT_FALSE(ui().Text17->text().contains(u',')) << ui().Text17->text().toStdString();
        }
        EXPECT_EQ(ui().Text17->text(), "1.5");
        textroads::controlKey(ui().Text17, Qt::Key_Z);
        textroads::controlKey(ui().Text17, Qt::Key_Y);
        EXPECT_EQ(ui().Text17->text(), "1.5");
    }
    // Added by a road not named (the box's own insert stands for it).
    ui().Text9->clear();
    typeInto(ui().Text9, "7");
    script.expectMessage(Answer::Ok);
    ui().Text9->insert("1a");
    QCoreApplication::processEvents();
    EXPECT_EQ(ui().Text9->text(), "7");
    for (int i = 0; i < 4; ++i) {
        textroads::controlKey(ui().Text9, Qt::Key_Z);
        EXPECT_FALSE(ui().Text9->text().contains(u'a')) << ui().Text9->text().toStdString();
    }
}

// A locked box takes no entered text by any road.
TEST_F(DataPanelKeys, ALockedBoxTakesNoEnteredText) {
    addFirm("Acme", {"2024"});
    buildTree();
    click("Acme", "2024");
    for (Road road : textroads::allRoads()) {
        SCOPED_TRACE(textroads::name(road));
        for (QLineEdit* field : {ui().Text9, ui().Text17, ui().Text11}) {
            ASSERT_TRUE(Form1::isLocked(field));
            const QString shown = field->text();
            textroads::enter(field, "1,5", road);
            EXPECT_EQ(field->text(), shown);
        }
    }
}

// Text that reaches the share quantity without a key press is its first
// entry all the same: the hint shows once, after the box took the text.
TEST_F(DataPanelKeys, TheShareQuantityHintShowsForPastedText) {
    setHintSwitch("0");
    for (Road road : textroads::allRoads()) {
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

// Taking text away, or bringing it back by undo, enters nothing: the hint
// waits for a key or for entered text.
TEST_F(DataPanelKeys, CuttingOrUndoingInTheShareQuantityShowsNoHint) {
    setHintSwitch("0");
    addFirm("Acme", {"2024"});
    buildTree();
    w->on_mnudatmod_triggered();
    click("Acme", "2024");
    w->on_Command12_clicked();
    QLineEdit* quantity = ui().Text15;
    ASSERT_FALSE(quantity->text().isEmpty());
    quantity->selectAll();
    quantity->cut();
    EXPECT_TRUE(quantity->text().isEmpty());
    quantity->undo();
    EXPECT_FALSE(quantity->text().isEmpty());
    quantity->selectAll();
    ASSERT_TRUE(textroads::clickContextMenu(quantity, "Cu&t"));
    ASSERT_TRUE(textroads::clickContextMenu(quantity, "&Undo"));
    EXPECT_FALSE(quantity->text().isEmpty());
    quantity->selectAll();
    ASSERT_TRUE(textroads::clickContextMenu(quantity, "Delete"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join("\n").toStdString();
    // Entered text is an entry.
    script.setNextAnswer(Answer::Yes);
    textroads::enter(quantity, "5", Road::ContextMenu);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes(), QStringList{kShareQuantityHint});
}

} // namespace
