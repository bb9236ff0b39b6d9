// New database files: one made empty with its tables, and the compacted
// copy of another, made as one of the program's temporaries or under a
// name of its own.

#include "platform/db/database.h"
#include "platform/db/sqlite_p.h"
#include "platform/db/temporaries.h"
#include "platform/db/wholecopy.h"
#include "platform/value/failure.h"

#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

using sqlite::quoted;
using sqlite::Statement;

namespace {

// An empty database carrying the mark of the program's temporaries, as
// SQLite writes one.
QByteArray emptyMarkedDatabase() {
    sqlite3* db = nullptr;
    QByteArray bytes;
    const QByteArray mark = "PRAGMA application_id=" + QByteArray::number(TemporaryMark);
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db, mark.constData(), nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_int64 size = 0;
        if (unsigned char* image = sqlite3_serialize(db, "main", &size, 0)) {
            bytes = QByteArray(reinterpret_cast<const char*>(image), int(size));
            sqlite3_free(image);
        }
    }
    sqlite3_close(db);
    return bytes;
}

// An SQLite handle on a file we have just made (a temporary of ours, held
// by this run), closed on every way out; a file not kept is removed.
class NewFile {
public:
    explicit NewFile(Temporary& made) : m_made(made) {
        const HeldName& name = made.name();
        if (name.leaf().isEmpty())
            throw Failure(QStringLiteral("No database file given"));
        if (name.factsNow().exists())
            throw Failure(QStringLiteral("The file %1 exists already").arg(name.shown()));
        // What an earlier file of the name left is its own, or nothing is made.
        sqlite::checkSideFiles(name);
        // Making the file ourselves ensures we never write into a file that
        // appeared in the meantime; it shows the mark of the program's
        // temporaries from the moment it has its name.
        const QByteArray empty = emptyMarkedDatabase();
        bool written = !empty.isEmpty();
        if (!made.make(0666, [&](int fd) {
                written = written && sqlite::writeAll(fd, empty.constData(), empty.size(), 0);
            }))
            throw Failure(QStringLiteral("The file %1 cannot be made: %2")
                              .arg(name.shown(), QString::fromLocal8Bit(std::strerror(errno))));
        if (!written) {
            discard();
            throw Failure(QStringLiteral("The file %1 cannot be made").arg(name.shown()));
        }
        // URIs let a source be attached for reading only.
        QString detail;
        m_db = sqlite::openGuarded(name.sqliteName(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI,
                                   &detail);
        if (!m_db) {
            // A throwing constructor gets no destructor: undo here.
            discard();
            sqlite::throwRefusal();
            throw Failure(
                QStringLiteral("The database %1 cannot be made: %2").arg(name.shown(), detail));
        }
        // Its first bytes say it is ours until it is whole: a run after a
        // crash may then remove it.
        try {
            exec(QStringLiteral("PRAGMA application_id=%1").arg(TemporaryMark));
        } catch (...) {
            discard();
            throw;
        }
    }

    ~NewFile() { discard(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    sqlite3* db() const { return m_db; }

    void exec(const QString& sql) {
        char* error = nullptr;
        sqlite::clearRefusal();
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString detail = QString::fromUtf8(error ? error : "");
            sqlite3_free(error);
            throw Failure(QStringLiteral("The database %1 cannot be written: %2")
                              .arg(m_made.name().shown(), detail));
        }
    }

    // Runs a step that reads the attached source; a failure names the source
    // as held by another program or as no valid database, unless the new
    // file could not be written.
    template <class Step> auto onSource(Step&& step) {
        try {
            return step();
        } catch (const FileInUse&) {
            throw sqlite::inUse(m_source);
        } catch (const FileStateFailure&) {
            throw;
        } catch (const Failure& failure) {
            const int code = sqlite3_extended_errcode(m_db);
            if ((code & 0xff) == SQLITE_FULL || (code & 0xff) == SQLITE_IOERR)
                throw Failure(QStringLiteral("The database %1 cannot be written: %2")
                                  .arg(m_made.name().shown(), failure.message()));
            // A journal that appeared after the source was looked at: it is
            // not undone in place.
            if (code == SQLITE_READONLY_ROLLBACK)
                throw UnfinishedChanges(m_source, failure.message());
            if (failure.message().startsWith(QStringLiteral("The file ") + m_source))
                throw;
            throw sqlite::notValid(m_source, failure.message());
        }
    }

    // Attaches the database file `file` as "src", for reading only; the
    // messages name it `source`.
    void attach(const HeldName& file, const QString& source) {
        m_source = source;
        const QString uri = QStringLiteral("file:") +
                            QString::fromLatin1(QUrl::toPercentEncoding(file.sqliteName(), "/")) +
                            QStringLiteral("?mode=ro");
        onSource([&] {
            Statement attach(m_db, QStringLiteral("ATTACH ? AS src"));
            attach.bind(1, uri);
            attach.run();
        });
    }

    void detach() { exec(QStringLiteral("DETACH src")); }

    // The file is whole: it stays, carrying the mark of the program's
    // temporaries only when `mark` is Mark::Keep.
    void keep(Mark mark = Mark::Clear) {
        if (mark == Mark::Clear)
            exec(QStringLiteral("PRAGMA application_id=0"));
        if (sqlite3_close(m_db) != SQLITE_OK)
            sqlite::fail(
                m_db,
                QStringLiteral("The database %1 cannot be closed").arg(m_made.name().shown()));
        m_db = nullptr;
        m_kept = true;
    }

private:
    void discard() {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (!m_kept)
            m_made.remove();
    }

    Temporary& m_made;
    QString m_source;
    sqlite3* m_db = nullptr;
    bool m_kept = false;
};

QString createTableSql(const TableDefinition& table) {
    if (table.name.isEmpty() || table.columns.isEmpty())
        throw Failure(QStringLiteral("A table needs a name and at least one column"));
    QStringList columns;
    for (const QString& column : table.columns)
        columns << quoted(column) + QStringLiteral(" TEXT DEFAULT '0'");
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(quoted(table.name), columns.join(QLatin1Char(',')));
}

// Runs `make` on the file of that name as on a temporary of ours, which is
// removed when it fails and stays, the program's no more, when it ends.
template <class Make> void madeUnderItsName(const QString& path, Make&& make) {
    Temporary made(HeldName::resolve(path));
    if (path.isEmpty())
        throw Failure(QStringLiteral("No database file given"));
    make(made);
    made.release();
}

} // namespace

void createDatabase(Temporary& made, const std::vector<TableDefinition>& tables, Mark mark) {
    NewFile file(made);
    file.exec(QStringLiteral("BEGIN"));
    for (const TableDefinition& table : tables)
        file.exec(createTableSql(table));
    file.exec(QStringLiteral("COMMIT"));
    file.keep(mark);
}

void createDatabase(const QString& path, const std::vector<TableDefinition>& tables, Mark mark) {
    madeUnderItsName(path, [&](Temporary& made) { createDatabase(made, tables, mark); });
}

void compactDatabase(const HeldName& source, Temporary& destination, Mark mark) {
    checkDatabaseFile(source);
    if (!sqlite::looksLikeDatabase(source))
        throw Failure(QStringLiteral("The file %1 is not a valid database").arg(source.shown()));
    if (source.ledTo().facts().sameFile(destination.name().ledTo().facts()))
        throw Failure(QStringLiteral("A database cannot be compacted into itself"));
    sqlite::checkSideFiles(source);
    sqlite::WholeCopy whole(source, destination.name().withSuffix("-source"));

    // The source is data: it is attached for reading only to the new file's
    // hardened handle, and nothing it holds is run. Each table is made again
    // in our own form (text columns, default "0") and its ordinary columns
    // copied in one statement.
    NewFile file(destination);
    file.attach(whole.file(), source.shown());
    const QStringList tables = file.onSource([&] {
        Statement list(file.db(), QStringLiteral("SELECT name FROM src.sqlite_master "
                                                 "WHERE type='table' AND name NOT LIKE "
                                                 "'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
        QStringList names;
        while (list.step())
            names << list.text(0);
        return names;
    });
    file.exec(QStringLiteral("BEGIN"));
    for (const QString& table : tables) {
        const sqlite::TableShape shape = file.onSource([&] {
            return sqlite::tableShape(file.db(), QStringLiteral("src"), source.shown(), table);
        });
        file.exec(createTableSql({table, shape.columns}));
        // The rows go in their order and take fresh numbers. A plain table
        // (no generated column, no index) is copied whole, record by record
        // where its form is ours; otherwise its ordinary columns are named.
        QStringList names;
        for (const QString& column : shape.columns)
            names << quoted(column);
        const QString sql =
            shape.plain
                ? QStringLiteral("INSERT INTO main.%1 SELECT * FROM src.%1").arg(quoted(table))
                : QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM src.%1 ORDER BY %3")
                      .arg(quoted(table), names.join(QLatin1Char(',')), shape.rowid);
        file.onSource([&] { Statement(file.db(), sql).run(); });
    }
    file.exec(QStringLiteral("COMMIT"));
    file.detach();
    file.keep(mark);
}

void compactDatabase(const QString& source, const QString& destination, Mark mark) {
    const HeldName from = HeldName::resolve(source);
    madeUnderItsName(destination, [&](Temporary& made) { compactDatabase(from, made, mark); });
}

} // namespace platform
