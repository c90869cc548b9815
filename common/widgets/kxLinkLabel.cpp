/*
 * A label that acts as a hyperlink: its colour and underline follow its state, and a click opens
 * its own text as an address. Both travel through the widget's palette and font, so QLabel's
 * painting and the elided painting pick them up alike. The colour setters store a value and
 * request a repaint; the constructor, Click and the enter, leave and enabled-change handlers put a
 * stored colour into the palette. A click is pieced together from press and release through
 * m_pressed, and m_designing switches off hover effects and mouse clicks.
 */
#include "kxLinkLabel.h"
#include "kxDesktopServices.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>

namespace kx {

// The disabled colour is read from the palette before SetFontColor overwrites it. The plain text
// format keeps markup in a link from being rendered.
TkxLinkLabel::TkxLinkLabel(QWidget *parent)
    : QLabel(parent),
      m_activeColor(255, 0, 0),
      m_disabledColor(palette().color(QPalette::Disabled, QPalette::WindowText)),
      m_visitedColor(128, 0, 128),
      m_linkColor(0, 0, 255)
{
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    SetFontColor(m_linkColor);
    SetUnderline(false);
}

TkxLinkLabel::~TkxLinkLabel() = default;

// Without a colour group, setColor writes the active, inactive and disabled groups alike. The
// palette then no longer greys a disabled label by itself, which is why changeEvent sets that
// colour.
void TkxLinkLabel::SetFontColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void TkxLinkLabel::SetUnderline(bool on)
{
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void TkxLinkLabel::FontChanged()
{
    updateGeometry();
    update();
}

void TkxLinkLabel::SetAutoEllipsisLabel(bool value)
{
    m_autoEllipsis = value;
    setToolTip(value ? text() : QString());
    FontChanged();
}

void TkxLinkLabel::SetActiveLinkColor(const QColor &value)
{
    m_activeColor = value;
    FontChanged();
}

void TkxLinkLabel::SetDisabledLinkColor(const QColor &value)
{
    m_disabledColor = value;
    FontChanged();
}

void TkxLinkLabel::SetVisitedLinkColor(const QColor &value)
{
    m_visitedColor = value;
    FontChanged();
}

void TkxLinkLabel::SetLinkColor(const QColor &value)
{
    m_linkColor = value;
    FontChanged();
}

void TkxLinkLabel::SetLinkVisited(bool value)
{
    m_visited = value;
    FontChanged();
}

void TkxLinkLabel::SetLinkBehavior(TkxLinkBehavior value)
{
    m_behavior = value;
    SetUnderline(value == AlwaysUnderline);
    FontChanged();
}

// With the ellipsis on, the tooltip carries the full text, so change the link here and not through
// setText, which would leave the old tooltip.
void TkxLinkLabel::SetLink(const QString &value)
{
    setText(value);
    if (m_autoEllipsis)
        setToolTip(value);
}

namespace {

// "name@domain" and nothing else: no blank, no second "@", no folder or scheme around it.
bool IsBareMailAddress(const QString &link)
{
    static const QRegularExpression bare(QStringLiteral(R"(^[^\s@/:]+@[^\s@/:]+$)"));
    return bare.match(link).hasMatch();
}

// A text that starts with a scheme ("https:", "mailto:", "ftp:") is an address already. A scheme
// has at least two characters, so that a drive letter ("C:") is no scheme.
bool HasScheme(const QString &link)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(link).hasMatch();
}

} // namespace

// Picks the kind of address from the text: a bare mail address gets "mailto:", a text with a
// scheme is used as it is, and the rest is a file path, with relative ones resolved against the
// current directory. Blank text opens nothing but still counts as visited and calls OnClick.
// m_designing is tested by the mouse handler, not here.
void TkxLinkLabel::Click()
{
    const QString link = text().trimmed();
    if (!link.isEmpty()) {
        QUrl url;
        if (IsBareMailAddress(link))
            url = QUrl(QStringLiteral("mailto:") + link);
        else if (HasScheme(link) || link.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
            url = QUrl(link);
        else
            url = QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(link).absoluteFilePath()));
        // Whether a handler took the address does not matter: the link counts as visited.
        DesktopServices().OpenUrl(url);
    }
    m_visited = true;
    SetFontColor(m_visitedColor);
    // Called last, so the handler already finds the link visited and recoloured.
    if (OnClick)
        OnClick(this);
}

void TkxLinkLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    if (m_designing)
        return;
    SetFontColor(m_activeColor);
    if (m_behavior != NeverUnderline)
        SetUnderline(true);
}

void TkxLinkLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    if (m_designing)
        return;
    SetFontColor(m_visited ? m_visitedColor : m_linkColor);
    SetUnderline(m_behavior == AlwaysUnderline);
}

void TkxLinkLabel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    // Pressing another button while the left one is held clears the flag and so cancels the click.
    m_pressed = event->button() == Qt::LeftButton;
}

void TkxLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // A click is a press and a release of the left button on the label, as with a button.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && !m_designing)
        Click();
}

void TkxLinkLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base handler calls mousePressEvent, so m_pressed is set here too and the release that
    // follows counts as another click.
    QLabel::mouseDoubleClickEvent(event);
    if (!m_designing && OnDblClick)
        OnDblClick(this);
}

void TkxLinkLabel::changeEvent(QEvent *event)
{
    // SetFontColor causes a further change event, for the palette; testing the type keeps that
    // from recursing.
    if (event->type() == QEvent::EnabledChange)
        SetFontColor(!isEnabled() ? m_disabledColor : m_visited ? m_visitedColor : m_linkColor);
    QLabel::changeEvent(event);
}

// QLabel asks for the width of its whole text, so without this a layout would not shrink the label
// far enough for the ellipsis to appear.
QSize TkxLinkLabel::minimumSizeHint() const
{
    if (!m_autoEllipsis)
        return QLabel::minimumSizeHint();
    // With the ellipsis the label may shrink to the ellipsis itself.
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    return {fm.horizontalAdvance(QStringLiteral("…")) + m.left() + m.right() + 2 * margin(),
            QLabel::minimumSizeHint().height()};
}

void TkxLinkLabel::paintEvent(QPaintEvent *event)
{
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QFontMetrics fm(font());
    if (!m_autoEllipsis || fm.horizontalAdvance(text()) <= area.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QString shown = fm.elidedText(text(), Qt::ElideRight, area.width());
    // The palette and foreground role are passed on so that the shortened text gets the colour
    // SetFontColor stored.
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

} // namespace kx
