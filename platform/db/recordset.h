#pragma once

#include "platform/db/connection.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

namespace platform {

// A column's text as the file holds it, read without a copy: it holds only
// until its recordset moves, writes or closes. It compares as the QString
// that Recordset::value() gives would, so a scan that tests every row and
// keeps few makes no copy of the rows it passes over.
class StoredText {
public:
    bool operator==(QStringView text) const {
        // A last byte in ASCII is the last character: most texts that
        // differ are told apart here, without a call.
        if (!m_text && !m_bytes.isEmpty() && !text.isEmpty()) {
            const uchar last = uchar(m_bytes.back());
            if (last < 0x80 && last != text.back().unicode())
                return false;
        }
        return equals(text);
    }
    bool operator!=(QStringView text) const { return !(*this == text); }
    // Read as value() reads it, a leading byte-order mark is dropped: a
    // mark alone reads as empty.
    bool isEmpty() const {
        return m_text ? m_text->isEmpty()
                      : m_bytes.isEmpty() || m_bytes == QByteArrayView("\xEF\xBB\xBF");
    }
    QString toString() const;

private:
    friend class Recordset;
    bool equals(QStringView text) const;
    QByteArrayView m_bytes;          // UTF-8, as stored
    const QString* m_text = nullptr; // or a value not yet stored
};

// How a recordset opens its table: Read for the readers (writing through it
// fails), Write for the writers.
enum class LockMode { Read, Write };

// A cursor over one whole table, rows in the order they were added (rowid
// order), every column read and written as text. Assigning a column changes
// the current row; update() or moving to another row commits the change. A
// new row (addNew) takes "0" in each column not set and goes last.
//
// A recordset that failed to open, or was closed, is at its end: eof() is
// true and moves do nothing, so a scan loop over it ends at once. Every
// move makes progress: when a pending change cannot be committed, the
// change is dropped, the move is made and then the failure is thrown; a
// read error leaves the recordset at its end.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Opens on the table by name over an open connection and stands on the
    // first row (at the end when the table is empty). Fails with Failure
    // when the connection is closed or the table does not exist.
    void open(const QString& table, Connection& cn, LockMode mode = LockMode::Write);
    // Opens for reading on the named columns of the table alone, in the
    // order given (positions count in that order), so that a scan which
    // needs a few columns of every row reads no more. Fails like open(),
    // and when a column does not exist.
    void openColumns(const QString& table, Connection& cn, const QStringList& columns);
    // The same on the rows alone whose every filter column holds one of
    // its texts, byte for byte as stored (whatever collation or affinity
    // the file declares; a number as its text), so that SQLite skips the
    // others. The texts are bound, never part of the statement. A file
    // whose text is not UTF-8 is walked whole, so the caller compares each
    // row it gets.
    struct TextFilter {
        QString column;
        QStringList texts;
    };
    void openMatching(const QString& table, Connection& cn, const QStringList& columns,
                      const std::vector<TextFilter>& filters);
    // Drops a pending change of a row not yet committed.
    void close();
    bool isOpen() const;
    QString table() const;

    // True after the last row (or on an empty, closed or failed recordset).
    bool eof() const;
    void moveFirst();
    void moveNext();
    void moveLast();

    int fieldCount() const;
    QString fieldName(int pos) const;
    // Position of a column by exact name, -1 when there is none.
    int fieldIndex(const QString& name) const;

    // Reading or writing at the end of the table, or a column that does not
    // exist, fails with Failure.
    QString value(const QString& name) const;
    QString value(int pos) const;
    // The same, without a copy (see StoredText).
    StoredText storedText(int pos) const;
    void setValue(const QString& name, const QString& text);
    void setValue(int pos, const QString& text);
    // Writes a null into the column, as another program may have left it.
    void setNull(const QString& name);

    // Starts a new row; it becomes the current row until it is committed.
    void addNew();
    // Commits the current row's changes (or the new row).
    void update();
    // Drops the pending changes of the current row (or the new row).
    void cancelUpdate();
    // A mark of the current row that moveToBookmark() returns to, as long
    // as the row exists. Fails at the end of the table or on a new row.
    qint64 bookmark() const;
    // The bookmark of the row that this recordset last added (and
    // committed) since it was opened. A table whose rowids reached the
    // highest number takes new rows in a free place, not last, so this is
    // the way back to a row just added. Fails when none was added.
    qint64 lastAdded() const;
    // Commits a pending change like any move; fails (and stands at the
    // end) when the row is gone.
    void moveToBookmark(qint64 mark);

    // Deletes the current row at once. The recordset stays on the deleted
    // row (reading it fails) until it moves; moveNext() goes to the row
    // after it.
    void remove();

private:
    void openOn(const QString& table, Connection& cn, LockMode mode, const QStringList* only,
                const std::vector<TextFilter>& filters = {});

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
