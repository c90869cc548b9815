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

inline char16_t FoldAsciiChar(char16_t u)
{
    return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
}

inline void FoldAscii(QStringView s, QChar *out)
{
    for (const QChar c : s)
        *out++ = QChar(FoldAsciiChar(c.unicode()));
}

} // namespace fold_detail

/// Whether two texts of the same length are equal ignoring case, as far as ASCII decides it: 1 or
/// 0, or -1 when a non-ASCII character comes first (the caller then asks Unicode folding). Folding
/// keeps every character's length in UTF-16 units, so the folded texts line up position by
/// position and two ASCII characters that fold apart decide it at once.
inline int SameAsciiFolded(QStringView a, QStringView b)
{
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            return -1;
        if (x != y && fold_detail::FoldAsciiChar(x) != fold_detail::FoldAsciiChar(y))
            return 0;
    }
    return 1;
}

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
/// short to index. Names of different lengths differ (see SameAsciiFolded).
inline bool SameFoldedName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    const int ascii = SameAsciiFolded(a, b);
    return ascii >= 0 ? ascii == 1 : FoldedKey(a) == FoldedKey(b);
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
