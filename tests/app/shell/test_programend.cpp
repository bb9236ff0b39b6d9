// However the program ends, its windows and what they keep go before the
// application object: the program's own main is run in a process of its
// own (programend) with an analysis open when its event loop ends.

#include "tests/app/shell/browserfixture.h"

#include <QCoreApplication>
#include <QProcess>

using namespace browsertest;

namespace {

class ProgramEndTest : public BrowserTest {};

TEST_F(ProgramEndTest, AnalysisOpenAtTheEndEndsCleanly) {
    makePicture(programFolder() + "/noimage.jpg", Qt::gray);
    makePicture(programFolder() + "/errimage.jpg", Qt::red);
    const QString db = path("acme.mdb");
    makeDatabase(db, {{"acme", {"2001", "2002", "2003"}}},
                 {{"acme", "2001"}, {"acme", "2002"}, {"acme", "2003"}});

    for (const char* end : {"session", "exit", "stdexit"}) {
        SCOPED_TRACE(end);
        QProcess program;
        program.start(QCoreApplication::applicationDirPath() + "/programend",
                      {programFolder(), db, QString::fromLatin1(end)});
        ASSERT_TRUE(program.waitForStarted(30000)) << program.errorString().toStdString();
        // A program that has not ended in this long hangs: it is killed.
        if (!program.waitForFinished(100000)) {
            program.kill();
            program.waitForFinished();
            FAIL() << "the program did not end";
        }
        const std::string err = program.readAllStandardError().toStdString();
        EXPECT_TRUE(program.readAllStandardOutput().contains("analysis open")) << err;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err;
        EXPECT_EQ(program.exitCode(), 0) << err;
    }
}

} // namespace
