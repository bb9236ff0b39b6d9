// The data panel's modes, its fields' key filters, Enter chain, length
// limits and share-quantity hint, and the picture browse.

#include "tests/app/data/test_datapanel_fixture.h"

#include "platform/system/locations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

using namespace datapaneltest;
using namespace valdrix;

namespace {

class DataPanelModes : public DataPanelTest {
protected:
    QList<QWidget*> textFields() {
        QList<QWidget*> out;
        for (int i = 1; i <= 18; ++i)
            out << w->findChild<QWidget*>(QStringLiteral("Text%1").arg(i));
        out << ui().Combo1;
        return out;
    }
    QString fieldText(QWidget* f) {
        if (auto* line = qobject_cast<QLineEdit*>(f))
            return line->text();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(f))
            return plain->toPlainText();
        return static_cast<QComboBox*>(f)->currentText();
    }
    void expectAllFields(bool empty, bool locked) {
        for (QWidget* f : textFields()) {
            if (empty) {
                EXPECT_EQ(fieldText(f), "") << f->objectName().toStdString();
            }
            EXPECT_EQ(Form1::isLocked(f), locked) << f->objectName().toStdString();
        }
    }
    QString visibleStrip() {
        QStringList shown;
        for (QWidget* s : {static_cast<QWidget*>(ui().Frame9), static_cast<QWidget*>(ui().Frame10),
                           static_cast<QWidget*>(ui().Frame11)})
            if (!s->isHidden())
                shown << s->objectName();
        return shown.join(",");
    }
    // Typed key by key; characters beyond ASCII come as key events with
    // their text, as a keyboard layout sends them.
    void typeInto(QWidget* field, const QString& keys) {
        for (QChar c : keys) {
            if (c.unicode() < 128) {
                QTest::keyClick(field, char(c.unicode()));
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QApplication::sendEvent(field, &release);
        }
    }
    QLineEdit* line(const char* name) { return w->findChild<QLineEdit*>(QString::fromUtf8(name)); }
};

TEST_F(DataPanelModes, NoDatabaseRefusesEveryModeAndChangesNothing) {
    w->on_mnudatins_triggered(); // a mode is up, then the database goes
    ui().Text11->setText("typed");
    w->file = QString();
    for (auto command : {&Form1::on_mnudatins_triggered, &Form1::on_mnudatmod_triggered,
                         &Form1::on_mnudatelim_triggered}) {
        clearBoxes();
        script.expectMessage(Answer::Ok);
        (w.get()->*command)();
        EXPECT_EQ(boxes(), QStringList{"Attention|exclamation|No database opened"});
        EXPECT_EQ(ui().Frame3->title(), "INSERT");
        EXPECT_EQ(visibleStrip(), "Frame9");
        EXPECT_EQ(ui().Text11->text(), "typed");
        EXPECT_FALSE(Form1::isLocked(ui().Text11));
    }
}

TEST_F(DataPanelModes, EachModeShowsItsStripCaptionLocksAndBrowse) {
    struct Case {
        void (Form1::*command)();
        const char* caption;
        const char* strip;
        bool unlocked;
        const char* unit;
    };
    const Case cases[] = {
        {&Form1::on_mnudatins_triggered, "INSERT", "Frame9", true, "EURO"},
        {&Form1::on_mnudatmod_triggered, "EDIT", "Frame11", false, ""},
        {&Form1::on_mnudatelim_triggered, "DELETE", "Frame10", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Start from the analysis mode with the info panel up and text typed.
        ui().TreeView1->setCheckboxes(true);
        ui().Command13->show();
        ui().Frame5->show();
        ui().Frame3->hide();
        ui().Text9->setText("99");
        ui().Text10->setFocus();
        (w.get()->*c.command)();
        EXPECT_EQ(ui().Frame3->title(), c.caption);
        EXPECT_EQ(visibleStrip(), c.strip);
        EXPECT_TRUE(ui().Frame5->isHidden());
        EXPECT_FALSE(ui().Frame3->isHidden());
        EXPECT_FALSE(ui().TreeView1->checkboxes());
        EXPECT_TRUE(ui().Command13->isHidden());
        EXPECT_TRUE(ui().Command14->isHidden());
        for (QWidget* f : textFields()) {
            if (f != ui().Combo1) {
                EXPECT_EQ(fieldText(f), "") << f->objectName().toStdString();
            }
            EXPECT_EQ(Form1::isLocked(f), !c.unlocked) << f->objectName().toStdString();
        }
        EXPECT_EQ(ui().Combo1->currentText(), c.unit);
        EXPECT_EQ(ui().Command4->isEnabled(), c.unlocked);
        EXPECT_EQ(ui().Command5->isEnabled(), c.unlocked);
        EXPECT_EQ(focusName(), c.unlocked ? "Text11" : "Text10");
    }
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(DataPanelModes, CancelOfEveryStripReturnsToDatabase) {
    const std::pair<void (Form1::*)(), void (Form1::*)()> pairs[] = {
        {&Form1::on_mnudatins_triggered, &Form1::on_Command3_clicked},
        {&Form1::on_mnudatmod_triggered, &Form1::on_Command11_clicked},
        {&Form1::on_mnudatelim_triggered, &Form1::on_Command8_clicked},
    };
    for (const auto& [enter, cancel] : pairs) {
        (w.get()->*enter)();
        ui().Text11->setText("typed");
        ui().Command4->setEnabled(true);
        (w.get()->*cancel)();
        EXPECT_EQ(visibleStrip(), "");
        EXPECT_EQ(ui().Frame3->title(), "DATABASE");
        expectAllFields(true, true);
        EXPECT_FALSE(ui().Command4->isEnabled());
        EXPECT_FALSE(ui().Command5->isEnabled());
        EXPECT_FALSE(ui().Frame3->isHidden());
        EXPECT_TRUE(ui().Frame5->isHidden());
    }
}

TEST_F(DataPanelModes, KeyFiltersKeepOnlyTheirCharacters) {
    struct Case {
        const char* field;
        QString keys;
        const char* expected;
    };
    const Case cases[] = {
        {"Text9", "12a3", "123"},
        {"Text9", "-5", "5"},
        {"Text9", "1.5", "15"},
        {"Text5", "-5", "-5"},
        {"Text8", "-1x", "-1"},
        // A minus only at the start, one point only: the box shows what
        // will be saved.
        {"Text1", "4-", "4"},
        {"Text2", "--5", "-5"},
        {"Text8", "5-3", "53"},
        {"Text3", "-.7", "7"},
        {"Text4", "1 2", "12"},
        {"Text12", "9e9", "99"},
        {"Text13", "+3", "3"},
        {"Text14", "5,0", "50"},
        {"Text15", "8-.", "8"},
        {"Text16", "1.2.3", "1.23"},
        {"Text16", "-2,5", "2,5"}, // the price's comma, kept as typed
        {"Text17", "1.1a", "1.1"},
        {"Text9", QString::fromUtf8("é7€"), "7"},
        {"Text11", QString::fromUtf8("Acmé €-.,"), "Acmé €-.,"},
        {"Text10", "2024 Q1", "2024 Q1"},
        {"Text6", QString::fromUtf8("/pics/é.png"), "/pics/é.png"},
        {"Text7", "a-b.c", "a-b.c"},
    };
    for (const Case& c : cases) {
        w->on_mnudatins_triggered();
        QLineEdit* f = line(c.field);
        typeInto(f, c.keys);
        EXPECT_EQ(f->text(), QString::fromUtf8(c.expected))
            << c.field << " " << c.keys.toStdString();
    }
}

TEST_F(DataPanelModes, BackspaceAndDeleteStillWorkInFilteredFields) {
    w->on_mnudatins_triggered();
    typeInto(ui().Text9, "1234");
    QTest::keyClick(ui().Text9, Qt::Key_Backspace);
    QTest::keyClick(ui().Text9, Qt::Key_Home);
    QTest::keyClick(ui().Text9, Qt::Key_Delete);
    EXPECT_EQ(ui().Text9->text(), "23");
}

TEST_F(DataPanelModes, ComboTakesNoKeyButEnterMovesOn) {
    w->on_mnudatins_triggered();
    ui().Combo1->setFocus();
    QTest::keyClicks(ui().Combo1, "xyz");
    QTest::keyClick(ui().Combo1, Qt::Key_Backspace);
    EXPECT_EQ(ui().Combo1->currentText(), "EURO");
    QTest::keyClick(ui().Combo1->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(ui().Combo1->lineEdit(), "q");
    EXPECT_EQ(ui().Combo1->currentText(), "EURO");
    // A unit comes from the list only.
    QTest::keyClick(ui().Combo1, Qt::Key_Down);
    EXPECT_EQ(ui().Combo1->currentText(), "thousands of EURO");
    QTest::keyClick(ui().Combo1, Qt::Key_Return);
    EXPECT_EQ(focusName(), "Text17");
    EXPECT_EQ(ui().Combo1->currentText(), "thousands of EURO");
}

TEST_F(DataPanelModes, EnterFollowsTheChainAlsoWhenLocked) {
    const QStringList chain{"Text11", "Text10", "Text9",  "Text8",  "Text5",  "Text1",  "Text2",
                            "Text3",  "Text4",  "Text12", "Text13", "Text14", "Text15", "Text16",
                            "Combo1", "Text17", "Text6",  "Text7",  "Text11"};
    for (auto enter : {&Form1::on_mnudatins_triggered, &Form1::on_mnudatelim_triggered}) {
        (w.get()->*enter)();
        ui().Text11->setFocus();
        QStringList visited{focusName()};
        for (int i = 0; i < 18; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            visited << focusName();
        }
        EXPECT_EQ(visited, chain);
    }
    // A locked field keeps its text and refuses typing, filter or not.
    EXPECT_TRUE(Form1::isLocked(ui().Text9));
    typeInto(ui().Text9, "12");
    typeInto(ui().Text11, "ab");
    EXPECT_EQ(ui().Text9->text(), "");
    EXPECT_EQ(ui().Text11->text(), "");
}

TEST_F(DataPanelModes, TypedLengthLimitsHoldForTypingAndPasting) {
    w->on_mnudatins_triggered();
    const QString flood(10000, QLatin1Char('7'));
    struct Case {
        const char* field;
        int limit;
    };
    const Case cases[] = {{"Text11", 18}, {"Text10", 18}, {"Text9", 12}, {"Text8", 12},
                          {"Text15", 12}, {"Text16", 7},  {"Text17", 5}};
    for (const Case& c : cases) {
        QLineEdit* f = line(c.field);
        EXPECT_EQ(w->typedMaxLength(f), c.limit) << c.field;
        typeInto(f, QString(c.limit + 3, QLatin1Char('1')));
        EXPECT_EQ(f->text().size(), c.limit) << c.field;
        f->clear();
        // What a paste does: a name is cut to the box, a number too long
        // for it is refused whole rather than cut to another number.
        const bool number = c.limit < 18;
        if (number)
            script.expectMessage(Answer::Ok);
        f->insert(flood);
        QCoreApplication::processEvents();
        EXPECT_EQ(f->text().size(), number ? 0 : c.limit) << c.field;
        EXPECT_EQ(boxes().size(), number ? 1 : 0) << c.field;
        clearBoxes();
    }
    // Pasted text passes the filter before the limit: the separators do
    // not count against it.
    QGuiApplication::clipboard()->setText("123,456,789,012");
    ui().Text9->clear();
    ui().Text9->setFocus();
    // Ctrl+V types the control character 22, as the keyboard sends it.
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
    QApplication::sendEvent(ui().Text9, &paste);
    EXPECT_EQ(ui().Text9->text(), "123456789012");
    // The picture locations take any length.
    ui().Text6->insert(flood);
    EXPECT_EQ(ui().Text6->text(), flood);
}

TEST_F(DataPanelModes, ProgramTextIsNeverCutAndTypingCannotGrowIt) {
    w->on_mnudatins_triggered();
    const QString path = "/" + QString(300, QLatin1Char('p')) + ".png";
    script.setNextFileName(path);
    w->on_Command4_clicked();
    EXPECT_EQ(ui().Text6->text(), path);
    EXPECT_EQ(ui().Text6->cursorPosition(), path.size());
    // A figure shown grouped is longer than typing allows; after Edit the
    // stored text can be too.
    addFirm("Big", {"2020"});
    sql("UPDATE tab2 SET \"total revenues\"='123456789012345', \"share price\"='123456789.25'");
    w->on_mnudatmod_triggered();
    click("Big", "2020");
    EXPECT_EQ(ui().Text9->text(), QLocale::system().toString(123456789012345.0, 'f', 0));
    EXPECT_EQ(ui().Text16->text(), "123456789.25");
    w->on_Command12_clicked();
    EXPECT_EQ(ui().Text9->text(), "123456789012345");
    EXPECT_EQ(w->typedMaxLength(ui().Text9), 12);
    ui().Text9->setFocus();
    ui().Text9->end(false);
    typeInto(ui().Text9, "9");
    EXPECT_EQ(ui().Text9->text(), "123456789012345");
    QTest::keyClick(ui().Text9, Qt::Key_Backspace);
    EXPECT_EQ(ui().Text9->text(), "12345678901234");
    // Deleting in the middle keeps the caret where it was.
    ui().Text9->setCursorPosition(3);
    QTest::keyClick(ui().Text9, Qt::Key_Backspace);
    EXPECT_EQ(ui().Text9->text(), "1245678901234");
    EXPECT_EQ(ui().Text9->cursorPosition(), 2);
}

TEST_F(DataPanelModes, ShareQuantityHintShowsOncePerEntryUntilNo) {
    setHintSwitch("0");
    const QString hint = "Attention|none|Share quantity in thousands with balance sheet's figures "
                         "in thousands,\nshare quantity in millions with balance sheet's figures "
                         "in millions\n\n\n(show this message in future ?)";
    w->on_mnudatins_triggered();
    script.setNextAnswer(Answer::Yes);
    typeInto(ui().Text15, "12");
    EXPECT_EQ(boxes(), QStringList{hint});
    EXPECT_EQ(ui().Text15->text(), "12"); // the key that opened the box is typed
    EXPECT_EQ(hintSwitch(), "0");

    // DELETE does not re-arm the hint; a locked field's key still counts.
    clearBoxes();
    w->on_mnudatelim_triggered();
    typeInto(ui().Text15, "1");
    EXPECT_TRUE(boxes().isEmpty());

    // EDIT re-arms it, also on a locked field and for Enter.
    w->on_mnudatmod_triggered();
    script.setNextAnswer(Answer::Yes);
    QTest::keyClick(ui().Text15, Qt::Key_Return);
    EXPECT_EQ(boxes(), QStringList{hint});
    EXPECT_EQ(focusName(), "Text16");

    // No switches it off for good.
    clearBoxes();
    w->on_mnudatins_triggered();
    script.setNextAnswer(Answer::No);
    typeInto(ui().Text15, "x");
    EXPECT_EQ(boxes(), QStringList{hint});
    EXPECT_EQ(ui().Text15->text(), "");
    EXPECT_EQ(hintSwitch(), "1");
    clearBoxes();
    w->on_mnudatins_triggered();
    typeInto(ui().Text15, "5");
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(DataPanelModes, HintSwitchMissingOrUnreadableCountsAsOn) {
    for (const char* value : {"", "abc"}) {
        setHintSwitch(value);
        w->on_mnudatins_triggered();
        script.setNextAnswer(Answer::Yes);
        typeInto(ui().Text15, "1");
        EXPECT_EQ(script.messages().size(), 1) << value;
        clearBoxes();
    }
}

// A balance sheet that another program stored in a form of its own: Edit
// shows the stored texts, and a save without touching them keeps them as
// stored; a box the user changed saves what it shows.
TEST_F(DataPanelModes, EditAndSaveKeepWhatTheUserDidNotTouch) {
    addFirmRow("Acme", {"2024"});
    addSheet({"Acme", "2024", "1,234", "20", "10", "8", "5", "30", "40", "200", "50", "90", "7",
              "12,5", "EURO", "1,5", "0", "0"});
    buildTree();
    w->on_mnudatmod_triggered();
    click("Acme", "2024");
    EXPECT_EQ(ui().Text16->text(), "12,5");
    EXPECT_EQ(ui().Text17->text(), "1,5");
    w->on_Command12_clicked();
    EXPECT_EQ(ui().Text9->text(), "1,234");
    w->on_Command10_clicked();
    ASSERT_EQ(table("tab2").size(), 1);
    QStringList row = table("tab2").first();
    EXPECT_EQ(row.at(2), "1,234");
    EXPECT_EQ(row.at(13), "12,5");
    EXPECT_EQ(row.at(15), "1,5");
    EXPECT_TRUE(boxes().isEmpty());

    // Changed: what the box shows; a key over the stored form reads the
    // whole as one number, put in the box's own form, so the box never
    // shows a text that Save would store as another number.
    click("Acme", "2024");
    w->on_Command12_clicked();
    ui().Text16->end(false);
    typeInto(ui().Text16, "0");
    EXPECT_EQ(ui().Text16->text(), "12.50");
    ui().Text16->selectAll();
    typeInto(ui().Text16, "13.5");
    ui().Text9->selectAll();
    QTest::keyClick(ui().Text9, Qt::Key_Delete);
    w->on_Command10_clicked();
    row = table("tab2").first();
    EXPECT_EQ(row.at(2), "0");
    EXPECT_EQ(row.at(13), "13.5");
    EXPECT_EQ(row.at(15), "1,5");

    // A stored text longer than a box holds is saved back whole.
    const QString longFigure = QStringLiteral("1") + QString(40000, u'0');
    sql("DELETE FROM tab2");
    addSheet({"Acme", "2024", longFigure, "20", "10", "8", "5", "30", "40", "200", "50", "90", "7",
              "12.5", "EURO", longFigure, "0", "0"});
    click("Acme", "2024");
    w->on_Command12_clicked();
    w->on_Command10_clicked();
    ASSERT_EQ(table("tab2").size(), 1);
    row = table("tab2").first();
    EXPECT_TRUE(row.at(2) == longFigure) << row.at(2).size() << " characters";
    EXPECT_TRUE(row.at(15) == longFigure) << row.at(15).size() << " characters";
}

TEST_F(DataPanelModes, BrowseFillsTheFieldAndACancelKeepsIt) {
    w->on_mnudatins_triggered();
    ui().Text7->setText("/old/graph.gif");
    script.setNextFileCancel();
    w->on_Command5_clicked();
    EXPECT_EQ(ui().Text7->text(), "/old/graph.gif");

    script.setNextFileName("/pics/holders.jpg");
    w->on_Command4_clicked();
    EXPECT_EQ(ui().Text6->text(), "/pics/holders.jpg");
    // A later cancel leaves the field alone, not the previous pick.
    ui().Text6->setText("typed by hand");
    script.setNextFileCancel();
    w->on_Command4_clicked();
    EXPECT_EQ(ui().Text6->text(), "typed by hand");

    ASSERT_EQ(script.files().size(), 3);
    const auto& pick = script.files()[2];
    EXPECT_EQ(pick.title, "Shareholders");
    EXPECT_EQ(pick.filter, "All picture files |*.bmp;*.png;*.jpg;*.jpeg;*.gif");
    EXPECT_EQ(pick.initialFolder, platform::Locations::instance().desktopFolder());
    EXPECT_EQ(pick.fileNameBefore, "/pics/holders.jpg"); // the picker keeps its last pick
    EXPECT_EQ(script.files()[0].title, "Share graph");
    EXPECT_TRUE(boxes().isEmpty());
}

} // namespace
