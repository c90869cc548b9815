/*
 * Gets the version text out of an ELF file and turns it into a TVersionResource. The two public
 * functions do not call each other: one returns the raw bytes of a section, the other parses bytes
 * of that kind, whatever their source. After the first line the parser is lenient, so an empty
 * result from it means only that this line did not match.
 */
#include "kxVersionResource_p.h"

#include "kxElfSection_p.h"

#include <QFile>
#include <QList>
#include <QScopeGuard>

#include <fcntl.h>
#include <unistd.h>

namespace kx::versionresource {

namespace {

// One pass from left to right, so a backslash that was itself escaped cannot start a new escape:
// backslash, backslash, n yields a backslash and an n. A single backslash at the very end is kept.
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
    // Missing fields stay 0 and extra ones are ignored: "1.2" gives 1, 2, 0, 0.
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
    // Base 0 lets the prefix choose the base, so "0x10" reads as 16 and "010", being octal, as 8.
    const uint value = text.trimmed().toUInt(&ok, 0);
    return ok ? value : 0;
}

} // namespace

std::optional<QByteArray> ReadElfSection(const QString &fileName, const QByteArray &section, qint64 maxSize)
{
    // The open does not wait for a FIFO's writer; the reader refuses anything but a regular file.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    const auto closer = qScopeGuard([fd] { ::close(fd); });
    return kx::ReadElfSection(fd, section, maxSize);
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
            // Creates the table even if no entries follow.
            resource.Strings[block];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq);
        // Only the first "=" separates, so a value may contain more. Unescaping comes after the
        // split into lines, so a restored line break cannot end the value.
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
