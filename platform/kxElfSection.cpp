/*
 * Finds one section of an ELF file by name and returns its bytes, using positioned reads. The
 * first overload checks the descriptor and reads the file header; the second decodes that header,
 * loads the section table together with the bytes just before it, finds the name table and
 * compares names entry by entry. Offsets and sizes taken from the file pass through ReadAt's range
 * check before they reach the disk, or are checked against bytes already loaded.
 */
#include "kxElfSection_p.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace kx {

bool ReadFullyAt(int fd, void *buffer, size_t length, off_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, static_cast<char *>(buffer) + done, length - done, offset + off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file before all bytes arrived, which counts as failure like an error;
        // a request for zero bytes never enters the loop and succeeds.
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

namespace {

// Reads exactly `size` bytes at `offset`; false on a short read or a range outside the file.
bool ReadAt(int fd, quint64 fileSize, quint64 offset, quint64 size, QByteArray &out)
{
    // Comparing with the remainder avoids offset + size, which could wrap around for values from a
    // damaged file. With fileSize 100 and offset 90, a size of 20 fails because only 10 bytes
    // remain.
    if (offset > fileSize || size > fileSize - offset)
        return false;
    out.resize(qsizetype(size));
    return ReadFullyAt(fd, out.data(), size_t(size), off_t(offset));
}

// An integer of `width` bytes at `pos` in the given byte order; the caller checked the bounds.
quint64 Field(const QByteArray &data, qsizetype pos, int width, bool bigEndian)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        // Takes the most significant byte first in either order: for the little-endian bytes 34
        // 12, i = 0 picks 12 and i = 1 picks 34, giving 0x1234.
        const auto byte = quint64(quint8(data[pos + (bigEndian ? i : width - 1 - i)]));
        value = (value << 8) | byte;
    }
    return value;
}

} // namespace

std::optional<QByteArray> ReadElfSection(int fd, const QByteArray &section, qint64 maxSize)
{
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const auto fileSize = quint64(status.st_size);
    // The file header in one read: 64 bytes for a 64-bit file, 52 for a 32-bit one.
    QByteArray header;
    if (!ReadAt(fd, fileSize, 0, std::min<quint64>(64, fileSize), header))
        return std::nullopt;
    return ReadElfSection(fd, fileSize, header, section, maxSize);
}

std::optional<QByteArray> ReadElfSection(int fd, quint64 fileSize, const QByteArray &header, const QByteArray &section,
                                         qint64 maxSize)
{
    if (header.size() < 52 || !header.startsWith("\x7f" "ELF"))
        return std::nullopt;
    const bool is64 = header[4] == 2;
    const bool bigEndian = header[5] == 2;
    if ((header[4] != 1 && !is64) || (header[5] != 1 && !bigEndian) || (is64 && header.size() < 64))
        return std::nullopt;
    const int word = is64 ? 8 : 4;

    // Section header table offset, entry size, count, and the index of the section holding the
    // section names.
    const quint64 shoff = Field(header, is64 ? 0x28 : 0x20, word, bigEndian);
    const quint64 shentsize = Field(header, is64 ? 0x3A : 0x2E, 2, bigEndian);
    const quint64 shnum = Field(header, is64 ? 0x3C : 0x30, 2, bigEndian);
    const quint64 shstrndx = Field(header, is64 ? 0x3E : 0x32, 2, bigEndian);
    const quint64 minEntry = is64 ? 64 : 40;
    // Entries may be longer than the minimum, since shentsize is used as the stride, but not
    // shorter, or the field reads below could pass the end of the window. The check on shstrndx
    // makes it a valid index into the table.
    if (shoff == 0 || shnum == 0 || shentsize < minEntry || shstrndx >= shnum || shoff > fileSize)
        return std::nullopt;
    // Linkers put the section names just before the table: one read takes both, most times.
    constexpr quint64 kNamesBefore = 4096;
    // The min keeps the start from going below zero: shoff 10000 gives windowStart 5904 and
    // tableStart 4096, while shoff 1000 gives 0 and 1000.
    const quint64 windowStart = shoff - std::min(shoff, kNamesBefore);
    QByteArray window;
    if (!ReadAt(fd, fileSize, windowStart, shoff - windowStart + shnum * shentsize, window))
        return std::nullopt;
    const auto tableStart = qsizetype(shoff - windowStart);

    struct Section { quint64 name, type, offset, size; };
    auto nameAt = [&](quint64 index) { return Field(window, tableStart + qsizetype(index * shentsize), 4, bigEndian); };
    auto sectionAt = [&](quint64 index) {
        const qsizetype base = tableStart + qsizetype(index * shentsize);
        return Section{nameAt(index), Field(window, base + 4, 4, bigEndian),
                       Field(window, base + (is64 ? 0x18 : 0x10), word, bigEndian),
                       Field(window, base + (is64 ? 0x20 : 0x14), word, bigEndian)};
    };
    const Section names = sectionAt(shstrndx);
    constexpr quint64 SHT_NOBITS = 8;
    if (names.type == SHT_NOBITS || names.size > quint64(16 * 1024 * 1024))
        return std::nullopt;
    QByteArray nameTable;
    // When the names lie wholly between windowStart and the table, nameTable only points into
    // window, which must therefore stay alive and unchanged during the search. The test of
    // names.offset against shoff comes first so that the subtraction after it cannot wrap.
    if (names.offset >= windowStart && names.offset <= shoff && names.size <= shoff - names.offset)
        nameTable = QByteArray::fromRawData(window.constData() + (names.offset - windowStart), qsizetype(names.size));
    else if (!ReadAt(fd, fileSize, names.offset, names.size, nameTable))
        return std::nullopt;

    for (quint64 i = 0; i < shnum; ++i) {
        const quint64 nameOffset = nameAt(i);
        if (nameOffset >= quint64(nameTable.size()))
            continue;
        const char *name = nameTable.constData() + nameOffset;
        const auto room = size_t(quint64(nameTable.size()) - nameOffset);
        // A name with no terminating zero inside the table is skipped, so the comparison never
        // runs past the end of nameTable.
        if (strnlen(name, room) == room || section != name)
            continue;
        const Section s = sectionAt(i);
        // The first section with the name decides the result; later duplicates are not tried. A
        // SHT_NOBITS section occupies no bytes in the file, so there is nothing to return, whereas
        // an ordinary section of size zero gives an empty array rather than nullopt.
        if (s.type == SHT_NOBITS || s.size > quint64(maxSize))
            return std::nullopt;
        QByteArray data;
        if (!ReadAt(fd, fileSize, s.offset, s.size, data))
            return std::nullopt;
        return data;
    }
    return std::nullopt;
}

} // namespace kx
