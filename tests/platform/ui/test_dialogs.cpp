/*
 * Tests the dialog layer through ScriptedDialogs. install() makes a ScriptedDialogs the object
 * that dialogs() returns, and destroying it brings back the one before. Answers for message boxes,
 * file pickers and print dialogs are queued beforehand and used in order. Every box shown is
 * recorded, and any box with no queued answer is added to unexpected() and passed to onUnexpected.
 * fileDialogStart, which picks where a file dialog opens, and qtFileFilter, which converts
 * "description|patterns" filters into Qt's form, are tested as plain functions.
 */
#include "platform/ui/dialogs.h"

#include "platform/value/failure.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QPrinter>

using namespace platform::ui;

namespace {

class DialogsTest : public testsupport::SandboxTest {
protected:
    // The sandbox is set up first; installing the script then routes every dialogs() call in the
    // test to it.
    void SetUp() override {
        SandboxTest::SetUp();
        script.install();
    }
    // A fixture member, so it is destroyed after each test, which restores the previous dialogs.
    ScriptedDialogs script;
};

TEST_F(DialogsTest, ScriptedAnswersInOrderAndRecordsEveryBox) {
    // expectMessage and setNextAnswer add to the same queue; the two boxes below use the answers
    // in that order.
    script.expectMessage(Answer::Yes);
    script.setNextAnswer(Answer::No);
    EXPECT_EQ(&dialogs(), &script);
    EXPECT_EQ(dialogs().message("Proceed?", Buttons::YesNo, Icon::None, "Attention"), Answer::Yes);
    EXPECT_EQ(dialogs().message("Sure?", Buttons::YesNo, Icon::None, "Attention"), Answer::No);
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages()[0].text, "Proceed?");
    EXPECT_EQ(script.messages()[1].text, "Sure?");
    EXPECT_EQ(script.messages()[1].title, "Attention");
    EXPECT_EQ(script.messages()[1].icon, Icon::None);
    EXPECT_EQ(script.messages()[1].buttons, Buttons::YesNo);
    EXPECT_TRUE(script.unexpected().isEmpty());
    EXPECT_EQ(script.pendingAnswers(), 0);
}

TEST_F(DialogsTest, UnexpectedBoxIsRecordedAndReported) {
    QStringList reported;
    script.onUnexpected = [&](const QString& what) { reported << what; };
    // With nothing queued, an Ok box answers Ok and a Yes/No box answers Cancel; both are recorded
    // as unexpected and as messages.
    EXPECT_EQ(dialogs().message("Error opening", Buttons::Ok, Icon::Stop, "Error"), Answer::Ok);
    EXPECT_EQ(dialogs().message("Continue?", Buttons::YesNo, Icon::None, "Attention"),
              Answer::Cancel);
    ASSERT_EQ(script.unexpected().size(), 2);
    EXPECT_TRUE(script.unexpected()[0].contains("Error opening"));
    EXPECT_EQ(reported, script.unexpected());
    EXPECT_EQ(script.messages().size(), 2);
}

TEST_F(DialogsTest, FilePickerCancelKeepsTheNameOrFails) {
    FileRequest open{"Open database", "Access database (*.mdb)|*.mdb", "", "previous.mdb", false};
    script.setNextFileName("/data/one.mdb");
    // An answered picker returns true and stores the chosen name in the request.
    EXPECT_TRUE(dialogs().openFile(open));
    EXPECT_EQ(open.fileName, "/data/one.mdb");

    // A plain picker returns on a cancel with its name as it was.
    script.setNextFileCancel();
    EXPECT_FALSE(dialogs().openFile(open));
    EXPECT_EQ(open.fileName, "/data/one.mdb");

    // Export and import pickers report the cancel as a failure.
    FileRequest exp{"Export database", "Access database (*.mdb)|*.mdb", "", "", true};
    script.setNextFileCancel();
    // A request with its last field true reports a cancel by throwing Failure, and its name stays
    // unchanged.
    EXPECT_THROW(dialogs().openFile(exp), platform::Failure);
    EXPECT_EQ(exp.fileName, "");

    ASSERT_EQ(script.files().size(), 3);
    EXPECT_EQ(script.files()[0].title, "Open database");
    // fileNameBefore records the request's name as it was when the picker opened.
    EXPECT_EQ(script.files()[0].fileNameBefore, "previous.mdb");
    EXPECT_EQ(script.files()[2].title, "Export database");
    EXPECT_TRUE(script.unexpected().isEmpty());
}

TEST_F(DialogsTest, UnscriptedPickerCountsAsCancelAndUnexpected) {
    FileRequest pic{"Shareholders", "All picture files |*.bmp;*.png", "", "old.png", false};
    // An unscripted picker acts as a cancel, keeping "old.png", and is counted as unexpected.
    EXPECT_FALSE(dialogs().openFile(pic));
    EXPECT_EQ(pic.fileName, "old.png");
    EXPECT_EQ(script.unexpected().size(), 1);
}

TEST_F(DialogsTest, PrinterDialogScripted) {
    QPrinter printer;
    // Print answers are used in the order they were queued: false first, then true.
    script.setNextPrint(false);
    script.setNextPrint(true);
    EXPECT_FALSE(dialogs().printDialog(printer));
    EXPECT_TRUE(dialogs().printDialog(printer));
    EXPECT_EQ(script.printDialogs(), 2);
    EXPECT_TRUE(script.unexpected().isEmpty());
}

TEST_F(DialogsTest, UninstallRestoresThePreviousDialogs) {
    Dialogs* before = &dialogs();
    {
        ScriptedDialogs inner;
        // The inner script replaces the fixture's script until the block ends.
        inner.install();
        EXPECT_EQ(&dialogs(), &inner);
    }
    EXPECT_EQ(&dialogs(), before);
}

// A start folder that does not exist (a Desktop folder that was never made)
// must not reach the file dialog: it would take the folder's last part for a
// file name and open somewhere else.
TEST_F(DialogsTest, FileDialogStartsInNearestExistingFolder) {
    QDir().mkpath(path("home"));
    struct Case {
        QString folder;
        QString fileName;
        QString start;
    };
    // A missing folder falls back to its nearest existing parent, even two levels up; an absolute
    // file name wins over the folder; a bare file name is joined to the folder; empty input gives
    // an empty start.
    const QList<Case> cases = {
        {path("home/Desktop"), "", path("home")},
        {path("home/Desktop/deeper"), "", path("home")},
        {path("home"), "", path("home")},
        {path("home/Desktop"), path("home/pick.png"), path("home/pick.png")},
        {path("home"), "pick.png", path("home/pick.png")},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        FileRequest request;
        request.initialFolder = c.folder;
        request.fileName = c.fileName;
        EXPECT_EQ(fileDialogStart(request).toStdString(), c.start.toStdString())
            << c.folder.toStdString();
    }
}

} // namespace

// Each "description|patterns" pair becomes "description (patterns)", with pairs joined by ";;" and
// pattern semicolons replaced by spaces; a description that already ends in its patterns is not
// given them twice.
TEST(QtFileFilter, ConvertsPairs) {
    using platform::ui::qtFileFilter;
    EXPECT_EQ(qtFileFilter("Access database (*.mdb)|*.mdb"), "Access database (*.mdb)");
    EXPECT_EQ(qtFileFilter("All picture files |*.bmp;*.png;*.jpg;*.jpeg;*.gif"),
              "All picture files (*.bmp *.png *.jpg *.jpeg *.gif)");
    EXPECT_EQ(qtFileFilter("A|*.a|B|*.b"), "A (*.a);;B (*.b)");
}
