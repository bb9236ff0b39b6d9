#include "tests/install/installfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

// The files a program run tried to open for reading under a folder, read
// from an strace log of its file calls.
QStringList openedUnder(const QString& log, const QString& folder) {
    QFile f(log);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << log.toStdString();
    const QRegularExpression open(
        QStringLiteral("\\bopen(at)?\\((AT_FDCWD, )?\"(%1/[^\"]*)\", ([^)]*)\\)")
            .arg(QRegularExpression::escape(folder)));
    QStringList files;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        const QRegularExpressionMatch m = open.match(line);
        if (m.hasMatch() && !m.captured(4).contains("O_DIRECTORY") &&
            !m.captured(4).contains("O_WRONLY") && !m.captured(4).contains("O_RDWR") &&
            !files.contains(m.captured(3)))
            files << m.captured(3);
    }
    return files;
}

} // namespace

class PayloadTest : public InstallTest {};

// Setup installs from the payload that scripts/make-payload.sh makes of the
// real build output, and the installed program then finds every file it
// opens beside itself: it is started (under strace) and every file it tries
// to read in its folder must be there, the same as in the build output.
TEST_F(PayloadTest, InstalledProgramFindsEveryFileItOpens) {
    makeRealPayload();
    runSetup();
    const QString program = installDir() + "/valdrix 3.0.exe";
    ASSERT_TRUE(QFileInfo(program).isExecutable());

    const QString log = path("strace.log");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VALDRIX_SANDBOX", sandbox());
    p.setProcessEnvironment(env);
    p.start("strace", {"-f", "-qq", "-s", "4096", "-e", "trace=open,openat", "-o", log, program});
    ASSERT_TRUE(p.waitForStarted(30000)) << "strace is needed (scripts/deps.sh installs it)";
    // The report folder is made once the main window has loaded.
    tickWhile([&] { return !QFileInfo(installDir() + "/filereport").isDir(); }, [] {},
              "the installed program to make its report folder");
    p.kill();
    p.waitForFinished(30000);

    const QStringList opened = openedUnder(log, installDir());
    EXPECT_TRUE(opened.contains(installDir() + "/valdrix.ico")) << opened.join(", ").toStdString();
    for (const QString& file : opened) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(QFileInfo(file).isFile());
    }
}

// Every file of the program folder in the build output is installed, the
// same byte for byte: the build and the payload read one list.
TEST_F(PayloadTest, InstallFolderHoldsTheBuildsProgramFolder) {
    makeRealPayload();
    runSetup();
    QFile manifest(QStringLiteral(VDX_BUILD_DIR "/programfolder.txt"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const QStringList names = QString::fromUtf8(manifest.readAll()).split('\n', Qt::SkipEmptyParts);
    for (const char* name : {"valdrix.ico", "graph07.ico", "noimage.jpg", "errimage.jpg",
                             "filemove.avi", "guide/guide.htm"})
        EXPECT_TRUE(names.contains(name)) << name;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray built = read(QStringLiteral(VDX_BIN_DIR "/") + name);
        EXPECT_NE(built, "<missing>");
        EXPECT_EQ(read(installDir() + "/" + name), built);
    }
    EXPECT_EQ(read(installDir() + "/valdrix 3.0.exe"),
              read(QStringLiteral(VDX_BIN_DIR "/valdrix")));
}
