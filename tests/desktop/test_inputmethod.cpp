// Text committed by a real input method: the IBus daemon on the desktop,
// with the test engine of ibus_engine.py as its engine, reached by Qt's own
// IBus input context, as a user's input method is. Keys go through the X
// server to the program, from it to the daemon and the engine, which
// commits text back; the figure box judges the commit as it judges a
// paste, one character as a key typed, a control character as nothing.
// Runs only under ibus_run.sh (the entry desktop_inputmethod).

#include "tests/desktop/typeahead.h"

#include "platform/value/value.h"

#include "ui_form1.h"

using namespace desktoptest;

namespace {

class InputMethodTest : public TypeAheadFixture {
protected:
    void SetUp() override { setUpTyping(false); }
};

TEST_F(InputMethodTest, ACommitIsJudgedAsEnteredText) {
    if (qgetenv("QT_IM_MODULE") != "ibus" || qEnvironmentVariableIsEmpty("IBUS_ADDRESS"))
        GTEST_SKIP() << "needs the input method of tests/desktop/ibus_run.sh";
    main->on_mnudatins_triggered();
    ASSERT_TRUE(becomesActive(main));
    struct Case {
        const char* key; // the engine's key
        QLineEdit* box;
        const char* shown;
        platform::LoneSeparator lone;
        double number;
    };
    const Case cases[] = {
        // Both separators: read whole, as pasted.
        {"F2", main->ui().Text16, "1234.5", platform::LoneSeparator::Decimal, 1234.5},
        // Arabic-Indic digits and decimal separator.
        {"F3", main->ui().Text17, "12.5", platform::LoneSeparator::Decimal, 12.5},
        // One character: a key typed through the input method.
        {"F4", main->ui().Text9, "5", platform::LoneSeparator::Thousands, 5},
        // A control character enters nothing.
        {"F5", main->ui().Text9, "5", platform::LoneSeparator::Thousands, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        c.box->setFocus();
        ASSERT_TRUE(testsupport::waitFor([&] { return c.box->hasFocus(); }));
        // The input context follows the focus through the daemon.
        caughtUpWithServer();
        ASSERT_TRUE(x.key(QString::fromLatin1(c.key)));
        ASSERT_TRUE(testsupport::waitFor([&] {
            caughtUpWithServer();
            return c.box->text() == QLatin1String(c.shown);
        })) << "the box shows \""
            << c.box->text().toStdString() << "\"";
        EXPECT_EQ(platform::readStoredFigure(c.box->text(), c.lone), c.number);
    }
}

} // namespace
