#include "platform/db/recordset.h"

#include "platform/db/sqlite_p.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace platform {

using sqlite::quoted;
using sqlite::Statement;

namespace {

constexpr qint64 FirstRowid = std::numeric_limits<qint64>::min();
constexpr qint64 LastRowid = std::numeric_limits<qint64>::max();

// What a new row holds in a column not set: the file's own defaults are
// expressions we never run.
const QString NewRowValue = QStringLiteral("0");

// A filter compares stored bytes with the text's bytes. In a file that
// keeps its text as UTF-16, stored units that SQLite joins on reading (a
// surrogate with what follows it) read as a text whose bytes they are not,
// so there the filter would pass over a row that reads as a key.
bool utf8Text(Connection& cn) {
    Statement encoding(cn.handle(), QStringLiteral("PRAGMA main.encoding"));
    return encoding.step() && encoding.text(0) == QLatin1String("UTF-8");
}

} // namespace

struct Recordset::Impl {
    enum class At { End, Row, Deleted, New };

    Connection* cn = nullptr;
    QString table;
    QString quotedTable;
    // The name that addresses rows: "rowid" unless a column hides it.
    QString rowidName;
    LockMode mode = LockMode::Read;
    QStringList columns;
    QHash<QString, int> index;

    // Walks the table in rowid order from a given rowid on. While it stands
    // on the current row and nothing was written since, the current row's
    // columns are read straight from it, so a scan makes no copies.
    Statement scan;
    // The texts a filtered scan's rows are picked by, bound after the rowid.
    QStringList filterTexts;
    bool scanOnRow = false;
    quint64 scanGeneration = 0;

    At at = At::End;
    qint64 rowid = 0;
    // A scan stepping on to the next row leaves its rowid where the scan
    // holds it until someone asks (currentRowid()): a scan that only reads
    // asks for none.
    bool rowidUnread = false;
    At beforeNew = At::End;
    qint64 rowidBeforeNew = 0;
    std::optional<qint64> added; // the row the last committed addNew made

    std::vector<std::optional<QString>> edits;
    bool dirty = false;
    // Prepared writes: the insert sets every column, the updates by the set
    // of columns they assign.
    Statement insert;
    std::map<QByteArray, Statement> updates;

    sqlite3* db() const { return cn->handle(); }
    bool scanLive() const { return scanOnRow && scanGeneration == cn->generation(); }

    qint64 currentRowid() {
        if (rowidUnread) {
            rowid = scan.integer(0);
            rowidUnread = false;
        }
        return rowid;
    }

    // Steps the scan; a read error leaves the recordset at the end, so that
    // a loop that skips failures still ends.
    bool stepOrEnd() {
        try {
            return scan.step();
        } catch (...) {
            scanOnRow = false;
            at = At::End;
            throw;
        }
    }

    // Runs a move. A pending change is committed first; when that fails the
    // change is dropped and the move still happens before the failure is
    // passed on, so every move makes progress.
    template <class Move> void move(Move&& go) {
        if (!cn)
            return;
        try {
            if (at == At::New || dirty)
                commitPending();
        } catch (...) {
            dropPending();
            go();
            throw;
        }
        go();
    }

    void dropPending() {
        if (at == At::New) {
            at = beforeNew;
            rowid = rowidBeforeNew;
            rowidUnread = false;
        }
        clearEdits();
    }

    // Stands on the first row whose rowid is at least `from`, or at the end.
    void seek(qint64 from) {
        scan.reset();
        scanOnRow = false;
        rowidUnread = false;
        scan.bind(1, from);
        for (int i = 0; i < filterTexts.size(); ++i)
            scan.bind(i + 2, filterTexts[i]);
        if (stepOrEnd()) {
            rowid = scan.integer(0);
            at = At::Row;
            scanOnRow = true;
            scanGeneration = cn->generation();
        } else {
            // Resetting lets go of the read lock at the end of a scan.
            scan.reset();
            at = At::End;
        }
    }

    void stepNext() {
        if (scanLive()) {
            rowidUnread = false;
            if (stepOrEnd()) {
                rowidUnread = true;
                at = At::Row;
            } else {
                scan.reset();
                scanOnRow = false;
                at = At::End;
            }
        } else if (currentRowid() == LastRowid) {
            at = At::End;
        } else {
            seek(rowid + 1);
        }
    }

    // Makes the scan stand on the current row again after a write.
    void refresh() {
        if (!scanLive())
            seekCurrent();
    }
    void seekCurrent() {
        const qint64 wanted = currentRowid();
        seek(wanted);
        if (at != At::Row || rowid != wanted) {
            at = At::Deleted;
            rowid = wanted;
            scanOnRow = false;
            throw Failure(QStringLiteral("The current row no longer exists"));
        }
    }

    void requireOpen() const {
        if (!cn)
            throw Failure(QStringLiteral("The recordset is not open"));
    }

    void requireWritable() const {
        requireOpen();
        if (mode != LockMode::Write)
            throw Failure(QStringLiteral("The table %1 is open for reading only").arg(table));
    }

    int position(const QString& name) const {
        const auto it = index.constFind(name);
        if (it != index.constEnd())
            return *it;
        return positionIn(columns, name);
    }

    // The column of that very name, else the first cased alike: a file may
    // hold both "...s" and "...\u017F", and the exact one is the one meant.
    static int positionIn(const QStringList& columns, const QString& name) {
        const int exact = int(columns.indexOf(name));
        if (exact >= 0)
            return exact;
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    int checkedPosition(const QString& name) const {
        const int pos = position(name);
        if (pos < 0)
            throw Failure(QStringLiteral("The table %1 has no column %2").arg(table, name));
        return pos;
    }

    void checkPosition(int pos) const {
        if (pos < 0 || pos >= columns.size())
            throw Failure(
                QStringLiteral("The table %1 has no column %2").arg(table, QString::number(pos)));
    }

    void requireCurrentRow() const {
        if (!cn || at == At::End || at == At::Deleted)
            noCurrentRow();
    }
    [[noreturn]] void noCurrentRow() const {
        requireOpen();
        if (at == At::End)
            throw Failure(QStringLiteral("Either BOF or EOF is True, or the current record has "
                                         "been deleted"));
        throw Failure(QStringLiteral("The current record has been deleted"));
    }

    QString value(int pos) {
        requireCurrentRow();
        checkPosition(pos);
        if (edits[pos])
            return *edits[pos];
        if (at == At::New)
            return NewRowValue;
        refresh();
        return scan.text(pos + 1);
    }

    StoredText storedText(int pos) {
        requireCurrentRow();
        checkPosition(pos);
        StoredText text;
        if (edits[pos]) {
            text.m_text = &*edits[pos];
        } else if (at == At::New) {
            text.m_text = &NewRowValue;
        } else {
            refresh();
            const auto* bytes =
                reinterpret_cast<const char*>(sqlite3_column_text(scan.get(), pos + 1));
            text.m_bytes =
                QByteArrayView(bytes, bytes ? sqlite3_column_bytes(scan.get(), pos + 1) : 0);
        }
        return text;
    }

    void clearEdits() {
        edits.assign(columns.size(), std::nullopt);
        dirty = false;
    }

    QByteArray editMask() const {
        QByteArray mask(int(edits.size()), '0');
        for (size_t i = 0; i < edits.size(); ++i) {
            if (edits[i])
                mask[int(i)] = '1';
        }
        return mask;
    }

    Statement& insertStatement() {
        if (!insert) {
            QStringList names;
            for (const QString& column : std::as_const(columns))
                names << quoted(column);
            insert = Statement(db(), sqlite::insertSql(quotedTable, names));
        }
        return insert;
    }

    Statement& updateStatement(const QByteArray& mask) {
        auto it = updates.find(mask);
        if (it != updates.end())
            return it->second;
        QStringList sets;
        for (int i = 0; i < mask.size(); ++i) {
            if (mask[i] == '1')
                sets << quoted(columns[i]) + QStringLiteral("=?");
        }
        const QString sql = QStringLiteral("UPDATE OR ABORT %1 SET %2 WHERE %3=?")
                                .arg(quotedTable, sets.join(QLatin1Char(',')), rowidName);
        return updates.emplace(mask, Statement(db(), sql)).first->second;
    }

    int bindEdits(Statement& statement) {
        int slot = 0;
        for (const auto& edit : edits) {
            if (edit)
                statement.bind(++slot, *edit);
        }
        return slot;
    }

    // Writes a new or changed current row; the moves and update() call it.
    void commitPending() {
        if (!cn)
            return;
        if (at == At::New) {
            // Every column gets its value from us, so no default kept in the
            // file ever runs.
            Statement& insert = insertStatement();
            for (size_t i = 0; i < edits.size(); ++i)
                insert.bind(int(i) + 1, edits[i] ? *edits[i] : NewRowValue);
            cn->touch();
            insert.run();
            rowid = sqlite3_last_insert_rowid(db());
            added = rowid;
            at = At::Row;
            clearEdits();
        } else if (at == At::Row && dirty) {
            Statement& update = updateStatement(editMask());
            const int last = bindEdits(update);
            update.bind(last + 1, currentRowid());
            cn->touch();
            update.run();
            if (sqlite3_changes(db()) == 0) {
                clearEdits();
                at = At::Deleted;
                throw Failure(QStringLiteral("The current row no longer exists"));
            }
            clearEdits();
        }
    }

    void close() {
        scan = Statement();
        filterTexts.clear();
        insert = Statement();
        updates.clear();
        columns.clear();
        rowidName.clear();
        added.reset();
        index.clear();
        edits.clear();
        dirty = false;
        scanOnRow = false;
        rowidUnread = false;
        at = At::End;
        table.clear();
    }
};

bool StoredText::equals(QStringView text) const {
    if (m_text)
        return *m_text == text;
    // ASCII reads as itself, one character a byte, so a difference in the
    // ASCII bytes before any other decides at once. From the first other
    // byte on, the text is decoded as value() decodes it (a byte-order mark
    // dropped, a broken sequence replaced), which never makes it longer.
    const qsizetype size = m_bytes.size();
    if (size < text.size())
        return false;
    if (text.isEmpty())
        return isEmpty();
    for (qsizetype i = 0; i < size; ++i) {
        const uchar byte = uchar(m_bytes[i]);
        if (byte >= 0x80)
            return QString::fromUtf8(m_bytes) == text;
        if (i >= text.size() || byte != text[i].unicode())
            return false;
    }
    return size == text.size();
}

QString StoredText::toString() const {
    if (m_text)
        return *m_text;
    return m_bytes.data() ? QString::fromUtf8(m_bytes) : QString();
}

Recordset::Recordset() : d(std::make_unique<Impl>()) {}

Recordset::~Recordset() {
    close();
}

void Recordset::open(const QString& table, Connection& cn, LockMode mode) {
    openOn(table, cn, mode, nullptr);
}

void Recordset::openColumns(const QString& table, Connection& cn, const QStringList& columns) {
    openOn(table, cn, LockMode::Read, &columns);
}

void Recordset::openMatching(const QString& table, Connection& cn, const QStringList& columns,
                             const std::vector<TextFilter>& filters) {
    openOn(table, cn, LockMode::Read, &columns, filters);
}

void Recordset::openOn(const QString& table, Connection& cn, LockMode mode, const QStringList* only,
                       const std::vector<TextFilter>& filters) {
    close();
    if (!cn.isOpen())
        throw Failure(QStringLiteral("The database is not open"));

    Impl& r = *d;
    r.cn = &cn;
    try {
        const sqlite::TableShape shape =
            sqlite::tableShape(cn.handle(), QStringLiteral("main"), cn.path(), table);
        if (mode == LockMode::Write && shape.computed)
            throw sqlite::computedTable(cn.path(), table);
        r.columns = shape.columns;
        r.rowidName = shape.rowid;
        if (only) {
            QStringList columns;
            for (const QString& name : *only) {
                const int pos = Impl::positionIn(r.columns, name);
                if (pos < 0)
                    throw Failure(QStringLiteral("The table %1 has no column %2").arg(table, name));
                columns << r.columns[pos];
            }
            r.columns = columns;
        }
        for (int i = 0; i < r.columns.size(); ++i)
            r.index.insert(r.columns[i], i);
        r.table = table;
        r.quotedTable = quoted(table);
        r.mode = mode;
        QStringList names;
        for (const QString& column : std::as_const(r.columns))
            names << quoted(column);
        // A filter compares the stored text itself: the cast makes a number
        // its text, and BINARY overrides a collation the file declares.
        QString where;
        QStringList texts;
        for (const TextFilter& filter : utf8Text(cn) ? filters : std::vector<TextFilter>{}) {
            const int pos = Impl::positionIn(shape.columns, filter.column);
            if (pos < 0)
                throw Failure(
                    QStringLiteral("The table %1 has no column %2").arg(table, filter.column));
            QStringList marks;
            for (const QString& text : filter.texts) {
                marks << QStringLiteral("?");
                texts << text;
            }
            where += QStringLiteral(" AND CAST(%1 AS TEXT) COLLATE BINARY IN (%2)")
                         .arg(quoted(shape.columns[pos]), marks.join(QLatin1Char(',')));
        }
        // A filtered scan walks the table itself: an index of the file
        // on the same expression could leave rows out.
        const QString from =
            where.isEmpty() ? r.quotedTable : r.quotedTable + QStringLiteral(" NOT INDEXED");
        r.scan = Statement(cn.handle(),
                           QStringLiteral("SELECT %3,%1 FROM %2 WHERE %3>=?%4 "
                                          "ORDER BY %3")
                               .arg(names.join(QLatin1Char(',')), from, r.rowidName, where));
        r.filterTexts = texts;
        r.clearEdits();
        cn.attach(this);
        r.seek(FirstRowid);
    } catch (...) {
        cn.detach(this);
        r.close();
        r.cn = nullptr;
        throw;
    }
}

void Recordset::close() {
    if (d->cn)
        d->cn->detach(this);
    d->close();
    d->cn = nullptr;
}

bool Recordset::isOpen() const {
    return d->cn != nullptr;
}

QString Recordset::table() const {
    return d->table;
}

bool Recordset::eof() const {
    return d->at == Impl::At::End;
}

void Recordset::moveFirst() {
    d->move([this] { d->seek(FirstRowid); });
}

void Recordset::moveNext() {
    d->move([this] {
        if (d->at != Impl::At::End)
            d->stepNext();
    });
}

void Recordset::moveLast() {
    d->move([this] {
        Statement last(d->db(),
                       QStringLiteral("SELECT max(%1) FROM %2").arg(d->rowidName, d->quotedTable));
        if (last.step() && sqlite3_column_type(last.get(), 0) != SQLITE_NULL)
            d->seek(last.integer(0));
        else
            d->at = Impl::At::End;
    });
}

int Recordset::fieldCount() const {
    return int(d->columns.size());
}

QString Recordset::fieldName(int pos) const {
    d->checkPosition(pos);
    return d->columns[pos];
}

int Recordset::fieldIndex(const QString& name) const {
    return d->position(name);
}

QString Recordset::value(const QString& name) const {
    d->requireOpen();
    return d->value(d->checkedPosition(name));
}

QString Recordset::value(int pos) const {
    return d->value(pos);
}

StoredText Recordset::storedText(int pos) const {
    return d->storedText(pos);
}

void Recordset::setValue(const QString& name, const QString& text) {
    d->requireOpen();
    setValue(d->checkedPosition(name), text);
}

void Recordset::setValue(int pos, const QString& text) {
    d->requireWritable();
    d->requireCurrentRow();
    d->checkPosition(pos);
    // A null text is the empty text here; only setNull() writes a null.
    d->edits[pos] = text.isNull() ? QString::fromLatin1("", 0) : text;
    d->dirty = true;
}

void Recordset::setNull(const QString& name) {
    d->requireOpen();
    const int pos = d->checkedPosition(name);
    d->requireWritable();
    d->requireCurrentRow();
    d->edits[pos] = QString();
    d->dirty = true;
}

void Recordset::addNew() {
    d->requireWritable();
    d->commitPending();
    d->beforeNew = d->at;
    d->rowidBeforeNew = d->currentRowid();
    d->at = Impl::At::New;
    d->clearEdits();
}

void Recordset::update() {
    d->requireOpen();
    d->commitPending();
}

void Recordset::cancelUpdate() {
    if (d->cn)
        d->dropPending();
}

qint64 Recordset::bookmark() const {
    d->requireCurrentRow();
    if (d->at == Impl::At::New)
        throw Failure(QStringLiteral("A new row has no bookmark before it is saved"));
    return d->currentRowid();
}

qint64 Recordset::lastAdded() const {
    d->requireOpen();
    if (!d->added)
        throw Failure(QStringLiteral("No row was added to the table %1").arg(d->table));
    return *d->added;
}

void Recordset::moveToBookmark(qint64 mark) {
    d->requireOpen();
    d->move([&] { d->seek(mark); });
    if (d->at != Impl::At::Row || d->rowid != mark) {
        d->scan.reset();
        d->scanOnRow = false;
        d->at = Impl::At::End;
        throw Failure(QStringLiteral("The bookmarked row no longer exists"));
    }
}

void Recordset::remove() {
    d->requireWritable();
    d->requireCurrentRow();
    if (d->at == Impl::At::New) {
        cancelUpdate();
        return;
    }
    d->clearEdits();
    Statement erase(d->db(),
                    QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(d->quotedTable, d->rowidName));
    erase.bind(1, d->currentRowid());
    d->cn->touch();
    erase.run();
    d->at = Impl::At::Deleted;
}

} // namespace platform
