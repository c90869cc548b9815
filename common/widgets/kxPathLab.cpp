#include "kxPathLab.h"

namespace kx {

TShortPathLabel::TShortPathLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TShortPathLabel::SetMaxChars(int value)
{
    m_maxChars = value;
    SetCaption();
}

void TShortPathLabel::SetLongPath(const QString &value)
{
    m_longPath = value;
    SetCaption();
}

QString TShortPathLabel::ShortPath(const QString &path, int maxChars)
{
    // Characters, not UTF-16 units: a name outside the basic plane counts once and is never cut
    // in half.
    const QList<uint> chars = path.toUcs4();
    const qsizetype length = chars.size();
    if (maxChars <= 0 || length <= maxChars)
        return path;

    // The head is the first three characters (a drive "C:\", or "/ho" of "/home/..."). The tail
    // starts at the first separator at or after character L − (M − 6), counting from 1, so that
    // head, "...", and tail take about M characters and the tail shows whole path elements.
    const qsizetype head = std::min<qsizetype>(3, length);
    // Below 6 the start lies past the end: no tail.
    qsizetype i = std::min<qsizetype>(length - (qsizetype(maxChars) - 6) - 1, length);
    while (i < length && chars[i] != uint('/') && chars[i] != uint('\\'))
        ++i;
    if (head + 3 + (length - i) >= length)
        return path;  // the "shortened" caption would be no shorter
    const auto *ucs4 = reinterpret_cast<const char32_t *>(chars.constData());
    return QString::fromUcs4(ucs4, head) + QStringLiteral("...") + QString::fromUcs4(ucs4 + i, length - i);
}

void TShortPathLabel::SetCaption()
{
    const QString caption = ShortPath(m_longPath, m_maxChars);
    setText(caption);
    // The whole path stays reachable as tool tip while the caption is shortened.
    if (toolTip().isEmpty() || m_ownTip) {
        m_ownTip = caption != m_longPath;
        setToolTip(m_ownTip ? m_longPath : QString());
    }
}

} // namespace kx
