#include "tests/install/installfixture.h"

#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/setup/form1.h"
#include "install/setup/module1.h"
#include "platform/system/locations.h"
#include "platform/system/registry.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool capabilities(__user_cap_data_struct (&data)[2], bool set) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

OrdinaryRights::OrdinaryRights() {
    __user_cap_data_struct data[2];
    if (!capabilities(data, false))
        return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    data[0].effective &=
        ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    m_dropped = capabilities(data, true);
    EXPECT_TRUE(m_dropped || ::geteuid() != 0) << "cannot drop the rights of root";
}

OrdinaryRights::~OrdinaryRights() {
    __user_cap_data_struct data[2];
    if (!m_dropped || !capabilities(data, false))
        return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    EXPECT_TRUE(capabilities(data, true));
}

void InstallTest::SetUp() {
    testsupport::SandboxTest::SetUp();
    dialogs.install();
    dialogs.onUnexpected = [](const QString& what) { ADD_FAILURE() << what.toStdString(); };
    install::resetProgramEnded();
    install::setEndProgramHandler([this] { ++ended; });
    install::setUrlOpener([this](const QUrl& url) { opened << url; });
    install::InstallDir.clear();
    install::SystemFolder.clear();
    install::NoSettingsKey = 0;
    setup::TempFolder.clear();
    setup::WindowsFolder.clear();
    setup::DriveRoot.clear();
    QDir().mkpath(path("home/Programs"));
    QDir().mkpath(path("home/Desktop"));
    QDir().mkpath(path("home/.local/share/applications"));
}

void InstallTest::TearDown() {
    EXPECT_EQ(dialogs.pendingAnswers(), 0) << "scripted answers left unused";
    install::setEndProgramHandler(nullptr);
    install::setUrlOpener(nullptr);
    testsupport::SandboxTest::TearDown();
}

void InstallTest::write(const QString& name, const QByteArray& data, bool executable) {
    QString file = name.startsWith('/') ? name : path(name);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

QByteArray InstallTest::read(const QString& absolutePath) const {
    QFile f(absolutePath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool InstallTest::exists(const QString& absolutePath) const {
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
    QFile::setPermissions(t, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString p = payload();
    QDir().mkpath(p);
    QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QMap<QString, QByteArray> files;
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
    // The real icon, from which the shortcuts' picture is made.
    QFile icon(QStringLiteral(VDX_SOURCE_DIR "/app/shell/resources/graph07.ico"));
    EXPECT_TRUE(icon.open(QIODevice::ReadOnly));
    put("graph07.ico", icon.readAll());
    put("errimage.jpg", bytes("errimage.jpg", 5000));
    put("noimage.jpg", bytes("noimage.jpg", 4000));
    put("filemove.avi", bytes("filemove.avi", 70000));
    put("valdrix 3.0.exe", "#!/bin/sh\necho valdrix\n", true);
    for (const QString& g : guideNames())
        put("guide/" + g, bytes(g, 1000 + g.size()));
    for (const char* c : {"msowc.dll", "comdlg32.ocx", "mscomctl.ocx", "mscomct2.ocx"})
        put(c, QByteArray(c) + " stand-in\n");
    put("msv/msvbvm60.dll", "runtime stand-in\n");
    put("uninstallvdx3.exe", "#!/bin/sh\necho uninstall\n", true);
    for (const char* tool : {"makecab", "expand"}) {
        QFile real(QStringLiteral(VDX_BIN_DIR "/") + tool);
        EXPECT_TRUE(real.open(QIODevice::ReadOnly)) << tool;
        put(QString(tool) + ".exe", real.readAll(), true);
    }
    return files;
}

QMap<QString, QByteArray> InstallTest::snapshot(const QString& folder) {
    QMap<QString, QByteArray> all;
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
    QMap<QString, QByteArray> files = makePayload();
    setup::Form1 f;
    EXPECT_TRUE(f.Form_Load());
    f.on_Command1_clicked();
    f.on_Command4_clicked();
    f.findChild<QCheckBox*>("Check1")->setChecked(desktop);
    f.findChild<QCheckBox*>("Check2")->setChecked(menu);
    f.on_Command9_clicked();
    for (int i = 0; f.timerOn() && i < 1000; ++i) {
        QThread::msleep(10);
        f.on_Timer1_timeout();
    }
    EXPECT_EQ(f.topPage(), "Frame8");
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
    install::InstallDir.clear();
    install::SystemFolder.clear();
    return files;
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
