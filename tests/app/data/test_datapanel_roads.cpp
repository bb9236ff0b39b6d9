// A figure means one thing however it reaches a box: typed key by key,
// pasted, dropped, committed by an input method or written by an assistive
// technology, over the panel's own text or over another program's. A key
// or an entry that is refused gets a word, a text that can mean two
// numbers is never settled silently, and a box never shows a text that
// Save would store as another number.

#include "tests/app/data/test_datapanel_fixture.h"
#include "tests/platform/ui/textroads.h"

#include "platform/value/value.h"

#include <QInputMethodEvent>

using namespace datapaneltest;
using namespace valdrix;
using textroads::Road;

namespace {

class DataPanelRoads : public DataPanelTest {
protected:
    // A plain number: what the panel's own keys type, which Save reads
    // whole.
    static bool plainNumber(const QString& text) {
        static const QRegularExpression plain(QStringLiteral("^-?[0-9]*\\.?[0-9]*$"));
        return plain.match(text).hasMatch();
    }
    // What a box shows against what Save stored from it: the stored text
    // itself while it is untouched, else a plain number that Save stored as
    // that number.
    static ::testing::AssertionResult
    showsWhatWasSaved(const QString& shown, const QString& untouched, const QString& stored) {
        if (shown == untouched && stored == untouched)
            return ::testing::AssertionSuccess();
        if (!plainNumber(shown))
            return ::testing::AssertionFailure()
                   << "the box shows \"" << shown.toStdString() << "\", no plain number";
        const std::optional<double> saved = platform::parseStoredNumber(stored);
        if (!saved || *saved != platform::leadingNumber(shown))
            return ::testing::AssertionFailure()
                   << "the box shows \"" << shown.toStdString() << "\", Save stored \""
                   << stored.toStdString() << "\"";
        return ::testing::AssertionSuccess();
    }
};

// Typed or entered by any other road, the same text in the share price is
// the same number; "1,234", which can mean two, is read one way with a
// word, the same way by every road.
TEST_F(DataPanelRoads, TheSharePriceReadsTheSameByEveryRoad) {
    struct Case {
        QString text;
        bool twoMeanings;
    };
    const Case cases[] = {{"12,50", false}, {"1,234", true}, {"0,5", false}, {"12.50", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        w->on_mnudatins_triggered();
        w->setHint(QString());
        typeInto(ui().Text16, c.text);
        // Typed, the box keeps the text as typed, and reads it whole.
        const QString typed = ui().Text16->text();
        EXPECT_EQ(typed, c.text);
        EXPECT_EQ(w->hint().isEmpty(), !c.twoMeanings && !c.text.contains(u','))
            << w->hint().toStdString();
        for (Road road : textroads::allRoads()) {
            SCOPED_TRACE(textroads::name(road));
            clearBoxes();
            w->on_mnudatins_triggered();
            ui().Text16->setFocus();
            w->setHint(QString());
            ASSERT_TRUE(textroads::enter(ui().Text16, c.text, road));
            QCoreApplication::processEvents();
            EXPECT_EQ(platform::readStoredFigure(ui().Text16->text()),
                      platform::readStoredFigure(typed))
                << "typed \"" << typed.toStdString() << "\", entered \""
                << ui().Text16->text().toStdString() << "\"";
            EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
            if (c.twoMeanings) {
                EXPECT_FALSE(w->hint().isEmpty()) << "settled without a word";
            }
        }
    }
    EXPECT_EQ(platform::readStoredFigure("12,50"), 12.5);
}

// Keys the filters refuse say why, as the price's comma always did.
TEST_F(DataPanelRoads, ARefusedKeyGetsAWord) {
    struct Case {
        const char* box;
        const char* before;
        char key;
    };
    const Case cases[] = {
        {"Text9", "12", 'a'},   {"Text9", "12", '-'},           {"Text8", "12", '-'},
        {"Text16", "1.5", '.'}, {"Text17", "1.5", ','},         {"Text15", "7", '.'},
        {"Text3", "4", '+'},    {"Text9", "123456789012", '3'}, {"Text17", "1.234", '5'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.before + " then " + c.key);
        w->on_mnudatins_triggered();
        QLineEdit* field = box(c.box);
        typeInto(field, QString::fromLatin1(c.before));
        w->setHint(QString());
        QTest::keyClick(field, c.key);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.before));
        EXPECT_FALSE(w->hint().isEmpty()) << "refused without a word";
    }
}

// Another program's stored texts, shown by Edit as they stand: what the
// user does to them keeps the box showing what Save stores, and what is
// refused says why.
TEST_F(DataPanelRoads, AnotherProgramsTextEditedShowsWhatSaveStores) {
    addFirmRow("Acme", {"2020"});
    addSheet({"Acme", "2020", "12,5", "300", "200", "120", "50", "100", "400", "1000", "200", "300",
              "10", "3,75", "EURO", "1,5", "0", "0"});
    w->on_mnudatmod_triggered();
    click("Acme", "2020");
    w->on_Command12_clicked();
    ASSERT_EQ(ui().Text9->text(), "12,5");
    ASSERT_EQ(ui().Text17->text(), "1,5");
    ASSERT_EQ(ui().Text16->text(), "3,75");

    // A digit typed after "12,5" in a box of whole numbers.
    ui().Text9->setFocus();
    ui().Text9->end(false);
    w->setHint(QString());
    QTest::keyClick(ui().Text9, '0');
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->hint().isEmpty() && boxes().isEmpty()) << "refused without a word";
    clearBoxes();

    // The last digit of the rate taken away.
    ui().Text17->setFocus();
    ui().Text17->end(false);
    QTest::keyClick(ui().Text17, Qt::Key_Backspace);
    QCoreApplication::processEvents();

    // A digit pasted after the price.
    ui().Text16->setFocus();
    ui().Text16->end(false);
    w->setHint(QString());
    textroads::enter(ui().Text16, "1", Road::PasteKeys);
    QCoreApplication::processEvents();
    const bool said = !w->hint().isEmpty() || !boxes().isEmpty();
    clearBoxes();

    const QString shown9 = ui().Text9->text(), shown16 = ui().Text16->text(),
                  shown17 = ui().Text17->text();
    w->on_Command10_clicked();
    const QList<QStringList> rows = table(Tab2);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(showsWhatWasSaved(shown9, "12,5", rows[0][2]));
    EXPECT_TRUE(showsWhatWasSaved(shown16, "3,75", rows[0][13]));
    EXPECT_TRUE(showsWhatWasSaved(shown17, "1,5", rows[0][15]));
    if (shown16 != "3,75") {
        EXPECT_TRUE(said) << "the price changed to " << shown16.toStdString() << " without a word";
    }
}

// Zero-width joiners and non-joiners belong to words (Persian, Indic
// scripts) and emoji: names and locations keep them by every road. What
// steers the text unseen (control characters, direction overrides, the
// byte-order mark) stays out.
TEST_F(DataPanelRoads, JoinersStayInNamesAndLocations) {
    const QString kept[] = {
        QString::fromUtf8("\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645"),
        QString::fromUtf8("\u0915\u094d\u200d\u0937 Ltd"),
        QString::fromUtf8("\U0001F469\u200d\U0001F4BB Lab"),
        QString::fromUtf8("/pics/\u0645\u06cc\u200c\u062e.png"),
    };
    for (const char* name : {"Text11", "Text6"}) {
        for (const QString& text : kept) {
            SCOPED_TRACE(std::string(name) + ": " + text.toStdString());
            w->on_mnudatins_triggered();
            typeCharacters(box(name), text);
            EXPECT_EQ(box(name)->text(), text);
            for (Road road : textroads::allRoads()) {
                SCOPED_TRACE(textroads::name(road));
                w->on_mnudatins_triggered();
                box(name)->setFocus();
                textroads::enter(box(name), text, road);
                EXPECT_EQ(box(name)->text(), text);
            }
        }
        w->on_mnudatins_triggered();
        textroads::enter(box(name), QString::fromUtf8("\u202eAc\u0007me\ufeff\u2066"),
                         Road::PasteKeys);
        EXPECT_EQ(box(name)->text(), "Acme");
    }
}

// An input method's commit is put where it was judged, as it was judged,
// or not at all; a lone DEL (U+007F) is no character of a figure or name.
TEST_F(DataPanelRoads, AnInputMethodCommitLandsAsJudgedOrNotAtAll) {
    const auto commit = [](QLineEdit* field, const QString& text, int from, int length) {
        QInputMethodEvent event;
        event.setCommitString(text, from, length);
        QApplication::sendEvent(field, &event);
    };
    w->on_mnudatins_triggered();
    typeInto(ui().Text9, "12");
    commit(ui().Text9, "3", 3, 0); // past the end
    EXPECT_EQ(ui().Text9->text(), "123");

    typeInto(ui().Text16, "1.5");
    commit(ui().Text16, ".", -2, 3); // over ".5" and past the end
    EXPECT_TRUE(ui().Text16->text() == "1." || ui().Text16->text() == "1.5")
        << ui().Text16->text().toStdString();

    ui().Text9->setCursorPosition(1);
    commit(ui().Text9, QString(QChar(0x7f)), 0, 0);
    EXPECT_EQ(ui().Text9->text(), "123");
    commit(ui().Text11, QString(QChar(0x7f)), 0, 0);
    EXPECT_EQ(ui().Text11->text(), "");

    ui().Text11->setText("Alpina");
    ui().Text10->setText("2024");
    w->on_Command6_clicked();
    const QList<QStringList> rows = table(Tab2);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][2], "123");
}

} // namespace

namespace {

// What the random edits of fuzz_entry found, each a row: the steps that
// broke a rule, and what the box must show after them.
TEST_F(DataPanelRoads, WhatRandomEditsFound) {
    struct Row {
        const char* name;
        std::function<QLineEdit*()> steps; // the box to look at
        QString shown;
    };
    const Row rows[] = {
        // Another program's figure of more digits than a number holds, cut
        // short by a digit: the box, Save and the analysis read one number
        // (before, Backspace was refused and the figure could not be
        // shortened).
        {"a long stored figure cut short",
         [&] {
             editStored(2, "12345678901234567890");
             ui().Text9->setFocus();
             ui().Text9->end(false);
             QTest::keyClick(ui().Text9, Qt::Key_Backspace);
             return ui().Text9;
         },
         "1234567890123456789"},
        // Undo brought another program's text back into a box the panel
        // had emptied for another balance sheet.
        {"undo after the panel was emptied",
         [&] {
             editStored(15, "12-");
             ui().Text17->setFocus();
             ui().Text17->end(false);
             QTest::keyClick(ui().Text17, Qt::Key_Backspace);
             w->on_mnudatins_triggered();
             for (int i = 0; i < 3; ++i)
                 textroads::controlKey(ui().Text17, Qt::Key_Z);
             return ui().Text17;
         },
         ""},
        // An assistive technology's text was cut to the box's length at
        // its end, a paste at the entry's: the same text, two boxes.
        {"accessible text cut as a paste is",
         [&] {
             w->on_mnudatins_triggered();
             typeInto(ui().Text10, "0123456789");
             QAccessible::queryAccessibleInterface(ui().Text10)
                 ->editableTextInterface()
                 ->insertText(0, "abcdefghijk");
             return ui().Text10;
         },
         "abcdefgh0123456789"},
        // A place inside a character (an emoji is two halves) split it.
        {"paste where the caret stands inside a character",
         [&] {
             w->on_mnudatins_triggered();
             typeCharacters(ui().Text7, QString::fromUtf8("\U0001F469"));
             ui().Text7->setCursorPosition(1);
             textroads::enter(ui().Text7, "x", Road::PasteKeys);
             return ui().Text7;
         },
         QString::fromUtf8("x\U0001F469")},
        {"accessible insertion inside a character",
         [&] {
             w->on_mnudatins_triggered();
             typeCharacters(ui().Text7, QString::fromUtf8("\U0001F469"));
             QAccessible::queryAccessibleInterface(ui().Text7)
                 ->editableTextInterface()
                 ->insertText(1, "x");
             return ui().Text7;
         },
         QString::fromUtf8("\U0001F469")},
        // Dragged over while an input method composed, the box put its
        // caret under the pointer among the composed characters, past the
        // end of its text, where the next Backspace read past the text.
        {"a drag over a composition",
         [&] {
             w->on_mnudatins_triggered();
             ui().Text2->setFocus();
             QInputMethodEvent composing(QStringLiteral("ab"), {});
             QApplication::sendEvent(ui().Text2, &composing);
             editStored(6, "1e3");
             ui().Text2->setFocus();
             script.expectMessage(Answer::Ok); // no number
             textroads::enter(ui().Text2, QString::fromUtf8("'\u200d\u0661'"), Road::Drop);
             QCoreApplication::processEvents();
             EXPECT_LE(ui().Text2->cursorPosition(), ui().Text2->text().size());
             return ui().Text2;
         },
         "1e3"},
        // Blanks written by an assistive technology in place of a part of
        // another program's text took that part away unjudged, and left a
        // box of whole numbers holding "." or "-".
        {"blanks in place of a part of another program's text",
         [&] {
             editStored(6, ".5");
             QAccessible::queryAccessibleInterface(ui().Text2)
                 ->setText(QAccessible::Value, QStringLiteral(".\t"));
             return ui().Text2;
         },
         ".5"},
        {"blanks in place of another program's digits",
         [&] {
             editStored(10, "12-");
             QAccessible::queryAccessibleInterface(ui().Text13)
                 ->setText(QAccessible::Value, QStringLiteral("\t-"));
             return ui().Text13;
         },
         "12-"},
        // The menu's Redo of the panel's emptying of a stored "0" left the
        // caret past the emptied text.
        {"redo from the menu after the panel emptied a box",
         [&] {
             editStored(17, "0");
             ui().Text7->setFocus();
             textroads::clickContextMenu(ui().Text7, "&Undo");
             ui().Text7->setCursorPosition(0);
             textroads::clickContextMenu(ui().Text7, "&Redo");
             EXPECT_LE(ui().Text7->cursorPosition(), ui().Text7->text().size());
             return ui().Text7;
         },
         ""},
        // A key that reached the box while an input method composed moved
        // its caret among the composed characters, past its text.
        {"a key among a composition",
         [&] {
             w->on_mnudatins_triggered();
             ui().Text1->setFocus();
             QInputMethodEvent composing(QString::fromUtf8("\u007f0e"), {});
             QApplication::sendEvent(ui().Text1, &composing);
             QTest::keyClick(ui().Text1, Qt::Key_Left);
             EXPECT_LE(ui().Text1->cursorPosition(), ui().Text1->text().size());
             return ui().Text1;
         },
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearBoxes();
        QLineEdit* field = row.steps();
        QCoreApplication::processEvents();
        EXPECT_EQ(field->text(), row.shown);
    }
    clearBoxes();
}

} // namespace

// "1.234" in the share price or the exchange rate is 1.234 to an English
// reader and 1234 to a German, Italian or Dutch one, as "1,234" is the other
// way round: pasted, the box takes 1.234 and says nothing, where "1,234"
// gets its word.
TEST_F(DataPanelRoads, ALonePointBeforeThreeDigitsIsNotSettledSilently) {
    for (const char* name : {"Text16", "Text17"}) {
        for (const QString& text : {QStringLiteral("1.234"), QStringLiteral("2.500")}) {
            for (Road road : textroads::allRoads()) {
                SCOPED_TRACE(std::string(name) + " \"" + text.toStdString() + "\" " +
                             textroads::name(road));
                clearBoxes();
                w->on_mnudatins_triggered();
                box(name)->setFocus();
                w->setHint(QString());
                ASSERT_TRUE(textroads::enter(box(name), text, road));
                QCoreApplication::processEvents();
                ASSERT_EQ(box(name)->text(), text);
                EXPECT_FALSE(w->hint().isEmpty() && boxes().isEmpty()) << "settled without a word";
            }
        }
    }
}

// Two cells copied together from a spreadsheet column ("100", "250") are
// two numbers; Total revenues takes them as 100250 without a word.
TEST_F(DataPanelRoads, CellsCopiedTogetherAreNotTakenAsOneFigure) {
    for (const QString& text : {QStringLiteral("100\n250"), QStringLiteral("100\t250")}) {
        for (Road road : {Road::PasteKeys, Road::Drop}) {
            SCOPED_TRACE(text.toStdString() + " " + textroads::name(road));
            clearBoxes();
            w->on_mnudatins_triggered();
            ui().Text9->setFocus();
            script.expectMessage(Answer::Ok);
            ASSERT_TRUE(textroads::enter(ui().Text9, text, road));
            QCoreApplication::processEvents();
            EXPECT_EQ(ui().Text9->text(), "");
            clearBoxes();
        }
    }
}

// The Arabic decimal separator (U+066B), as an Arabic or Persian keyboard
// types it: pasted, "١٢٫٥" in the share price is 12.5; typed key by key the
// separator is refused and the box becomes 125, ten times more.
TEST_F(DataPanelRoads, TheArabicDecimalSeparatorIsThePointTypedAsPasted) {
    const QString text = QString::fromUtf8("\u0661\u0662\u066b\u0665");
    w->on_mnudatins_triggered();
    ui().Text16->setFocus();
    ASSERT_TRUE(textroads::enter(ui().Text16, text, Road::PasteKeys));
    QCoreApplication::processEvents();
    const QString pasted = ui().Text16->text();
    EXPECT_EQ(platform::leadingNumber(pasted), 12.5) << pasted.toStdString();
    clearBoxes();

    w->on_mnudatins_triggered();
    ui().Text16->setFocus();
    typeCharacters(ui().Text16, text);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui().Text16->text(), pasted) << "typed, the same text is another number";
    clearBoxes();
}
