/*
 * Points the program at a throwaway folder. enterSandbox creates the folder's "program"
 * sub-folder, sets VALDRIX_SANDBOX, clears the shared Locations and only then sets its program
 * folder. SandboxTest does this for a new temporary directory in each test and deletes that
 * directory in TearDown.
 */
#include "tests/support/sandbox.h"

#include "platform/system/locations.h"

#include <QDir>

namespace testsupport {

void enterSandbox(const QString& folder) {
    QDir().mkpath(folder + "/program");
    qputenv("VALDRIX_SANDBOX", folder.toLocal8Bit());
    platform::Locations::instance().reset();
    platform::Locations::instance().setProgramFolder(folder + "/program");
}

void SandboxTest::SetUp() {
    m_dir = std::make_unique<QTemporaryDir>();
    // On failure ASSERT_TRUE returns from SetUp, so enterSandbox does not run.
    ASSERT_TRUE(m_dir->isValid());
    enterSandbox(m_dir->path());
}

void SandboxTest::TearDown() {
    m_dir.reset();
}

QString SandboxTest::sandbox() const {
    return m_dir->path();
}

QString SandboxTest::programFolder() const {
    return m_dir->path() + "/program";
}

QString SandboxTest::path(const QString& name) const {
    return platform::joinPath(sandbox(), name);
}

} // namespace testsupport
