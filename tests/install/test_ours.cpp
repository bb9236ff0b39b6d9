// What is ours, and where it is: setup, repair and removal write and delete
// only what this program wrote, at the places setup recorded.
#include "tests/install/installfixture.h"

#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/setup/form1.h"
#include "install/setup/module1.h"
#include "install/uninstall/form1.h"
#include "install/uninstall/module1.h"
#include "platform/system/registry.h"
#include "platform/system/settingsstore.h"

#include "ui_form1.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using platform::ui::Answer;
using platform::ui::Icon;

namespace {

const QString kKept = QStringLiteral(" (a file of yours: kept, not replaced)");

} // namespace

class OursTest : public InstallTest {
protected:
    // Setup from a fresh payload into `folder` (typed as given), to its
    // finish page; a box is expected when `box`.
    setup::Form1* runSetupInto(const QString& folder, bool box = false) {
        makePayload();
        auto* f = new setup::Form1;
        m_setup.reset(f);
        EXPECT_TRUE(f->Form_Load());
        f->on_Command1_clicked();
        if (!folder.isEmpty())
            f->findChild<QLineEdit*>("Text1")->setText(folder);
        f->on_Command4_clicked();
        EXPECT_EQ(f->topPage(), "Frame5");
        f->on_Command9_clicked();
        if (box)
            dialogs.expectMessage(Answer::Ok);
        tickWhile([&] { return f->timerOn(); }, [&] { f->on_Timer1_timeout(); }, "setup's copying");
        EXPECT_EQ(f->topPage(), "Frame8");
        setup::ResetProgramValues();
        install::resetProgramEnded();
        return f;
    }
    // The uninstaller's scan with REMOVE or REPAIR, run to the finish page.
    uninstall::Form1* runUninstaller(bool repair, bool box = false) {
        uninstall::ResetProgramValues();
        install::resetProgramEnded();
        auto* f = new uninstall::Form1;
        m_uninstall.reset(f);
        EXPECT_TRUE(f->Form_Load());
        f->ui()->Option2->setChecked(repair);
        f->on_Command5_clicked();
        tickWhile([&] { return f->timer2On(); }, [&] { f->on_Timer2_timeout(); },
                  "the repair's extraction");
        if (box)
            dialogs.expectMessage(Answer::Ok);
        if (repair)
            f->on_Timer3_timeout();
        else
            f->on_Timer1_timeout();
        EXPECT_EQ(f->topPage(), "Frame5");
        return f;
    }
    // Every part setup makes outside the install folder.
    QStringList parts() const {
        return QStringList{menuDirectoryFile(), mergedMenuFile(), systemFolder() + "/ripvdx3"} +
               shortcutEntries();
    }

    std::unique_ptr<setup::Form1> m_setup;
    std::unique_ptr<uninstall::Form1> m_uninstall;
};

// A file of the user's where setup puts a part of its own, or beside its
// entries, crossed with setup, repair and removal: it is never overwritten
// nor deleted; what setup could not make because of it is listed, with no
// success; the rest of the installation comes and goes whole.
class ForeignFileTest;
struct Foreign {
    const char* what;
    std::function<QString(const ForeignFileTest&)> file;
    QByteArray content;
    bool inTheWay; // it bears the name of a part of ours
};

void PrintTo(const Foreign& f, std::ostream* os) {
    *os << f.what;
}

class ForeignFileTest : public OursTest, public ::testing::WithParamInterface<Foreign> {
public:
    QString entry(const char* name) const { return menuFolder() + "/" + name; }
    QString merged() const { return mergedMenuFile(); }
    QString directory() const { return menuDirectoryFile(); }
    QString desktop() const { return path("home/Desktop/Valdrix 3.0.desktop"); }
};

TEST_P(ForeignFileTest, IsNeitherOverwrittenNorDeleted) {
    const Foreign& c = GetParam();
    const QString file = c.file(*this);
    write(file, c.content);
    const QStringList listed = c.inTheWay ? QStringList{file + kKept} : QStringList{};

    setup::Form1* s = runSetupInto(QString(), c.inTheWay);
    EXPECT_EQ(read(file), c.content);
    EXPECT_EQ(s->failures(), listed);
    if (c.inTheWay) {
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages()[0].text,
                  "The installation could not complete these steps:\n" + file + kKept +
                      "\nTo complete it, move the files of yours named above elsewhere, then "
                      "start " +
                      systemFolder() + "/uninstallvdx3.exe and choose REPAIR.");
        EXPECT_EQ(s->findChild<QLabel*>("Label4")->text(),
                  "Installation of Valdrix 3.0 completed with errors: some files are missing.");
    } else {
        EXPECT_TRUE(dialogs.messages().isEmpty());
    }
    for (const QString& part : parts())
        if (part != file) {
            EXPECT_TRUE(exists(part)) << part.toStdString();
        }

    // The repair makes the shortcuts again, around the user's file.
    const QByteArray program = read(installDir() + "/valdrix 3.0.exe");
    QFile::remove(installDir() + "/valdrix 3.0.exe");
    uninstall::Form1* r = runUninstaller(true, c.inTheWay);
    EXPECT_EQ(read(file), c.content);
    EXPECT_EQ(read(installDir() + "/valdrix 3.0.exe"), program);
    EXPECT_EQ(r->failures(), listed);
    EXPECT_EQ(r->ui()->Label2->text(), c.inTheWay ? "Valdrix 3.0 repaired with errors"
                                                  : "Valdrix 3.0 repaired with success");
    if (c.inTheWay) {
        EXPECT_EQ(r->ui()->Label6->text(), "Move your files listed before, then repair again.");
    }

    // The removal takes what is ours and leaves the user's file.
    uninstall::Form1* u = runUninstaller(false);
    EXPECT_EQ(read(file), c.content);
    EXPECT_TRUE(u->failures().isEmpty()) << u->failures().join(", ").toStdString();
    EXPECT_EQ(u->ui()->Label2->text(), "Valdrix 3.0 removed with success");
    for (const QString& part : parts())
        if (part != file) {
            EXPECT_FALSE(exists(part)) << part.toStdString();
        }
    EXPECT_FALSE(exists(installDir()));
    EXPECT_FALSE(recordKey());
    // The submenu's folder goes only when nothing of the user's is in it.
    EXPECT_EQ(exists(menuFolder()), file.startsWith(menuFolder() + "/"));
}

using F = const ForeignFileTest&;
INSTANTIATE_TEST_SUITE_P(
    Files, ForeignFileTest,
    ::testing::Values(
        Foreign{"MergedMenu", [](F t) { return t.merged(); },
                "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>Mine</Name>\n"
                "  </Menu>\n</Menu>\n",
                true},
        Foreign{"DirectoryEntry", [](F t) { return t.directory(); },
                "[Desktop Entry]\nType=Directory\nName=Valdrix 3.0\nIcon=folder-documents\n", true},
        Foreign{"EntryInTheMenuFolder", [](F t) { return t.entry("Notes.desktop"); },
                "[Desktop Entry]\nType=Link\nName=Notes\nURL=file:///home/me/notes.txt\n", false},
        Foreign{"MenuEntryOfTheSameName", [](F t) { return t.entry("Guide.desktop"); },
                "[Desktop Entry]\nType=Link\nName=Guide\nURL=https://example.org/guide\n", true},
        Foreign{"DesktopEntryOfTheSameName", [](F t) { return t.desktop(); },
                "[Desktop Entry]\nType=Application\nName=Valdrix 3.0\nExec=/usr/bin/true\n", true}),
    [](const ::testing::TestParamInfo<Foreign>& info) { return std::string(info.param.what); });

// Setup records where it put every part; the repair and the removal work
// from that record, whatever XDG_DATA_HOME and XDG_CONFIG_HOME say when
// they run (other folders, unset, relative), and make nothing anywhere else.
TEST_F(OursTest, RepairAndRemovalWorkFromTheRecordWhateverTheEnvironment) {
    QDir().mkpath(path("cwd"));
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(path("cwd"));
    struct Case {
        const char* what;
        QList<std::pair<const char*, QByteArray>> later;
    };
    const Case cases[] = {
        {"other folders",
         {{"XDG_DATA_HOME", QFile::encodeName(path("data2"))},
          {"XDG_CONFIG_HOME", QFile::encodeName(path("config2"))}}},
        {"unset", {{"XDG_DATA_HOME", {}}, {"XDG_CONFIG_HOME", {}}}},
        {"relative", {{"XDG_DATA_HOME", "data2"}, {"XDG_CONFIG_HOME", "config2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outsideSandbox({{"XDG_DATA_HOME", QFile::encodeName(path("data1"))},
                        {"XDG_CONFIG_HOME", QFile::encodeName(path("config1"))},
                        {"XDG_STATE_HOME", QFile::encodeName(path("state"))}});
        const QMap<QString, QByteArray> files = installProduct();
        // The program's settings, in the config folder of setup's session.
        ASSERT_TRUE(platform::SaveSetting("Valdrix 3.0", "Recent", "1", "/home/me/a.mdb"));
        const QString settings = path("config1/Valdrix 3.0.ini");
        ASSERT_TRUE(exists(settings));
        const QString menu = path("data1/applications/Valdrix 3.0");
        const QStringList where{path("data1/valdrix/windows/system32/ripvdx3/rip.cab"),
                                path("data1/desktop-directories/Valdrix 3.0.directory"),
                                path("config1/menus/applications-merged/Valdrix 3.0.menu"),
                                menu + "/Guide.desktop", path("home/Desktop/Valdrix 3.0.desktop")};
        for (const QString& part : where)
            ASSERT_TRUE(exists(part)) << part.toStdString();
        ASSERT_TRUE(exists(path("data1/valdrix/windows/system32/uninstallvdx3.exe")));
        QFile::remove(installDir() + "/valdrix 3.0.exe");
        QFile::remove(menu + "/Guide.desktop");
        QFile::remove(path("data1/valdrix/windows/system32/msowc.dll"));

        setEnvironment(c.later);
        const QStringList before = folders();
        uninstall::Form1* r = runUninstaller(true);
        EXPECT_TRUE(r->failures().isEmpty()) << r->failures().join("\n").toStdString();
        EXPECT_EQ(read(installDir() + "/valdrix 3.0.exe"), files["valdrix 3.0.exe"]);
        EXPECT_EQ(read(path("data1/valdrix/windows/system32/msowc.dll")), files["msowc.dll"]);
        EXPECT_TRUE(exists(menu + "/Guide.desktop"));

        uninstall::Form1* u = runUninstaller(false);
        EXPECT_TRUE(u->failures().isEmpty()) << u->failures().join("\n").toStdString();
        EXPECT_EQ(u->ui()->Label2->text(), "Valdrix 3.0 removed with success");
        for (const QString& part : where)
            EXPECT_FALSE(exists(part)) << part.toStdString();
        EXPECT_FALSE(exists(settings));
        EXPECT_FALSE(exists(menu));
        EXPECT_FALSE(exists(installDir()));
        EXPECT_FALSE(recordKey());
        // The uninstaller stays where setup put it, beside the components.
        EXPECT_TRUE(exists(path("data1/valdrix/windows/system32/uninstallvdx3.exe")));
        // Nothing made where the environment points now.
        QStringList after = folders();
        for (const QString& f : before)
            after.removeAll(f);
        EXPECT_EQ(after, QStringList());
    }
    QDir::setCurrent(cwd);
}

// Relative XDG base folders are ignored, as the base-directory rules ask:
// everything lands under the home, and every path setup writes is whole.
TEST_F(OursTest, RelativeXdgFoldersAreIgnored) {
    QDir().mkpath(path("cwd"));
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(path("cwd"));
    outsideSandbox({{"XDG_DATA_HOME", "rel-data"},
                    {"XDG_CONFIG_HOME", "rel-config"},
                    {"XDG_STATE_HOME", "rel-state"}});
    installProduct();
    QDir::setCurrent(cwd);
    EXPECT_EQ(QDir(path("cwd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    const QString system = path("home/.local/share/valdrix/windows/system32");
    EXPECT_EQ(record("UninstallString"), system + "/uninstallvdx3.exe");
    EXPECT_TRUE(exists(system + "/ripvdx3/rip.cab"));
    EXPECT_TRUE(exists(path("home/.local/share/applications/Valdrix 3.0/Valdrix 3.0.desktop")));
    EXPECT_TRUE(exists(path("home/.local/share/desktop-directories/Valdrix 3.0.directory")));
    EXPECT_TRUE(exists(path("home/.config/menus/applications-merged/Valdrix 3.0.menu")));
    EXPECT_TRUE(exists(path("home/.local/state/valdrix/registry")));
    const QString uninstallEntry =
        read(path("home/.local/share/applications/Valdrix 3.0/Uninstall Valdrix 3.0.desktop"));
    EXPECT_TRUE(uninstallEntry.contains("\nExec=" + system + "/uninstallvdx3.exe\n"))
        << uninstallEntry.toStdString();
}

// A folder typed in a form that is not clean is taken in its one clean
// form: the record holds that, and the removal finds every part of ours by
// it. A record written in such a form is read clean as well.
TEST_F(OursTest, FolderInANonCleanFormIsTakenClean) {
    QDir().mkpath(path("home/Programs/x"));
    const QString forms[] = {installDir() + "/", path("home/Programs//Valdrix 3.0"),
                             path("home/Programs/./Valdrix 3.0"),
                             path("home/Programs/x/../Valdrix 3.0"), "recorded with a slash"};
    for (const QString& form : forms) {
        SCOPED_TRACE(form.toStdString());
        const bool recorded = form == "recorded with a slash";
        runSetupInto(recorded ? QString() : form);
        EXPECT_EQ(record("dirinst"), installDir());
        if (recorded)
            setRecord("dirinst", installDir() + "/");
        uninstall::Form1* u = runUninstaller(false);
        EXPECT_TRUE(u->failures().isEmpty()) << u->failures().join("\n").toStdString();
        EXPECT_EQ(u->ui()->Label2->text(), "Valdrix 3.0 removed with success");
        for (const QString& part : parts())
            EXPECT_FALSE(exists(part)) << part.toStdString();
        EXPECT_FALSE(exists(installDir()));
        EXPECT_FALSE(recordKey());
    }
}

// A file of the user's in the submenu's folder whose name is not valid
// UTF-8 keeps the folder, and is no failure of the removal.
TEST_F(OursTest, UsersFileNamedInOtherBytesKeepsTheMenuFolder) {
    installProduct();
    const QByteArray raw = QFile::encodeName(menuFolder()) + "/not\xe9s.desktop";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    uninstall::Form1* u = runUninstaller(false);
    EXPECT_TRUE(u->failures().isEmpty()) << u->failures().join("\n").toStdString();
    EXPECT_EQ(::access(raw.constData(), F_OK), 0);
    for (const QString& entry : shortcutEntries())
        EXPECT_FALSE(exists(entry)) << entry.toStdString();
    ::unlink(raw.constData()); // which the sandbox's clean-up cannot name
}

// XDG folders given in a form that is not clean are recorded in their clean
// form, which a later run with other XDG folders can use.
TEST_F(OursTest, XdgFoldersAreRecordedClean) {
    outsideSandbox({{"XDG_DATA_HOME", QFile::encodeName(path("data1")) + "/./x/..//"},
                    {"XDG_CONFIG_HOME", QFile::encodeName(path("config1")) + "//"},
                    {"XDG_STATE_HOME", QFile::encodeName(path("state"))}});
    QDir().mkpath(path("data1/x"));
    installProduct();
    EXPECT_EQ(record("sysdir"), path("data1/valdrix/windows/system32"));
    EXPECT_EQ(record("UninstallString"), path("data1/valdrix/windows/system32/uninstallvdx3.exe"));
    EXPECT_EQ(record("lnkmendir"), path("data1/applications/Valdrix 3.0"));
    EXPECT_EQ(record("mergedmenu"), path("config1/menus/applications-merged/Valdrix 3.0.menu"));
    setEnvironment({{"XDG_DATA_HOME", {}}, {"XDG_CONFIG_HOME", {}}});
    uninstall::Form1* u = runUninstaller(false);
    EXPECT_TRUE(u->failures().isEmpty()) << u->failures().join("\n").toStdString();
    EXPECT_FALSE(exists(path("data1/valdrix/windows/system32/ripvdx3")));
    EXPECT_FALSE(exists(path("data1/applications/Valdrix 3.0")));
    EXPECT_FALSE(exists(path("config1/menus/applications-merged/Valdrix 3.0.menu")));
}

// A record whose places name folders of the user's, holding files named as
// ours: neither the repair nor the removal deletes or overwrites any of
// them. A place that is not where setup puts its part is refused (listed,
// never a success while a part of setup's is left) or, where setup's own
// place follows from another recorded one, that place is used.
TEST_F(OursTest, RecordedPlacesOfTheUsersKeepTheUsersFiles) {
    struct Case {
        const char* what;
        QList<std::pair<const char*, QString>> record; // values, under home/Documents
        QStringList mine;                              // the user's files there
    };
    const QByteArray ourMenu = "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n"
                               "    <Name>Valdrix 3.0</Name>\n";
    const QList<Case> cases = {
        {"restore folder",
         {{"ripdir", "ripvdx3"}},
         {"ripvdx3/rip.cab", "ripvdx3/expand.exe", "ripvdx3/rip.cab.part",
          "ripvdx3/move/thesis.odt", "ripvdx3/move/guide.htm"}},
        {"system folder not where setup puts it",
         {{"sysdir", "system32"}, {"ripdir", "system32/ripvdx3"}},
         {"system32/msowc.dll", "system32/ripvdx3/rip.cab", "system32/ripvdx3/expand.exe",
          "system32/ripvdx3/move/valdrix3.0.exe"}},
        {"system folder through a link",
         {{"sysdir", "data/valdrix/windows/system32"},
          {"ripdir", "data/valdrix/windows/system32/ripvdx3"}},
         {"real/windows/system32/msowc.dll", "real/windows/system32/ripvdx3/rip.cab",
          "real/windows/system32/ripvdx3/move/valdrix3.0.exe"}},
        {"menu folder",
         {{"lnkmendir", "Valdrix 3.0"}},
         {"Valdrix 3.0/Guide.desktop", "Valdrix 3.0/notes.txt"}},
        {"directory entry",
         {{"menudirectory", "Valdrix 3.0.directory"}},
         {"Valdrix 3.0.directory"}},
        {"merged menu", {{"mergedmenu", "Valdrix 3.0.menu"}}, {"Valdrix 3.0.menu"}},
        {"settings", {{"settings", "Valdrix 3.0.ini"}}, {"Valdrix 3.0.ini"}},
        {"desktop", {{"lnkdesdir", ""}}, {"Valdrix 3.0.desktop"}},
        {"icon", {{"icon", "graph07.png"}}, {"graph07.png"}},
    };
    const QString docs = path("home/Documents");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(docs).removeRecursively();
        installProduct();
        ASSERT_TRUE(platform::SaveSetting("Valdrix 3.0", "s", "k", "v"));
        const QString settings = platform::IniSettingsStore::fileFor("Valdrix 3.0");
        for (const QString& name : c.mine)
            write(docs + "/" + name,
                  name.endsWith(".menu") ? ourMenu : "the user's own " + name.toUtf8());
        if (QString(c.what) == "system folder through a link") {
            QDir().mkpath(docs + "/data/valdrix");
            ASSERT_TRUE(QFile::link(docs + "/real/windows", docs + "/data/valdrix/windows"));
        }
        for (const auto& [name, value] : c.record)
            setRecord(name, QDir::cleanPath(docs + "/" + value));
        const QMap<QString, QByteArray> canary = snapshot(docs);
        const auto setupsParts = [&] {
            QStringList all = parts();
            all << installDir() << settings << systemFolder() + "/ripvdx3/rip.cab";
            QStringList left;
            for (const QString& part : all)
                if (exists(part))
                    left << part;
            return left;
        };

        QFile::remove(installDir() + "/valdrix 3.0.exe");
        uninstall::ResetProgramValues();
        install::resetProgramEnded();
        {
            uninstall::Form1 r;
            ASSERT_TRUE(r.Form_Load());
            r.ui()->Option2->setChecked(true);
            r.on_Command5_clicked();
            tickWhile([&] { return r.timer2On(); }, [&] { r.on_Timer2_timeout(); },
                      "the repair's extraction");
            if (!r.failures().isEmpty())
                dialogs.expectMessage(Answer::Ok);
            r.on_Timer3_timeout();
            EXPECT_TRUE(snapshot(docs) == canary) << "the repair changed a file of the user's";
            if (r.failures().isEmpty()) {
                EXPECT_TRUE(exists(installDir() + "/valdrix 3.0.exe"));
                EXPECT_EQ(setupsParts().size(), parts().size() + 3);
            }
        }
        uninstall::ResetProgramValues();
        install::resetProgramEnded();
        uninstall::Form1 u;
        ASSERT_TRUE(u.Form_Load());
        u.on_Command5_clicked();
        if (!u.failures().isEmpty())
            dialogs.expectMessage(Answer::Ok);
        u.on_Timer1_timeout();
        EXPECT_TRUE(snapshot(docs) == canary) << "the removal changed a file of the user's";
        const QStringList left = setupsParts();
        if (!left.isEmpty()) {
            EXPECT_EQ(u.ui()->Label2->text(), "Valdrix 3.0 not completely removed")
                << "left: " << left.join(", ").toStdString();
        }
        EXPECT_EQ(u.failures().isEmpty(), left.isEmpty()) << u.failures().join("\n").toStdString();
        // What the removal left goes before the next round.
        QDir(installDir()).removeRecursively();
        QDir(systemFolder() + "/ripvdx3").removeRecursively();
        for (const QString& part : left)
            QFile::remove(part);
        QDir(menuFolder()).removeRecursively();
        if (recordKey())
            platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine)
                .deleteKey(install::kUninstallKey);
        uninstall::ResetProgramValues();
        install::resetProgramEnded();
    }
}

// What a setup, cabinet maker, repair or extractor killed at any instant
// leaves in the restore set is the removal's to take: a part of a cabinet,
// members in the working folder, the extractor's scratch folder. So is
// anything else there: the restore folder is ours by its place.
TEST_F(OursTest, LeftoversOfKilledToolsAndAllElseInTheRestoreFolderGo) {
    for (const bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "with a file of another" : "only leftovers");
        installProduct();
        const QString restore = systemFolder() + "/ripvdx3";
        QByteArray part = read(restore + "/rip.cab");
        part.truncate(part.size() / 3);
        write(restore + "/.rip.cab-a1B2c3", part);
        write(restore + "/.rip.cab-Zz9yX8", "");
        write(restore + "/move/valdrix3.0.exe", "a member from an older restore set");
        write(restore + "/move/guide.htm", read(installDir() + "/guide/guide.htm"));
        write(restore + "/move/.expand-Q1w2E3/0", "half a member");
        write(restore + "/move/.expand-Q1w2E3/17", "");
        if (foreign)
            write(restore + "/move/notes.txt", "not ours");
        uninstall::Form1* u = runUninstaller(false);
        EXPECT_FALSE(exists(restore));
        EXPECT_TRUE(u->failures().isEmpty()) << u->failures().join("\n").toStdString();
        EXPECT_EQ(u->ui()->Label2->text(), "Valdrix 3.0 removed with success");
    }
}

// The program's settings go wherever the sessions of setup and of the
// removal keep them, whether or not the submenu was made; a settings file
// that is not a plain file is not opened, and is listed.
TEST_F(OursTest, SettingsGoWhereverTheSessionsKeptThem) {
    for (const bool menu : {true, false}) {
        SCOPED_TRACE(menu ? "with the submenu" : "without the submenu");
        outsideSandbox({{"XDG_CONFIG_HOME", QFile::encodeName(path("config1"))},
                        {"XDG_STATE_HOME", QFile::encodeName(path("state"))}});
        installProduct(true, menu);
        ASSERT_TRUE(platform::SaveSetting("Valdrix 3.0", "s", "k", "setup's session"));
        setEnvironment({{"XDG_CONFIG_HOME", QFile::encodeName(path("config2"))}});
        ASSERT_TRUE(platform::SaveSetting("Valdrix 3.0", "s", "k", "this session"));
        uninstall::Form1* u = runUninstaller(false);
        EXPECT_TRUE(u->failures().isEmpty()) << u->failures().join("\n").toStdString();
        EXPECT_FALSE(exists(path("config1/Valdrix 3.0.ini")));
        EXPECT_FALSE(exists(path("config2/Valdrix 3.0.ini")));
        EXPECT_EQ(u->ui()->Label2->text(), "Valdrix 3.0 removed with success");
    }
    installProduct();
    const QString settings = platform::IniSettingsStore::fileFor("Valdrix 3.0");
    ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    uninstall::Form1* u = runUninstaller(false, true);
    EXPECT_EQ(u->failures(), QStringList{"the file " + settings +
                                         ", left in place: it is no settings file of "
                                         "Valdrix 3.0"});
    EXPECT_EQ(u->ui()->Label2->text(), "Valdrix 3.0 not completely removed");
}
