/*
 * Tests program startup. Main() loads the main window (form1) and the splash (form10), and shows
 * only the splash. On a first run it stores default settings and creates the report folder. On a
 * later run it leaves the settings file byte for byte unchanged. Splash timer ticks show the main
 * window and then unload the splash, and both shutdown routes unload both windows and end the
 * event loop.
 */
#include "app/shell/form1.h"
#include "app/shell/form10.h"
#include "app/shell/forms.h"
#include "app/shell/module1.h"

#include "platform/system/locations.h"
#include "platform/system/settingsstore.h"
#include "tests/app/shell/qtprint.h"
#include "tests/support/sandbox.h"

#include "ui_form1.h"
#include "ui_form10.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

#include <functional>

using namespace valdrix;

namespace {

class StartupTest : public testsupport::SandboxTest {
protected:
    // Unloads the splash and then the main window before the sandbox is torn down, so the next
    // test's Main() starts with neither form loaded.
    void TearDown() override {
        form10().unload();
        form1().unload();
        SandboxTest::TearDown();
    }
    // The report folder is "filereport" directly inside the program folder.
    QString reportPath() const { return QDir(programFolder()).filePath("filereport"); }
};

// Runs in an empty sandbox with no stored settings, so Main() takes its first-run path.
TEST_F(StartupTest, FirstRunPreparesStoreMenuAndReportFolder) {
    Main();
    ASSERT_TRUE(form1().loaded());
    ASSERT_TRUE(form10().loaded());
    EXPECT_TRUE(form10()->isVisible());
    EXPECT_FALSE(form1()->isVisible());

    // On a first run, "cercareg" is set to "1" and "help share quantity" to "0" in section
    // "recenti" of "Valdrix 2.0".
    EXPECT_EQ(platform::GetSetting("Valdrix 2.0", "recenti", "cercareg"), "1");
    EXPECT_EQ(platform::GetSetting("Valdrix 2.0", "recenti", "help share quantity"), "0");
    // A slot with nothing stored gets its number, a dash and a space, so slot 3 reads "3- ".
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_EQ(form1()->recentCaption(slot), QStringLiteral("%1- ").arg(slot));

    EXPECT_TRUE(QFileInfo(reportPath()).isDir());

    // The tooltip must start with a non-space character and end in " ( text ) ", including the
    // trailing space. For example, "Ready ( x ) " matches and " Ready ( x )" does not.
    const QString tip = form1()->statusPanel(2)->toolTip();
    EXPECT_TRUE(QRegularExpression("^\\S.* \\( .+ \\) $").match(tip).hasMatch())
        << tip.toStdString();
}

// The store is seeded before Main() and the whole file is compared afterwards, so any change
// Main() makes to it fails the test.
TEST_F(StartupTest, SecondRunWritesNothingAndShowsStoredCaptions) {
    platform::SaveSetting("Valdrix 2.0", "recenti", "cercareg", "0");
    platform::SaveSetting("Valdrix 2.0", "recenti 2", "menù", "Firms: 2001 & co");
    const QString ini = platform::IniSettingsStore::fileFor("Valdrix 2.0");
    QFile before(ini);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray content = before.readAll();
    before.close();

    Main();
    QFile after(ini);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), content);
    EXPECT_EQ(form1()->recentCaption(1), "1- ");
    EXPECT_EQ(form1()->recentCaption(2), "2- Firms: 2001 & co");
    // The menu text doubles the ampersand so Qt shows a literal "&" instead of a mnemonic, while
    // recentCaption keeps the stored text.
    EXPECT_EQ(form1()->ui().mnufilerecenti2->text(), "2- Firms: 2001 && co");
}

// A plain file already named filereport must survive as a file, and startup must still load the
// main window.
TEST_F(StartupTest, FileNamedFilereportIsLeftAlone) {
    QFile f(reportPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a folder");
    f.close();
    Main();
    EXPECT_TRUE(QFileInfo(reportPath()).isFile());
    EXPECT_TRUE(form1().loaded());
}

// A report folder that already exists keeps its contents.
TEST_F(StartupTest, ExistingReportFolderIsUntouched) {
    ASSERT_TRUE(QDir().mkpath(reportPath()));
    QFile f(QDir(reportPath()).filePath("ch1.gif"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("GIF89a");
    f.close();
    Main();
    EXPECT_TRUE(QFile::exists(QDir(reportPath()).filePath("ch1.gif")));
}

TEST_F(StartupTest, StartsWhenSettingsAndReportFolderCannotBeWritten) {
    // A folder where the settings file belongs, and a program folder under
    // a file, so neither can be written, even by root.
    QDir().mkpath(platform::IniSettingsStore::fileFor("Valdrix 2.0"));
    QFile blocker(path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The program folder sits under a regular file, so no folder can be created there.
    platform::Locations::instance().setProgramFolder(path("blocker/program"));

    // Startup must not throw, and must still fall back to the empty slot captions and create no
    // report folder.
    EXPECT_NO_THROW(Main());
    ASSERT_TRUE(form1().loaded());
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_EQ(form1()->recentCaption(slot), QStringLiteral("%1- ").arg(slot));
    EXPECT_FALSE(QFileInfo::exists(path("blocker/program/filereport")));
    ASSERT_TRUE(form10().loaded());
    // Calls the tick handler directly instead of waiting for the 3000 ms interval.
    form10()->Timer1_Timer();
    EXPECT_TRUE(form1()->isVisible());
}

// On the first tick, Label2, Label3 and Text1 appear and the main window is shown while the splash
// stays. The second tick unloads the splash.
TEST_F(StartupTest, SplashTicksShowMainThenClose) {
    Main();
    Form10& splash = form10().get();
    ASSERT_NE(splash.Timer1(), nullptr);
    EXPECT_EQ(splash.Timer1()->interval(), 3000);
    EXPECT_TRUE(splash.Timer1()->isActive());
    EXPECT_TRUE(splash.ui().Label2->isHidden());
    EXPECT_TRUE(splash.ui().Label3->isHidden());
    EXPECT_TRUE(splash.ui().Text1->isHidden());
    EXPECT_FALSE(splash.ui().Label1->isHidden());

    splash.Timer1_Timer();
    EXPECT_TRUE(splash.firstTickDone());
    EXPECT_FALSE(splash.ui().Label2->isHidden());
    EXPECT_FALSE(splash.ui().Label3->isHidden());
    EXPECT_FALSE(splash.ui().Text1->isHidden());
    EXPECT_TRUE(splash.ui().Text1->toPlainText().contains("example.org"));
    EXPECT_TRUE(form1()->isVisible());
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(form10().loaded());

    splash.Timer1_Timer();
    EXPECT_FALSE(form10().loaded());
    EXPECT_TRUE(form1()->isVisible());
}

TEST_F(StartupTest, SplashLooksAsDescribed) {
    Main();
    Form10& splash = form10().get();
    // By integer division this is 521 by 369.
    EXPECT_EQ(splash.size(), QSize(7815 / 15, 5535 / 15));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.ui().Label1->text(), "VALDRIX");
    EXPECT_EQ(splash.ui().Label2->text(), "Ver.");
    EXPECT_EQ(splash.ui().Label3->text(), "3.0");
    // By integer division this is 157 by 27.
    EXPECT_EQ(splash.ui().Image2->size(), QSize(2355 / 15, 405 / 15));
    EXPECT_TRUE(splash.ui().Text1->isReadOnly());
}

TEST_F(StartupTest, ExitWhileSplashIsInFrontEndsBoth) {
    Main();
    form10()->Timer1_Timer();
    ASSERT_TRUE(form1()->isVisible());
    // Exit is used while the splash is still loaded after its first tick, and both windows must be
    // unloaded.
    form1()->on_mnufileesci_triggered();
    EXPECT_FALSE(form1().loaded());
    EXPECT_FALSE(form10().loaded());
}

TEST_F(StartupTest, ClosingTheMainWindowClosesTheSplash) {
    Main();
    form10()->Timer1_Timer();
    EXPECT_TRUE(form1()->close());
    EXPECT_FALSE(form1().loaded());
    EXPECT_FALSE(form10().loaded());
}

// Both roads of shutdown end the program: the event loop returns. "Exit"
// hides the main window before it closes it, which alone does not count as
// the last window being closed.
TEST_F(StartupTest, BothShutdownRoadsEndTheEventLoop) {
    const std::function<void()> roads[] = {
        [] { form1()->on_mnufileesci_triggered(); },
        [] { form1()->close(); },
    };
    for (const auto& road : roads) {
        // Main() runs again on each pass because the previous route unloaded both windows.
        Main();
        form10()->Timer1_Timer();
        ASSERT_TRUE(form1()->isVisible());
        // With a zero delay the route runs only once exec() has started the loop, so the shutdown
        // happens inside a running loop.
        QTimer::singleShot(0, road);
        // A loop still running after this long never ended by itself.
        QTimer guard;
        guard.setSingleShot(true);
        // If the loop hangs, the guard ends it with 7 after 30 s, so the test fails instead of
        // hanging.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(30000);
        // Only a return of 0 shows that the route, not the guard, ended the loop.
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_FALSE(form1().loaded());
        EXPECT_FALSE(form10().loaded());
    }
}

TEST_F(StartupTest, Frame7SitsJustAboveTheStatusBar) {
    Main();
    Form1& main = form1().get();
    const auto check = [&] {
        const int frameTop = main.ui().Frame7->mapTo(&main, QPoint(0, 0)).y();
        // 120 / 15 is 8, so the frame's top must be 8 pixels above the status bar's top.
        EXPECT_EQ(frameTop, main.ui().StatusBar1->geometry().top() - 120 / 15);
    };
    check();
    main.resize(1000, 760);
    // Form_Activate is called after each resize because the test relies on it to place Frame7
    // again.
    main.Form_Activate();
    check();
    // Too small for the controls: they scroll, and the rule lies below them.
    main.resize(900, 500);
    main.Form_Activate();
    // Measured in centralwidget coordinates, which is the frame the test compares against the
    // geometry of Command13 and Frame9.
    const int ruleTop = main.ui().Frame7->mapTo(main.ui().centralwidget, QPoint(0, 0)).y();
    EXPECT_GE(ruleTop, main.ui().Command13->geometry().bottom());
    EXPECT_GE(ruleTop, main.ui().Frame9->geometry().bottom());
}

} // namespace
