#include "kxVersionResource_p.h"

#include <QFile>
#include <QList>

#include <cstring>

namespace kx::versionresource {

namespace {

// Reads exactly `size` bytes at `offset`; false on a short read or a range outside the file.
bool ReadAt(QFile &file, quint64 offset, quint64 size, QByteArray &out)
{
    const quint64 fileSize = quint64(file.size());
    if (offset > fileSize || size > fileSize - offset)
        return false;
    if (!file.seek(qint64(offset)))
        return false;
    out = file.read(qint64(size));
    return quint64(out.size()) == size;
}

// An integer of `width` bytes at `pos` in the given byte order; the caller checked the bounds.
quint64 Field(const QByteArray &data, qsizetype pos, int width, bool bigEndian)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        const auto byte = quint64(quint8(data[pos + (bigEndian ? i : width - 1 - i)]));
        value = (value << 8) | byte;
    }
    return value;
}

QString Unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            out += next == u'n' ? QChar(u'\n') : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::array<std::uint16_t, 4> VersionParts(const QString &text)
{
    std::array<std::uint16_t, 4> parts{};
    const QStringList fields = text.split(u'.');
    for (int i = 0; i < 4 && i < fields.size(); ++i) {
        bool ok = false;
        const uint value = fields[i].trimmed().toUInt(&ok);
        parts[size_t(i)] = ok && value <= 0xFFFF ? std::uint16_t(value) : 0;
    }
    return parts;
}

std::uint32_t Number(const QString &text)
{
    bool ok = false;
    const uint value = text.trimmed().toUInt(&ok, 0);
    return ok ? value : 0;
}

} // namespace

std::optional<QByteArray> ReadElfSection(const QString &fileName, const QByteArray &section, qint64 maxSize)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray ident;
    if (!ReadAt(file, 0, 16, ident) || !ident.startsWith("\x7f" "ELF"))
        return std::nullopt;
    const bool is64 = ident[4] == 2;
    const bool bigEndian = ident[5] == 2;
    if ((ident[4] != 1 && !is64) || (ident[5] != 1 && !bigEndian))
        return std::nullopt;
    const int word = is64 ? 8 : 4;

    // File header: section header table offset, entry size, count, and the index of the section
    // holding the section names.
    QByteArray header;
    if (!ReadAt(file, 0, is64 ? 64 : 52, header))
        return std::nullopt;
    const quint64 shoff = Field(header, is64 ? 0x28 : 0x20, word, bigEndian);
    const quint64 shentsize = Field(header, is64 ? 0x3A : 0x2E, 2, bigEndian);
    const quint64 shnum = Field(header, is64 ? 0x3C : 0x30, 2, bigEndian);
    const quint64 shstrndx = Field(header, is64 ? 0x3E : 0x32, 2, bigEndian);
    const quint64 minEntry = is64 ? 64 : 40;
    if (shoff == 0 || shnum == 0 || shentsize < minEntry || shstrndx >= shnum)
        return std::nullopt;
    QByteArray table;
    if (!ReadAt(file, shoff, shnum * shentsize, table))
        return std::nullopt;

    struct Section { quint64 name, type, offset, size; };
    auto sectionAt = [&](quint64 index) {
        const qsizetype base = qsizetype(index * shentsize);
        return Section{Field(table, base, 4, bigEndian), Field(table, base + 4, 4, bigEndian),
                       Field(table, base + (is64 ? 0x18 : 0x10), word, bigEndian),
                       Field(table, base + (is64 ? 0x20 : 0x14), word, bigEndian)};
    };
    const Section names = sectionAt(shstrndx);
    constexpr quint64 SHT_NOBITS = 8;
    if (names.type == SHT_NOBITS || names.size > quint64(16 * 1024 * 1024))
        return std::nullopt;
    QByteArray nameTable;
    if (!ReadAt(file, names.offset, names.size, nameTable))
        return std::nullopt;

    for (quint64 i = 0; i < shnum; ++i) {
        const Section s = sectionAt(i);
        if (s.name >= quint64(nameTable.size()))
            continue;
        const char *name = nameTable.constData() + s.name;
        const auto room = size_t(quint64(nameTable.size()) - s.name);
        if (strnlen(name, room) == room || section != name)
            continue;
        if (s.type == SHT_NOBITS || s.size > quint64(maxSize))
            return std::nullopt;
        QByteArray data;
        if (!ReadAt(file, s.offset, s.size, data))
            return std::nullopt;
        return data;
    }
    return std::nullopt;
}

std::optional<TVersionResource> ParseVersionText(const QByteArray &text)
{
    const qsizetype end = text.indexOf('\0');
    const QString body = QString::fromUtf8(end < 0 ? text : text.left(end));
    const QStringList lines = body.split(u'\n');
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String(Magic))
        return std::nullopt;
    TVersionResource resource;
    QString block;  // the string table being read; empty while in the fixed part
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].endsWith(u'\r') ? lines[i].chopped(1) : lines[i];
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            block = line.mid(1, line.size() - 2).toUpper();
            resource.Strings[block];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        const QString value = Unescape(QStringView(line).mid(eq + 1));
        if (!block.isEmpty())
            resource.Strings[block].insert(key, value);
        else if (key == u"FileVersion")
            resource.FileVersion = VersionParts(value);
        else if (key == u"ProductVersion")
            resource.ProductVersion = VersionParts(value);
        else if (key == u"FileOS")
            resource.FileOS = Number(value);
        else if (key == u"FileType")
            resource.FileType = Number(value);
        else if (key == u"FileSubType")
            resource.FileSubType = Number(value);
    }
    return resource;
}

} // namespace kx::versionresource
