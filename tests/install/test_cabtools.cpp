// libgcab first: its GLib headers use "signals", which Qt defines as a macro.
#include <libgcab.h>

#include "tests/install/installfixture.h"
#include "tests/support/child.h"

#include "install/cabtools/cabinet.h"
#include "install/cabtools/directive.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

class CabToolsTest : public InstallTest {
protected:
    // Runs one of the built cabinet tools and gives its exit code, waiting up to 30 s. A tool that
    // does not finish in time fails the expectation.
    int run(const QString& tool, const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(VDX_BIN_DIR "/") + tool, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return p.exitCode();
    }
};

TEST_F(CabToolsTest, DirectiveTakesWholeLinesAsFiles) {
    // Command lines start with '.', a file line keeps its spaces, surrounding quotes are dropped,
    // and a ';' line is skipped. The cabinet path joins the disk directory and the cabinet name:
    // "/a b/ripvdx3/" + "rip.cab".
    cabtools::Directive d = cabtools::parseDirective(
        ".OPTION EXPLICIT\r\n.Set Cabinet=off\r\n.Set Compress=off\r\n"
        ".Set DiskDirectoryTemplate=/a b/ripvdx3/\r\n.Set CompressionType=MSZIP\r\n"
        ".Set CabinetNameTemplate=rip.cab\r\n.Set Cabinet=on\r\n.Set Compress=on\r\n"
        "/t mp/vdx3/valdrix3.0.exe\r\n\"/q/quoted name.txt\"\r\n; a comment\r\n");
    EXPECT_EQ(d.files, (QStringList{"/t mp/vdx3/valdrix3.0.exe", "/q/quoted name.txt"}));
    EXPECT_EQ(d.cabinetPath(), "/a b/ripvdx3/rip.cab");
    // Compress is true because the last Compress setting in the text is on.
    EXPECT_TRUE(d.compress);
    // A directive holding only a file line, and one using .Define, are both refused with
    // runtime_error.
    EXPECT_THROW(cabtools::parseDirective("/x/file\r\n"), std::runtime_error);
    EXPECT_THROW(cabtools::parseDirective(".Define X=1\r\n"), std::runtime_error);
}

TEST_F(CabToolsTest, RoundTripKeepsBytesAndTheExecutableBit) {
    write("p q/prog ram.exe", "#!/bin/sh\necho hi\n", true);
    QByteArray big;
    // 200000 bytes with repeating structure, so MSZIP can shrink the cabinet below this one file's
    // size.
    for (int i = 0; i < 200000; ++i)
        big += char((i * 7919) >> 3);
    write("p q/guide/Big picture.gif", big);
    write("p q/empty.txt", "");
    QDir().mkpath(path("rip dir"));
    write("d.ddf", ".OPTION EXPLICIT\r\n.Set Cabinet=off\r\n.Set DiskDirectoryTemplate=" +
                       path("rip dir/").toUtf8() +
                       "\r\n.Set CompressionType=MSZIP\r\n.Set CabinetNameTemplate=rip.cab\r\n"
                       ".Set Cabinet=on\r\n.Set Compress=on\r\n" +
                       path("p q/prog ram.exe").toUtf8() + "\r\n" +
                       path("p q/guide/Big picture.gif").toUtf8() + "\r\n" +
                       path("p q/empty.txt").toUtf8() + "\r\n");
    ASSERT_EQ(run("makecab", {"/f", path("d.ddf")}), 0);
    QByteArray cab = read(path("rip dir/rip.cab"));
    EXPECT_TRUE(cab.startsWith("MSCF"));
    // The whole cabinet, with all three members, must still be smaller than the big file alone.
    EXPECT_LT(cab.size(), big.size()); // compressed
    QDir().mkpath(path("move"));
    ASSERT_EQ(run("expand", {path("rip dir/rip.cab"), "-f:*", path("move") + "/"}), 0);
    // Members come out flat: "guide/Big picture.gif" lands in the destination folder itself. The
    // listing is sorted by name.
    EXPECT_EQ(QDir(path("move")).entryList(QDir::Files, QDir::Name),
              (QStringList{"Big picture.gif", "empty.txt", "prog ram.exe"}));
    EXPECT_EQ(read(path("move/Big picture.gif")), big);
    EXPECT_EQ(read(path("move/prog ram.exe")), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(read(path("move/empty.txt")), "");
    // The executable bit is carried through the cabinet for the script only; the empty text file
    // stays non-executable.
    EXPECT_TRUE(QFile(path("move/prog ram.exe")).permissions() & QFile::ExeOwner);
    EXPECT_FALSE(QFile(path("move/empty.txt")).permissions() & QFile::ExeOwner);
}

TEST_F(CabToolsTest, MakecabFailsWithoutLeavingAPartialCabinet) {
    QDir().mkpath(path("rip"));
    write("d.ddf", ".Set DiskDirectoryTemplate=" + path("rip/").toUtf8() +
                       "\r\n.Set CabinetNameTemplate=rip.cab\r\n.Set Cabinet=on\r\n" +
                       path("missing file").toUtf8() + "\r\n");
    EXPECT_NE(run("makecab", {"/f", path("d.ddf")}), 0);
    // Hidden entries are listed too, so a leftover temporary file with a dotted name would also
    // fail here.
    EXPECT_TRUE(QDir(path("rip")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // A directive file or cabinet that does not exist must also end with a failure status.
    EXPECT_NE(run("makecab", {"/f", path("no such.ddf")}), 0);
    EXPECT_NE(run("expand", {path("no such.cab"), "-f:*", path("rip") + "/"}), 0);
}

// Crafted with libgcab, because makecab itself would not store these names. Backslashes separate
// folders in stored names.
TEST_F(CabToolsTest, ExtractionNeverLeavesTheFolder) {
    // A cabinet with stored folder parts, as other tools may write it.
    GCabCabinet* cab = gcab_cabinet_new();
    GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_MSZIP);
    gcab_cabinet_add_folder(cab, folder, nullptr);
    auto add = [&](const char* name, const char* data) {
        GBytes* b = g_bytes_new(data, strlen(data));
        GCabFile* f = gcab_file_new_with_bytes(name, b);
        gcab_folder_add_file(folder, f, FALSE, nullptr, nullptr);
        g_object_unref(f);
        g_bytes_unref(b);
    };
    add("..\\..\\escape.txt", "e");
    add("sub\\inner.txt", "i");
    add("..", "dots");
    GFile* out = g_file_new_for_path(QFile::encodeName(path("odd.cab")).constData());
    GFileOutputStream* s =
        g_file_replace(out, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr);
    ASSERT_TRUE(
        gcab_cabinet_write_simple(cab, G_OUTPUT_STREAM(s), nullptr, nullptr, nullptr, nullptr));
    g_output_stream_close(G_OUTPUT_STREAM(s), nullptr, nullptr);
    g_object_unref(s);
    g_object_unref(out);
    g_object_unref(folder);
    g_object_unref(cab);

    // From "a/b/move", "..\\..\\" would point at "a". So "a/escape.txt" is where a followed path
    // would land, and the sandbox root is checked as well.
    QDir().mkpath(path("a/b/move"));
    QStringList names = cabtools::extractCabinet(path("odd.cab"), "*", path("a/b/move"));
    // Only the last part of each name is used: "escape.txt" and "inner.txt". The ".." member has
    // no file name and is dropped.
    EXPECT_EQ(names, (QStringList{"escape.txt", "inner.txt"}));
    EXPECT_EQ(QDir(path("a/b/move")).entryList(QDir::Files, QDir::Name),
              (QStringList{"escape.txt", "inner.txt"}));
    EXPECT_FALSE(exists(path("escape.txt")));
    EXPECT_FALSE(exists(path("a/escape.txt")));
}

// A cabinet cut short or with flipped bytes: expand says which members it
// could not write whole and ends with a failure; what it leaves in the
// folder are only members that came out whole, under their names, and a
// member it could not write never looks like a file there.
TEST_F(CabToolsTest, DamagedCabinetLeavesNoMemberHalfWritten) {
    QMap<QString, QByteArray> originals;
    QStringList files;
    // Six members of at least 60000, 80000, up to 160000 bytes: decimal numbers separated by
    // spaces, varied enough that damage in the middle hits a member.
    for (int n = 0; n < 6; ++n) {
        QByteArray data;
        for (int i = 0; data.size() < 60000 + 20000 * n; ++i)
            data += QByteArray::number(quint64(i) * 2654435761u % (1000003 + n)) + ' ';
        const QString name = QStringLiteral("member%1.bin").arg(n);
        write("src/" + name, data);
        originals[name] = data;
        files << path("src/" + name);
    }
    cabtools::makeCabinet(path("whole.cab"), files, true);
    const QByteArray cab = read(path("whole.cab"));
    struct Case {
        const char* what;
        QByteArray cab;
    };
    QByteArray flipped = cab;
    // Inverts four bytes at the cabinet's midpoint.
    for (int i = 0; i < 4; ++i)
        flipped[cab.size() / 2 + i] = char(~flipped[cab.size() / 2 + i]);
    // The "cut short" case drops the cabinet's last 702 bytes.
    const Case cases[] = {{"cut short", cab.left(cab.size() - 702)}, {"flipped bytes", flipped}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("damaged.cab", c.cab);
        // The output folder is emptied before each case, so what is left belongs to this run only.
        QDir(path("out")).removeRecursively();
        QDir().mkpath(path("out"));
        QProcess p;
        p.start(QStringLiteral(VDX_BIN_DIR "/expand"),
                {path("damaged.cab"), "-f:*", path("out") + "/"});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_NE(p.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(p.readAllStandardError());
        const QStringList left =
            QDir(path("out"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name);
        EXPECT_FALSE(left.isEmpty()) << "the members before the damage come out";
        // At least one member must be missing, so the damage was really hit.
        EXPECT_LT(left.size(), originals.size());
        // An unknown name gets an empty array from originals, so a stray temporary file fails here
        // unless it is empty; a half-written member fails on its bytes.
        for (const QString& name : left)
            EXPECT_EQ(read(path("out/") + name), originals.value(name)) << name.toStdString();
        for (const QString& name : originals.keys())
            if (!left.contains(name)) {
                // Each member not written must be named in the form "expand: NAME: " on standard
                // error.
                EXPECT_TRUE(said.contains("expand: " + name + ": ")) << said.toStdString();
            }
    }
}

// The cabinet tools open only regular files that are no links: a named
// pipe, a link or a folder in the place of a file they read is refused at
// once, naming it, and a stale file in the place of their own temporary is
// never opened. Each run has a deadline: a tool that blocks fails the case.
TEST_F(CabToolsTest, ToolsOpenOnlyPlainFiles) {
    write("src/a.txt", "alpha");
    write("src/b.txt", "beta");
    QDir().mkpath(path("rip"));
    // Builds a minimal directive with the same cabinet path, "rip/rip.cab", for every case.
    const auto directive = [&](const QStringList& files) {
        QByteArray text = ".Set DiskDirectoryTemplate=" + path("rip/").toUtf8() +
                          "\r\n.Set CabinetNameTemplate=rip.cab\r\n.Set Cabinet=on\r\n";
        for (const QString& f : files)
            text += f.toUtf8() + "\r\n";
        return text;
    };
    const auto fifo = [&](const QString& name) {
        // The old entry is removed first because mkfifo fails on a name that already exists.
        QFile::remove(path(name));
        return ::mkfifo(QFile::encodeName(path(name)).constData(), 0600) == 0;
    };
    // whole.cab is the link case's target and holds the same two files.
    cabtools::makeCabinet(path("whole.cab"), {path("src/a.txt"), path("src/b.txt")}, true);
    struct Case {
        const char* what;
        std::function<bool()> prepare;
        QString tool;
        QStringList arguments;
        int status;    // 0: the tool does its work
        QString named; // what its message names, when it fails
    };
    // The first six cases must fail with status 1 and name the offending path. In the last two,
    // makecab must succeed without opening the pipe: a pipe left at the temporary name
    // "rip.cab.part" stays untouched, and a pipe at "rip/rip.cab" is replaced by a regular file.
    const QList<Case> cases = {
        {"expand: the cabinet is a named pipe",
         [&] { return fifo("pipe.cab"); },
         "expand",
         {path("pipe.cab"), "-f:*", path("out/")},
         1,
         path("pipe.cab") + " is not a regular file"},
        {"expand: the cabinet is a link",
         [&] { return QFile::link(path("whole.cab"), path("link.cab")); },
         "expand",
         {path("link.cab"), "-f:*", path("out/")},
         1,
         path("link.cab") + " is not a regular file"},
        {"expand: the cabinet is a folder",
         [&] { return QDir().mkpath(path("dir.cab")); },
         "expand",
         {path("dir.cab"), "-f:*", path("out/")},
         1,
         path("dir.cab") + " is not a regular file"},
        {"makecab: the directive file is a named pipe",
         [&] { return fifo("pipe.ddf"); },
         "makecab",
         {"/f", path("pipe.ddf")},
         1,
         path("pipe.ddf") + " is not a regular file"},
        {"makecab: a file to pack is a named pipe",
         [&] {
             write("d.ddf", directive({path("src/a.txt"), path("pipe.txt")}));
             return fifo("pipe.txt");
         },
         "makecab",
         {"/f", path("d.ddf")},
         1,
         path("pipe.txt") + " is not a regular file"},
        {"makecab: a file to pack is a link",
         [&] {
             write("d.ddf", directive({path("src/a.txt"), path("link.txt")}));
             return QFile::link(path("src/b.txt"), path("link.txt"));
         },
         "makecab",
         {"/f", path("d.ddf")},
         1,
         path("link.txt") + " is not a regular file"},
        {"makecab: a named pipe where an earlier maker kept its part",
         [&] {
             write("d.ddf", directive({path("src/a.txt"), path("src/b.txt")}));
             return fifo("rip/rip.cab.part");
         },
         "makecab",
         {"/f", path("d.ddf")},
         0,
         QString()},
        {"makecab: a named pipe in the cabinet's place",
         [&] {
             write("d.ddf", directive({path("src/a.txt"), path("src/b.txt")}));
             return fifo("rip/rip.cab");
         },
         "makecab",
         {"/f", path("d.ddf")},
         0,
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(path("out")).removeRecursively();
        QDir().mkpath(path("out"));
        // A setup that fails stops the whole test, because later cases would not test what they
        // claim.
        ASSERT_TRUE(c.prepare());
        QProcess p;
        p.start(QStringLiteral(VDX_BIN_DIR "/") + c.tool, c.arguments);
        // Opening a pipe for reading blocks until something writes to it, so a tool that opens one
        // never ends. It is killed after 20 s, and the test moves on to the next case.
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the tool did not end";
            continue;
        }
        const QString said = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.status) << said.toStdString();
        if (c.status != 0) {
            EXPECT_TRUE(said.contains(c.named)) << said.toStdString();
            // A refused run writes nothing into the destination folder.
            EXPECT_EQ(
                QDir(path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList());
        } else {
            // The cabinet made despite the pipe must extract to both source files.
            EXPECT_EQ(cabtools::extractCabinet(path("rip/rip.cab"), "*", path("out")),
                      (QStringList{"a.txt", "b.txt"}));
            // Only the cabinet was written: what lay in the way of a
            // temporary is as it was.
            const QStringList expected = QString(c.what).contains("part")
                                             ? QStringList{"rip.cab", "rip.cab.part"}
                                             : QStringList{"rip.cab"};
            // For the "part" case the pipe must still sit next to the cabinet; otherwise the
            // cabinet is the only entry.
            EXPECT_EQ(QDir(path("rip"))
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot),
                      expected);
            EXPECT_TRUE(QFileInfo(path("rip/rip.cab")).isFile());
        }
        // The rip folder is remade, so the next case's pipe or cabinet starts from an empty
        // folder.
        QDir(path("rip")).removeRecursively();
        QDir().mkpath(path("rip"));
    }
}

// Paths in a directive file are quoted as the format allows: a quotation
// mark inside is doubled, and a quoted line is a file whatever it starts
// with, so no path can pass for a directive or split a line.
TEST_F(CabToolsTest, QuotedPathsInTheDirectiveAreTakenWhole) {
    // Trace of the first line: the quoted value "/h""o'me/.Set x/ripvdx3/" loses its outer quotes
    // and its doubled quote becomes one. Quoted lines beginning with ".Set" or ';' are taken as
    // files, not as a command or a comment.
    const cabtools::Directive d = cabtools::parseDirective(
        ".Set DiskDirectoryTemplate=\"/h\"\"o'me/.Set x/ripvdx3/\"\r\n"
        ".Set CabinetNameTemplate=\"rip.cab\"\r\n.Set Cabinet=on\r\n"
        "\"/h\"\"o'me/vdx3/a b.txt\"\r\n\".Set DiskDirectoryTemplate=/elsewhere/\"\r\n"
        "\";not a comment\"\r\n");
    // The disk directory from the first line, with ".Set x" kept as a folder name, joined with the
    // unquoted "rip.cab".
    EXPECT_EQ(d.cabinetPath(), "/h\"o'me/.Set x/ripvdx3/rip.cab");
    EXPECT_EQ(d.files, (QStringList{"/h\"o'me/vdx3/a b.txt",
                                    ".Set DiskDirectoryTemplate=/elsewhere/", ";not a comment"}));
    // A quoted value that does not end is no value.
    EXPECT_THROW(cabtools::parseDirective(".Set Cabinet=on\r\n\"/open/quote\r\n"),
                 std::runtime_error);
    // Quoting gives a line that reads back as the path.
    for (const QString& p : {QString("/plain"), QString("/h\"o'me/x"), QString("/\"\"/;.Set")})
        EXPECT_EQ(
            cabtools::parseDirective(".Set Cabinet=on\r\n" + cabtools::quoted(p) + "\r\n").files,
            QStringList{p});
}

namespace {

// A cabinet of members stored under the names given, as other tools may
// write it.
void craftCabinet(const QString& file, const QList<std::pair<QByteArray, QByteArray>>& members) {
    // All members go, in order, into one MSZIP folder of a new cabinet, which replaces any file of
    // that name.
    GCabCabinet* cab = gcab_cabinet_new();
    GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_MSZIP);
    gcab_cabinet_add_folder(cab, folder, nullptr);
    for (const auto& [name, data] : members) {
        GBytes* b = g_bytes_new(data.constData(), gsize(data.size()));
        GCabFile* f = gcab_file_new_with_bytes(name.constData(), b);
        gcab_folder_add_file(folder, f, FALSE, nullptr, nullptr);
        g_object_unref(f);
        g_bytes_unref(b);
    }
    GFile* out = g_file_new_for_path(QFile::encodeName(file).constData());
    GFileOutputStream* s =
        g_file_replace(out, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr);
    gcab_cabinet_write_simple(cab, G_OUTPUT_STREAM(s), nullptr, nullptr, nullptr, nullptr);
    g_output_stream_close(G_OUTPUT_STREAM(s), nullptr, nullptr);
    g_object_unref(s);
    g_object_unref(out);
    g_object_unref(folder);
    g_object_unref(cab);
}

} // namespace

// Members without a name of their own, and names stored more than once: the
// extraction writes none of them, names each, and ends with a failure; what
// it writes is never also named as not written.
TEST_F(CabToolsTest, NamelessAndTwiceStoredMembersAreNamedNotWritten) {
    // written is what must appear in the destination folder; said lists the reasons expand must
    // give, without its prefix and suffix.
    struct Case {
        const char* what;
        QList<std::pair<QByteArray, QByteArray>> members;
        QStringList written;
        QStringList said;
    };
    const QList<Case> cases = {
        {"a dot",
         {{".", "dot"}, {"a.txt", "a"}},
         {"a.txt"},
         {"\".\": it has no file name of its own"}},
        {"two dots",
         {{"..", "dots"}, {"a.txt", "a"}},
         {"a.txt"},
         {"\"..\": it has no file name of its own"}},
        {"a folder's name",
         {{"dir\\", "d"}, {"a.txt", "a"}},
         {"a.txt"},
         {"\"dir\\\": it has no file name of its own"}},
        {"the same name twice",
         {{"a.txt", "first"}, {"b.txt", "b"}, {"sub\\a.txt", "second"}},
         {"b.txt"},
         {"a.txt: it is stored 2 times"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        craftCabinet(path("odd.cab"), c.members);
        QDir(path("out")).removeRecursively();
        QDir().mkpath(path("out"));
        QProcess p;
        p.start(QStringLiteral(VDX_BIN_DIR "/expand"),
                {path("odd.cab"), "-f:*", path("out") + "/"});
        ASSERT_TRUE(p.waitForFinished(30000));
        // Status 1 even though other members were written.
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(
            QDir(path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            c.written);
        const QString said = QString::fromLocal8Bit(p.readAllStandardError());
        QStringList lines = said.split('\n', Qt::SkipEmptyParts);
        QStringList expected;
        for (const QString& s : c.said)
            expected << "expand: " + s + ", not written";
        // Standard error must hold exactly these lines and nothing more, so a written member is
        // never also reported.
        EXPECT_EQ(lines, expected);
    }
    // The empty name.
    craftCabinet(path("odd.cab"), {{"", "nameless"}, {"a.txt", "a"}});
    QDir(path("out")).removeRecursively();
    QDir().mkpath(path("out"));
    QStringList failed;
    // The empty name goes through the library call. Its reason comes back in the failed list,
    // without the "expand: " prefix and the ", not written" suffix that the tool adds.
    EXPECT_EQ(cabtools::extractCabinet(path("odd.cab"), "*", path("out"), &failed),
              QStringList{"a.txt"});
    EXPECT_EQ(failed, QStringList{"\"\": it has no file name of its own"});
}

// Under a memory limit the extractor reads a small cabinet with no more
// memory than it holds: the limit on what it reads is no allocation.
TEST_F(CabToolsTest, ExpandUnderAMemoryLimitReadsOnlyWhatTheCabinetHolds) {
    // The address sanitizer needs more address space than the limit allows.
    if (testsupport::addressSanitizer())
        GTEST_SKIP() << "the address sanitizer cannot start under a limit on the address space";
    write("src/a.txt", "alpha");
    cabtools::makeCabinet(path("small.cab"), {path("src/a.txt")}, true);
    // The cabinet must stay small, so the limit is far above anything it could need.
    ASSERT_LT(read(path("small.cab")).size(), 200);
    QDir().mkpath(path("out"));
    QProcess p;
    // The modifier runs in the child after fork and before exec, so only expand runs under the
    // limit. 512 << 20 bytes is 512 MiB of address space, for both the soft and the hard limit.
    p.setChildProcessModifier([] {
        const rlimit limit{rlim_t(512) << 20, rlim_t(512) << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    p.start(QStringLiteral(VDX_BIN_DIR "/expand"), {path("small.cab"), "-f:*", path("out") + "/"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(read(path("out/a.txt")), "alpha");
}

// A destination whose disk is full, or a read-only one: the status
// says which (3, 4), never that the cabinet is damaged (1), and nothing is
// left there.
TEST_F(CabToolsTest, DestinationThatCannotBeWrittenIsNotTheCabinetsFault) {
    QByteArray big;
    // 300000 bytes, far more than the 16 KiB disk can hold, so the write fails partway.
    for (int i = 0; i < 300000; ++i)
        big += char((unsigned(i) * 7919u) >> 5);
    write("src/big.bin", big);
    cabtools::makeCabinet(path("big.cab"), {path("src/big.bin")}, true);
    QDir().mkpath(path("locked"));
    QDir().mkpath(path("small"));
    // The mounts and both expand runs happen in a child process. The child's status gives the
    // outcome: 2 means no disk could be mounted, 3 that a tool did not end, 4 that something was
    // left behind, 1 that the statuses were wrong, and 0 success.
    const std::optional<int> result = testsupport::runInChild(
        [&] {
            // Two 16 KiB tmpfs disks with mode 0755: "small" is writable and fills up, "locked" is
            // mounted read-only.
            if (!testsupport::privateMounts() ||
                ::mount("small", QFile::encodeName(path("small")).constData(), "tmpfs", 0,
                        "size=16k,mode=0755") != 0 ||
                ::mount("locked", QFile::encodeName(path("locked")).constData(), "tmpfs", MS_RDONLY,
                        "size=16k,mode=0755") != 0)
                return 2;
            int statuses[2];
            const QString folders[2] = {path("small"), path("locked")};
            for (int i = 0; i < 2; ++i) {
                QProcess p;
                p.start(QStringLiteral(VDX_BIN_DIR "/expand"),
                        {path("big.cab"), "-f:*", folders[i] + "/"});
                if (!p.waitForFinished(30000))
                    return 3;
                statuses[i] = p.exitCode();
                // expand's messages are copied to the child's output so a failing run shows what
                // the tool said.
                std::printf("%s", p.readAllStandardError().constData());
                const QStringList left =
                    QDir(folders[i])
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
                if (!left.isEmpty()) {
                    std::printf("left: %s\n", qPrintable(left.join(", ")));
                    return 4;
                }
            }
            // A full disk must give status 3, and a read-only one status 4.
            return statuses[0] == 3 && statuses[1] == 4 ? 0 : 1;
        },
        60);
    ASSERT_TRUE(result.has_value());
    // Status 2 means this machine cannot mount the small disks, so the test is skipped rather than
    // failed.
    if (*result == 2)
        GTEST_SKIP() << "no small disk can be mounted here";
    EXPECT_EQ(*result, 0);
}
