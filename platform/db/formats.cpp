#include "platform/db/formats.h"

#include <QtGlobal>

#include <cstring>

namespace platform::sqlite {

namespace {

quint32 bigEndian32(const unsigned char* bytes) {
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 |
           quint32(bytes[3]);
}

quint32 littleEndian32(const unsigned char* bytes) {
    return quint32(bytes[3]) << 24 | quint32(bytes[2]) << 16 | quint32(bytes[1]) << 8 |
           quint32(bytes[0]);
}

// A power of two within [low, high].
bool powerOfTwoWithin(quint32 value, quint32 low, quint32 high) {
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

// The eight bytes every rollback journal header starts with.
constexpr unsigned char JournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

// What a journal may hold beyond twice its database file: its headers.
constexpr qint64 JournalMargin = qint64(4) << 20;

qint64 twiceTheDatabase(qint64 databaseSize) {
    return 2 * databaseSize + databaseSize / 16; // with what every page adds
}

} // namespace

std::optional<QByteArray> superJournalNamed(qint64 size, const ReadAt& readAt) {
    // The record at the end: the name, its length, its checksum, and the
    // eight bytes every journal starts with.
    if (size < 16)
        return std::nullopt;
    unsigned char end[16];
    if (!readAt(reinterpret_cast<char*>(end), 16, size - 16) ||
        std::memcmp(end + 8, JournalMagic, 8) != 0)
        return std::nullopt;
    const quint32 length = bigEndian32(end);
    if (length == 0 || qint64(length) > size - 16)
        return std::nullopt;
    // Enough of the name for a message; the record counts either way.
    QByteArray name(int(qMin<quint32>(length, 4096)), '\0');
    if (!readAt(name.data(), int(name.size()), size - 16 - qint64(length)))
        name.clear();
    return name;
}

std::optional<qint64> journalExtent(qint64 size, const ReadAt& readAt, qint64 databaseSize) {
    // The first header: magic, record count, checksum seed, the database's
    // pages before the write, sector size, page size. SQLite undoes nothing
    // of a journal whose first header is not whole.
    unsigned char header[28];
    if (size < qint64(sizeof header) ||
        !readAt(reinterpret_cast<char*>(header), int(sizeof header), 0) ||
        std::memcmp(header, JournalMagic, 8) != 0)
        return 0;
    const quint32 sector = bigEndian32(header + 20);
    quint32 pageSize = bigEndian32(header + 24);
    if (pageSize == 0)
        pageSize = 65536; // written before journals said it: the largest
    if (!powerOfTwoWithin(sector, 32, 65536) || !powerOfTwoWithin(pageSize, 512, 65536))
        return 0;
    const qint64 limit = twiceTheDatabase(databaseSize) + JournalMargin;
    if (qint64(bigEndian32(header + 16)) * pageSize > limit)
        return std::nullopt;
    // Each header is followed by its records (a page number, the page, a
    // checksum); the next header starts at the next sector. A count of all
    // ones means: records up to the end of the file.
    const qint64 record = qint64(pageSize) + 8;
    qint64 extent = 0;
    for (qint64 offset = 0; offset + sector <= size;) {
        if (offset > 0) {
            unsigned char next[12];
            if (!readAt(reinterpret_cast<char*>(next), 12, offset) ||
                std::memcmp(next, JournalMagic, 8) != 0)
                break;
            std::memcpy(header + 8, next + 8, 4);
        }
        const quint32 count = bigEndian32(header + 8);
        const qint64 records =
            count == 0xffffffffu ? (size - offset - sector) / record : qint64(count);
        const qint64 end = offset + sector + records * record;
        extent = qMax(extent, qMin(end, size));
        if (extent > limit)
            return std::nullopt;
        if (end >= size)
            break;
        offset = (end + sector - 1) / sector * sector;
    }
    return extent;
}

std::optional<qint64> logExtent(qint64 size, const ReadAt& readAt, qint64 room) {
    // The header: magic (its last bit the byte order of the checksums),
    // format, page size, checkpoint, two salts, its checksum.
    unsigned char header[32];
    if (size < qint64(sizeof header) ||
        !readAt(reinterpret_cast<char*>(header), int(sizeof header), 0))
        return 0;
    const quint32 magic = bigEndian32(header);
    const quint32 pageSize = bigEndian32(header + 8);
    if ((magic & ~1u) != 0x377f0682u || bigEndian32(header + 4) != 3007000u ||
        !powerOfTwoWithin(pageSize, 512, 65536))
        return 0;
    const bool bigEndian = magic & 1u;
    quint32 sum1 = 0;
    quint32 sum2 = 0;
    for (int i = 0; i < 24; i += 8) {
        sum1 += (bigEndian ? bigEndian32(header + i) : littleEndian32(header + i)) + sum2;
        sum2 += (bigEndian ? bigEndian32(header + i + 4) : littleEndian32(header + i + 4)) + sum1;
    }
    if (sum1 != bigEndian32(header + 24) || sum2 != bigEndian32(header + 28))
        return 0;
    // The frames: a page number, the database's pages after a commit (0
    // within one), the salts, a checksum; then the page.
    const qint64 frame = qint64(pageSize) + 24;
    qint64 extent = 0;
    for (qint64 offset = sizeof header; offset + frame <= size; offset += frame) {
        if (offset + frame > room)
            return std::nullopt;
        unsigned char head[24];
        if (!readAt(reinterpret_cast<char*>(head), 24, offset) || bigEndian32(head) == 0 ||
            std::memcmp(head + 8, header + 16, 8) != 0)
            break;
        if (bigEndian32(head + 4) != 0)
            extent = offset + frame;
    }
    return extent;
}

} // namespace platform::sqlite
