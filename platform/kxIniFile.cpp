/*
 * Reads a settings file into a list of classified lines, answers queries from that list and
 * rewrites the whole file on each change. ParseLine sorts lines into headers, entries and others
 * but keeps the text of each, so Save can write back lines that mean nothing to it. Lookups go
 * from the section index to a header line, then scan down to the next header. The index holds line
 * numbers, so a change edits m_lines and then calls Save, which reindexes on success and restores
 * the earlier lines on failure.
 */
#include "kxIniFile.h"

#include "kxVariant.h"

#include "kxCaseFold_p.h"
#include "kxFileIO.h"

#include <QFile>
#include <QSet>

#include <algorithm>

namespace kx {

namespace {

constexpr qint64 kMaxFileSize = 64 << 20;  // bytes; far beyond any settings file

bool IsLineBreakOrControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// The file format has no quoting for names, so a name that would read back as something else
// (another section, a comment, a different key) is refused before anything is written.
void CheckSectionName(const QString &section)
{
    QString problem;
    if (std::any_of(section.begin(), section.end(), IsLineBreakOrControl))
        problem = QStringLiteral("it holds a control character");
    else if (section.contains(QLatin1Char(']')))
        problem = QStringLiteral("it holds \"]\"");
    if (!problem.isEmpty())
        throw EIniFileException(QStringLiteral("Invalid section name '%1': %2").arg(section.left(300), problem));
}

void CheckKeyName(const QString &key)
{
    // ParseLine trims a line before it looks at the first character, so the first-character tests
    // use the trimmed key: "  ;x" would read back as a comment.
    const QString trimmed = key.trimmed();
    QString problem;
    if (trimmed.isEmpty())
        problem = QStringLiteral("it is empty");
    else if (std::any_of(key.begin(), key.end(), IsLineBreakOrControl))
        problem = QStringLiteral("it holds a control character");
    else if (key.contains(QLatin1Char('=')))
        problem = QStringLiteral("it holds \"=\"");
    else if (trimmed.startsWith(QLatin1Char('[')) || trimmed.startsWith(QLatin1Char(';')) ||
             trimmed.startsWith(QLatin1Char('#')))
        problem = QStringLiteral("it begins with \"%1\"").arg(trimmed.at(0));
    if (!problem.isEmpty())
        throw EIniFileException(QStringLiteral("Invalid key name '%1': %2").arg(key.left(300), problem));
}

} // namespace

// The order of the tests decides: "[a=b]" is a header, and ";a=b" is a comment although it holds
// "=". The first "=" splits an entry, so "a=b=c" has the value "b=c". A line with nothing before
// the "=" stays Other and is never found as a key.
TIniFile::Line TIniFile::ParseLine(const QString &text)
{
    Line line;
    line.text = text;
    const QStringView t = QStringView(text).trimmed();
    if (t.startsWith(u'[') && t.endsWith(u']')) {
        line.kind = Line::Section;
        line.name = t.mid(1, t.size() - 2).trimmed().toString();
        return line;
    }
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
        return line;
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return line;
    line.kind = Line::Entry;
    line.name = t.left(eq).trimmed().toString();
    QStringView value = t.mid(eq + 1).trimmed();
    // The length test keeps a lone quote character from counting as a pair. Blanks inside the
    // quotes survive, because trimming happened before.
    if (value.size() >= 2 && ((value.startsWith(u'"') && value.endsWith(u'"')) ||
                              (value.startsWith(u'\'') && value.endsWith(u'\''))))
        value = value.mid(1, value.size() - 2);
    line.value = value.toString();
    return line;
}

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName)
{
    if (!QFile::exists(fileName))
        return;
    QByteArray bytes;
    const QString problem = ReadFileContents(fileName, kMaxFileSize, bytes);
    if (!problem.isEmpty())
        throw EIniFileException(QStringLiteral("Cannot read %1: %2").arg(fileName, problem));
    // A zero byte marks binary data; it also turns away UTF-16 files with plain ASCII letters.
    if (bytes.contains('\0'))
        throw EIniFileException(QStringLiteral("%1 is not a text file").arg(fileName));
    const QString decoded = QString::fromUtf8(bytes);
    QStringView text = decoded;
    // A byte order mark left here would keep a first line "[A]" from being seen as a header.
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    const QList<QStringView> lines = text.split(u'\n');
    m_lines.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView l = lines.at(i);
        if (l.endsWith(u'\r'))
            l.chop(1);
        // "a=1" with a line break splits into "a=1" and an empty piece. Save ends each line with a
        // break, so keeping that piece would add a blank line on every load and save.
        if (i == lines.size() - 1 && l.isEmpty())
            break;  // the final line break
        m_lines.append(ParseLine(l.toString()));
    }
    Reindex();
}

void TIniFile::Reindex()
{
    m_sections.clear();
    for (int i = int(m_lines.size()) - 1; i >= 0; --i)
        if (m_lines.at(i).kind == Line::Section)
            m_sections.insert(FoldedKey(m_lines.at(i).name), i);
}

int TIniFile::FindSection(const QString &section) const
{
    const FoldedLookup key(section);
    return m_sections.value(key.Key(), -1);
}

// The first of several equal keys wins. Callers must rule out a missing section first, since -1
// would search the lines above the first header.
int TIniFile::FindEntry(int sectionLine, const QString &key) const
{
    for (int i = sectionLine + 1; i < m_lines.size() && m_lines.at(i).kind != Line::Section; ++i)
        if (m_lines.at(i).kind == Line::Entry && AnsiSameText(m_lines.at(i).name, key))
            return i;
    return -1;
}

QStringList TIniFile::ReadSections() const
{
    // A section is listed at its first header, the line the index holds for its name.
    QStringList names;
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines.at(i).kind == Line::Section && FindSection(m_lines.at(i).name) == i)
            names.append(m_lines.at(i).name);
    return names;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    QSet<QString> seen;
    const int s = FindSection(section);
    // The test of s keeps a missing section (-1) from listing entries that stand above the first
    // header.
    for (int i = s + 1; s >= 0 && i < m_lines.size() && m_lines.at(i).kind != Line::Section; ++i)
        if (m_lines.at(i).kind == Line::Entry) {
            QString key = FoldedKey(m_lines.at(i).name);
            if (!seen.contains(key)) {
                seen.insert(std::move(key));
                keys.append(m_lines.at(i).name);
            }
        }
    return keys;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    const int s = FindSection(section);
    return s >= 0 && FindEntry(s, key) >= 0;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const int s = FindSection(section);
    const int e = s >= 0 ? FindEntry(s, key) : -1;
    return e >= 0 ? m_lines.at(e).value : def;
}

std::int32_t TIniFile::ReadInteger(const QString &section, const QString &key, std::int32_t def) const
{
    std::int32_t value = def;
    const QString text = ReadString(section, key, QString());
    return TryStrToInt(text, value) ? value : def;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    CheckSectionName(section);
    CheckKeyName(key);
    // Taken before the first edit, for Save to restore. From here until Save the index may be out
    // of date, so s is set by hand when a header is added.
    const QList<Line> before = m_lines;
    const QString v = value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))
                          ? QString(value).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '))
                          : value;
    int s = FindSection(section);
    if (s < 0) {
        // Sets a new section off with a blank line, unless the file is empty or already ends in
        // one.
        if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
            m_lines.append(ParseLine(QString()));
        m_lines.append(ParseLine(QLatin1Char('[') + section + QLatin1Char(']')));
        s = int(m_lines.size()) - 1;
    }
    const int e = FindEntry(s, key);
    // Parsing the new line gives memory the same trimmed and unquoted value that a reload would
    // give.
    Line line = ParseLine(key + QLatin1Char('=') + v);
    if (e >= 0) {
        line.name = m_lines.at(e).name;  // keep the key's own spelling
        line.text = line.name + QLatin1Char('=') + v;
        m_lines[e] = line;
    } else {
        // After the section's last entry, before trailing blank lines and comments.
        int at = s + 1;
        for (int i = s + 1; i < m_lines.size() && m_lines.at(i).kind != Line::Section; ++i)
            if (m_lines.at(i).kind == Line::Entry)
                at = i + 1;
        m_lines.insert(at, line);
    }
    Save(before);
}

void TIniFile::WriteInteger(const QString &section, const QString &key, std::int32_t value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::EraseSection(const QString &section)
{
    const int s = FindSection(section);
    if (s < 0)
        return;
    // The section reaches to the next header or the end of the file, so its comments and blank
    // lines go too.
    int end = s + 1;
    while (end < m_lines.size() && m_lines.at(end).kind != Line::Section)
        ++end;
    const QList<Line> before = m_lines;
    m_lines.remove(s, end - s);
    Save(before);
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    const int s = FindSection(section);
    const int e = s >= 0 ? FindEntry(s, key) : -1;
    if (e < 0)
        return;
    const QList<Line> before = m_lines;
    m_lines.removeAt(e);
    Save(before);
}

void TIniFile::Save(const QList<Line> &before)
{
    QString text;
    for (const Line &l : m_lines)
        text += l.text + QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();
    // The limit matches the one in the constructor, so a file written here can be read again.
    const QString problem = bytes.size() > kMaxFileSize ? QStringLiteral("it would grow past %1 bytes").arg(kMaxFileSize)
                                                        : ReplaceFileContents(m_fileName, bytes);
    if (!problem.isEmpty()) {
        // The object keeps showing what the file holds.
        m_lines = before;
        throw EIniFileException(QStringLiteral("Cannot write %1: %2").arg(m_fileName, problem));
    }
    // Needed only on success: after a failure the restored lines are the ones the index was built
    // from.
    Reindex();
}

} // namespace kx
