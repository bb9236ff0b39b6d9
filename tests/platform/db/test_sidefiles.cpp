// What lies beside a database file: the journal-end reader, the kind of
// every name, the checks made before any handle opens a file, and the
// guard under SQLite's own opens and deletes for what appears after them.

#include "dbfixture.h"

#include "platform/db/sidefiles.h"
#include "platform/db/sqlite_p.h"
#include "tests/support/child.h"
#include "tests/support/craft.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <optional>
#include <ostream>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

using platform::sqlite::Kind;
using testsupport::journalMagic;
using testsupport::superJournalRecord;

namespace {

QByteArray be32(quint32 v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

void writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

std::optional<QByteArray> namedIn(const QString& journal) {
    const int fd = ::open(QFile::encodeName(journal).constData(), O_RDONLY);
    EXPECT_GE(fd, 0);
    const std::optional<QByteArray> named = platform::sqlite::superJournalNamed(fd);
    ::close(fd);
    return named;
}

// A unix socket at path, left bound.
void makeSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
}

} // namespace

// The end of a journal, byte by byte: only a whole record with the
// journal's magic names a super-journal; a spoilt checksum still counts.
TEST_F(DbTest, TheEndOfAJournalNamesASuperJournalOnlyInAWholeRecord) {
    const QByteArray pages = journalMagic() + QByteArray(1020, '\x07');
    const QByteArray thesis = "/home/someone/docs/thesis.txt";
    QByteArray wrongMagic = superJournalRecord(thesis);
    wrongMagic[wrongMagic.size() - 1] = '\x00';
    const QByteArray zeroed = QByteArray("/a\0b", 4);
    const struct {
        const char* what;
        QByteArray bytes;
        std::optional<QByteArray> named;
    } cases[] = {
        {"empty", {}, std::nullopt},
        {"shorter than a record", QByteArray(15, '\x01'), std::nullopt},
        {"pages alone", pages, std::nullopt},
        {"pages and a record", pages + superJournalRecord(thesis), thesis},
        {"a record alone", superJournalRecord("x"), QByteArray("x")},
        {"a spoilt checksum", pages + superJournalRecord(thesis, false), thesis},
        {"a name with a zero byte", pages + superJournalRecord(zeroed), zeroed},
        {"a name of no length", pages + be32(0) + be32(0) + be32(0) + journalMagic(), std::nullopt},
        {"a length beyond the file", be32(0) + "ab" + be32(1000) + be32(0) + journalMagic(),
         std::nullopt},
        {"a name that fills the file", "abcd" + be32(4) + be32(0) + journalMagic(),
         QByteArray("abcd")},
        {"no magic at the end", pages + wrongMagic, std::nullopt},
    };
    const QString journal = path("test.mdb-journal");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(journal, c.bytes);
        EXPECT_EQ(namedIn(journal), c.named);
    }

    // A journal that SQLite itself left, before and after a record.
    addRows({"a", "b"});
    testsupport::leaveHotJournal(file, "UPDATE t SET n = 'half'");
    EXPECT_EQ(namedIn(file + "-journal"), std::nullopt);
    QFile tail(file + "-journal");
    ASSERT_TRUE(tail.open(QIODevice::Append));
    tail.write(superJournalRecord(thesis));
    tail.close();
    EXPECT_EQ(namedIn(file + "-journal"), thesis);
}

// Every kind of name, its last link never followed.
TEST_F(DbTest, EveryKindOfNameIsToldApart) {
    const QString plain = path("plain");
    writeFile(plain, "x");
    const QString twice = path("twice");
    writeFile(twice, "y");
    ASSERT_EQ(::link(QFile::encodeName(twice).constData(),
                     QFile::encodeName(path("twice-too")).constData()),
              0);
    ASSERT_TRUE(QFile::link(plain, path("link")));
    ASSERT_TRUE(QFile::link("/dev/zero", path("device-link")));
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));
    QDir().mkpath(path("folder"));
    testsupport::makeFifo(path("pipe"));
    makeSocket(path("socket"));
    const struct {
        QString name;
        Kind kind;
        QString words;
    } cases[] = {
        {path("missing"), Kind::Missing, "missing"},
        {plain, Kind::Plain, "a plain file"},
        {twice, Kind::HardLink, "one name of a file that has others (a hard link)"},
        {path("link"), Kind::SymbolicLink, "a symbolic link"},
        {path("device-link"), Kind::SymbolicLink, "a symbolic link"},
        {path("dangling"), Kind::SymbolicLink, "a symbolic link"},
        {path("folder"), Kind::Folder, "a folder"},
        {path("pipe"), Kind::Pipe, "a named pipe"},
        {path("socket"), Kind::Socket, "a socket"},
        {"/dev/null", Kind::Device, "a device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(platform::sqlite::kindOf(c.name), c.kind);
        EXPECT_EQ(platform::sqlite::kindWords(c.kind), c.words);
        EXPECT_EQ(platform::isPlainFile(c.name), c.kind == Kind::Plain);
    }

    // Opening for reading never waits on a pipe, and gives a regular file
    // alone (through a link only when asked to follow it).
    const std::optional<int> ended = testsupport::runInChild(
        [&] {
            Kind kind = Kind::Missing;
            return platform::sqlite::openForReading(path("pipe"), false, true, &kind) < 0 &&
                           kind == Kind::Pipe
                       ? 0
                       : 1;
        },
        30);
    EXPECT_EQ(ended, 0);
    Kind kind = Kind::Missing;
    EXPECT_LT(platform::sqlite::openForReading(path("link"), false, true, &kind), 0);
    EXPECT_EQ(kind, Kind::SymbolicLink);
    const int followed = platform::sqlite::openForReading(path("link"), true, true, &kind);
    EXPECT_GE(followed, 0);
    ::close(followed);
    EXPECT_LT(platform::sqlite::openForReading(twice, false, true, &kind), 0);
    EXPECT_EQ(kind, Kind::HardLink);
    const int shared = platform::sqlite::openForReading(twice, false, false, &kind);
    EXPECT_GE(shared, 0);
    ::close(shared);
    EXPECT_LT(platform::sqlite::openForReading(path("device-link"), true, false, &kind), 0);
    EXPECT_EQ(kind, Kind::Device);
}

// Before any handle opens a database, every side file of it is checked:
// each kind that is no plain file is refused, naming that file, in a moment
// and without touching what a link leads to; a journal tied to other files
// is refused as another program's.
TEST_F(DbTest, EverySideFileThatIsNoPlainFileIsRefusedBeforeAnyOpen) {
    const QString user = path("thesis.txt");
    writeFile(user, "years of work");
    const QByteArray before = digest(user);
    const QByteArray database = digest(file);
    const auto plant = [&](const QString& name, const QString& kind) {
        if (kind == "a named pipe")
            testsupport::makeFifo(name);
        else if (kind == "a folder")
            QDir().mkpath(name);
        else if (kind == "a symbolic link")
            ASSERT_TRUE(QFile::link(user, name));
        else if (kind == "a socket")
            makeSocket(name);
        else if (kind == "a file of another user") {
            writeFile(name, journalMagic());
            ASSERT_EQ(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
        } else
            ASSERT_EQ(
                ::link(QFile::encodeName(user).constData(), QFile::encodeName(name).constData()),
                0);
    };
    QStringList kinds = {"a named pipe", "a folder", "a symbolic link", "a socket",
                         "one name of a file that has others (a hard link)"};
    if (geteuid() == 0)
        kinds << "a file of another user"; // only root can give a file away
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        for (const QString& kind : std::as_const(kinds)) {
            SCOPED_TRACE(std::string(suffix) + " " + kind.toStdString());
            const QString side = file + suffix;
            plant(side, kind);
            const QString expected =
                "The file " + side + " is " + kind +
                ", not a plain file of the database: the program leaves it and the "
                "database "
                "beside it as they are";
            // Checked alone, and by the ways a handle opens or a file goes.
            const std::optional<int> ended = testsupport::runInChild(
                [&] {
                    int wrong = 0;
                    const auto refused = [&](const std::function<void()>& step) {
                        try {
                            step();
                        } catch (const platform::NotAPlainFile& failure) {
                            if (failure.message() == expected)
                                return;
                        } catch (...) {
                        }
                        ++wrong;
                    };
                    refused([&] { platform::sqlite::checkSideFiles(file); });
                    refused([&] { cn.open(); });
                    refused([&] { platform::compactDatabase(file, path("copy.mdb")); });
                    refused([&] { platform::deleteDatabaseFile(file); });
                    return wrong;
                },
                30);
            EXPECT_EQ(ended, 0) << "refused wrongly, or did not end";
            EXPECT_EQ(digest(user), before);
            EXPECT_EQ(digest(file), database);
            EXPECT_FALSE(QFileInfo::exists(path("copy.mdb")));
            if (QFileInfo(side).isDir() && !QFileInfo(side).isSymLink())
                QDir().rmdir(side);
            else
                QFile::remove(side);
        }
    }

    // Plain side files pass; a journal that names another file does not.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        writeFile(file + suffix, {});
    EXPECT_NO_THROW(platform::sqlite::checkSideFiles(file));
    writeFile(file + "-journal",
              journalMagic() + QByteArray(500, '\0') + superJournalRecord(QFile::encodeName(user)));
    try {
        platform::sqlite::checkSideFiles(file);
        ADD_FAILURE() << "passed";
    } catch (const platform::OtherProgramsChanges& failure) {
        EXPECT_EQ(failure.message(), "The journal " + file +
                                         "-journal holds unfinished changes of another program, "
                                         "tied to other files: the program leaves it and the "
                                         "database beside it as they are");
    }
    EXPECT_EQ(digest(user), before);
}

// What appears between the checks and SQLite's own opens meets the guard
// under every handle: a journal tied to other files is not undone (nor is
// the file it names opened or deleted), a pipe is never waited on, a side
// file with other names is not used, and the message names it.
TEST_F(DbTest, TheGuardRefusesWhatAppearsAfterTheChecks) {
    addRows({"a", "b"});
    const QString user = path("thesis.txt");
    writeFile(user, "years of work");
    const QByteArray before = digest(user);
    // Opened without the checks, as if the side file came right after them.
    const auto readRaw = [&](const QString& database) -> QString {
        QString detail;
        sqlite3* db = platform::sqlite::openGuarded(database, SQLITE_OPEN_READWRITE, &detail);
        if (!db)
            return "not opened: " + detail;
        const int rc =
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        if (rc == SQLITE_OK)
            return "read";
        try {
            platform::sqlite::throwRefusal();
        } catch (const platform::Failure& failure) {
            return failure.message();
        }
        return "failed without a refusal";
    };
    const QString notPlain = ", not a plain file of the database: the program leaves it and the "
                             "database beside "
                             "it as they are";

    testsupport::leaveSuperJournal(file, user, "t", "n");
    EXPECT_EQ(readRaw(file), "The journal " + file +
                                 "-journal holds unfinished changes of another program, tied to "
                                 "other files: the program leaves it and the database beside it "
                                 "as they are");
    EXPECT_EQ(digest(user), before);
    ASSERT_TRUE(QFileInfo::exists(file + "-journal"));
    ASSERT_TRUE(QFile::remove(file + "-journal"));

    const auto inChild = [&](const QString& expected) {
        const std::optional<int> ended =
            testsupport::runInChild([&] { return readRaw(file) == expected ? 0 : 1; }, 30);
        EXPECT_EQ(ended, 0) << expected.toStdString();
    };
    testsupport::makeFifo(file + "-journal");
    inChild("The file " + file + "-journal is a named pipe" + notPlain);
    ASSERT_TRUE(QFile::remove(file + "-journal"));

    ASSERT_EQ(::link(QFile::encodeName(user).constData(),
                     QFile::encodeName(file + "-journal").constData()),
              0);
    inChild("The file " + file + "-journal is one name of a file that has others (a hard link)" +
            notPlain);
    ASSERT_TRUE(QFile::remove(file + "-journal"));

    // The shared memory of a log is opened by SQLite itself, past the VFS.
    testsupport::leaveWalRows(file, "UPDATE t SET n = 'logged'");
    ASSERT_TRUE(QFile::remove(file + "-shm"));
    testsupport::makeFifo(file + "-shm");
    inChild("The file " + file + "-shm is a named pipe" + notPlain);
    ASSERT_TRUE(QFile::remove(file + "-shm"));
    EXPECT_EQ(readRaw(file), "read");
    EXPECT_EQ(digest(user), before);

    // The guard itself: no super-journal is opened, nothing deleted but the
    // journal or log of a database it opened.
    sqlite3_vfs* vfs = sqlite3_vfs_find(platform::sqlite::guardedVfs());
    ASSERT_NE(vfs, nullptr);
    std::vector<char> handle(size_t(vfs->szOsFile));
    auto* opened = reinterpret_cast<sqlite3_file*>(handle.data());
    const QByteArray userName = QFile::encodeName(user);
    EXPECT_EQ(vfs->xOpen(vfs, userName.constData(), opened,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_SUPER_JOURNAL, nullptr),
              SQLITE_CANTOPEN);
    platform::sqlite::clearRefusal();
    EXPECT_NE(vfs->xDelete(vfs, userName.constData(), 0), SQLITE_OK);
    const QByteArray userJournal = QFile::encodeName(user + "-journal");
    writeFile(user + "-journal", "not ours");
    EXPECT_NE(vfs->xDelete(vfs, userJournal.constData(), 0), SQLITE_OK);
    EXPECT_TRUE(QFileInfo::exists(user + "-journal"));
    EXPECT_EQ(digest(user), before);
    writeFile(file + "-journal", {});
    const QByteArray ownJournal =
        QFile::encodeName(QFileInfo(file).canonicalFilePath() + "-journal");
    EXPECT_EQ(vfs->xDelete(vfs, ownJournal.constData(), 0), SQLITE_OK);
    EXPECT_FALSE(QFileInfo::exists(file + "-journal"));
}

// Rows that only the log of a database holds are copied, and the copy
// leaves the source, its log and its shared memory as they were.
TEST_F(DbTest, CompactTakesInTheLogWithoutWritingBesideTheSource) {
    addRows({"a", "b"});
    testsupport::leaveWalRows(file, "UPDATE t SET n = 'logged' WHERE name = 'b'");
    QStringList sides;
    for (const char* suffix : {"", "-wal", "-shm"})
        sides << file + suffix;
    QStringList before;
    for (const QString& side : sides)
        before << side + " " + digest(side).toHex();
    const QString copy = path("copy.mdb");
    platform::compactDatabase(file, copy);
    EXPECT_EQ(rawValue(copy, "SELECT group_concat(name || n) FROM t"), "a0,blogged");
    QStringList after;
    for (const QString& side : sides)
        after << side + " " + digest(side).toHex();
    EXPECT_EQ(after, before);
    EXPECT_EQ(QDir(sandbox()).entryList({"copy.mdb*"}, QDir::AllEntries | QDir::System),
              QStringList{"copy.mdb"});
}

// A database in write-ahead-log mode that another program merely reads is
// neither deleted nor replaced: the usual wait, then "in use", and its log
// and shared memory stay. Free, it goes with them.
TEST_F(DbTest, AFileAnotherProgramReadsInLogModeIsNeitherDeletedNorReplaced) {
    addRows({"a"});
    const QString made = path("made.mdb");
    platform::createDatabase(made, {{"t", {"name", "n"}}});
    {
        testsupport::OtherProgram reader(file,
                                         "PRAGMA journal_mode=WAL; BEGIN; SELECT count(*) FROM t");
        ASSERT_TRUE(reader.held());
        const QString inUse = "The file " + file + " is in use by another program";
        for (int replace = 0; replace < 2; ++replace) {
            try {
                if (replace)
                    platform::moveDatabaseFile(made, file, true);
                else
                    platform::deleteDatabaseFile(file);
                ADD_FAILURE() << "done under the reader";
            } catch (const platform::FileInUse& failure) {
                EXPECT_EQ(failure.message(), inUse);
            }
            EXPECT_TRUE(QFileInfo::exists(file));
            EXPECT_TRUE(QFileInfo::exists(file + "-wal"));
            EXPECT_TRUE(QFileInfo::exists(file + "-shm"));
        }
    }
    testsupport::leaveWalRows(file, "UPDATE t SET n = 'logged'");
    platform::deleteDatabaseFile(file);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        EXPECT_FALSE(QFileInfo::exists(file + suffix)) << suffix;
}

// A database name that is a symbolic link is replaced or deleted as a link:
// the database it leads to, outside the folder, keeps its bytes, its
// journal and its log, whatever they hold.
TEST_F(DbTest, ALinkIsReplacedOrDeletedAsALinkAndWhatItLeadsToStays) {
    addRows({"a", "b"});
    testsupport::leaveHotJournal(file, "UPDATE t SET n = 'half'");
    QStringList theirs;
    for (const char* suffix : {"", "-journal"})
        theirs << digest(file + suffix).toHex();
    QDir().mkpath(path("stick"));
    const QString link = path("stick/test.mdb");
    ASSERT_TRUE(QFile::link(file, link));
    const QString made = path("stick/made.mdb");
    platform::createDatabase(made, {{"t", {"name", "n"}}});

    platform::moveDatabaseFile(made, link, true);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(rawValue(link, "SELECT count(*) FROM t"), "0");
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(file, link));
    platform::deleteDatabaseFile(link);
    EXPECT_FALSE(QFileInfo(link).isSymLink());

    QStringList now;
    for (const char* suffix : {"", "-journal"})
        now << digest(file + suffix).toHex();
    EXPECT_EQ(now, theirs);
}

// The copy made whole beside the destination never takes the place of a
// file already there, and the file stays.
TEST_F(DbTest, TheWholeCopyNeverTakesAFileThatIsThere) {
    addRows({"a"});
    testsupport::leaveHotJournal(file, "UPDATE t SET n = 'half'");
    const QString copy = path("copy.mdb");
    writeFile(copy + "-source", "someone's");
    EXPECT_THROW(platform::compactDatabase(file, copy), platform::Failure);
    QFile kept(copy + "-source");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "someone's");
    EXPECT_FALSE(QFileInfo::exists(copy));
}

// A copy takes its source with the journal beside it under the source's
// shared lock: a program writing the file out is waited for, then named as
// holding it; one that lets go within the wait leaves the committed rows.
TEST_F(DbTest, ACopyWaitsForAProgramWritingItsSourceOut) {
    addRows({"a"});
    const QString copy = path("copy.mdb");
    testsupport::OtherProgram writer(file, "BEGIN EXCLUSIVE; UPDATE t SET n = 'theirs'");
    ASSERT_TRUE(writer.held());
    ASSERT_TRUE(QFileInfo::exists(file + "-journal"));
    try {
        platform::compactDatabase(file, copy);
        ADD_FAILURE() << "copied under the writer";
    } catch (const platform::FileInUse& failure) {
        EXPECT_EQ(failure.message(), "The file " + file + " is in use by another program");
    }
    EXPECT_EQ(QDir(sandbox()).entryList({"copy.mdb*"}, QDir::AllEntries | QDir::System),
              QStringList());

    testsupport::WhenWaiting release([&] { writer.release(); });
    EXPECT_NO_THROW(platform::compactDatabase(file, copy));
    EXPECT_TRUE(release.finish()) << "the copy did not wait for the writer";
    EXPECT_EQ(rawValue(copy, "SELECT group_concat(name || n) FROM t"), "a0");
}
