// Takes the user guide's pictures from the running program: it makes a
// sample database in a private sandbox, drives the windows through their
// handlers and saves what they show. Run by hand when the windows change:
//   guidepictures GUIDE_FOLDER [README_PICTURE]
// (the target guide-pictures runs it on the source tree). The program is
// shown where a user keeps it, /home/user/Valdrix 3.0: a mount namespace of
// this process alone lays an empty /home over the real one, so every path
// the windows show is real and nothing of the machine is touched.
#include "app/data/datafile.h"
#include "app/data/form2.h"
#include "app/data/form4.h"
#include "app/shell/chartdrawing.h"
#include "app/shell/form1.h"
#include "app/shell/form11.h"
#include "app/shell/forms.h"
#include "app/shell/programfiles/offscreenscreen.h"
#include "app/window/form6.h"
#include "platform/chart/gifwriter.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ticktree.h"
#include "platform/value/failure.h"

#include "ui_form1.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace valdrix;

namespace {

// Answers every box with Yes (or OK) and every picker with the next file.
class AnsweringDialogs : public platform::ui::Dialogs {
public:
    // Files that the next open pickers return, in order. main queues the database before it
    // presses the open button.
    QStringList files;
    // Runs before a box is answered; true answers No.
    std::function<bool(const QString&)> onMessage;
    // Logs each box's text to stderr, so a run shows which questions came up.
    platform::ui::Answer message(const QString& text, platform::ui::Buttons buttons,
                                 platform::ui::Icon, const QString&) override {
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        // The hook sees the text before the box is answered. It may also act while the box is up,
        // as the export step does when it saves the window.
        if (onMessage && onMessage(text))
            return platform::ui::Answer::No;
        // A box with only OK gets Ok; any other set of buttons gets Yes.
        return buttons == platform::ui::Buttons::Ok ? platform::ui::Answer::Ok
                                                    : platform::ui::Answer::Yes;
    }
    bool openFile(platform::ui::FileRequest& request) override {
        // With the queue empty the picker reports a cancel, as a user closing it would.
        if (files.isEmpty())
            return false;
        request.fileName = files.takeFirst();
        return true;
    }
    bool printDialog(QPrinter&) override { return false; }
};

// Runs the event loop for at least ms milliseconds, in slices of up to 20 ms, so timers, layouts
// and repaints catch up before a grab.
void settle(int ms = 300) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One balance sheet of the sample, with twelve figures in the order of the database row's numbers.
struct Sheet {
    const char* firm;
    const char* period;
    double figures[12]; // revenues .. share price
};

// Three firms, four years each, in thousands of euro.
const Sheet kSheets[] = {
    {"Alpina Foods",
     "2021",
     {812000, 98000, 61000, 42000, 30500, 88000, 402000, 905000, 241000, 388000, 120000, 14.2}},
    {"Alpina Foods",
     "2022",
     {868000, 104500, 66800, 45900, 33100, 93500, 415000, 948000, 252000, 409000, 120000, 15.8}},
    {"Alpina Foods",
     "2023",
     {931000, 118000, 77400, 53600, 38700, 97000, 431000, 1002000, 259000, 438000, 120000, 18.1}},
    {"Alpina Foods",
     "2024",
     {975500, 126200, 83900, 58800, 42600, 99800, 446000, 1051000, 268000, 470000, 120000, 19.6}},
    {"Borea Energy",
     "2021",
     {1450000, 301000, 188000, 131000, 96000, 41000, 1210000, 1920000, 402000, 701000, 310000,
      7.4}},
    {"Borea Energy",
     "2022",
     {1712000, 362000, 239000, 170000, 121000, 47000, 1268000, 2044000, 455000, 761000, 310000,
      8.9}},
    {"Borea Energy",
     "2023",
     {1598000, 318000, 201000, 140000, 99500, 44000, 1301000, 2071000, 431000, 805000, 310000,
      8.1}},
    {"Borea Energy",
     "2024",
     {1634000, 329000, 209500, 147000, 104000, 45500, 1334000, 2110000, 437000, 848000, 310000,
      8.6}},
    {"Cassia Textiles",
     "2021",
     {302000, 31000, 17800, 11900, 8300, 71000, 96000, 288000, 104000, 121000, 45000, 3.9}},
    {"Cassia Textiles",
     "2022",
     {318500, 33900, 19600, 13400, 9400, 74500, 99000, 301000, 108000, 129000, 45000, 4.3}},
    {"Cassia Textiles",
     "2023",
     {326000, 34700, 20100, 13800, 9700, 76000, 102000, 309000, 110000, 137000, 45000, 4.1}},
    {"Cassia Textiles",
     "2024",
     {341000, 37200, 22300, 15400, 10900, 78500, 105000, 322000, 113000, 146000, 45000, 4.6}},
};

// Creates the database file, then fills two tables through one recordset: Tab1 gets a slot for
// each firm and period, and Tab2 gets one row for each sheet with its figures, the unit and an
// exchange rate of 1.08. Each table is closed before the next one is opened.
void makeSampleDatabase(const QString& file) {
    CreateBalanceSheetDatabase(file);
    platform::Connection cn;
    platform::Recordset rs;
    cn.setConnectionString(platform::Connection::prefix() + file);
    cn.open();
    OpenTable(cn, rs, Tab1, platform::LockMode::Write);
    for (const Sheet& s : kSheets)
        TakeSlot(cn, rs, QString::fromUtf8(s.firm), QString::fromUtf8(s.period));
    rs.close();
    OpenTable(cn, rs, Tab2, platform::LockMode::Write);
    for (const Sheet& s : kSheets) {
        BalanceSheetRow row;
        row.firm = QString::fromUtf8(s.firm);
        row.period = QString::fromUtf8(s.period);
        for (int i = 0; i < 12; ++i)
            row.numbers[i] = s.figures[i];
        row.figuresIn = QStringLiteral("thousands of EURO");
        row.exchangeRate = 1.08;
        rs.addNew();
        WriteBalanceSheetRow(rs, row);
        rs.update();
    }
    rs.close();
    cn.close();
}

// The home that the pictures show. HOME is set to it once the private /home is mounted.
const char* const kUserHome = "/home/user";

// One write call must take the whole text; a failed open, a failed write or a short write all give
// false.
bool writeProcFile(const char* file, const QByteArray& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// An empty /home for this process alone (needs unprivileged user
// namespaces). Must run before any thread starts.
bool enterPrivateHome() {
    // The ids are read before unshare because, inside the new user namespace, ids not yet mapped
    // read as the overflow id.
    const QByteArray uid = QByteArray::number(getuid());
    const QByteArray gid = QByteArray::number(getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    // setgroups must be denied before an unprivileged process may write its gid_map. Each map line
    // "id id 1" maps the caller's own id onto itself, so files keep their owner.
    if (!writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map", uid + ' ' + uid + " 1") ||
        !writeProcFile("/proc/self/gid_map", gid + ' ' + gid + " 1"))
        return false;
    // / is first made recursively private so the tmpfs mount does not propagate out of this mount
    // namespace. The tmpfs then hides the real /home from this process.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", "/home", "tmpfs", MS_NOSUID | MS_NODEV, "mode=755") == 0;
}

// A folder that stays reachable once /home is covered: through an open
// descriptor of it.
QString keepReachable(const QString& folder) {
    // An O_PATH descriptor holds the folder itself rather than its path, so /proc/self/fd/N still
    // leads there after /home is covered. The descriptor stays open while the process runs. On
    // failure the result is an empty string.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY);
    return fd < 0 ? QString() : QStringLiteral("/proc/self/fd/%1").arg(fd);
}

// The output folder as a descriptor path, set once in main before any save.
QString g_out;

// Pending events are handled before the grab. A name ending in .gif goes through writeGif; any
// other name is written as JPEG at the given quality.
void save(QWidget* w, const QString& name, int quality = 88) {
    QApplication::processEvents();
    const QImage image = w->grab().toImage();
    if (name.endsWith(QLatin1String(".gif")))
        platform::writeGif(image, QDir(g_out).filePath(name));
    else
        image.save(QDir(g_out).filePath(name), "JPG", quality);
    std::fprintf(stderr, "saved %s (%dx%d)\n", qPrintable(name), image.width(), image.height());
}

// Gives the first node in nodes() order with matching text, or null. A period name shared by
// several firms would match the first firm's node, which is why sheetNode searches only one firm's
// children.
QTreeWidgetItem* node(Form1& main, const QString& text) {
    for (QTreeWidgetItem* n : main.treeView()->nodes())
        if (n->text(0) == text)
            return n;
    return nullptr;
}

// Null when the firm, or the period under it, is missing; callers then skip their step.
QTreeWidgetItem* sheetNode(Form1& main, const QString& firm, const QString& period) {
    QTreeWidgetItem* f = node(main, firm);
    for (int i = 0; f && i < f->childCount(); ++i)
        if (f->child(i)->text(0) == period)
            return f->child(i);
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 for a usage error; 1 when a setup step fails.
    if (argc < 2) {
        std::fprintf(stderr, "usage: guidepictures GUIDE_FOLDER [README_PICTURE]\n");
        return 2;
    }
    const QString guideFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString readmePicture =
        argc > 2 ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath() : QString();
    QDir().mkpath(guideFolder);
    // The executable's real path is resolved before /home is covered, since it may live there. Its
    // folder supplies the resource files.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Reached through descriptors: they may lie under /home.
    g_out = keepReachable(guideFolder);
    const QString readmeFolder =
        readmePicture.isEmpty() ? QString() : keepReachable(QFileInfo(readmePicture).path());
    const QString resources = keepReachable(QFileInfo(executable).path());
    if (g_out.isEmpty() || resources.isEmpty() ||
        (!readmePicture.isEmpty() && readmeFolder.isEmpty())) {
        std::fprintf(stderr, "guidepictures: cannot reach the output or program folder\n");
        return 1;
    }
    // Entered after the descriptors are open and before QApplication starts any thread, because
    // unshare of a user namespace fails in a multithreaded process.
    if (!enterPrivateHome()) {
        std::perror("guidepictures: no private /home (user namespaces are needed)");
        return 1;
    }
    qputenv("HOME", kUserHome);

    // Declared before app, so the screen file is removed only after the application object is
    // gone.
    QTemporaryDir screenFolder;
    offscreen::useDesktopSizedScreen(screenFolder.path());
    QApplication app(argc, argv);
    const platform::ui::FormsScope forms;
    // The sandbox (settings, temporary files, exchange drive) hides in the
    // private /home too; the windows never show it.
    const QString sandbox = QStringLiteral("/home/.sandbox");
    QDir().mkpath(sandbox);
    qputenv("VALDRIX_SANDBOX", sandbox.toLocal8Bit());
    platform::Locations::instance().reset();
    const QString program = QString::fromUtf8(kUserHome) + QStringLiteral("/Valdrix 3.0");
    QDir().mkpath(program);
    // Copies five resource files from the executable's folder, reached through its descriptor,
    // into the program folder the windows show.
    for (const char* f :
         {"noimage.jpg", "errimage.jpg", "graph07.ico", "valdrix.ico", "filemove.avi"})
        QFile::copy(QDir(resources).filePath(QString::fromUtf8(f)),
                    QDir(program).filePath(QString::fromUtf8(f)));
    platform::Locations::instance().setProgramFolder(program);
    AnsweringDialogs dialogs;
    platform::ui::setDialogs(&dialogs);

    const QString db = DatabaseFileInProgramFolder(YearlyDatabaseName);
    makeSampleDatabase(db);

    // Corvanti.gif: the maker's logo; 1.gif: the About window.
    platform::writeGif(makerLogo().toImage(), QDir(g_out).filePath(QStringLiteral("Corvanti.gif")));
    Form1& main = form1().get();
    main.show();
    settle();

    // 2: the create-database window.
    form2().get().show();
    settle();
    save(&form2().get(), QStringLiteral("2.jpg"));
    // Each window is unloaded after its picture, so the next step starts with it closed.
    form2().unload();

    // 3: the database opened, the information panel.
    dialogs.files << db;
    main.on_Command1_clicked();
    settle();
    // The first top-level node is made current and its click handler is called directly. If the
    // tree is empty the step is skipped.
    if (QTreeWidgetItem* root = main.treeView()->topLevelItem(0)) {
        main.treeView()->expandAll();
        main.treeView()->setCurrentItem(root);
        main.TreeView1_NodeClick(root);
    }
    settle();
    save(&main, QStringLiteral("3.jpg"));

    // 4: a balance sheet shown.
    if (QTreeWidgetItem* n =
            sheetNode(main, QStringLiteral("Alpina Foods"), QStringLiteral("2024"))) {
        main.treeView()->setCurrentItem(n);
        main.TreeView1_NodeClick(n);
    }
    settle();
    save(&main, QStringLiteral("4.jpg"));

    // 5: INSERT mode with a new balance sheet typed in.
    main.on_mnudatins_triggered();
    settle();
    const std::pair<QLineEdit*, const char*> typed[] = {
        {main.ui().Text11, "Cassia Textiles"},
        {main.ui().Text10, "2025"},
        {main.ui().Text9, "355000"},
        {main.ui().Text8, "39100"},
        {main.ui().Text5, "23800"},
        {main.ui().Text1, "16300"},
        {main.ui().Text2, "11500"},
        {main.ui().Text3, "80100"},
        {main.ui().Text4, "108000"},
        {main.ui().Text12, "331000"},
        {main.ui().Text13, "116000"},
        {main.ui().Text14, "152000"},
        {main.ui().Text15, "45000"},
        {main.ui().Text16, "4.8"},
    };
    for (const auto& [box, text] : typed)
        box->setText(QString::fromUtf8(text));
    // findText gives -1 when the unit is missing, and that index clears the combo's selection.
    main.ui().Combo1->setCurrentIndex(
        main.ui().Combo1->findText(QStringLiteral("thousands of EURO")));
    main.ui().Text17->setText(QStringLiteral("1.08"));
    settle();
    save(&main, QStringLiteral("5.jpg"));
    // The picture is taken before Command3 is pressed, so it shows the filled form.
    main.on_Command3_clicked();

    // 6: on Periods, three years of a firm ticked.
    main.on_mnuanalper_triggered();
    main.treeView()->expandAll();
    // Three Alpina Foods periods; any node not found is skipped.
    for (const char* period : {"2022", "2023", "2024"}) {
        if (QTreeWidgetItem* n =
                sheetNode(main, QStringLiteral("Alpina Foods"), QString::fromUtf8(period))) {
            main.treeView()->setTicked(n, true);
            main.TreeView1_NodeCheck(n);
        }
    }
    settle();
    save(&main, QStringLiteral("6.jpg"));
    // The README's picture: the same step, lossless.
    if (!readmePicture.isEmpty()) {
        const QString name = QFileInfo(readmePicture).fileName();
        // Lossless PNG, written into the README folder through its descriptor path under the
        // picture's own file name.
        main.grab().save(QDir(readmeFolder).filePath(name), "PNG");
        std::fprintf(stderr, "saved %s\n", qPrintable(readmePicture));
    }

    // 7 to 9: the analysis window.
    main.on_Command13_clicked();
    settle(1500);
    // Null when Command13 opened no analysis window; steps 7 to 9 are then skipped.
    if (Form6* analysis = form6().peek()) {
        settle(500);
        auto* tabs = analysis->findChild<QTabBar*>(QStringLiteral("TabStrip1"));
        // Tab indexes 1, 3 and 4 give pictures 7, 8 and 9.
        const std::pair<int, const char*> pages[] = {{1, "7.jpg"}, {3, "8.jpg"}, {4, "9.jpg"}};
        for (const auto& [index, name] : pages) {
            if (!tabs)
                break;
            tabs->setCurrentIndex(index);
            settle(500);
            save(analysis, QString::fromUtf8(name));
        }
        form6().unload();
        settle();
    }

    // 10: the export window at work.
    const QString drive = sandbox + QStringLiteral("/media/USB STICK");
    QDir().mkpath(drive);
    QFile::copy(db, QDir(drive).filePath(QStringLiteral("Yearly Balance Sheets.mdb")));
    // The replace question holds the window while it plays its clip.
    dialogs.onMessage = [](const QString& text) {
        if (!text.startsWith(QLatin1String("This database exists")))
            return false;
        if (Form4* w = form4().peek()) {
            settle(400);
            save(w, QStringLiteral("10.jpg"));
        }
        return true;
    };
    main.fileexp = db;
    form4().get().show();
    settle(600);
    // The hook is cleared after 600 ms, so later boxes get the plain answers.
    dialogs.onMessage = nullptr;

    form11().get().show();
    settle();
    // The About window goes through save's .gif branch.
    save(&form11().get(), QStringLiteral("1.gif"));
    form11().unload();
    // The main window is unloaded last; settle lets pending deletions run before main returns.
    form1().unload();
    settle();
    return 0;
}
