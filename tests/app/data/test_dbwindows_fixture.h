#pragma once

// The database-file windows (create, delete, export, import) over the main
// window made through its holder, with scripted dialogs that fail the test
// on any box nobody expected.

#include "app/data/form2.h"
#include "app/data/form3.h"
#include "app/data/form4.h"
#include "app/data/form5.h"
#include "app/shell/form1.h"
#include "app/shell/forms.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "tests/support/events.h"
#include "tests/support/sandbox.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace dbwindowstest {

class DbWindowsTest : public testsupport::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        script.install();
        script.onUnexpected = [](const QString& what) { ADD_FAILURE() << what.toStdString(); };
        main = &valdrix::form1().get();
    }
    void TearDown() override {
        valdrix::form2().unload();
        valdrix::form3().unload();
        valdrix::form4().unload();
        valdrix::form5().unload();
        valdrix::form1().unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(script.pendingAnswers(), 0);
        script.onUnexpected = nullptr;
        SandboxTest::TearDown();
    }

    QString inProgram(const QString& name) const {
        return platform::joinPath(programFolder(), name);
    }
    // The exchange medium, made as a folder under sandbox/media.
    QString medium() {
        const QString folder = path("media/USBSTICK");
        QDir().mkpath(folder);
        return folder;
    }

    // Runs the export or import of source through its window's activation.
    void exportFile(const QString& source) {
        main->fileexp = source;
        valdrix::form4().get().show();
        ASSERT_TRUE(testsupport::waitFor([] { return !valdrix::form4().loaded(); }, 30000));
    }
    void importFile(const QString& source) {
        main->fileimp = source;
        valdrix::form5().get().show();
        ASSERT_TRUE(testsupport::waitFor([] { return !valdrix::form5().loaded(); }, 30000));
    }

    platform::ui::ScriptedDialogs script;
    valdrix::Form1* main = nullptr;
};

} // namespace dbwindowstest
