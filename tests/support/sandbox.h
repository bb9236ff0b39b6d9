#pragma once

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// A fresh sandbox folder for each test: VALDRIX_SANDBOX points at it and the
// program folder is its "program" sub-folder, so nothing outside is touched.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString sandbox() const;
    QString programFolder() const;
    // Path of a file under the sandbox (Windows separators accepted).
    QString path(const QString& name) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Makes the sandbox for the whole test program; called by the test main.
void enterSandbox(const QString& folder);

} // namespace testsupport
