/*
 * Implements the install test fixture. SetUp installs the scripted dialogs, routes the programs'
 * end and URL-opening hooks into the fixture's counters, shortens setup's cabinet deadline, clears
 * both programs' module values and makes the sandbox's home folders; TearDown checks that every
 * scripted answer was used, restores the variables setEnvironment saved and clears the hooks. The
 * helpers build a payload folder under the temp folder, drive setup through its pages by calling
 * its handlers and ticking its timer, and read or write the install record in the LocalMachine
 * registry store. They also run the gioentries helper to see what GLib loads. OrdinaryRights
 * drops, and later restores, the capabilities that override file permissions.
 */
#include "tests/install/installfixture.h"

#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/common/programfolder.h"
#include "install/setup/form1.h"
#include "install/setup/module1.h"
#include "install/uninstall/module1.h"
#include "platform/system/locations.h"
#include "platform/system/registry.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Reads or writes the calling process's capability sets through the raw capget and capset system
// calls. Version 3 of the header takes two data structs: capability numbers 0 to 31 are in the
// first, 32 to 63 in the second. A pid of 0 means the calling thread. Returns false on any
// failure, and the caller then leaves the rights as they are.
bool capabilities(__user_cap_data_struct (&data)[2], bool set) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

// The capability sets are read first, so only the effective set is narrowed; the permitted set
// stays, which is what lets the destructor raise the rights again.
OrdinaryRights::OrdinaryRights() {
    __user_cap_data_struct data[2];
    if (!capabilities(data, false))
        return;
    // Both effective words are kept so the destructor puts back exactly what was there, not a
    // fixed set.
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    // All three capability numbers are below 32, so clearing their bits in the first word is
    // enough.
    data[0].effective &=
        ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    m_dropped = capabilities(data, true);
    // A process that is not root holds none of these rights, so a failed drop is an error only
    // when the effective user is root.
    EXPECT_TRUE(m_dropped || ::geteuid() != 0) << "cannot drop the rights of root";
}

OrdinaryRights::~OrdinaryRights() {
    __user_cap_data_struct data[2];
    // Nothing is restored unless the constructor dropped something. The current sets are read
    // again so that only the effective words are replaced.
    if (!m_dropped || !capabilities(data, false))
        return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    EXPECT_TRUE(capabilities(data, true));
}

void InstallTest::SetUp() {
    testsupport::SandboxTest::SetUp();
    dialogs.install();
    // A box the test did not script fails the test instead of waiting for an answer.
    dialogs.onUnexpected = [](const QString& what) { ADD_FAILURE() << what.toStdString(); };
    install::resetProgramEnded();
    // The tests tick setup's 250 ms timer every 10 ms: its ten minutes for
    // the cabinet maker would pass in 24 s, which a busy machine or a
    // sanitized build can take to pack the real program folder. Its limit
    // is the tests' own wait (tickWhile) instead.
    setup::Form1::setCabinetDeadline(kTestCabinetDeadline);
    // An end request is counted instead of quitting the test process, so one test can see how many
    // times a program asked to end.
    install::setEndProgramHandler([this] { ++ended; });
    // Every URL is recorded. The program is told the open succeeded or failed by the fixture's
    // browser flag, so a test sets browser to false to act as a machine where no program takes the
    // page.
    install::setUrlOpener([this](const QUrl& url, std::function<void(bool)> done) {
        opened << url;
        done(browser);
    });
    // Module-level values of setup and of the uninstaller are cleared so nothing from an earlier
    // test carries over.
    setup::ResetProgramValues();
    uninstall::ResetProgramValues();
    // The program folder's parent, the desktop and the user's applications folder are made in
    // advance, as a user's account would have them.
    QDir().mkpath(path("home/Programs"));
    QDir().mkpath(path("home/Desktop"));
    QDir().mkpath(path("home/.local/share/applications"));
}

void InstallTest::TearDown() {
    // A scripted answer left over means the program asked fewer questions than the test expected.
    EXPECT_EQ(dialogs.pendingAnswers(), 0) << "scripted answers left unused";
    // A saved nullopt means the variable was unset before the test, so it is unset again rather
    // than set to an empty value.
    for (auto it = m_savedEnvironment.begin(); it != m_savedEnvironment.end(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
    // The sandbox is entered again only after a test changed the environment, so the locations
    // point into the sandbox once more.
    if (!m_savedEnvironment.isEmpty())
        testsupport::enterSandbox(sandbox());
    // Clears the account home that outsideSandbox set.
    platform::Locations::instance().setAccountHome(QString());
    install::setEndProgramHandler(nullptr);
    install::setUrlOpener(nullptr);
    testsupport::SandboxTest::TearDown();
}

void InstallTest::write(const QString& name, const QByteArray& data, bool executable) {
    // An absolute name is used as given; a relative one goes under the sandbox through path().
    QString file = name.startsWith('/') ? name : path(name);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    f.write(data);
    f.close();
    // Execute rights are added for the owner, the group and others on top of the permissions the
    // write left.
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

QByteArray InstallTest::read(const QString& absolutePath) const {
    QFile f(absolutePath);
    // A file that cannot be opened reads as "<missing>", so a comparison fails showing that marker
    // rather than an empty array, which would equal an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool InstallTest::exists(const QString& absolutePath) const {
    // QFileInfo::exists follows links, so a link whose target is gone would count as absent;
    // isSymLink counts it as present.
    return QFileInfo::exists(absolutePath) || QFileInfo(absolutePath).isSymLink();
}

QString InstallTest::payload() const {
    return platform::Locations::instance().tempFolder() + "vdx3";
}

QStringList InstallTest::guideNames() {
    return {"1.gif", "10.jpg", "2.jpg", "3.jpg", "4.jpg",     "5.jpg",
            "6.jpg", "7.jpg",  "8.jpg", "9.jpg", "guide.htm", "Corvanti.gif"};
}

QMap<QString, QByteArray> InstallTest::makePayload() {
    QString t = platform::Locations::instance().tempFolder();
    QDir().mkpath(t);
    // The temp folder and the payload folder get owner-only access (0700).
    QFile::setPermissions(t, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString p = payload();
    QDir().mkpath(p);
    QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QMap<QString, QByteArray> files;
    // put writes a payload file and records its contents under its payload-relative name, which
    // makeInstall's callers compare against.
    auto put = [&](const QString& name, const QByteArray& data, bool exec = false) {
        write(p + "/" + name, data, exec);
        files[name] = data;
    };
    // Binary-looking content, so a round trip that mangles bytes shows.
    auto bytes = [](const QString& name, int size) {
        QByteArray b;
        for (int i = 0; i < size; ++i)
            b += char((i * 31 + name.size() * 7) & 0xff);
        return name.toUtf8() + b;
    };
    // The program folder's files as the build lists them; the real icon,
    // from which the shortcuts' picture is made.
    for (const QString& name : install::ProgramFolderFiles())
        put(name, bytes(name, 1000 + 997 * int(name.size() % 7)));
    QFile icon(QStringLiteral(VDX_SOURCE_DIR "/app/shell/resources/graph07.ico"));
    // EXPECT rather than ASSERT, so the payload is still built; an icon that cannot be opened then
    // goes in empty.
    EXPECT_TRUE(icon.open(QIODevice::ReadOnly));
    put("graph07.ico", icon.readAll());
    put("valdrix 3.0.exe", "#!/bin/sh\necho valdrix\n", true);
    // The component files only need to exist, so each holds a short line of text naming it.
    for (const char* c : {"msowc.dll", "comdlg32.ocx", "mscomctl.ocx", "mscomct2.ocx"})
        put(c, QByteArray(c) + " stand-in\n");
    put("msv/msvbvm60.dll", "runtime stand-in\n");
    put("uninstallvdx3.exe", "#!/bin/sh\necho uninstall\n", true);
    // The makecab and expand built with the project go into the payload under ".exe" names and are
    // marked executable, so setup runs the real tools.
    for (const char* tool : {"makecab", "expand"}) {
        QFile real(QStringLiteral(VDX_BIN_DIR "/") + tool);
        EXPECT_TRUE(real.open(QIODevice::ReadOnly)) << tool;
        put(QString(tool) + ".exe", real.readAll(), true);
    }
    return files;
}

QMap<QString, QByteArray> InstallTest::snapshot(const QString& folder) {
    QMap<QString, QByteArray> all;
    // Hidden and system files are included, and subfolders are searched too. Keys are paths
    // relative to the folder, such as "guide/1.gif".
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString f = it.next();
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        all[QDir(folder).relativeFilePath(f)] = file.readAll();
    }
    return all;
}

QString InstallTest::installDir() const {
    return path("home/Programs/Valdrix 3.0");
}

QString InstallTest::systemFolder() const {
    return platform::Locations::instance().systemFolder();
}

QMap<QString, QByteArray> InstallTest::installProduct(bool desktop, bool menu) {
    // Returns the payload contents so a test can compare them with what was installed.
    QMap<QString, QByteArray> files = makePayload();
    runSetup(desktop, menu);
    return files;
}

// Drives setup the way a user would: it loads the form, presses through the pages to the options
// page, sets the desktop (Check1) and menu (Check2) boxes, and starts the copying. Then it ticks
// the timer until it stops and expects the finish page, Frame8, with no failures.
void InstallTest::runSetup(bool desktop, bool menu) {
    setup::Form1 f;
    EXPECT_TRUE(f.Form_Load());
    f.on_Command1_clicked();
    f.on_Command4_clicked();
    f.findChild<QCheckBox*>("Check1")->setChecked(desktop);
    f.findChild<QCheckBox*>("Check2")->setChecked(menu);
    f.on_Command9_clicked();
    tickWhile([&] { return f.timerOn(); }, [&] { f.on_Timer1_timeout(); }, "setup's copying");
    EXPECT_EQ(f.topPage(), "Frame8");
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
    // Clears setup's module values after the run, so a later setup or uninstall in the same test
    // starts fresh.
    setup::ResetProgramValues();
}

// The limit is one minute of wall-clock time, not a number of ticks, so a slow machine still gets
// the full minute. Each tick follows a 10 ms sleep. For example, if running() holds for three
// checks, the result is 3. After a timeout the ticks made so far are still returned.
int InstallTest::tickWhile(const std::function<bool()>& running, const std::function<void()>& tick,
                           const char* what) {
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    while (running()) {
        if (clock.elapsed() > 60000) {
            ADD_FAILURE() << "still waiting for " << what << " after " << ticks << " ticks in "
                          << clock.elapsed() / 1000 << " s";
            break;
        }
        QThread::msleep(10);
        tick();
        ++ticks;
    }
    return ticks;
}

void InstallTest::makeRealPayload() {
    // The payload script runs with VALDRIX_SANDBOX pointing at this test's sandbox and the build
    // folder as its argument. It gets up to two minutes, and a nonzero exit fails the test with
    // the script's error output.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VALDRIX_SANDBOX", sandbox());
    p.setProcessEnvironment(env);
    p.start("bash", {QStringLiteral(VDX_SOURCE_DIR "/scripts/make-payload.sh"),
                     QStringLiteral(VDX_BIN_DIR)});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Runs the gioentries helper for up to 30 s and splits its output into lines, dropping empty ones.
static QStringList gioentries(const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VDX_BIN_DIR "/gioentries"), arguments);
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QStringList InstallTest::glib(const QStringList& files) const {
    return gioentries(files, QProcessEnvironment::systemEnvironment());
}

QStringList InstallTest::glibDesktopIds() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // GLib's user data folder is set to the sandbox's share, and the system folders to a path with
    // no applications, so only entries the programs wrote are listed. The list is sorted so GLib's
    // listing order does not matter.
    env.insert("XDG_DATA_HOME", path("home/.local/share"));
    env.insert("XDG_DATA_DIRS", path("no-system-data"));
    QStringList ids = gioentries({"--list"}, env);
    ids.sort();
    return ids;
}

QString InstallTest::menuFolder() const {
    return path("home/.local/share/applications/Valdrix 3.0");
}

QString InstallTest::menuDirectoryFile() const {
    return path("home/.local/share/desktop-directories/Valdrix 3.0.directory");
}

QString InstallTest::mergedMenuFile() const {
    return platform::Locations::instance().configFolder() +
           "/menus/applications-merged/Valdrix 3.0.menu";
}

QStringList InstallTest::shortcutEntries() const {
    const QString m = menuFolder() + "/";
    // The order matters to callers: the desktop's entry first, then the menu's main, guide and
    // uninstall entries.
    return {path("home/Desktop/Valdrix 3.0.desktop"), m + "Valdrix 3.0.desktop",
            m + "Guide.desktop", m + "Uninstall Valdrix 3.0.desktop"};
}

QString InstallTest::record(const char* name) const {
    auto v = platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine)
                 .value(install::kUninstallKey, name);
    return v ? v->text : QStringLiteral("<none>");
}

bool InstallTest::recordKey() const {
    return platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine)
        .keyExists(install::kUninstallKey);
}

void InstallTest::setRecord(const char* name, const QString& value) {
    platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine)
        .setValue(install::kUninstallKey, name, platform::RegistryValue::fromText(value));
}

void InstallTest::setEnvironment(const QList<std::pair<const char*, QByteArray>>& variables) {
    // Only the first value seen for a name is saved, so a variable set twice in one test is still
    // restored to what it was before the test. An empty value unsets the variable.
    for (const auto& [name, value] : variables) {
        if (!m_savedEnvironment.contains(name))
            m_savedEnvironment[name] =
                qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // The locations are read again from the new environment, and the program folder is set once
    // more from programFolder().
    platform::Locations::instance().reset();
    platform::Locations::instance().setProgramFolder(programFolder());
}

void InstallTest::outsideSandbox(const QList<std::pair<const char*, QByteArray>>& variables) {
    // The defaults come first and the caller's variables are appended after them, so a caller's
    // entry for the same name is applied later and wins.
    QList<std::pair<const char*, QByteArray>> all{
        {"VALDRIX_SANDBOX", {}}, {"HOME", QFile::encodeName(path("home"))},
        {"XDG_DATA_HOME", {}},   {"XDG_CONFIG_HOME", {}},
        {"XDG_STATE_HOME", {}},  {"TMPDIR", QFile::encodeName(path("tmpdir"))}};
    all += variables;
    // The folder TMPDIR names must exist before the locations are read.
    QDir().mkpath(path("tmpdir"));
    // The account's home as the user database would give it: the record
    // stays in the sandbox whatever HOME says later.
    platform::Locations::instance().setAccountHome(path("home"));
    setEnvironment(all);
}

QStringList InstallTest::folders() const {
    QStringList all;
    // Lists every folder, hidden ones included, recursively, relative to the sandbox and sorted,
    // so two listings compare directly.
    QDirIterator it(sandbox(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(sandbox()).relativeFilePath(it.next());
    all.sort();
    return all;
}
