#pragma once
// For the platform's own sources: keys of case-insensitive indexes (INI sections, registry keys and
// values), built as QString::toCaseFolded() builds them but without its per-character table
// lookups and copies for the usual ASCII names. Simple case folding maps "A".."Z" to "a".."z" and
// leaves every other ASCII character alone, so the short path gives the same key.

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

namespace kx {

namespace fold_detail {

inline bool IsAscii(QStringView s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

inline void FoldAscii(QStringView s, QChar *out)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        *out++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u);
    }
}

} // namespace fold_detail

/// The case-folded form of `s`, a string of its own: the key to store in an index.
inline QString FoldedKey(QStringView s)
{
    if (!fold_detail::IsAscii(s))
        return s.toString().toCaseFolded();
    QString out(s.size(), Qt::Uninitialized);
    fold_detail::FoldAscii(s, out.data());
    return out;
}

/// Whether two names have the same case-folded form (FoldedKey(a) == FoldedKey(b)), for lists too
/// short to index. Folding keeps every character's length in UTF-16 units (no character folds to
/// more or fewer), so names of different lengths differ, and two ASCII characters at one position
/// that fold apart decide it; a non-ASCII character leaves the answer to toCaseFolded().
inline bool SameFoldedName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            return FoldedKey(a) == FoldedKey(b);
        if (x == y)
            continue;
        x = x >= u'A' && x <= u'Z' ? char16_t(x + (u'a' - u'A')) : x;
        y = y >= u'A' && y <= u'Z' ? char16_t(y + (u'a' - u'A')) : y;
        if (x != y)
            return false;
    }
    return true;
}

/// The case-folded form of a name to look up. An ASCII name is folded into a buffer of this
/// object and Key() refers to it without a copy, so Key() is valid only while this object lives
/// and must not be stored.
class FoldedLookup {
public:
    explicit FoldedLookup(QStringView s)
    {
        if (!fold_detail::IsAscii(s)) {
            m_key = s.toString().toCaseFolded();
            return;
        }
        m_buffer.resize(s.size());
        fold_detail::FoldAscii(s, m_buffer.data());
        m_key = QString::fromRawData(m_buffer.constData(), m_buffer.size());
    }
    FoldedLookup(const FoldedLookup &) = delete;
    FoldedLookup &operator=(const FoldedLookup &) = delete;
    const QString &Key() const { return m_key; }

private:
    QVarLengthArray<QChar, 128> m_buffer;
    QString m_key;
};

} // namespace kx
