/*
 * Tests for the folder picker that the setup wizard opens and for the new-folder dialog that the
 * picker opens in turn, all inside the fixture's sandbox. Each test drives the wizard (Form1) to
 * the picker (Form2), works its drive box, text box and folder list (FolderList) by calling slots
 * or emitting list signals, and checks what ends up in the wizard's text box. While a child form
 * is open its parent is disabled, and closing it hands control back. The fixture's dialogs object
 * must be told to expect each message box before the step that shows it, and it records text,
 * title and icon.
 */
#include "tests/install/installfixture.h"

#include "install/setup/folderlist.h"
#include "install/setup/form1.h"
#include "install/setup/form2.h"
#include "install/setup/form3.h"
#include "install/setup/module1.h"

#include "ui_form1.h"
#include "ui_form2.h"
#include "ui_form3.h"

#include <QCoreApplication>
#include <QDir>

#include <sys/stat.h>

using platform::ui::Answer;
using platform::ui::Icon;

// Each test starts with the wizard loaded and its Command1 already clicked; browse then clicks
// Command5 and returns whatever picker() points to afterwards.
class PickerTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        // An ASSERT in SetUp stops the test, so no test body runs on a wizard that failed to load.
        ASSERT_TRUE(wizard.Form_Load());
        wizard.on_Command1_clicked();
    }
    setup::Form2* browse() {
        wizard.on_Command5_clicked();
        return wizard.picker();
    }
    // Closed forms go only when their deferred deletes are processed, so tests call this before
    // they expect picker() or newFolderDialog() to give nullptr.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The row of the folder list labelled so, or -1.
    static int row(const setup::FolderList* list, const QString& label) {
        // Labels are compared trimmed, and the first matching row wins.
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().trimmed() == label)
                return i;
        return -1;
    }

    setup::Form1 wizard;
};

TEST_F(PickerTest, OpensOnProgramsAndOkHandsTheFolderOver) {
    setup::Form2* p = browse();
    ASSERT_TRUE(p);
    EXPECT_FALSE(wizard.isEnabled());
    EXPECT_EQ(p->windowTitle(), "Select directory of installation");
    // The picker starts on the sandbox's home/Programs, and the text box and the list agree on it.
    EXPECT_EQ(p->ui()->Text1->text(), path("home/Programs"));
    EXPECT_EQ(p->ui()->Dir1->path(), path("home/Programs"));
    p->on_Command2_clicked();
    settle();
    EXPECT_EQ(wizard.picker(), nullptr);
    EXPECT_TRUE(wizard.isEnabled());
    // OK appends the program's folder name to the chosen folder: home/Programs becomes
    // home/Programs/Valdrix 3.0.
    EXPECT_EQ(wizard.ui()->Text1->text(), path("home/Programs/Valdrix 3.0"));
}

TEST_F(PickerTest, WithoutProgramsItOpensOnTheCurrentFolder) {
    QDir(path("home/Programs")).removeRecursively();
    setup::Form2* p = browse();
    // With no Programs folder the picker falls back to the process's current folder.
    EXPECT_EQ(p->ui()->Text1->text(), QDir::currentPath());
    p->close();
}

TEST_F(PickerTest, RootGivesOneSeparator) {
    setup::Form2* p = browse();
    p->ui()->Dir1->setPath("/");
    EXPECT_EQ(p->ui()->Text1->text(), "/");
    p->on_Command2_clicked();
    // From the root the result is "/Valdrix 3.0", with no doubled separator.
    EXPECT_EQ(wizard.ui()->Text1->text(), "/Valdrix 3.0");
}

TEST_F(PickerTest, OpeningAFolderMovesTheTextAClickDoesNot) {
    QDir().mkpath(path("home/Programs/Sub"));
    setup::Form2* p = browse();
    p->Form_Activate();
    int row = -1;
    for (int i = 0; i < p->ui()->Dir1->count(); ++i)
        if (p->ui()->Dir1->folderAt(i) == path("home/Programs/Sub"))
            row = i;
    ASSERT_GE(row, 0);
    // A single click only selects the row; the text box moves only when the folder is opened by a
    // double-click.
    emit p->ui()->Dir1->itemClicked(p->ui()->Dir1->item(row));
    EXPECT_EQ(p->ui()->Text1->text(), path("home/Programs"));
    emit p->ui()->Dir1->itemDoubleClicked(p->ui()->Dir1->item(row));
    EXPECT_EQ(p->ui()->Text1->text(), path("home/Programs/Sub"));
    p->close();
}

TEST_F(PickerTest, DriveNotReadyKeepsThePreviousFolder) {
    setup::Form2* p = browse();
    // A drive entry naming a path that does not exist, so choosing it must fail.
    p->ui()->Drive1->addItem(path("no-medium"));
    dialogs.expectMessage(Answer::Ok);
    p->ui()->Drive1->setCurrentIndex(p->ui()->Drive1->count() - 1);
    p->on_Drive1_activated(p->ui()->Drive1->count() - 1);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, "Drive not ready");
    EXPECT_EQ(dialogs.messages()[0].title, "Attention");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Exclamation);
    // The drive box keeps the failed choice, but the text box stays on the last good folder.
    EXPECT_EQ(p->ui()->Drive1->currentText(), path("no-medium"));
    EXPECT_EQ(p->ui()->Text1->text(), path("home/Programs"));
    p->on_Drive1_activated(0); // a ready drive moves both
    EXPECT_EQ(p->ui()->Text1->text(), path("home"));
    p->close();
}

TEST_F(PickerTest, NewFolderIsMadeInsideTheFolderShown) {
    setup::Form2* p = browse();
    p->on_Command1_clicked();
    setup::Form3* d = p->newFolderDialog();
    ASSERT_TRUE(d);
    EXPECT_FALSE(p->isEnabled());
    EXPECT_EQ(d->windowTitle(), "Create new folder");
    // The dialog shows the folder it will create in, and its name box starts empty.
    EXPECT_EQ(d->ui()->Text1->text(), path("home/Programs"));
    EXPECT_EQ(d->ui()->Text2->text(), "");
    d->ui()->Text2->setText("New");
    d->on_Command1_clicked();
    settle();
    EXPECT_TRUE(QFileInfo(path("home/Programs/New")).isDir());
    EXPECT_TRUE(p->isEnabled());
    EXPECT_EQ(p->newFolderDialog(), nullptr);
    // The picker's own text does not move to the new folder, but the list gains a row for it.
    EXPECT_EQ(p->ui()->Text1->text(), path("home/Programs"));
    bool listed = false;
    for (int i = 0; i < p->ui()->Dir1->count(); ++i)
        listed |= p->ui()->Dir1->folderAt(i) == path("home/Programs/New");
    EXPECT_TRUE(listed);
    p->close();
}

TEST_F(PickerTest, BadFolderNamesAreRefused) {
    QDir().mkpath(path("home/Programs/Taken"));
    setup::Form2* p = browse();
    p->on_Command1_clicked();
    setup::Form3* d = p->newFolderDialog();
    // Empty and dot names, path separators, reserved characters and the name of an existing folder
    // all meet the same refusal.
    const QString names[] = {"",     ".",  "..", "../../escape", "a/b",
                             "a\\b", "x?", "*",  "c:",           "q\"uote",
                             "<",    ">",  "|",  "Taken"};
    for (const QString& name : names) {
        d->ui()->Text2->setText(name);
        // Each refusal shows one box, so an answer is queued before every click.
        dialogs.expectMessage(Answer::Ok);
        d->on_Command1_clicked();
        ASSERT_FALSE(dialogs.messages().isEmpty());
        EXPECT_EQ(dialogs.messages().last().text,
                  "A folder name cannot be empty or contain any of the\n"
                  "following characters  \\ / : * ? < > |")
            << name.toStdString();
        EXPECT_EQ(dialogs.messages().last().title, "Error");
        EXPECT_EQ(dialogs.messages().last().icon, Icon::Stop);
        // After a refusal the dialog stays open with the typed name kept and the picker still
        // disabled.
        EXPECT_EQ(d->ui()->Text2->text(), name);
        EXPECT_EQ(p->newFolderDialog(), d);
        EXPECT_FALSE(p->isEnabled());
    }
    // Nothing but the existing folder was made, and the names with ".." reached no folder above
    // Programs.
    EXPECT_EQ(QDir(path("home/Programs")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"Taken"});
    EXPECT_FALSE(exists(path("escape")));
    EXPECT_FALSE(exists(path("home/escape")));
    d->close(); // its close box: nothing made, the picker usable again
    settle();
    EXPECT_TRUE(p->isEnabled());
    p->close();
}

TEST_F(PickerTest, CloseBoxLeavesTheWizardTextAlone) {
    QString before = wizard.ui()->Text1->text();
    setup::Form2* p = browse();
    p->ui()->Dir1->setPath(path("home"));
    p->close();
    settle();
    EXPECT_EQ(wizard.ui()->Text1->text(), before);
    EXPECT_TRUE(wizard.isEnabled());
    EXPECT_EQ(wizard.picker(), nullptr);
}

// The folder list lists and opens exactly the folders on disk: names that
// Qt would take for its resources (":data", ":") are the user's folders,
// and a folder whose name is not valid UTF-8 is listed with its bytes and
// refused with a message when opened, never left out in silence.
TEST_F(PickerTest, ListsAndOpensExactlyTheFoldersOnDisk) {
    const QString programs = path("home/Programs");
    QDir().mkpath(programs + "/:data/inner");
    QDir().mkpath(programs + "/:");
    QDir().mkpath(programs + "/Plain");
    // A name made from raw bytes that are not valid UTF-8, so it is created with ::mkdir rather
    // than through QString.
    const QByteArray raw = QFile::encodeName(programs) + "/\xe9t\xe9";
    ASSERT_EQ(::mkdir(raw.constData(), 0700), 0);
    // A plain file beside the folders, which must not be listed.
    write("home/Programs/a file", "not a folder");
    setup::Form2* p = browse();
    setup::FolderList* list = p->ui()->Dir1;
    auto rowOf = [&](const QString& label) { return row(list, label); };
    // The folders inside Programs, by their labels.
    QStringList inside;
    // The rows after the Programs row are taken as its child folders.
    for (int i = rowOf("Programs") + 1; i < list->count(); ++i)
        inside << list->item(i)->text().trimmed();
    inside.sort();
    EXPECT_EQ(inside, (QStringList{":", ":data", "Plain", "\\xE9t\\xE9 (not valid UTF-8)"}));

    for (const char* name : {":data", ":"}) {
        SCOPED_TRACE(name);
        const int row = rowOf(name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(list->folderAt(row), programs + "/" + name);
        emit list->itemDoubleClicked(list->item(row));
        EXPECT_EQ(list->path(), programs + "/" + name);
        EXPECT_EQ(p->ui()->Text1->text(), programs + "/" + name);
        // Its own folders, not Qt's resources.
        EXPECT_EQ(rowOf("inner") >= 0, QString(name) == ":data");
        EXPECT_EQ(rowOf("qt-project.org"), -1);
        // Back to Programs so the next name is looked up from the same list.
        list->setPath(programs);
    }
    // The folder that cannot be carried is named, and the list stays.
    const int row = rowOf("\\xE9t\\xE9 (not valid UTF-8)");
    ASSERT_GE(row, 0);
    dialogs.expectMessage(Answer::Ok);
    emit list->itemDoubleClicked(list->item(row));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, "Attention");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Exclamation);
    EXPECT_TRUE(dialogs.messages()[0].text.contains(programs + "/\\xE9t\\xE9"))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_EQ(list->path(), programs);
    EXPECT_EQ(p->ui()->Text1->text(), programs);
    p->close();
    ::rmdir(raw.constData()); // which the sandbox's clean-up cannot name
}

// A folder that cannot be read (no rights) is named when opened, and the
// list stays where it was; a name of the longest length the file system
// takes is listed and opens like any other.
TEST_F(PickerTest, UnreadableAndLongNamedFoldersAreHandled) {
    const QString programs = path("home/Programs");
    const QString locked = programs + "/Locked";
    // 127 two-byte characters plus one ASCII letter make 127 * 2 + 1 = 255 bytes.
    const QString longName = QString(255, QChar(0x00e9)).left(127) + "x"; // 255 bytes in UTF-8
    ASSERT_EQ(QFile::encodeName(longName).size(), 255);
    QDir().mkpath(locked + "/inside");
    QDir().mkpath(programs + "/" + longName + "/deeper");
    // An empty permission set leaves the folder with no read, write or search rights.
    ASSERT_TRUE(QFile::setPermissions(locked, {}));
    setup::Form2* p = browse();
    setup::FolderList* list = p->ui()->Dir1;
    auto rowOf = [&](const QString& label) { return row(list, label); };
    {
        // The locked folder is opened only while OrdinaryRights is held.
        OrdinaryRights ordinary;
        const int row = rowOf("Locked");
        ASSERT_GE(row, 0);
        dialogs.expectMessage(Answer::Ok);
        emit list->itemDoubleClicked(list->item(row));
    }
    // Rights are given back before any ASSERT below can end the test early and leave the folder
    // locked.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              "The folder\n" + locked + "\ncannot be read, select another one");
    EXPECT_EQ(dialogs.messages()[0].title, "Attention");
    EXPECT_EQ(list->path(), programs);
    EXPECT_EQ(p->ui()->Text1->text(), programs);

    const int row = rowOf(longName);
    ASSERT_GE(row, 0);
    // Opening the 255-byte name goes into it and lists its own child.
    emit list->itemDoubleClicked(list->item(row));
    EXPECT_EQ(list->path(), programs + "/" + longName);
    EXPECT_GE(rowOf("deeper"), 0);
    p->close();
}
