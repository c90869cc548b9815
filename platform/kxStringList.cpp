/*
 * Holds lines in one QStringList and offers them by index, as name=value pairs or as one text;
 * index checks come before any change, and ListIndexError throws, so a bad index leaves the list
 * untouched.
 */
#include "kxStringList.h"

namespace kx {

// The reference points into the list itself, so copy the line before changing the list.
const QString &TStringList::Strings(int index) const
{
    if (index < 0 || index >= m_lines.size())
        ListIndexError(index);
    return m_lines.at(index);
}

void TStringList::SetStrings(int index, const QString &value)
{
    if (index < 0 || index >= m_lines.size())
        ListIndexError(index);
    m_lines[index] = value;
}

int TStringList::Add(const QString &line)
{
    m_lines.append(line);
    return int(m_lines.size()) - 1;
}

void TStringList::Insert(int index, const QString &line)
{
    // An index equal to the size passes here: with three lines, 3 appends and 4 throws.
    if (index < 0 || index > m_lines.size())
        ListIndexError(index);
    m_lines.insert(index, line);
}

void TStringList::Delete(int index)
{
    if (index < 0 || index >= m_lines.size())
        ListIndexError(index);
    m_lines.removeAt(index);
}

int TStringList::IndexOf(const QString &s) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (AnsiSameText(m_lines.at(i), s))
            return i;
    return -1;
}

QString TStringList::Names(int index) const
{
    const QString &line = Strings(index);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

QString TStringList::Values(const QString &name) const
{
    for (const QString &line : m_lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without "=" must be skipped, since left(-1) would return the whole line as a name.
        if (eq >= 0 && AnsiSameText(line.left(eq), name))
            return line.mid(eq + 1);
    }
    return QString();
}

QString TStringList::Text() const
{
    QString text;
    for (const QString &line : m_lines) {
        text += line;
        text += QLatin1Char('\n');
    }
    return text;
}

void TStringList::SetText(const QString &text)
{
    m_lines.clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            m_lines.append(text.mid(start, i - start));
            // Stepping over the LF makes CR LF one break; otherwise "a\r\nb" would gain an empty
            // line between "a" and "b".
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // For "a\n" start equals n, both 2, so nothing is added.
    if (start < n)
        m_lines.append(text.mid(start));
}

void TStringList::Assign(TPersistent *source)
{
    // The cast gives null for a null source or another class, which the base then handles.
    if (auto *src = qobject_cast<TStringList *>(source)) {
        m_lines = src->m_lines;
        return;
    }
    TPersistent::Assign(source);
}

} // namespace kx
