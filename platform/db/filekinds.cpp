/*
 * Names what a file on disk is, for messages and for the rule on files beside a database.
 * kindOf(facts) sorts the facts into a Kind, and every other lookup leads back to it. sideKind
 * adds the owner check on top of that. The sideFileKind overloads differ only in how they get the
 * database's facts: from a text name, from raw bytes resolved against the working folder, or from
 * facts taken earlier. They look those facts up only when the owner check needs them.
 */
#include "platform/db/filekinds.h"

#include <cstring>

#include <fcntl.h>

namespace platform::sqlite {

namespace {

// True when `end` is empty too; for "a-wal" and "-wal", n = 5 and m = 4, so the bytes compared
// start at offset 1.
bool endsWith(const char* text, const char* end) {
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(end);
    return n >= m && std::memcmp(text + n - m, end, m) == 0;
}

// Foreign for a file of one name that is neither this user's nor that of
// the database file (`ledTo()`, the file a link leads to).
template <typename LedTo> Kind sideKind(const FileFacts& facts, LedTo ledTo) {
    const Kind kind = kindOf(facts);
    // The database is looked up only for a single-name file owned by another user; any other kind,
    // or a file of ours, returns at once.
    if (kind != Kind::SingleName || facts.ownedByUs())
        return kind;
    const FileFacts led = ledTo();
    // A database that no longer exists leaves no owner to match, so the side file counts as
    // Foreign.
    return led.exists() && led.owner == facts.owner ? kind : Kind::Foreign;
}

} // namespace

Kind kindOf(const FileFacts& facts) {
    switch (facts.kind) {
    case FileKind::Missing:
        return Kind::Missing;
    case FileKind::Regular:
        // A regular file with more than one name counts as HardLink, whoever owns it.
        return facts.singleName() ? Kind::SingleName : Kind::HardLink;
    case FileKind::Link:
        return Kind::SymbolicLink;
    case FileKind::Folder:
        return Kind::Folder;
    case FileKind::Pipe:
        return Kind::Pipe;
    case FileKind::Device:
        return Kind::Device;
    case FileKind::Socket:
        return Kind::Socket;
    case FileKind::Other:
        // Other falls through to Unknown, and so does a value outside the enum.
        break;
    }
    return Kind::Unknown;
}

Kind kindOf(const QString& path) {
    return kindOf(fileFacts(path)); // Missing also when out of reach: SQLite cannot open it either
}

Kind kindLedTo(const QString& path) {
    return kindOf(fileFactsLedTo(path));
}

Kind sideFileKind(const FileFacts& facts, const QString& database) {
    return sideKind(facts, [&] { return fileFactsLedTo(database); });
}

Kind sideFileKind(const FileFacts& facts, const QByteArray& database) {
    // With AT_FDCWD a relative name is resolved against the working folder, and the bytes go to
    // the system as they are.
    return sideKind(facts, [&] { return fileFactsLedToAt(AT_FDCWD, database.constData()); });
}

Kind sideFileKind(const QString& side, const QString& database) {
    return sideFileKind(fileFacts(side), database);
}

Kind sideFileKind(const FileFacts& facts, const FileFacts& database) {
    // The facts given are returned as they were taken, and nothing is looked up again.
    return sideKind(facts, [&] { return database; });
}

QString kindWords(Kind kind) {
    switch (kind) {
    case Kind::Missing:
        return QStringLiteral("missing");
    case Kind::SingleName:
        return QStringLiteral("a plain file");
    case Kind::HardLink:
        return QStringLiteral("one name of a file that has others (a hard link)");
    case Kind::SymbolicLink:
        return QStringLiteral("a symbolic link");
    case Kind::Folder:
        return QStringLiteral("a folder");
    case Kind::Pipe:
        return QStringLiteral("a named pipe");
    case Kind::Device:
        return QStringLiteral("a device");
    case Kind::Socket:
        return QStringLiteral("a socket");
    case Kind::Foreign:
        return QStringLiteral("a file of another user");
    case Kind::Unknown:
        break;
    }
    return QStringLiteral("of a kind the program does not know");
}

QByteArray databaseOfSideFile(const char* side) {
    QByteArray path(side);
    // The first matching suffix is chopped: "db-journal" loses 8 bytes and becomes "db". A name
    // without a suffix comes back whole.
    for (const char* suffix : SideSuffixes) {
        if (endsWith(side, suffix)) {
            path.chop(qsizetype(std::strlen(suffix)));
            break;
        }
    }
    return path;
}

} // namespace platform::sqlite
