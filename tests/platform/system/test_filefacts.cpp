#include "platform/system/filefacts.h"
#include "tests/support/child.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::FileCheck;
using platform::FileChecks;
using platform::FileFacts;
using platform::FileKind;
using platform::OpenRefusal;

namespace {

constexpr FileChecks kAll =
    FileChecks(FileCheck::NoFollow) | FileCheck::SingleName | FileCheck::OwnedByUs;

class FileFactsTest : public testsupport::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        write("one", "abc");
        write("two", "de");
        ASSERT_EQ(::link(native("two").constData(), native("two-too").constData()), 0);
        ASSERT_TRUE(QFile::link(path("one"), path("to-file")));
        ASSERT_TRUE(QDir().mkpath(path("folder")));
        ASSERT_TRUE(QFile::link(path("folder"), path("to-folder")));
        ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));
        // Opening a named pipe for reading waits for a writer for ever.
        ASSERT_EQ(::mkfifo(native("pipe").constData(), 0644), 0);
        makeSocket(native("socket"));
    }

    QByteArray native(const QString& name) { return QFile::encodeName(path(name)); }

    void write(const QString& name, const QByteArray& data) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    static void makeSocket(const QByteArray& name) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }

    // The open in a child with a deadline: a wait on a pipe fails the case
    // instead of hanging the suite. Gives the refusal, or -1 when the child
    // hung or died.
    static int refusalInChild(const QString& file, FileChecks checks) {
        const std::optional<int> code = testsupport::runInChild(
            [&] {
                const platform::OpenedFile opened = platform::openRegularFile(file, checks);
                if (opened.ok())
                    ::close(opened.fd);
                return int(opened.refusal);
            },
            60);
        return code.value_or(-1);
    }
};

// Every kind of name, as the name itself, as what it leads to, as an entry
// of an open folder, and as opened with each set of checks.
TEST_F(FileFactsTest, EveryKindOfNameHasItsFactsAndItsRefusal) {
    const struct {
        const char* name;
        FileKind kind;    // the name itself
        FileKind ledTo;   // links followed
        nlink_t names;    // of what the name leads to
        qint64 size;      // of a regular file it leads to
        OpenRefusal all;  // NoFollow, SingleName, OwnedByUs
        OpenRefusal none; // no check but the kind, links followed
    } cases[] = {
        {"one", FileKind::Regular, FileKind::Regular, 1, 3, OpenRefusal::None, OpenRefusal::None},
        {"two", FileKind::Regular, FileKind::Regular, 2, 2, OpenRefusal::OtherNames,
         OpenRefusal::None},
        {"to-file", FileKind::Link, FileKind::Regular, 1, 3, OpenRefusal::NotRegular,
         OpenRefusal::None},
        {"to-folder", FileKind::Link, FileKind::Folder, 0, 0, OpenRefusal::NotRegular,
         OpenRefusal::NotRegular},
        {"dangling", FileKind::Link, FileKind::Missing, 0, 0, OpenRefusal::NotRegular,
         OpenRefusal::CannotOpen},
        {"folder", FileKind::Folder, FileKind::Folder, 0, 0, OpenRefusal::NotRegular,
         OpenRefusal::NotRegular},
        {"pipe", FileKind::Pipe, FileKind::Pipe, 1, 0, OpenRefusal::NotRegular,
         OpenRefusal::NotRegular},
        {"socket", FileKind::Socket, FileKind::Socket, 1, 0, OpenRefusal::NotRegular,
         OpenRefusal::NotRegular},
        {"missing", FileKind::Missing, FileKind::Missing, 0, 0, OpenRefusal::CannotOpen,
         OpenRefusal::CannotOpen},
    };
    const int folder = ::open(QFile::encodeName(path(".")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name);
        const FileFacts facts = platform::fileFacts(file);
        EXPECT_EQ(facts.kind, c.kind);
        EXPECT_EQ(facts.exists(), c.kind != FileKind::Missing);
        EXPECT_EQ(facts.error, c.kind == FileKind::Missing ? ENOENT : 0);
        EXPECT_EQ(facts.ownedByUs(), c.kind != FileKind::Missing);
        EXPECT_EQ(facts.singleName(), c.kind == FileKind::Regular && c.names == 1);
        const FileFacts at = platform::fileFactsAt(folder, c.name);
        EXPECT_EQ(at.kind, facts.kind);
        EXPECT_TRUE(at.sameFile(facts) || !facts.exists());

        const FileFacts led = platform::fileFactsLedTo(file);
        EXPECT_EQ(led.kind, c.ledTo);
        EXPECT_EQ(platform::fileFactsLedToAt(folder, c.name).kind, c.ledTo);
        if (c.ledTo == FileKind::Regular) {
            EXPECT_EQ(led.names, c.names);
            EXPECT_EQ(led.size, c.size);
        }

        EXPECT_EQ(refusalInChild(file, kAll), int(c.all));
        EXPECT_EQ(refusalInChild(file, {}), int(c.none));
        const platform::OpenedFile opened = platform::openRegularFile(file, {});
        EXPECT_EQ(opened.ok(), c.none == OpenRefusal::None);
        if (opened.ok()) {
            EXPECT_TRUE(opened.facts.sameFile(led));
            EXPECT_TRUE(platform::fileFacts(opened.fd).sameFile(led));
            EXPECT_NE(::fcntl(opened.fd, F_GETFD) & FD_CLOEXEC, 0);
            EXPECT_EQ(::fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0); // reads wait as for any file
            char buffer[8] = {};
            EXPECT_EQ(::read(opened.fd, buffer, sizeof buffer), c.size);
            ::close(opened.fd);
        } else if (c.none == OpenRefusal::CannotOpen) {
            EXPECT_EQ(opened.error, ENOENT);
        } else {
            EXPECT_EQ(opened.facts.kind, c.ledTo);
        }
        // Under NoFollow a refused link is named a link.
        const platform::OpenedFile itself =
            platform::openRegularFileAt(folder, c.name, FileCheck::NoFollow);
        EXPECT_FALSE(itself.ok() && c.kind != FileKind::Regular);
        if (c.kind == FileKind::Link) {
            EXPECT_EQ(itself.facts.kind, FileKind::Link);
        }
        if (itself.ok())
            ::close(itself.fd);
    }
    ::close(folder);
}

// A device is a device, and its open never acts on it: it is refused by
// its facts before any open.
TEST_F(FileFactsTest, ADeviceIsToldApartAndNeverOpened) {
    EXPECT_EQ(platform::fileFacts(QStringLiteral("/dev/null")).kind, FileKind::Device);
    const platform::OpenedFile opened = platform::openRegularFile("/dev/null", {});
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(opened.refusal, OpenRefusal::NotRegular);
    EXPECT_EQ(opened.facts.kind, FileKind::Device);
}

// A file of another user: only root can make one.
TEST_F(FileFactsTest, AFileOfAnotherUserIsNotOurs) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const QString file = path("one");
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    const FileFacts facts = platform::fileFacts(file);
    EXPECT_TRUE(facts.singleName());
    EXPECT_FALSE(facts.ownedByUs());
    EXPECT_EQ(facts.owner, uid_t(65534));
    EXPECT_EQ(platform::openRegularFile(file, kAll).refusal, OpenRefusal::OtherOwner);
    // The order of the refusals: its other names come first.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), native("one-too").constData()), 0);
    EXPECT_EQ(platform::openRegularFile(file, kAll).refusal, OpenRefusal::OtherNames);
    const platform::OpenedFile opened =
        platform::openRegularFile(file, FileChecks(FileCheck::NoFollow));
    EXPECT_TRUE(opened.ok());
    ::close(opened.fd);
}

} // namespace
