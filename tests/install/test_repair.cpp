#include "tests/install/installfixture.h"

#include "install/cabtools/cabinet.h"
#include "install/common/programfolder.h"
#include "install/common/record.h"

#include "install/common/module1.h"
#include "install/common/programend.h"
#include "install/setup/form1.h"
#include "install/setup/module1.h"
#include "install/uninstall/form1.h"
#include "install/uninstall/module1.h"
#include "platform/system/locations.h"
#include "platform/system/registry.h"

#include "ui_form1.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using platform::ui::Answer;
using platform::ui::Icon;

class RepairTest : public InstallTest {
protected:
    // Chooses REPAIR and runs the extraction to its end; returns the ticks.
    int repair(uninstall::Form1& f) {
        EXPECT_TRUE(f.Form_Load());
        f.ui()->Option2->setChecked(true);
        f.on_Command5_clicked();
        return tickWhile([&] { return f.timer2On(); }, [&] { f.on_Timer2_timeout(); },
                         "the repair's extraction");
    }
    QString work() const { return systemFolder() + "/ripvdx3/move"; }
    QString menu() const { return path("home/.local/share/applications/Valdrix 3.0"); }
    // Where each payload file lives once installed.
    QMap<QString, QString> installedPlaces() const {
        QMap<QString, QString> m;
        for (const char* n : {"graph07.ico", "errimage.jpg", "noimage.jpg", "filemove.avi",
                              "valdrix.ico", "valdrix 3.0.exe"})
            m[n] = installDir() + "/" + n;
        for (const QString& g : guideNames())
            m["guide/" + g] = installDir() + "/guide/" + g;
        for (const char* n : {"msowc.dll", "comdlg32.ocx", "mscomctl.ocx", "mscomct2.ocx"})
            m[n] = systemFolder() + "/" + n;
        m["msv/msvbvm60.dll"] = systemFolder() + "/msvbvm60.dll";
        return m;
    }
};

TEST_F(RepairTest, DamagedInstallationComesBackWhole) {
    QMap<QString, QByteArray> files = installProduct();
    // Damage: files gone, files changed, the guide gone, a shortcut gone.
    QFile::remove(installDir() + "/valdrix 3.0.exe");
    write(installDir() + "/graph07.ico", "broken");
    QDir(installDir() + "/guide").removeRecursively();
    QFile::remove(systemFolder() + "/msowc.dll");
    QFile::remove(path("home/Desktop/Valdrix 3.0.desktop"));
    QDir(menu()).removeRecursively();
    write(installDir() + "/Yearly Balance Sheets.mdb", "db"); // no databases page on this road

    uninstall::Form1 f;
    int ticks = repair(f);
    EXPECT_GE(ticks, 1);
    EXPECT_EQ(f.ui()->Frame6->title(), "Restoring files . . .");
    EXPECT_EQ(f.topPage(), "Frame4");
    EXPECT_FALSE(f.timer2On());
    EXPECT_TRUE(f.timer3On());
    EXPECT_EQ(f.expand(), 0);
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();

    // Every file byte for byte, the executable bit with it.
    QMap<QString, QString> places = installedPlaces();
    for (auto it = places.begin(); it != places.end(); ++it)
        EXPECT_EQ(read(it.value()), files[it.key()]) << it.key().toStdString();
    EXPECT_TRUE(QFile(installDir() + "/valdrix 3.0.exe").permissions() & QFile::ExeOwner);
    EXPECT_EQ(read(installDir() + "/Yearly Balance Sheets.mdb"), "db");
    EXPECT_TRUE(exists(path("home/Desktop/Valdrix 3.0.desktop")));
    for (const char* l : {"Valdrix 3.0.desktop", "Guide.desktop", "Uninstall Valdrix 3.0.desktop"})
        EXPECT_TRUE(exists(menu() + "/" + l)) << l;
    // The restore set stays for another repair; the working folder goes.
    EXPECT_EQ(QDir(systemFolder() + "/ripvdx3")
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"expand.exe", "rip.cab"}));
    EXPECT_TRUE(recordKey());

    // The bar: 15, then 50 a tick, then 23 equal steps (one a restored
    // file) to 5980.
    QList<float> steps = f.barSteps();
    ASSERT_EQ(steps.size(), 1 + ticks + 23);
    EXPECT_EQ(steps[0], 15.0f);
    EXPECT_EQ(steps[ticks], 15.0f + 50.0f * ticks);
    EXPECT_NEAR(f.step(), (5980.0f - (15.0f + 50.0f * ticks)) / 23.0f, 1e-3);
    EXPECT_NEAR(f.barWidth(), 5980.0f, 0.01f);

    f.on_Timer3_timeout();
    EXPECT_FALSE(f.timer3On());
    EXPECT_EQ(f.topPage(), "Frame5");
    EXPECT_EQ(f.ui()->Label2->text(), "Valdrix 3.0 repaired with success");
    EXPECT_EQ(f.ui()->Label6->text(), "The software is now ready to be used again.");
    EXPECT_FALSE(f.ui()->Label6->isHidden());
    EXPECT_TRUE(f.ui()->Text2->isHidden());
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(RepairTest, MissingInstallFolderIsMadeAgain) {
    QMap<QString, QByteArray> files = installProduct(false, false);
    QDir(installDir()).removeRecursively();
    uninstall::Form1 f;
    repair(f);
    EXPECT_EQ(f.dirFound, 0);
    EXPECT_EQ(read(installDir() + "/valdrix 3.0.exe"), files["valdrix 3.0.exe"]);
    EXPECT_EQ(read(installDir() + "/guide/guide.htm"), files["guide/guide.htm"]);
    EXPECT_FALSE(exists(path("home/Desktop/Valdrix 3.0.desktop"))); // lnkdes "0"
    EXPECT_FALSE(exists(menu()));
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
}

// What a cut-short repair left in the working folder (members as the
// extractor writes them, its scratch folder) is cleared first and never
// copied back; a file that is not the repair's keeps the folder as it is:
// the repair does not extract beside it, and says so.
TEST_F(RepairTest, StaleWorkingFolderIsClearedFirst) {
    QMap<QString, QByteArray> files = installProduct();
    write(work() + "/valdrix3.0.exe", "stale");
    write(work() + "/.expand-aB3dE6/4", "half a member");
    QFile::remove(installDir() + "/valdrix 3.0.exe");
    {
        uninstall::Form1 f;
        repair(f);
        EXPECT_EQ(read(installDir() + "/valdrix 3.0.exe"), files["valdrix 3.0.exe"]);
        EXPECT_FALSE(exists(work()));
        EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join("\n").toStdString();
    }
    install::resetProgramEnded();
    uninstall::ResetProgramValues();
    write(work() + "/valdrix3.0.exe", "stale");
    write(work() + "/stray.txt", "not the repair's");
    QFile::remove(installDir() + "/valdrix 3.0.exe");
    uninstall::Form1 f;
    repair(f);
    EXPECT_EQ(read(work() + "/stray.txt"), "not the repair's");
    EXPECT_FALSE(exists(work() + "/valdrix3.0.exe"));
    EXPECT_FALSE(exists(installDir() + "/valdrix 3.0.exe"));
    ASSERT_FALSE(f.failures().isEmpty());
    EXPECT_EQ(f.failures()[0], "the working folder " + work() +
                                   " (it holds files that are not the repair's: left as they are)");
    dialogs.expectMessage(Answer::Ok);
    f.on_Timer3_timeout();
    EXPECT_EQ(f.ui()->Label2->text(), "Valdrix 3.0 repaired with errors");
}

TEST_F(RepairTest, NothingExtractedIsListedBeforeTheFinishPage) {
    installProduct();
    QFile::remove(systemFolder() + "/ripvdx3/rip.cab");
    write(work() + "/valdrix3.0.exe", "stale"); // must not be copied back
    // What is in place as setup packed it needs nothing and is not listed.
    write(installDir() + "/valdrix 3.0.exe", "damaged");
    QFile::remove(installDir() + "/graph07.ico");
    uninstall::Form1 f;
    repair(f);
    EXPECT_EQ(read(installDir() + "/valdrix 3.0.exe"), "damaged");
    EXPECT_EQ(f.failures(),
              (QStringList{"the restore files (rip.cab)", "valdrix 3.0.exe", "graph07.ico"}));
    EXPECT_NEAR(f.barWidth(), 5980.0f, 0.01f); // a step a file whether or not copied
    dialogs.expectMessage(Answer::Ok);
    f.on_Timer3_timeout();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, "Attention");
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Exclamation);
    // The program leads the files that could not be restored.
    EXPECT_EQ(dialogs.messages()[0].text, "The repair could not restore:\nthe restore files "
                                          "(rip.cab)\nvaldrix 3.0.exe\ngraph07.ico");
    EXPECT_EQ(f.topPage(), "Frame5");
    EXPECT_EQ(f.ui()->Label2->text(), "Valdrix 3.0 repaired with errors");
}

TEST_F(RepairTest, NoExtractorStillFinishes) {
    installProduct();
    QFile::remove(systemFolder() + "/ripvdx3/expand.exe");
    uninstall::Form1 f;
    EXPECT_EQ(repair(f), 1); // pid 0 is no process
    EXPECT_NEAR(f.barWidth(), 5980.0f, 0.01f);
    EXPECT_NEAR(f.step(), (5980.0f - 65.0f) / 23.0f, 1e-3);
    dialogs.expectMessage(Answer::Ok);
    f.on_Timer3_timeout();
    EXPECT_EQ(f.topPage(), "Frame5");
}

TEST_F(RepairTest, OnlyTheSystemFolderWithoutAValidatedInstallFolder) {
    QMap<QString, QByteArray> files = installProduct();
    const platform::Locations& l = platform::Locations::instance();
    QString home = l.homeFolder();
    QString cases[] = {home, sandbox(), "/", path("home/Programs/Valdrix")};
    for (const QString& dirinst : cases) {
        SCOPED_TRACE(dirinst.toStdString());
        setRecord("dirinst", dirinst);
        QFile::remove(systemFolder() + "/msowc.dll");
        uninstall::Form1 f;
        repair(f);
        EXPECT_EQ(read(systemFolder() + "/msowc.dll"), files["msowc.dll"]);
        EXPECT_FALSE(exists(dirinst + "/graph07.ico"));
        EXPECT_FALSE(exists(dirinst + "/guide"));
        ASSERT_FALSE(f.failures().isEmpty());
        EXPECT_EQ(f.failures()[0],
                  "the install folder " + dirinst + " (not restored: its name is not Valdrix 3.0)");
        dialogs.expectMessage(Answer::Ok);
        f.on_Timer3_timeout();
    }
    // A link in place of the install folder is not written through.
    QDir().rename(installDir(), path("home/Programs/Real"));
    QFile::link(path("home/Programs/Real"), installDir());
    QFile::remove(path("home/Programs/Real/graph07.ico"));
    setRecord("dirinst", installDir());
    uninstall::Form1 f;
    repair(f);
    EXPECT_FALSE(exists(path("home/Programs/Real/graph07.ico")));
    dialogs.expectMessage(Answer::Ok);
    f.on_Timer3_timeout();

    EXPECT_EQ(f.failures()[0],
              "the install folder " + installDir() + " (not restored: it is a symbolic link)");
    // The advice for a refused folder works: the removal leaves it and
    // clears the way, and setup installs into another.
    EXPECT_EQ(f.ui()->Label6->text(), "Remove Valdrix 3.0, then run setup again.");
    uninstall::ResetProgramValues();
    install::resetProgramEnded();
    {
        uninstall::Form1 u;
        ASSERT_TRUE(u.Form_Load());
        u.on_Command5_clicked();
        EXPECT_EQ(u.failures(), QStringList{"the folder " + installDir() +
                                            ", left in place: it is a symbolic link"});
        dialogs.expectMessage(Answer::Ok);
        u.on_Timer1_timeout();
    }
    EXPECT_TRUE(QFileInfo(installDir()).isSymLink());
    makePayload();
    setup::ResetProgramValues();
    setup::Form1 s;
    ASSERT_TRUE(s.Form_Load());
    s.on_Command1_clicked();
    s.findChild<QLineEdit*>("Text1")->setText(path("home/Other/Valdrix 3.0"));
    QDir().mkpath(path("home/Other"));
    s.on_Command4_clicked();
    s.on_Command9_clicked();
    tickWhile([&] { return s.timerOn(); }, [&] { s.on_Timer1_timeout(); }, "setup's copying");
    EXPECT_TRUE(s.failures().isEmpty()) << s.failures().join(", ").toStdString();
    EXPECT_EQ(record("dirinst"), path("home/Other/Valdrix 3.0"));
}

TEST_F(RepairTest, FlagsCountOnlyAsTheNumberOne) {
    EXPECT_TRUE(uninstall::IsOne("1"));
    EXPECT_FALSE(uninstall::IsOne("0"));
    EXPECT_FALSE(uninstall::IsOne(""));
    EXPECT_FALSE(uninstall::IsOne("yes"));
}

// A restore folder that is not a folder of the user's own (a link to one of
// the user's folders, another user's folder) is neither written nor emptied:
// the repair lists it and takes nothing from it.
TEST_F(RepairTest, RestoreFolderThatIsNotOursIsLeftAlone) {
    installProduct();
    const QString restore = systemFolder() + "/ripvdx3";
    ASSERT_TRUE(QDir(restore).removeRecursively());
    // The user's own folder, holding what a restore set would.
    for (const char* name : {"move/a.txt", "move/b.txt", "move/c.txt", "move/valdrix3.0.exe",
                             "move/guide.htm", "rip.cab", "expand.exe"})
        write(QString("home/mine/") + name, QByteArray("mine: ") + name);
    const QMap<QString, QByteArray> canary = snapshot(path("home/mine"));
    QFile::remove(installDir() + "/valdrix 3.0.exe");

    QStringList cases{"link"};
    if (::geteuid() == 0)
        cases << "another user's folder"; // only root can make one
    for (const QString& c : cases) {
        SCOPED_TRACE(c.toStdString());
        if (c == "link") {
            ASSERT_TRUE(QFile::link(path("home/mine"), restore));
        } else {
            ASSERT_TRUE(QFile::remove(restore));
            ASSERT_TRUE(QDir().rename(path("home/mine"), restore));
            ASSERT_EQ(::chown(QFile::encodeName(restore).constData(), 65534, 65534), 0);
        }
        uninstall::Form1 f;
        repair(f);
        if (c != "link") {
            ASSERT_EQ(::chown(QFile::encodeName(restore).constData(), 0, 0), 0);
            ASSERT_TRUE(QDir().rename(restore, path("home/mine")));
        }
        EXPECT_EQ(snapshot(path("home/mine")), canary);
        ASSERT_FALSE(f.failures().isEmpty());
        EXPECT_EQ(f.failures()[0],
                  "the restore folder " + restore + " (not a plain folder of yours)");
        EXPECT_FALSE(exists(installDir() + "/valdrix 3.0.exe")); // nothing taken from there
        dialogs.expectMessage(Answer::Ok);
        f.on_Timer3_timeout();
        EXPECT_EQ(f.ui()->Label2->text(), "Valdrix 3.0 repaired with errors");
    }
}

// A link in place of the working folder goes itself; the folder it points
// to stays as it was and the repair works in a folder of its own.
TEST_F(RepairTest, WorkingFolderLinkIsReplacedNotFollowed) {
    QMap<QString, QByteArray> files = installProduct();
    for (const char* name : {"a.txt", "b.txt", "c.txt", "valdrix3.0.exe", "guide.htm"})
        write(QString("home/mine/") + name, QByteArray("mine: ") + name);
    const QMap<QString, QByteArray> canary = snapshot(path("home/mine"));
    ASSERT_TRUE(QFile::link(path("home/mine"), work()));
    QFile::remove(installDir() + "/valdrix 3.0.exe");
    uninstall::Form1 f;
    repair(f);
    EXPECT_EQ(snapshot(path("home/mine")), canary);
    EXPECT_EQ(read(installDir() + "/valdrix 3.0.exe"), files["valdrix 3.0.exe"]);
    EXPECT_FALSE(exists(work()));
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
}

// A repair that refuses the install folder leaves the shortcuts as they
// were, rather than pointing them into the refused folder.
TEST_F(RepairTest, RefusedInstallFolderLeavesTheShortcuts) {
    installProduct();
    const QString desktop = path("home/Desktop/Valdrix 3.0.desktop");
    const QByteArray desktopEntry = read(desktop);
    const QMap<QString, QByteArray> menuEntries = snapshot(menu());
    ASSERT_EQ(menuEntries.size(), 3);
    for (const QString& dirinst : {QString(), QString("/"), path("home")}) {
        SCOPED_TRACE(dirinst.toStdString());
        setRecord("dirinst", dirinst);
        uninstall::Form1 f;
        repair(f);
        EXPECT_EQ(read(desktop), desktopEntry);
        EXPECT_EQ(snapshot(menu()), menuEntries);
        dialogs.expectMessage(Answer::Ok);
        f.on_Timer3_timeout();
    }
}

// A repair that cannot bring the program back (its folder cannot be made,
// or the restore set lacks it) leaves the shortcuts as they were and says
// so, rather than pointing them at a program that is not there.
TEST_F(RepairTest, ShortcutsStayWhenTheProgramCannotBeRestored) {
    const QString line = "the shortcuts, left as they were: the program could not be restored";
    for (const char* fault : {"folder cannot be made", "no cabinet"}) {
        SCOPED_TRACE(fault);
        installProduct();
        const QMap<QString, QByteArray> desktop = snapshot(path("home/Desktop"));
        const QMap<QString, QByteArray> entries = snapshot(menu());
        const QString fs(fault);
        if (fs == "no cabinet") {
            QFile::remove(installDir() + "/valdrix 3.0.exe");
            QFile::remove(systemFolder() + "/ripvdx3/rip.cab");
        } else {
            QDir(installDir()).removeRecursively();
            ASSERT_TRUE(
                QFile::setPermissions(path("home/Programs"), QFile::ReadOwner | QFile::ExeOwner));
        }
        uninstall::Form1 f;
        {
            OrdinaryRights ordinary;
            repair(f);
        }
        QFile::setPermissions(path("home/Programs"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_FALSE(exists(installDir() + "/valdrix 3.0.exe"));
        EXPECT_EQ(snapshot(path("home/Desktop")), desktop);
        EXPECT_EQ(snapshot(menu()), entries);
        EXPECT_TRUE(f.failures().contains(line)) << f.failures().join("\n").toStdString();
        dialogs.expectMessage(Answer::Ok);
        f.on_Timer3_timeout();
        EXPECT_EQ(f.ui()->Label2->text(), "Valdrix 3.0 repaired with errors");
        // Clean up for the next round.
        QDir(installDir()).removeRecursively();
        platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine)
            .deleteKey(install::kUninstallKey);
        install::resetProgramEnded();
        uninstall::ResetProgramValues();
    }
}

// The finish page's advice after a failed repair works: removing and
// running setup again gives a whole installation.
TEST_F(RepairTest, AdviceAfterAFailedRepairWorks) {
    installProduct();
    QFile::remove(installDir() + "/valdrix 3.0.exe");
    QFile::remove(systemFolder() + "/ripvdx3/rip.cab");
    {
        uninstall::Form1 f;
        repair(f);
        dialogs.expectMessage(Answer::Ok);
        f.on_Timer3_timeout();
        EXPECT_EQ(f.ui()->Label6->text(), "Remove Valdrix 3.0, then run setup again.");
    }
    install::resetProgramEnded();
    uninstall::ResetProgramValues();
    uninstall::Form1 f;
    ASSERT_TRUE(f.Form_Load());
    f.on_Command5_clicked();
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
    f.on_Timer1_timeout();
    setup::ResetProgramValues();
    const QMap<QString, QByteArray> files = installProduct();
    EXPECT_EQ(read(installDir() + "/valdrix 3.0.exe"), files["valdrix 3.0.exe"]);
}

namespace {

// What a cabinet file says of itself: its members, and the data blocks of
// its one folder, where they lie in the file.
struct CabinetLayout {
    struct Member {
        QString name;
        quint32 size = 0;   // as the listing gives it
        quint32 offset = 0; // in the folder's uncompressed data
        int header = 0;     // where its listing entry starts in the file
    };
    struct Block {
        int at = 0; // where the block starts in the file
        int data = 0;
        quint32 start = 0; // first uncompressed byte
        int uncompressed = 0;
    };
    QList<Member> members;
    QList<Block> blocks;

    static quint32 u32(const QByteArray& b, int at) {
        return quint8(b[at]) | quint8(b[at + 1]) << 8 | quint8(b[at + 2]) << 16 |
               quint32(quint8(b[at + 3])) << 24;
    }
    static int u16(const QByteArray& b, int at) { return quint8(b[at]) | quint8(b[at + 1]) << 8; }

    explicit CabinetLayout(const QByteArray& cab) {
        const int files = int(u32(cab, 16)), fileCount = u16(cab, 28);
        EXPECT_EQ(u16(cab, 26), 1) << "one folder";
        EXPECT_EQ(u16(cab, 30), 0) << "no reserved areas";
        int at = files;
        for (int i = 0; i < fileCount; ++i) {
            Member m;
            m.header = at;
            m.size = u32(cab, at);
            m.offset = u32(cab, at + 4);
            const int end = cab.indexOf('\0', at + 16);
            m.name = QString::fromUtf8(cab.mid(at + 16, end - at - 16));
            members << m;
            at = end + 1;
        }
        at = int(u32(cab, 36));
        quint32 start = 0;
        for (int i = 0, n = u16(cab, 40); i < n; ++i) {
            Block b{at, u16(cab, at + 4), start, u16(cab, at + 6)};
            blocks << b;
            start += quint32(b.uncompressed);
            at += 8 + b.data;
        }
    }
    Member member(const QString& name) const {
        for (const Member& m : members)
            if (m.name == name)
                return m;
        ADD_FAILURE() << "no member " << name.toStdString();
        return {};
    }
};

} // namespace

// A restore set damaged in every way crossed with the repair: a file that
// did not come out of it whole and as setup packed it is never copied, so
// an intact file is never replaced by a worse one; every file that could
// not be restored from it is listed, the program first, with no success.
struct RestoreSetDamage {
    const char* what;
    // Damages the restore set in that folder; gives the members (names in
    // the cabinet) that cannot come out of it as setup packed them.
    std::function<QStringList(const QString& restore, const QString& scratch)> damage;
    const char* cause;   // the first line listed; %1 stands for the restore folder
    int deadline = 2400; // ticks of the extraction before it is stopped
};

void PrintTo(const RestoreSetDamage& d, std::ostream* os) {
    *os << d.what;
}

class RestoreSetDamageTest : public RepairTest,
                             public ::testing::WithParamInterface<RestoreSetDamage> {};

namespace {

QByteArray readAll(const QString& file) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return f.readAll();
}

void writeAll(const QString& file, const QByteArray& data) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    f.write(data);
}

// Packs the cabinet again from its own members, after `change` has worked
// on them in the scratch folder (in the cabinet's order).
void repack(const QString& restore, const QString& scratch,
            const std::function<void(QStringList& files)>& change) {
    const QString cab = restore + "/rip.cab";
    QDir().mkpath(scratch);
    const CabinetLayout layout(readAll(cab));
    cabtools::extractCabinet(cab, "*", scratch);
    QStringList files;
    for (const CabinetLayout::Member& m : layout.members)
        files << scratch + "/" + m.name;
    change(files);
    cabtools::makeCabinet(cab, files, true);
}

// The members that an extraction stopped in a block cannot give: those
// with data in it or after it.
QStringList fromBlockOn(const CabinetLayout& layout, const CabinetLayout::Block& block) {
    QStringList names;
    for (const CabinetLayout::Member& m : layout.members)
        if (m.offset + m.size > block.start)
            names << m.name;
    return names;
}

QStringList allMembers(const QString& restore) {
    return fromBlockOn(CabinetLayout(readAll(restore + "/rip.cab")), CabinetLayout::Block{});
}

const QString kProgram = QStringLiteral("valdrix 3.0.exe");
const QString kCabinetProgram = QStringLiteral("valdrix3.0.exe");

} // namespace

TEST_P(RestoreSetDamageTest, NeverReplacesAFileByAWorseOneAndListsWhatIsMissing) {
    const RestoreSetDamage& d = GetParam();
    QMap<QString, QByteArray> files = makePayload();
    // A program of a few hundred kilobytes spans many blocks of the
    // cabinet, as the real one does.
    QByteArray program = "#!/bin/sh\necho valdrix\nexit 0\n";
    for (int i = 0; program.size() < 300000; ++i)
        program += QByteArray::number(quint64(i) * 2654435761u % 1000003) + ' ';
    write(payload() + "/" + kProgram, program, true);
    files[kProgram] = program;
    runSetup();
    const QString restore = systemFolder() + "/ripvdx3";
    const QStringList lost = d.damage(restore, path("scratch"));
    ASSERT_FALSE(lost.isEmpty());
    uninstall::Form1::setExtractionDeadline(d.deadline);
    // Two files to restore: the program and the last one of the cabinet;
    // the others are intact.
    QFile::remove(installDir() + "/" + kProgram);
    QFile::remove(installDir() + "/guide/Corvanti.gif");
    const QMap<QString, QString> places = installedPlaces();
    QMap<QString, QByteArray> before;
    for (auto it = places.begin(); it != places.end(); ++it)
        before[it.key()] = read(it.value());

    uninstall::Form1 f;
    repair(f);
    uninstall::Form1::setExtractionDeadline(2400);
    EXPECT_FALSE(exists(restore + "/ran")) << "an extractor setup did not put there ran";
    // A file restored is what setup installed; one that could not be is as
    // it was before the repair, missing or intact. Only the missing ones are
    // listed: an intact one needs nothing.
    QStringList notRestored;
    for (const install::RestoredFile& r : install::RestoredFiles())
        if (lost.contains(r.source) &&
            (r.target == kProgram || r.target == QLatin1String("Corvanti.gif"))) {
            if (r.target == kProgram)
                notRestored.prepend(r.target);
            else
                notRestored << r.target;
        }
    for (auto it = places.begin(); it != places.end(); ++it) {
        const QString name = it.key().section('/', -1);
        const QByteArray now = read(it.value());
        if (notRestored.contains(name)) {
            EXPECT_EQ(now, before[it.key()]) << it.key().toStdString();
        } else {
            EXPECT_EQ(now, files[it.key()]) << it.key().toStdString();
        }
    }
    if (!notRestored.contains(kProgram)) {
        EXPECT_TRUE(QFile(installDir() + "/" + kProgram).permissions() & QFile::ExeOwner);
    }
    // Nothing half made stays in the working folder or beside the targets.
    EXPECT_FALSE(exists(work()));
    for (const QString& folder : {installDir(), installDir() + "/guide", systemFolder()})
        EXPECT_EQ(
            QDir(folder).entryList(QDir::Hidden | QDir::Files).filter(QRegularExpression("^\\.")),
            QStringList())
            << folder.toStdString();

    QStringList listed{QString(d.cause).arg(restore)};
    listed += notRestored;
    if (!exists(installDir() + "/" + kProgram))
        listed << "the shortcuts, left as they were: the program could not be restored";
    EXPECT_EQ(f.failures(), listed);
    dialogs.expectMessage(Answer::Ok);
    f.on_Timer3_timeout();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, "The repair could not restore:\n" + listed.join('\n'));
    EXPECT_EQ(f.ui()->Label2->text(), "Valdrix 3.0 repaired with errors");
}

INSTANTIATE_TEST_SUITE_P(
    Damages, RestoreSetDamageTest,
    ::testing::Values(
        RestoreSetDamage{"CutShort",
                         [](const QString& restore, const QString&) {
                             const QByteArray cab = readAll(restore + "/rip.cab");
                             const CabinetLayout layout(cab);
                             const int cut = int(cab.size()) - 702;
                             writeAll(restore + "/rip.cab", cab.left(cut));
                             for (const CabinetLayout::Block& b : layout.blocks)
                                 if (cut < b.at + 8 + b.data)
                                     return fromBlockOn(layout, b);
                             return QStringList();
                         },
                         "the restore files (rip.cab): %1/rip.cab is damaged"},
        RestoreSetDamage{"FlippedBytes",
                         [](const QString& restore, const QString&) {
                             QByteArray cab = readAll(restore + "/rip.cab");
                             const CabinetLayout layout(cab);
                             const CabinetLayout::Member m = layout.member(kCabinetProgram);
                             const quint32 middle = m.offset + m.size / 2;
                             for (const CabinetLayout::Block& b : layout.blocks)
                                 if (b.start <= middle &&
                                     middle < b.start + quint32(b.uncompressed)) {
                                     for (int i = 0; i < 4; ++i)
                                         cab[b.at + 8 + b.data / 2 + i] =
                                             char(~cab[b.at + 8 + b.data / 2 + i]);
                                     writeAll(restore + "/rip.cab", cab);
                                     return fromBlockOn(layout, b);
                                 }
                             return QStringList();
                         },
                         "the restore files (rip.cab): %1/rip.cab is damaged"},
        RestoreSetDamage{"MemberMissing",
                         [](const QString& restore, const QString& scratch) {
                             repack(restore, scratch, [&](QStringList& files) {
                                 files.removeAll(scratch + "/" + kCabinetProgram);
                             });
                             return QStringList{kCabinetProgram};
                         },
                         "the restore files (rip.cab): %1/rip.cab is damaged"},
        RestoreSetDamage{"MemberOfAnotherSize",
                         [](const QString& restore, const QString& scratch) {
                             repack(restore, scratch, [&](QStringList&) {
                                 const QString p = scratch + "/" + kCabinetProgram;
                                 const QByteArray data = readAll(p);
                                 writeAll(p, data.left(data.size() / 2));
                             });
                             return QStringList{kCabinetProgram};
                         },
                         "the restore files (rip.cab): %1/rip.cab is damaged"},
        RestoreSetDamage{"SizeChangedInTheListing",
                         [](const QString& restore, const QString&) {
                             QByteArray cab = readAll(restore + "/rip.cab");
                             const CabinetLayout layout(cab);
                             const int at = layout.member(kCabinetProgram).header;
                             cab[at + 1] = char(cab[at + 1] - 1); // 256 bytes fewer
                             writeAll(restore + "/rip.cab", cab);
                             return QStringList{kCabinetProgram};
                         },
                         "the restore files (rip.cab): %1/rip.cab is damaged"},
        // Not the cabinet's kind: refused before the extractor starts, not
        // waited for until the deadline, never followed.
        RestoreSetDamage{
            "CabinetIsANamedPipe",
            [](const QString& restore, const QString&) {
                const QStringList all = allMembers(restore);
                QFile::remove(restore + "/rip.cab");
                EXPECT_EQ(::mkfifo(QFile::encodeName(restore + "/rip.cab").constData(), 0600), 0);
                return all;
            },
            "the restore files (rip.cab): %1/rip.cab is not a plain file", 300},
        RestoreSetDamage{"CabinetIsALink",
                         [](const QString& restore, const QString& scratch) {
                             const QStringList all = allMembers(restore);
                             QDir().mkpath(scratch);
                             QFile::rename(restore + "/rip.cab", scratch + "/rip.cab");
                             QFile::link(scratch + "/rip.cab", restore + "/rip.cab");
                             return all;
                         },
                         "the restore files (rip.cab): %1/rip.cab is not a plain file"},
        RestoreSetDamage{"ExtractorMissing",
                         [](const QString& restore, const QString&) {
                             QFile::remove(restore + "/expand.exe");
                             return allMembers(restore);
                         },
                         "the extractor %1/expand.exe (missing or not executable)"},
        RestoreSetDamage{"ExtractorNotExecutable",
                         [](const QString& restore, const QString&) {
                             QFile::setPermissions(restore + "/expand.exe",
                                                   QFile::ReadOwner | QFile::WriteOwner);
                             return allMembers(restore);
                         },
                         "the extractor %1/expand.exe (missing or not executable)"},
        RestoreSetDamage{"ExtractorReplaced",
                         [](const QString& restore, const QString&) {
                             writeAll(restore + "/expand.exe",
                                      "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
                             return allMembers(restore);
                         },
                         "the extractor %1/expand.exe (not the one setup put there: not run)"},
        RestoreSetDamage{
            "ExtractorThatDoesNotEnd",
            [](const QString& restore, const QString&) {
                // As setup would have recorded it: it runs, and
                // is stopped at its deadline.
                writeAll(restore + "/expand.exe", "#!/bin/sh\nexec sleep 600\n");
                auto files = install::RecordedPackedFiles();
                files["expand.exe"] = install::Fingerprint(restore + "/expand.exe");
                platform::RegistryStore::forRoot(platform::RegistryStore::Root::LocalMachine)
                    .setValue(install::kUninstallKey, install::kPackedFilesValue,
                              platform::RegistryValue::fromText(install::PackedFilesText(files)));
                return allMembers(restore);
            },
            "the restore files (rip.cab): %1/expand.exe did not end within ten minutes and was "
            "stopped",
            40}),
    [](const ::testing::TestParamInfo<RestoreSetDamage>& info) {
        return std::string(info.param.what);
    });
