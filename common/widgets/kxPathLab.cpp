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

    // The head ends with the "/" that closes the first path element.
    qsizetype head = chars.indexOf(uint('/'), chars.value(0) == uint('/') ? 1 : 0) + 1;
    if (head <= 0 || head >= length)
        head = std::min<qsizetype>(3, length);

    // The tail starts at a "/" at or after character L − (M − (head + 3)): with a drive's
    // three-character head that is L − (M − 6), and a longer head leaves less room for the tail
    // so that the caption stays as short as with a drive. It never starts inside the head.
    qsizetype i = length - (qsizetype(maxChars) - (head + 3)) - 1;
    i = std::clamp<qsizetype>(i, head, length);
    while (i < length && chars[i] != uint('/'))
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
