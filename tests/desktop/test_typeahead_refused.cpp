// Keys typed ahead through the X server while a box the typing itself
// brought up comes up, other than the share-quantity reminder: a paste the
// figure box refuses shows its "Attention" box in the middle of typing.
// The figures typed after the paste keys are the user's, not answers.

#include "tests/desktop/typeahead.h"

#include "platform/system/settingsstore.h"

#include "ui_form1.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QMessageBox>

using namespace desktoptest;

namespace {

class TypeAheadRefusedTest : public TypeAheadFixture {
protected:
    // No share-quantity reminder in the way.
    void SetUp() override { setUpTyping(false); }
    platform::ui::ScriptedDialogs scripted;
};

TEST_F(TypeAheadRefusedTest, KeysTypedAfterARefusedPasteGoToThePanel) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
    };
    const Case cases[] = {
        {"OK clicked",
         [this](QMessageBox* box) { EXPECT_TRUE(clickOn(box->button(QMessageBox::Ok))); }},
        // A Return pressed after a pause waits behind the figures typed
        // ahead, as they do; the message says so, and a click answers it.
        // (Before, any key after a pause of a second answered it.)
        {"Return after a pause, then OK clicked",
         [this](QMessageBox* box) {
             EXPECT_TRUE(afterAPause({"Return"}));
             EXPECT_TRUE(saysKeysWait(box));
             EXPECT_TRUE(clickOn(box->button(QMessageBox::Ok)));
         }},
    };
    RealDialogs real(&scripted);
    main->on_mnudatins_triggered();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(becomesActive(main));
        QGuiApplication::clipboard()->setText(QStringLiteral("n/a"));
        main->ui().Text9->clear();
        main->ui().Text8->clear();
        main->ui().Text9->setFocus();
        ASSERT_TRUE(testsupport::waitFor([&] { return main->ui().Text9->hasFocus(); }));

        // Ctrl+V, then Total revenues and Ebitda as typed from paper.
        typeAhead({"ctrl+v", "1", "2", "Return", "3", "4"}, c.answer);
        caughtUpWithServer();
        EXPECT_TRUE(testsupport::waitFor([&] { return main->ui().Text8->text() == "34"; }))
            << "Ebitda \"" << main->ui().Text8->text().toStdString() << "\"";
        EXPECT_EQ(main->ui().Text9->text(), "12");
        waitUntilSettled();
    }
}

} // namespace
