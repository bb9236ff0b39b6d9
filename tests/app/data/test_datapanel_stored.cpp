// Another program's stored text in a figure box, edited by the user: the
// box, Save and the analysis read it as one number (readStoredFigure), a
// key edits that number where it was typed and never rescales it, a text
// that becomes ambiguous is never settled silently, and Ctrl+Z brings the
// stored text back.

#include "tests/app/data/test_datapanel_fixture.h"
#include "tests/platform/ui/textroads.h"

#include "platform/value/value.h"

using namespace datapaneltest;
using namespace valdrix;
using textroads::Road;

namespace {

class DataPanelStored : public DataPanelTest {
protected:
    // Keys at the end of the box: characters, or "\b" for Backspace.
    void keysAtEnd(QLineEdit* field, const QString& keys) {
        field->setFocus();
        field->end(false);
        for (QChar c : keys) {
            if (c == u'\b')
                QTest::keyClick(field, Qt::Key_Backspace);
            else
                QTest::keyClick(field, char(c.unicode()));
        }
        QCoreApplication::processEvents();
    }

    // What Save stores in that column, and the number the analysis reads
    // from it.
    QString saved(int column) {
        w->on_Command10_clicked();
        const QList<QStringList> rows = table(Tab2);
        return rows.isEmpty() ? QString("(nothing saved)") : rows.last()[column];
    }
};

struct Column {
    const char* box;
    int column;
    platform::LoneSeparator lone;
};
const Column kRevenues{"Text9", 2, platform::LoneSeparator::Thousands};
const Column kQuantity{"Text15", 12, platform::LoneSeparator::Thousands};
const Column kPrice{"Text16", 13, platform::LoneSeparator::Decimal};
const Column kRate{"Text17", 15, platform::LoneSeparator::Decimal};

// One key after another program's figure: the number the analysis read
// from the stored text is what the key edits, at the place it was typed.
// Keys that would make it another number by reading its separators
// otherwise are refused with a word. Each row: the stored text, the keys,
// what the box shows (empty: as stored, refused), and what Save stores.
TEST_F(DataPanelStored, AKeyEditsTheStoredNumberWhereItWasTyped) {
    struct Row {
        Column column;
        QString stored;
        QString keys;
        QString shown; // "" : refused, the stored text stays
        QString saved;
    };
    const Row rows[] = {
        // A thousand another program wrote with a separator: a 0 typed at
        // its end makes ten thousand, not 1 (before, "1.0000" read 1).
        {kRevenues, "1.000", "0", "10000", "10000"},
        {kRevenues, "1,000", "0", "10000", "10000"},
        {kQuantity, "10.000", "\b", "1000", "1000"},
        {kRevenues, "1.000", "\b", "100", "100"},
        // Decimals in a whole-number figure: a digit after them would read
        // the comma as a thousands separator (before: 12500, 3751, 1089).
        {kRevenues, "12,50", "0", "", "12,50"},
        {kQuantity, "3,75", "1", "", "3,75"},
        {kRevenues, "1,08", "9", "", "1,08"},
        // Found by fuzz_entry: a digit after "5." is a decimal, not a
        // fifty-five.
        {kRevenues, "5.", "5", "", "5."},
        // Taking the decimals away is an edit of the same number.
        {kRevenues, "12,50", "\b\b\b", "12", "12"},
        // "1,234" in the price is 1.234: a second separator after it would
        // make it 1234 (before: "1234.", stored 1234).
        {kPrice, "1,234", ",", "", "1,234"},
        {kPrice, "1,234", ".", "", "1,234"},
        {kRate, "1,234", ",", "", "1,234"},
        // The first key rewrites the stored text into the box's own form,
        // and the caret stays where it was typed (before: 271, 3.2751).
        {kRevenues, " 7", "12", "712", "712"},
        {kPrice, "3,75", "12", "3.7512", "3.7512"},
        {kRate, "1,5", "0", "1.50", "1.5"},
        // A 0 typed after the rate's five characters is refused with a
        // word (before, it vanished: "1.2340" was cut to "1.234").
        {kRate, "1,234", "0", "", "1,234"},
        // "1e3" and a 0 is 10^30, too long for the box: refused, and the
        // word says why.
        {kRevenues, "1e3", "0", "", "1e3"},
        // Another program's thirty digits can be shortened.
        {kRevenues, "123456789012345678901234567890", "\b", "12345678901234567890123456789",
         "1.2345678901234568e+28"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.column.box + std::string(" \"") + row.stored.toStdString() + "\" + \"" +
                     row.keys.toStdString() + "\"");
        editStored(row.column.column, row.stored);
        QLineEdit* field = box(row.column.box);
        ASSERT_EQ(field->text(), row.stored);
        w->setHint(QString());
        keysAtEnd(field, row.keys);
        const QString shown = row.shown.isEmpty() ? row.stored : row.shown;
        EXPECT_EQ(field->text(), shown);
        if (row.shown.isEmpty()) {
            EXPECT_FALSE(w->hint().isEmpty()) << "refused without a word";
        } else {
            EXPECT_EQ(field->cursorPosition(), field->text().size()) << "the caret left the end";
        }
        const QString stored = saved(row.column.column);
        EXPECT_EQ(stored, row.saved);
        // The analysis reads what Save stored as the number the box showed.
        EXPECT_EQ(platform::readStoredFigure(stored, row.column.lone),
                  platform::readStoredFigure(shown, row.column.lone));
        clearBoxes();
    }
}

// Ctrl+Z after the key that rewrote another program's text brings the
// stored text back, and Save keeps it as stored.
TEST_F(DataPanelStored, UndoBringsTheStoredTextBack) {
    for (const char* text : {"1.000", " 7", "12,50"}) {
        SCOPED_TRACE(text);
        editStored(2, text);
        keysAtEnd(ui().Text9, "\b");
        ASSERT_NE(ui().Text9->text(), text);
        textroads::controlKey(ui().Text9, Qt::Key_Z);
        QCoreApplication::processEvents();
        EXPECT_EQ(ui().Text9->text(), text);
        EXPECT_EQ(saved(2), text);
    }
}

// The hint that says how another program's separator was read stays on
// the hint line once the key that read it is in (before, the empty word of
// the key wiped it at once).
TEST_F(DataPanelStored, TheReadingOfAStoredSeparatorStaysOnTheHintLine) {
    struct Row {
        Column column;
        QString stored;
        QString keys;
        QString shown;
    };
    const Row rows[] = {
        {kPrice, "1,5", "0", "1.50"},
        {kPrice, "1,5", "\b", "1."},
        {kRate, "1,5", "0", "1.50"},
        {kRevenues, "1.000", "0", "10000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.column.box + std::string(" \"") + row.stored.toStdString() + "\" + \"" +
                     row.keys.toStdString() + "\"");
        editStored(row.column.column, row.stored);
        w->setHint(QString());
        keysAtEnd(box(row.column.box), row.keys);
        EXPECT_EQ(box(row.column.box)->text(), row.shown);
        EXPECT_FALSE(w->hint().isEmpty()) << "the reading was not said";
    }
}

// One text, one number, whichever road it comes by: "1,234.5" typed into
// the share price is 1234.5, as pasted (before, the comma key typed a
// point and the point was refused: 1.2345). Each text typed key by key
// and entered by every other road gives the number Save stores.
TEST_F(DataPanelStored, TheSameTextTypedOrPastedIsOneNumber) {
    struct Row {
        Column column;
        QString text;
        double number;
    };
    const Row rows[] = {
        {kPrice, "1,234.5", 1234.5},
        {kPrice, "12,50", 12.5},
        {kRate, "1,25", 1.25},
        {kPrice, "0.925", 0.925},
    };
    for (const Row& row : rows) {
        for (Road road : textroads::allRoads()) {
            SCOPED_TRACE(row.column.box + std::string(" \"") + row.text.toStdString() + "\" " +
                         textroads::name(road));
            w->on_mnudatins_triggered();
            QLineEdit* field = box(row.column.box);
            field->setFocus();
            ASSERT_TRUE(textroads::enter(field, row.text, road));
            QCoreApplication::processEvents();
            EXPECT_EQ(platform::readStoredFigure(field->text(), row.column.lone), row.number)
                << "entered, the box shows \"" << field->text().toStdString() << "\"";
            clearBoxes();
        }
        w->on_mnudatins_triggered();
        QLineEdit* field = box(row.column.box);
        typeInto(field, row.text);
        EXPECT_EQ(field->text(), row.text);
        EXPECT_EQ(platform::readStoredFigure(field->text(), row.column.lone), row.number);
        ui().Text11->setText("Acme");
        ui().Text10->setText(QString("P%1").arg(&row - rows));
        w->on_Command6_clicked();
        const QList<QStringList> stored = table(Tab2);
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_EQ(platform::readStoredFigure(stored.last()[row.column.column], row.column.lone),
                  row.number);
    }
}

// Smaller faults: "1e3" and a 0 is refused for what it reads as; typed
// 0s stay in the rate.
TEST_F(DataPanelStored, SmallerFaults) {
    editStored(2, "1e3");
    w->setHint(QString());
    keysAtEnd(ui().Text9, "0");
    EXPECT_TRUE(w->hint().contains("31 digits")) << w->hint().toStdString();

    w->on_mnudatins_triggered();
    for (const QString& keys : {QString("0"), QString("0.5"), QString("1.05"), QString("10")}) {
        SCOPED_TRACE(keys.toStdString());
        ui().Text17->clear();
        typeInto(ui().Text17, keys);
        EXPECT_EQ(ui().Text17->text(), keys);
    }
}

} // namespace

namespace {

// A database another program moved away while it was open: the click on a
// balance sheet and Edit say so at once, and Edit opens no empty boxes to
// be refused at Save (before, nothing was said until Save).
TEST_F(DataPanelStored, ADatabaseMovedAwaySaysSoAtOnce) {
    addFirm("Acme", {"2020"});
    buildTree();
    w->on_mnudatmod_triggered();
    const QString moved = path("moved.mdb");
    ASSERT_TRUE(QFile::rename(db, moved));
    script.expectMessage(Answer::Ok);
    click("Acme", "2020");
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().first().contains("no longer where it was opened"))
        << boxes().first().toStdString();
    clearBoxes();
    ui().Text11->setText("Acme");
    ui().Text10->setText("2020");
    script.expectMessage(Answer::Ok);
    w->on_Command12_clicked();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().first().contains("no longer where it was opened"));
    EXPECT_TRUE(Form1::isLocked(ui().Text11)) << "Edit opened the panel";
    clearBoxes();
}

} // namespace
