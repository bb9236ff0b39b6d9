// What lies beside a database file: the journal-end reader, the kind of
// every name, the checks made before any handle opens a file, and the
// guard under SQLite's own opens and deletes for what appears after them.

#include "dbfixture.h"

#include "platform/db/sidefiles.h"
#include "platform/db/sqlite_p.h"
#include "platform/system/filefacts.h"
#include "tests/support/child.h"
#include "tests/support/craft.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join("] [").toStdString() << ']';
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

// The bytes of a file.
QByteArray bytesOf(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes 18 and 19 of a database header: "0202" in write-ahead-log mode,
// "0101" in rollback mode.
QByteArray modeBytes(const QString& file) {
    return bytesOf(file).mid(18, 2).toHex();
}

// The first header of a rollback journal: its record count, the database's
// pages before the write, sector and page size; padded to the sector.
QByteArray journalHeader(quint32 records, quint32 pagesBefore, quint32 sector = 512,
                         quint32 page = 4096) {
    QByteArray header = journalMagic() + be32(records) + be32(0x12345678) + be32(pagesBefore) +
                        be32(sector) + be32(page);
    header.resize(int(sector), '\0');
    return header;
}

// Runs work in a child whose files cannot grow past `limit` bytes: a small
// disk for any user, so that a copy that takes more than it should fails
// instead of filling the sandbox's. Gives the child's code (runInChild).
std::optional<int> onSmallDisk(qint64 limit, const std::function<int()>& work) {
    return testsupport::runInChild(
        [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit small{rlim_t(limit), rlim_t(limit)};
            if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
                return 98;
            return work();
        },
        60);
}

constexpr qint64 Terabyte = qint64(1) << 40;

// Whether `step` fails as an F saying `expected`; any other end is told on
// the error output under `command`.
template <typename F>
bool failsAs(const char* command, const QString& expected, const std::function<void()>& step) {
    try {
        step();
    } catch (const F& failure) {
        if (failure.message() == expected)
            return true;
        std::fprintf(stderr, "%s: %s\n", command, qPrintable(failure.message()));
    } catch (const platform::Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", command, qPrintable(failure.message()));
    }
    return false;
}

// The bytes SQLite's shared lock takes on a database file.
constexpr off_t SharedFirst = 0x40000000 + 2;
constexpr off_t SharedSize = 510;

// A program that comes to read a file the moment another starts writing
// it out (its exclusive lock seen): it asks for a reader's lock then, waits
// in the queue, so that it gets in the moment that write ends, and keeps
// it until the object ends. It gives up after half a minute. Made from any
// thread.
class ReaderAfterAWrite {
public:
    explicit ReaderAfterAWrite(const QString& file) {
        const QByteArray name = QFile::encodeName(file);
        std::fflush(nullptr);
        m_pid = fork();
        if (m_pid != 0)
            return;
        // Nothing of the parent's is kept open (a pipe another helper ends
        // on would never close).
        for (int inherited = 3; inherited < 1024; ++inherited)
            ::close(inherited);
        ::alarm(30);
        const int fd = ::open(name.constData(), O_RDONLY);
        for (;;) {
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = SharedFirst;
            lock.l_len = SharedSize;
            if (fd < 0 || ::fcntl(fd, F_GETLK, &lock) != 0)
                _exit(1);
            if (lock.l_type == F_WRLCK)
                break;
        }
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = SharedFirst;
        lock.l_len = SharedSize;
        if (::fcntl(fd, F_SETLKW, &lock) == 0)
            ::pause();
        _exit(0);
    }
    ~ReaderAfterAWrite() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    ReaderAfterAWrite(const ReaderAfterAWrite&) = delete;
    ReaderAfterAWrite& operator=(const ReaderAfterAWrite&) = delete;

private:
    pid_t m_pid = -1;
};

// What `measure` (journalExtent or logExtent, for a database of
// `database` bytes) makes of a file `name` that holds `bytes` and is `size`
// bytes long, a hole after them.
using Measure = std::function<std::optional<qint64>(
    qint64, const std::function<bool(char*, int, qint64)>&, qint64)>;
std::optional<qint64> extentOf(const QString& name, const QByteArray& bytes, qint64 size,
                               qint64 database, const Measure& measure) {
    QFile::remove(name);
    testsupport::sparseFile(name, bytes, qMax<qint64>(size, bytes.size()));
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        ADD_FAILURE() << "cannot read " << name.toStdString();
        return std::nullopt;
    }
    const std::optional<qint64> extent = measure(
        st.st_size,
        [fd](char* buffer, int count, qint64 offset) {
            return ::pread(fd, buffer, size_t(count), offset) == count;
        },
        database);
    ::close(fd);
    return extent;
}

// A database file and what lies beside it, byte for byte.
QStringList stateOf(const QString& file) {
    QStringList out;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        out << QString(suffix) + " " + testsupport::digest(file + suffix).toHex();
    return out << "mode " + modeBytes(file);
}

// Every "name" || "n" of "t", read through the program's own connection.
QString readThrough(const QString& file) {
    platform::Connection cn;
    cn.setConnectionString(platform::Connection::prefix() + file);
    cn.open();
    platform::Recordset rs;
    rs.open("t", cn, platform::LockMode::Read);
    QStringList rows;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        rows << rs.value("name") + rs.value("n");
    rs.close();
    cn.close();
    return rows.join(',');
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
        {plain, Kind::SingleName, "a plain file"},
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
        EXPECT_EQ(platform::fileFacts(c.name).singleName(), c.kind == Kind::SingleName);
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
    // In the middle of a read, and between two (its handle open, no
    // transaction running).
    for (const char* reading : {"PRAGMA journal_mode=WAL; BEGIN; SELECT count(*) FROM t",
                                "PRAGMA journal_mode=WAL; SELECT count(*) FROM t"}) {
        SCOPED_TRACE(reading);
        testsupport::OtherProgram reader(file, reading);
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

// How much of a journal or log SQLite reads: journal headers and the records
// they count, log frames up to the last commit that carry the header's salt;
// nothing of one it would not use; and no more than one of a database of
// that size could hold.
TEST_F(DbTest, OnlyWhatSQLiteReadsOfAJournalOrLogCounts) {
    const qint64 database = 64 * 1024;
    const qint64 page = 4096 + 8;
    const QByteArray two = journalHeader(2, 16) + QByteArray(2 * page, '\x07');
    const QByteArray more = journalHeader(3, 16).left(12);
    const struct {
        const char* what;
        QByteArray bytes;
        qint64 size; // the file's size: the bytes, then a hole
        std::optional<qint64> extent;
    } journals[] = {
        {"empty", {}, 0, 0},
        {"zeros (a write that ended)", {}, Terabyte, 0},
        {"a header alone", journalHeader(0, 16), 512, 512},
        {"two records", two, two.size(), two.size()},
        {"two records, then nothing", two, Terabyte, two.size()},
        {"two records, then a second header",
         two + QByteArray(512 - two.size() % 512, '\0') + more + QByteArray(500, '\0') +
             QByteArray(3 * page, '\x07'),
         0, two.size() + 512 - two.size() % 512 + 512 + 3 * page},
        {"records to the end of a small file",
         journalHeader(0xffffffff, 16) + QByteArray(3 * page, '\x07'), 0, 512 + 3 * page},
        {"records to the end of a terabyte", journalHeader(0xffffffff, 16), Terabyte, std::nullopt},
        {"more records than a terabyte", journalHeader(0xfffffff0, 16), 4096, 4096},
        {"a count of records far past the file", journalHeader(0xfffffff0, 16), Terabyte,
         std::nullopt},
        {"a database of a terabyte before the write",
         journalHeader(1, 1u << 28) + QByteArray(page, '\x07'), 0, std::nullopt},
        {"a sector size that is no power of two", journalHeader(2, 16, 500) + two.mid(500), 0, 0},
        {"a page size too large", journalHeader(2, 16, 512, 1 << 17) + two.mid(512), 0, 0},
    };
    const QString journal = path("test.mdb-journal");
    const auto journalExtent = [](qint64 size, const auto& readAt, qint64 database) {
        return platform::sqlite::journalExtent(size, readAt, database);
    };
    for (const auto& c : journals) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(extentOf(journal, c.bytes, c.size, database, journalExtent), c.extent);
    }

    // A log as SQLite writes it: two commits of a page each.
    addRows({"a"});
    testsupport::leaveWalRows(file, "UPDATE t SET n = 'x'; UPDATE t SET n = 'y'");
    const QByteArray log = bytesOf(file + "-wal");
    const qint64 pageSize = 4096;
    const qint64 frame = pageSize + 24;
    ASSERT_GE(log.size(), 32 + 2 * frame);
    const qint64 committed = log.size();
    QByteArray uncommitted = log.left(32 + frame);
    uncommitted[32 + 7] = 0; // the first frame no commit
    uncommitted[32 + 6] = 0;
    uncommitted[32 + 5] = 0;
    uncommitted[32 + 4] = 0;
    QByteArray stale = log;
    stale[int(committed - frame) + 8] ^= 0x01; // the last frame of an earlier log
    QByteArray badHeader = log;
    badHeader[24] ^= 0x01;
    const struct {
        const char* what;
        QByteArray bytes;
        qint64 size;
        std::optional<qint64> extent;
    } logs[] = {
        {"empty", {}, 0, 0},
        {"zeros", {}, Terabyte, 0},
        {"as SQLite wrote it", log, 0, committed},
        {"then nothing", log, Terabyte, committed},
        {"a header whose checksum fails", badHeader, 0, 0},
        {"frames without a commit", uncommitted, 0, 0},
        {"a last frame of another log", stale, 0, committed - frame},
        {"a header alone", log.left(32), 0, 0},
    };
    const QString wal = path("test.mdb-wal");
    const auto logExtent = [](qint64 size, const auto& readAt, qint64 database) {
        return platform::sqlite::logExtent(size, readAt, database);
    };
    for (const auto& c : logs) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(extentOf(wal, c.bytes, c.size, database, logExtent), c.extent);
    }

    // A log whose frames, all of the header's salt, go on past the room a
    // copy has: each frame header read, the next page a hole.
    const auto endless = [&](char* buffer, int count, qint64 offset) {
        if (offset < 32) {
            std::memcpy(buffer, log.constData() + offset, size_t(count));
            return true;
        }
        std::memcpy(buffer, log.constData() + 32, size_t(count)); // the first frame, again
        return true;
    };
    EXPECT_EQ(platform::sqlite::logExtent(Terabyte, endless, qint64(64) << 20), std::nullopt);
}

// A copy of a source with a journal or log beside it takes only what SQLite
// would read of that file: a journal of a write that ended (all zeros), a
// log that holds nothing valid, or the nothing that follows what a live one
// holds, is not copied, however large, and the rows come out as SQLite
// reads them. On a small disk (a copy past 64 MB fails) the copy is made.
TEST_F(DbTest, ACopyTakesOnlyWhatSQLiteReadsBesideItsSource) {
    addRows({"a", "b"});
    const QByteArray sound = bytesOf(file);
    const struct {
        const char* what;
        std::function<void()> plant;
        QString rows;
    } cases[] = {
        {"a journal of a write that ended, a terabyte of zeros",
         [&] { testsupport::sparseFile(file + "-journal", {}, Terabyte); }, "a0,b0"},
        {"a log of zeros", [&] { testsupport::sparseFile(file + "-wal", {}, Terabyte); }, "a0,b0"},
        {"a live journal, then a terabyte of nothing",
         [&] {
             testsupport::leaveHotJournal(file, "UPDATE t SET n = 'half'");
             testsupport::sparseFile(file + "-journal", {}, Terabyte);
         },
         "a0,b0"},
        {"a log, then a terabyte of nothing",
         [&] {
             testsupport::leaveWalRows(file, "UPDATE t SET n = 'logged'");
             testsupport::sparseFile(file + "-wal", {}, Terabyte);
         },
         "alogged,blogged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(file + suffix);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(sound);
        }
        c.plant();
        const QByteArray before = digest(file);
        const QString copy = path("out/copy.mdb");
        QDir(path("out")).removeRecursively();
        QDir().mkpath(path("out"));
        const std::optional<int> copied = onSmallDisk(64 << 20, [&] {
            try {
                platform::compactDatabase(file, copy);
                return 0;
            } catch (const platform::Failure& failure) {
                std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
                return 1;
            }
        });
        EXPECT_EQ(copied, 0);
        EXPECT_EQ(rawValue(copy, "SELECT group_concat(name || n) FROM t"), c.rows);
        EXPECT_EQ(
            QDir(path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"copy.mdb"});
        EXPECT_EQ(digest(file), before);
    }
}

// A journal that holds, or says it holds, more than any journal of its
// database could (records to the end of a terabyte; a terabyte of
// database before the write) is refused by every command, naming it, and
// the database stays as it was: SQLite, undoing it, would make the file
// that large. So also when it appears after the checks, and in a folder
// whose name is no text, where SQLite names the files by their bytes.
TEST_F(DbTest, AJournalLargerThanItsDatabaseCouldNeedIsRefused) {
    addRows({"a", "b"});
    const QString elsewhere = folderNamedInOtherBytes() + "/firm.mdb";
    platform::createDatabase(elsewhere, {{"t", {"name", "n"}}});
    testsupport::craft(elsewhere, "INSERT INTO t VALUES ('a', '1')");
    const QString made = path("made.mdb");
    platform::createDatabase(made, {{"t", {"name", "n"}}});
    const struct {
        const char* what;
        QByteArray bytes;
        qint64 size;
    } cases[] = {
        {"records to the end of a terabyte", journalHeader(0xffffffff, 1), Terabyte},
        {"a terabyte of database before the write",
         journalHeader(1, 1u << 28) + QByteArray(4096 + 8, '\0'), 0},
    };
    for (const QString& target : {file, elsewhere}) {
        SCOPED_TRACE(target.toStdString());
        const QByteArray database = digest(target);
        const QString journal = target + "-journal";
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            QFile::remove(journal);
            testsupport::sparseFile(journal, c.bytes, qMax<qint64>(c.size, c.bytes.size()));
            // What it holds, and how large it is (a terabyte is not read).
            const auto seen = [&] {
                QFile f(journal);
                return f.open(QIODevice::ReadOnly) ? f.read(8192) + QByteArray::number(f.size())
                                                   : QByteArray();
            };
            const QByteArray journalBefore = seen();
            const std::optional<int> ended = onSmallDisk(64 << 20, [&] {
                int wrong = 0;
                // SQLite names the journal it opens by where the file really is.
                const auto refused = [&](const char* command, const QString& named,
                                         const std::function<void()>& step) {
                    const QString expected = "The file " + named +
                                             " is larger than any journal or log of the database "
                                             "beside it could be: the program leaves it and the "
                                             "database as they are";
                    wrong += !failsAs<platform::OversizedSideFile>(command, expected, step);
                };
                platform::Connection opened;
                opened.setConnectionString(platform::Connection::prefix() + target);
                refused("check", journal, [&] { platform::sqlite::checkSideFiles(target); });
                refused("open", journal, [&] { opened.open(); });
                refused("copy", journal,
                        [&] { platform::compactDatabase(target, path("copy.mdb")); });
                refused("delete", journal, [&] { platform::deleteDatabaseFile(target); });
                refused("replace", journal,
                        [&] { platform::moveDatabaseFile(made, target, true); });
                // Opened without the checks, as if the journal came right after them.
                refused("read", QFileInfo(target).canonicalFilePath() + "-journal", [&] {
                    QString detail;
                    sqlite3* db =
                        platform::sqlite::openGuarded(target, SQLITE_OPEN_READWRITE, &detail);
                    if (!db)
                        throw platform::Failure("not opened: " + detail);
                    const int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr,
                                                nullptr, nullptr);
                    sqlite3_close_v2(db);
                    if (rc != SQLITE_OK)
                        platform::sqlite::throwRefusal();
                });
                return wrong;
            });
            EXPECT_EQ(ended, 0);
            EXPECT_EQ(digest(target), database);
            EXPECT_EQ(seen(), journalBefore);
            EXPECT_FALSE(QFileInfo::exists(path("copy.mdb")));
        }
        QFile::remove(journal);
    }
    EXPECT_TRUE(QFileInfo::exists(made));
}

// A copy takes a source and its log while no program may copy the log back
// into the file or start it afresh: one doing either (holding the readers'
// first lock byte, or the others, of the shared memory) is waited for,
// then named as holding the file; one that lets go within the wait leaves
// the copy whole.
TEST_F(DbTest, ACopyWaitsForAProgramCopyingTheLogBackOrStartingItAfresh) {
    addRows({"a", "b"});
    testsupport::leaveWalRows(file, "UPDATE t SET n = 'logged'");
    ASSERT_TRUE(QFileInfo::exists(file + "-shm"));
    const QString copy = path("copy.mdb");
    for (const off_t byte : {123, 124, 127}) {
        SCOPED_TRACE(byte);
        testsupport::HeldBytes other(file + "-shm", F_WRLCK, byte, 1);
        ASSERT_TRUE(other.held());
        try {
            platform::compactDatabase(file, copy);
            ADD_FAILURE() << "copied while the log was being worked on";
        } catch (const platform::FileInUse& failure) {
            EXPECT_EQ(failure.message(), "The file " + file + " is in use by another program");
        }
        EXPECT_EQ(QDir(sandbox()).entryList({"copy.mdb*"}, QDir::AllEntries | QDir::System),
                  QStringList());
    }
    testsupport::HeldBytes other(file + "-shm", F_WRLCK, 123, 1);
    ASSERT_TRUE(other.held());
    testsupport::WhenWaiting release([&] { other.release(); });
    EXPECT_NO_THROW(platform::compactDatabase(file, copy));
    EXPECT_TRUE(release.finish()) << "the copy did not wait";
    EXPECT_EQ(rawValue(copy, "SELECT group_concat(name || n) FROM t"), "alogged,blogged");
}

// A program that starts on the log of a source while it is copied (a log
// without its shared memory, so that nothing could be held against it) and
// copies it back into the file makes the copy start again: it is never half
// of one state and half of another, and no committed row is lost.
TEST_F(DbTest, ACopyIsTakenAgainWhenAProgramStartsOnTheLogMeanwhile) {
    addRows({"a", "b"});
    testsupport::leaveWalRows(file, "UPDATE t SET n = 'logged'");
    ASSERT_TRUE(QFile::remove(file + "-shm"));
    int copies = 0;
    platform::sqlite::testing::whileCopyingSource = [&] {
        if (copies++ > 0)
            return;
        const std::optional<int> wrote = testsupport::runInChild(
            [&] {
                sqlite3* db = nullptr;
                sqlite3_open(QFile::encodeName(file).constData(), &db);
                const int rc = sqlite3_exec(db,
                                            "UPDATE t SET n = n || ' later';"
                                            "PRAGMA wal_checkpoint(TRUNCATE)",
                                            nullptr, nullptr, nullptr);
                sqlite3_close(db);
                return rc == SQLITE_OK ? 0 : 1;
            },
            30);
        EXPECT_EQ(wrote, 0);
    };
    const QString copy = path("copy.mdb");
    EXPECT_NO_THROW(platform::compactDatabase(file, copy));
    platform::sqlite::testing::whileCopyingSource = nullptr;
    EXPECT_EQ(rawValue(copy, "SELECT group_concat(name || n) FROM t"),
              "alogged later,blogged later");
}

// A file is replaced or deleted without a byte of it written first: a
// program that comes to read it in the middle of the command finds it as it
// was, and a command refused meanwhile leaves it so, in its mode, with its
// log and shared memory. Here one program reads it in write-ahead-log mode
// (its shared lock); when the delete waits for it, it goes, and another
// comes to read the moment anything is written out.
TEST_F(DbTest, AFileIsHeldWithoutWritingIt) {
    addRows({"a"});
    testsupport::leaveWalRows(file, "UPDATE t SET n = 'logged'");
    ASSERT_EQ(modeBytes(file), "0202");
    const QStringList before = stateOf(file);
    auto first = std::make_unique<testsupport::HeldBytes>(file, F_RDLCK, SharedFirst, SharedSize);
    ASSERT_TRUE(first->held());
    std::unique_ptr<ReaderAfterAWrite> second;
    testsupport::WhenWaiting swap([&] {
        second = std::make_unique<ReaderAfterAWrite>(file);
        first->release();
    });
    bool refused = false;
    try {
        platform::deleteDatabaseFile(file);
    } catch (const platform::FileInUse&) {
        refused = true;
    }
    EXPECT_TRUE(swap.finish()) << "the delete did not wait for the reader";
    second.reset();
    if (refused) {
        EXPECT_EQ(stateOf(file), before) << "a refused delete changed the file";
    } else {
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

// A delete or replace that fails (in a folder this user may not change)
// leaves the file exactly as it was, in write-ahead-log mode with the rows
// of its log, or with its live journal.
TEST_F(DbTest, AFailedDeleteOrReplaceLeavesTheFileAsItWas) {
    const QString folder = path("locked");
    const QString target = folder + "/test.mdb";
    const QString made = path("open/made.mdb");
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                          QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    const auto passable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(sandbox(), passable | QFile::WriteOwner);
    for (const char* state : {"rows in its log", "a live journal"}) {
        SCOPED_TRACE(state);
        QFile::setPermissions(folder, passable | QFile::WriteOwner);
        QDir(folder).removeRecursively();
        QDir(path("open")).removeRecursively();
        QDir().mkpath(folder);
        QDir().mkpath(path("open"));
        platform::createDatabase(target, {{"t", {"name", "n"}}});
        testsupport::craft(target, "INSERT INTO t VALUES ('a', '0')");
        if (std::string(state) == "rows in its log")
            testsupport::leaveWalRows(target, "UPDATE t SET n = 'logged'");
        else
            testsupport::leaveHotJournal(target, "UPDATE t SET n = 'half'");
        platform::createDatabase(made, {{"t", {"name", "n"}}});
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::setPermissions(folder + "/" + name, everyone);
        QFile::setPermissions(made, everyone);
        QFile::setPermissions(path("open"),
                              passable | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
        QFile::setPermissions(folder, passable);
        const QStringList before = stateOf(target);
        testsupport::runUnprivileged(
            [&] {
                EXPECT_THROW(platform::deleteDatabaseFile(target), platform::Failure);
                EXPECT_EQ(stateOf(target), before) << "after the delete";
                EXPECT_THROW(platform::moveDatabaseFile(made, target, true), platform::Failure);
                EXPECT_EQ(stateOf(target), before) << "after the replace";
            },
            60);
        EXPECT_TRUE(QFileInfo::exists(made));
    }
    QFile::setPermissions(folder, passable | QFile::WriteOwner);
}

// A name of a file that has other names is replaced or deleted as a name
// alone, as a link is: the file is not opened for writing, so its other
// name shows it as it did, in its mode, with its bytes, whatever lay beside
// this name (which goes with it). A program that holds the file through
// this name is waited for.
TEST_F(DbTest, ANameOfAFileWithOtherNamesGoesAsANameAlone) {
    QDir().mkpath(path("docs"));
    const QString other = path("docs/mine.mdb");
    const struct {
        const char* what;
        std::function<void()> leave;
    } states[] = {
        {"rows in its log", [&] { testsupport::leaveWalRows(file, "UPDATE t SET n = 'logged'"); }},
        {"a live journal", [&] { testsupport::leaveHotJournal(file, "UPDATE t SET n = 'half'"); }},
    };
    const auto fresh = [&] {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(file + suffix);
        QFile::remove(other);
        platform::createDatabase(file, {{"t", {"name", "n"}}});
        testsupport::craft(file, "INSERT INTO t VALUES ('a', '0'), ('b', '0')");
    };
    for (const auto& state : states) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(state.what) + (replace ? ", replaced" : ", deleted"));
            fresh();
            state.leave();
            ASSERT_EQ(
                ::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()),
                0);
            const QByteArray before = digest(other);
            const QByteArray mode = modeBytes(other);
            if (replace) {
                const QString made = path("made.mdb");
                QFile::remove(made);
                platform::createDatabase(made, {{"t", {"name", "n"}}});
                platform::moveDatabaseFile(made, file, true);
                EXPECT_EQ(rawValue(file, "SELECT count(*) FROM t"), "0");
            } else {
                platform::deleteDatabaseFile(file);
                EXPECT_FALSE(QFileInfo::exists(file));
            }
            EXPECT_EQ(modeBytes(other), mode) << "the other name's mode changed";
            EXPECT_EQ(digest(other), before) << "the other name's bytes changed";
            for (const char* suffix : {"-journal", "-wal", "-shm"})
                EXPECT_FALSE(QFileInfo::exists(file + suffix)) << suffix;
        }
    }

    fresh();
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
    testsupport::OtherProgram reader(file, "PRAGMA journal_mode=WAL; SELECT count(*) FROM t");
    ASSERT_TRUE(reader.held());
    EXPECT_THROW(platform::deleteDatabaseFile(file), platform::FileInUse);
    EXPECT_TRUE(QFileInfo::exists(file));
}

// A database name that is no file (a named pipe, a folder, a socket, a link
// to a device or to a pipe) is named for what it is by every command, in a
// moment, and left as it is: not even replaced as a name, since the user
// was asked to replace a database.
TEST_F(DbTest, ADatabaseNameThatIsNoFileIsNamedForWhatItIs) {
    const QString name = path("odd.mdb");
    const QString made = path("made.mdb");
    platform::createDatabase(made, {{"t", {"name", "n"}}});
    testsupport::makeFifo(path("pipe"));
    const struct {
        QString kind;
        std::function<void()> plant;
    } cases[] = {
        {"a named pipe", [&] { testsupport::makeFifo(name); }},
        {"a folder", [&] { QDir().mkpath(name); }},
        {"a socket", [&] { makeSocket(name); }},
        {"a symbolic link to a device", [&] { QFile::link("/dev/zero", name); }},
        {"a symbolic link to a named pipe", [&] { QFile::link(path("pipe"), name); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        c.plant();
        const Kind before = platform::sqlite::kindOf(name);
        const QString expected = "The file " + name + " is " + c.kind +
                                 ", not a database file: the program leaves it "
                                 "as it is";
        const std::optional<int> ended = testsupport::runInChild(
            [&] {
                int wrong = 0;
                const auto refused = [&](const char* command, const std::function<void()>& step) {
                    wrong += !failsAs<platform::NotAPlainFile>(command, expected, step);
                };
                platform::Connection other;
                other.setConnectionString(platform::Connection::prefix() + name);
                refused("open", [&] { other.open(); });
                refused("copy", [&] { platform::compactDatabase(name, path("copy.mdb")); });
                refused("delete", [&] { platform::deleteDatabaseFile(name); });
                refused("replace", [&] { platform::moveDatabaseFile(made, name, true); });
                return wrong;
            },
            30);
        EXPECT_EQ(ended, 0) << "a wrong message, or no end";
        EXPECT_EQ(platform::sqlite::kindOf(name), before);
        EXPECT_FALSE(QFileInfo::exists(path("copy.mdb")));
        if (QFileInfo(name).isDir() && !QFileInfo(name).isSymLink())
            QDir().rmdir(name);
        else
            QFile::remove(name);
    }
}

// On a read-only medium (a write-protected stick) each command does what
// can be done without writing there, and says why it cannot do the rest: a
// copy reads every state a file can be in; Open reads a file whose log was
// copied back, and names changes it cannot undo there; Delete names the
// medium. Only root can make such a medium here.
TEST_F(DbTest, OnAReadOnlyMediumEachCommandDoesWhatItCanAndNamesWhatItCannot) {
    testsupport::Medium stick(path("stick"), "20m");
    if (!stick.ok())
        GTEST_SKIP() << "only root can make a medium";
    const QString hot = path("stick/hot.mdb");
    const QString logged = path("stick/logged.mdb");
    const QString lonelyLog = path("stick/lonely.mdb");
    const QString header = path("stick/header.mdb");
    const QString plain = path("stick/plain.mdb");
    for (const QString& f : {hot, logged, lonelyLog, header, plain}) {
        platform::createDatabase(f, {{"t", {"name", "n"}}});
        testsupport::craft(f, "INSERT INTO t VALUES ('a','0')");
    }
    testsupport::leaveHotJournal(hot, "UPDATE t SET n = 'half'");
    for (const QString& f : {logged, lonelyLog, header})
        testsupport::leaveWalRows(f, "UPDATE t SET n = 'logged'");
    ASSERT_TRUE(QFile::remove(lonelyLog + "-shm"));
    // Another program copied the log back as it closed the file, which
    // keeps its mode.
    ASSERT_EQ(testsupport::firstValue(header, "SELECT count(*) FROM t"), "1");
    ASSERT_FALSE(QFileInfo::exists(header + "-wal"));
    ASSERT_TRUE(stick.makeReadOnly());

    const QString cannotUndo = " holds changes that a program left unfinished, and they cannot "
                               "be undone here (the medium it lies on is read-only)";
    const struct {
        QString file;
        QString rows;
        QString opened; // the rows read, or the message
    } cases[] = {
        {hot, "a0", "The file " + hot + cannotUndo},
        {logged, "alogged", "alogged"},
        {lonelyLog, "alogged", "The file " + lonelyLog + cannotUndo},
        {header, "alogged", "alogged"},
        {plain, "a0", "a0"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QStringList before = stateOf(c.file);
        const QString copy = path(QString("copy%1.mdb").arg(n++));
        EXPECT_NO_THROW(platform::compactDatabase(c.file, copy));
        EXPECT_EQ(rawValue(copy, "SELECT group_concat(name || n) FROM t"), c.rows);
        try {
            EXPECT_EQ(readThrough(c.file), c.opened);
        } catch (const platform::UnfinishedChanges& failure) {
            EXPECT_EQ(failure.message(), c.opened);
        }
        try {
            platform::deleteDatabaseFile(c.file);
            ADD_FAILURE() << "deleted";
        } catch (const platform::ReadOnlyMedium& failure) {
            EXPECT_EQ(failure.message(), "The file " + c.file +
                                             " lies on a read-only medium and cannot be "
                                             "deleted there");
        }
        EXPECT_EQ(stateOf(c.file), before);
    }
}

// A journal whose end names any file, its own database and its own name
// included, is refused by every command; the files stay.
TEST_F(DbTest, AJournalThatNamesAnyFileIsRefusedByEveryCommand) {
    addRows({"a"});
    for (const QString& named : QStringList{file, file + "-journal", QString(QChar(0)) + "x"}) {
        SCOPED_TRACE(named.toStdString());
        testsupport::leaveSuperJournal(file, named, "t", "n");
        const QStringList before = stateOf(file);
        EXPECT_THROW(cn.open(), platform::OtherProgramsChanges);
        EXPECT_THROW(platform::compactDatabase(file, path("copy.mdb")),
                     platform::OtherProgramsChanges);
        EXPECT_THROW(platform::deleteDatabaseFile(file), platform::OtherProgramsChanges);
        EXPECT_EQ(stateOf(file), before);
        EXPECT_FALSE(QFileInfo::exists(path("copy.mdb")));
        ASSERT_TRUE(QFile::remove(file + "-journal"));
    }
}

// A file left in write-ahead-log mode without its log (another program
// copied it back) is read, and copied, without changing its mode or
// making a log beside it.
TEST_F(DbTest, ReadingAFileInLogModeWithoutItsLogLeavesItAsItWas) {
    addRows({"a"});
    testsupport::leaveWalRows(file, "UPDATE t SET n = 'logged'");
    ASSERT_EQ(testsupport::firstValue(file, "SELECT count(*) FROM t"), "1");
    ASSERT_FALSE(QFileInfo::exists(file + "-wal"));
    ASSERT_EQ(modeBytes(file), "0202");
    const QByteArray before = digest(file);
    EXPECT_EQ(readThrough(file), "alogged");
    EXPECT_EQ(modeBytes(file), "0202");
    EXPECT_FALSE(QFileInfo::exists(file + "-wal"));
    EXPECT_FALSE(QFileInfo::exists(file + "-shm"));
    platform::compactDatabase(file, path("copy.mdb"));
    EXPECT_EQ(digest(file), before);
    EXPECT_EQ(modeBytes(path("copy.mdb")), "0101");
}

// A journal that names a file of the user comes and goes while commands
// read and copy the database (another process renames it into place and
// away without pause): the file it names stays byte for byte, and every
// command ends.
TEST_F(DbTest, AJournalThatComesAndGoesNeverReachesTheFileItNames) {
    addRows({"a", "b"});
    const QString user = path("thesis.txt");
    writeFile(user, "years of work");
    const QByteArray before = digest(user);
    testsupport::leaveSuperJournal(file, user, "t", "n");
    ASSERT_TRUE(QFile::rename(file + "-journal", path("planted")));
    const QByteArray planted = bytesOf(path("planted"));
    const QByteArray next = QFile::encodeName(path("planted.next"));
    const QByteArray journal = QFile::encodeName(file + "-journal");
    std::fflush(nullptr);
    const pid_t helper = fork();
    if (helper == 0) {
        for (int i = 0;; ++i) {
            ::unlink(journal.constData());
            const int fd = ::open(next.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            (void)!::write(fd, planted.constData(), size_t(planted.size()));
            ::close(fd);
            ::rename(next.constData(), journal.constData());
            ::usleep(useconds_t(200 + (i % 7) * 100));
        }
    }
    const std::optional<int> ended = testsupport::runInChild(
        [&] {
            for (int i = 0; i < 300; ++i) {
                QFile::remove(path("copy.mdb"));
                try {
                    if (i % 2)
                        platform::compactDatabase(file, path("copy.mdb"));
                    else
                        scanNames();
                } catch (const platform::Failure&) {
                }
            }
            return 0;
        },
        90);
    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
    EXPECT_EQ(ended, 0) << "a command did not end";
    EXPECT_EQ(digest(user), before);
}

// Copies of a source that another program writes without pause, copying
// its log back after every commit (so the log starts afresh often), are
// whole: each passes SQLite's integrity check.
TEST_F(DbTest, CopiesOfASourceWrittenWithoutPauseAreWhole) {
    addRows({"seed"});
    testsupport::craft(file, "PRAGMA journal_mode=WAL");
    std::fflush(nullptr);
    const pid_t writer = fork();
    if (writer == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "PRAGMA wal_autocheckpoint=1", nullptr, nullptr, nullptr);
        for (int i = 0;; ++i) {
            const QByteArray sql = "INSERT INTO t VALUES ('" + QByteArray::number(i) + "', '" +
                                   QByteArray(3000, 'x') + "')";
            sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
            if (i % 50 == 0)
                sqlite3_exec(db, "DELETE FROM t WHERE rowid % 3 = 0", nullptr, nullptr, nullptr);
        }
    }
    QStringList bad;
    int made = 0;
    for (int i = 0; i < 20; ++i) {
        const QString copy = path("copy.mdb");
        QFile::remove(copy);
        try {
            platform::compactDatabase(file, copy);
        } catch (const platform::FileInUse&) {
            continue; // the usual wait ran out: said so, nothing copied
        }
        ++made;
        const QString check =
            testsupport::firstValue(copy, "PRAGMA integrity_check", SQLITE_OPEN_READONLY);
        if (check != "ok")
            bad << check;
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    EXPECT_EQ(bad, QStringList());
    EXPECT_GT(made, 0);
}

namespace {

// A file in write-ahead-log mode whose log another program let grow (its
// copy back into the file off): `rows` commits of a row each.
void growLog(const QString& file, int rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    for (int i = 0; i < rows; ++i)
        sqlite3_exec(db, QString("INSERT INTO t VALUES ('row', '%1')").arg(i).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

// SQLite seeds its random numbers from /dev/urandom through the open()
// that the guard replaced for the whole process: what is none of a
// database's files is neither judged nor named in a later failure, which
// names its own cause.
TEST_F(DbTest, OnlyTheDatabasesOwnFilesAreJudged) {
    platform::sqlite::guardedVfs();
    platform::sqlite::clearRefusal();
    sqlite3_vfs* layer = sqlite3_vfs_find("unix");
    ASSERT_NE(layer, nullptr);
    char seed[16] = {};
    layer->xRandomness(layer, int(sizeof seed), seed);
    EXPECT_EQ(failureOf([] { platform::sqlite::throwRefusal(); }), "no failure");

    sqlite3_randomness(0, nullptr); // as in a fresh run: the first write seeds
    cn.open();
    cn.execute("INSERT INTO t VALUES ('a', '1')");
    holdLock("BEGIN EXCLUSIVE");
    const std::string message = failureOf([&] { cn.execute("INSERT INTO t VALUES ('b', '2')"); });
    EXPECT_NE(message.find("in use"), std::string::npos) << message;
    EXPECT_EQ(message.find("urandom"), std::string::npos) << message;
    releaseLock();
    cn.close();
}

// A file is judged by what SQLite opens it as, never by the end of its
// name: a database named like a journal, a log or a shared memory is a
// database, here one with another name (which a file beside a database may
// not have), read, copied, written and deleted as any other.
TEST_F(DbTest, ADatabaseNamedLikeASideFileIsADatabase) {
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
        SCOPED_TRACE(suffix);
        const QString named = path(QString("books%1").arg(suffix));
        platform::createDatabase(named, {{"t", {"name", "n"}}});
        testsupport::craft(named, "INSERT INTO t VALUES ('kept', '1')");
        ASSERT_EQ(::link(QFile::encodeName(named).constData(),
                         QFile::encodeName(path(QString("other%1.mdb").arg(suffix))).constData()),
                  0);
        platform::Connection books;
        books.setConnectionString(platform::Connection::prefix() + named);
        EXPECT_EQ(failureOf([&] {
                      books.open();
                      books.execute("INSERT INTO t VALUES ('added', '2')");
                      books.close();
                  }),
                  "no failure");
        const QString copy = path(QString("copy%1.mdb").arg(suffix));
        EXPECT_EQ(failureOf([&] { platform::compactDatabase(named, copy); }), "no failure");
        EXPECT_EQ(testsupport::firstValue(copy, "SELECT group_concat(name) FROM t"), "kept,added");
        EXPECT_EQ(failureOf([&] { platform::deleteDatabaseFile(named); }), "no failure");
        EXPECT_FALSE(QFileInfo::exists(named));
    }
}

// A log grows with every commit while no program copies it back: a small
// file with a long, wholly committed log is copied whole; a copy whose
// folder has no room for it says so.
TEST_F(DbTest, ALongLogIsCopiedWhereThereIsRoomForIt) {
    growLog(file, 2500);
    ASSERT_GT(QFileInfo(file + "-wal").size(), 20 * QFileInfo(file).size());
    EXPECT_EQ(failureOf([&] { platform::compactDatabase(file, path("copy.mdb")); }), "no failure");
    EXPECT_EQ(testsupport::firstValue(path("copy.mdb"), "SELECT count(*) FROM t"), "2500");

    testsupport::Medium small(path("small"), "2m");
    if (!small.ok())
        GTEST_SKIP() << "only root can make a medium";
    EXPECT_EQ(failureOf([&] { platform::compactDatabase(file, path("small/copy.mdb")); }),
              ("The database " + file + " cannot be copied into the folder " + path("small") +
               ": there is not enough free space there")
                  .toStdString());
    EXPECT_EQ(QDir(path("small")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// A replace or a delete whose old journal cannot go (an immutable file:
// lstat shows a plain file, neither rename nor unlink works) is refused
// with nothing changed: the old journal never lies beside the new file,
// nor beside no file, where the next file of the name would undo it.
TEST_F(DbTest, AJournalThatCannotGoLeavesTheFileAsItWas) {
    if (::geteuid() != 0 || std::system("command -v chattr >/dev/null") != 0)
        GTEST_SKIP() << "needs chattr as root";
    addRows({"old"});
    testsupport::leaveHotJournal(file, "UPDATE t SET name = 'half'");
    const QString journal = file + "-journal";
    const QByteArray before = digest(file);
    const QByteArray journalBefore = bytesOf(journal);
    const QString made = path("made.mdb");
    platform::createDatabase(made, {{"t", {"name", "n"}}});
    testsupport::craft(made, "INSERT INTO t VALUES ('new', '1')");
    const std::string immutable = "chattr +i '" + journal.toStdString() + "' 2>/dev/null";
    if (std::system(immutable.c_str()) != 0)
        GTEST_SKIP() << "the sandbox's file system knows no immutable files";
    const std::string replaced = failureOf([&] { platform::moveDatabaseFile(made, file, true); });
    const std::string deleted = failureOf([&] { platform::deleteDatabaseFile(file); });
    std::system(("chattr -i '" + journal.toStdString() + "'").c_str());
    EXPECT_NE(replaced.find("cannot be removed"), std::string::npos) << replaced;
    EXPECT_NE(deleted.find("cannot be removed"), std::string::npos) << deleted;
    EXPECT_TRUE(QFileInfo::exists(made));
    EXPECT_EQ(digest(file), before);
    EXPECT_EQ(bytesOf(journal), journalBefore);
    // Once it can go, the replace leaves the new file alone.
    platform::moveDatabaseFile(made, file, true);
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(scanNames().join(","), "new");
    EXPECT_EQ(QDir(path("")).entryList({"test.mdb*"}, QDir::Files | QDir::Hidden),
              QStringList{"test.mdb"});
}

// A file of a program that keeps its log (it closed cleanly, every row in
// the file, an empty "-wal" left beside it), copied onto a read-only
// medium without the log's shared memory: the empty log holds nothing, and
// the file is read as it stands.
TEST_F(DbTest, AnEmptyLogOnAReadOnlyMediumHoldsNoUnfinishedChanges) {
    testsupport::Medium stick(path("stick"), "8m");
    if (!stick.ok())
        GTEST_SKIP() << "only root can make a medium";
    const QString kept = path("stick/kept.mdb");
    platform::createDatabase(kept, {{"t", {"name", "n"}}});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(kept).constData(), &db), SQLITE_OK);
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA journal_size_limit=0; "
                           "INSERT INTO t VALUES ('a', '1')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(QFileInfo::exists(kept + "-wal"));
    ASSERT_EQ(QFileInfo(kept + "-wal").size(), 0);
    QFile::remove(kept + "-shm");
    ASSERT_TRUE(stick.makeReadOnly());
    platform::Connection c;
    c.setConnectionString(platform::Connection::prefix() + kept);
    EXPECT_EQ(failureOf([&] { c.open(); }), "no failure");
    c.close();
}

// A live journal this user may not read, beside a file they own: what it
// holds cannot be told, and Open names it and why.
TEST_F(DbTest, AJournalThatCannotBeReadIsNamed) {
    addRows({"a"});
    testsupport::leaveHotJournal(file, "UPDATE t SET n = 'half'");
    const QString journal = file + "-journal";
    if (::geteuid() == 0) {
        for (const QString& f : {path(""), file, journal})
            ASSERT_EQ(::chown(QFile::encodeName(f).constData(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(journal).constData(), 0), 0);
    const QString expected = "The file " + file +
                             " holds changes that a program left unfinished, and they cannot be "
                             "undone here (" +
                             journal + " cannot be read: Permission denied)";
    EXPECT_TRUE(testsupport::runUnprivileged(
        [&] {
            platform::Connection c;
            c.setConnectionString(platform::Connection::prefix() + file);
            const std::string message = failureOf([&] { c.open(); });
            if (message != expected.toStdString())
                throw std::runtime_error(message);
        },
        30));
}

// The journal or log of a database of another user, theirs too, is the
// database's own also in a folder whose name is no text: the owner of the
// database is read by the bytes SQLite names it by.
TEST_F(DbTest, ASideFileOfTheDatabasesOwnerIsItsOwnInAFolderNamedInOtherBytes) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file away";
    const QString target = folderNamedInOtherBytes() + "/firm.mdb";
    platform::createDatabase(target, {{"t", {"name", "n"}}});
    testsupport::craft(target, "INSERT INTO t VALUES ('a', '1')");
    const QString hot = path("hot.mdb");
    platform::createDatabase(hot, {{"t", {"name", "n"}}});
    testsupport::craft(hot, "INSERT INTO t VALUES ('a', '1')");
    testsupport::leaveHotJournal(hot, "UPDATE t SET n = 'half'");
    ASSERT_TRUE(QFile::rename(hot, target + ".moved"));
    // The file and its journal of one write left unfinished, both theirs.
    ASSERT_EQ(::rename(QFile::encodeName(hot + "-journal").constData(),
                       QFile::encodeName(target + "-journal").constData()),
              0);
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QFile::rename(target + ".moved", target));
    for (const QString& f : {target, target + "-journal"})
        ASSERT_EQ(::chown(QFile::encodeName(f).constData(), 65534, 65534), 0);
    platform::Connection own;
    own.setConnectionString(platform::Connection::prefix() + target);
    EXPECT_EQ(failureOf([&] {
                  own.open();
                  platform::Recordset rs;
                  rs.open("t", own);
                  EXPECT_EQ(rs.value("n"), "1");
              }),
              "no failure");
    own.close();
    EXPECT_FALSE(QFileInfo::exists(target + "-journal"));
}
