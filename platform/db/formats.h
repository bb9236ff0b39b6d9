#pragma once

// Readers of what SQLite writes beside a database, read as SQLite reads
// them: pure code over a size and a way to read bytes, so that every case
// can be tried on bytes alone. Not part of the folder's interface.

#include <QByteArray>

#include <functional>
#include <optional>

namespace platform::sqlite {

// Reads `count` bytes at `offset` into the buffer; false when it cannot.
using ReadAt = std::function<bool(char* buffer, int count, qint64 offset)>;

// What the end of a rollback journal says of a super-journal (the journal
// of one write over several databases, which undoing this journal would
// open, read and delete): the name it gives, or nothing when it names
// none. `size` is the journal's size. Stricter than SQLite: a record whose
// checksum does not add up still counts as naming one.
std::optional<QByteArray> superJournalNamed(qint64 size, const ReadAt& readAt);

// How much of a rollback journal undoing it reads, as SQLite reads it: its
// headers and the records each of them counts. 0 when SQLite would undo
// nothing (no journal header at its start: a journal whose write ended, or
// zeros). Nothing (std::nullopt) when those bytes, or the size its header
// gives the database before the write, pass what any journal of a database
// file of `databaseSize` bytes can hold (twice the file, with a margin).
std::optional<qint64> journalExtent(qint64 size, const ReadAt& readAt, qint64 databaseSize);

// The same for a write-ahead log: its header and its frames up to the last
// commit, as long as they carry the header's salt. 0 when SQLite would
// take the log for empty (no valid header, no commit). A log grows without
// bound while no program copies it back: nothing (std::nullopt) only when
// those frames pass `room`, the bytes a copy of it may take.
std::optional<qint64> logExtent(qint64 size, const ReadAt& readAt, qint64 room);

} // namespace platform::sqlite
