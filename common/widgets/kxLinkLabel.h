#pragma once
/// \file
/// TkxLinkLabel: a label that looks and acts like a hyperlink. Its text is the link; the colour
/// and underline follow the mouse, and a click opens the link through the desktop-services layer:
/// a bare mail address (`name@domain`) with "mailto:", a text with a scheme ("https:", "mailto:",
/// "ftp:") or starting with "http" as it is, anything else as a file.

#include "kxCommonWidgetsExport.h"
#include "kxComponent.h"

#include <QColor>
#include <QLabel>

namespace kx {

/// The link label's enumeration, in a namespace of its own so that Qt can describe it; namespace
/// kx takes it in.
namespace kxLinkLabelTypes {
Q_NAMESPACE_EXPORT(KXCOMMONWIDGETS_EXPORT)
/// When the link is underlined: always, only while the mouse is over it, or never.
enum TkxLinkBehavior : std::uint8_t { AlwaysUnderline, HoverUnderline, NeverUnderline };
Q_ENUM_NS(TkxLinkBehavior)
} // namespace kxLinkLabelTypes
using namespace kxLinkLabelTypes;

/// A hyperlink label. The colour setters store the colour for the next state change (mouse
/// enter, mouse leave, click, enabling); they do not repaint the current state. Other mouse events
/// are the widget's own Qt events.
class KXCOMMONWIDGETS_EXPORT TkxLinkLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool AutoEllipsisLabel READ AutoEllipsisLabel WRITE SetAutoEllipsisLabel)
    Q_PROPERTY(QColor ActiveLinkColor READ ActiveLinkColor WRITE SetActiveLinkColor)
    Q_PROPERTY(QColor DisabledLinkColor READ DisabledLinkColor WRITE SetDisabledLinkColor)
    Q_PROPERTY(QColor VisitedLinkColor READ VisitedLinkColor WRITE SetVisitedLinkColor)
    Q_PROPERTY(kx::kxLinkLabelTypes::TkxLinkBehavior LinkBehavior READ LinkBehavior WRITE SetLinkBehavior)
    Q_PROPERTY(QColor LinkColor READ LinkColor WRITE SetLinkColor)
    Q_PROPERTY(QString Link READ Link WRITE SetLink)
    Q_PROPERTY(bool LinkVisited READ LinkVisited WRITE SetLinkVisited)
    Q_CLASSINFO("kx:default:AutoEllipsisLabel", "false")
    Q_CLASSINFO("kx:default:LinkBehavior", "NeverUnderline")
    Q_CLASSINFO("kx:default:LinkVisited", "false")
public:
    /// A blue, plain label without a link.
    explicit TkxLinkLabel(QWidget *parent = nullptr);
    ~TkxLinkLabel() override;

    /// With the flag on, a link wider than the label is cut with "…" at the end (the whole link
    /// shows as tool tip); off, the label shows it as QLabel does.
    /// @{
    bool AutoEllipsisLabel() const { return m_autoEllipsis; }
    void SetAutoEllipsisLabel(bool value);
    /// @}
    /// Colour while the mouse is over the link (default pure red).
    /// @{
    QColor ActiveLinkColor() const { return m_activeColor; }
    void SetActiveLinkColor(const QColor &value);
    /// @}
    /// Colour while the label is disabled (default the style's disabled text colour).
    /// @{
    QColor DisabledLinkColor() const { return m_disabledColor; }
    void SetDisabledLinkColor(const QColor &value);
    /// @}
    /// Colour of a link that was opened (default purple).
    /// @{
    QColor VisitedLinkColor() const { return m_visitedColor; }
    void SetVisitedLinkColor(const QColor &value);
    /// @}
    /// When the link is underlined (default NeverUnderline).
    TkxLinkBehavior LinkBehavior() const { return m_behavior; }
    /// Stores the behaviour and underlines the text now for AlwaysUnderline, else makes it plain.
    void SetLinkBehavior(TkxLinkBehavior value);
    /// Colour of a link not yet opened (default pure blue).
    /// @{
    QColor LinkColor() const { return m_linkColor; }
    void SetLinkColor(const QColor &value);
    /// @}
    /// @{
    /// The link: the label's text (also the tool tip with AutoEllipsisLabel).
    QString Link() const { return text(); }
    void SetLink(const QString &value);
    /// @}
    /// Becomes true at the first click; can be reset.
    /// @{
    bool LinkVisited() const { return m_visited; }
    void SetLinkVisited(bool value);
    /// @}

    /// Whether the label sits in a form designer: then the mouse changes nothing.
    /// @{
    bool Designing() const { return m_designing; }
    void SetDesigning(bool value) { m_designing = value; }
    /// @}

    /// Opens the link (nothing for a blank one), marks it visited and raises OnClick. Only a bare
    /// address `name@domain` gets "mailto:"; an address with user information
    /// (`http://user@host/page`) opens as it is. A link that cannot be opened still counts as
    /// visited.
    virtual void Click();

    /// Raised after a click with the label as Sender.
    TNotifyEvent OnClick;
    /// Raised on a double click with the label as Sender.
    TNotifyEvent OnDblClick;

    /// With AutoEllipsisLabel, narrow enough to show just the ellipsis.
    QSize minimumSizeHint() const override;

protected:
    /// Shows the active colour (and the underline, unless NeverUnderline).
    void enterEvent(QEnterEvent *event) override;
    /// Goes back to the link or visited colour and the behaviour's underline.
    void leaveEvent(QEvent *event) override;
    /// @{
    /// A press and release of the left button on the label is a click (Click).
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    /// @}
    /// Raises OnDblClick.
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    /// Shows the disabled colour while the label is disabled.
    void changeEvent(QEvent *event) override;
    /// Paints the link cut with "…" when AutoEllipsisLabel is on and it does not fit.
    void paintEvent(QPaintEvent *event) override;

private:
    void SetFontColor(const QColor &color);
    void SetUnderline(bool on);
    void FontChanged();

    bool m_autoEllipsis = false;
    QColor m_activeColor;
    QColor m_disabledColor;
    QColor m_visitedColor;
    TkxLinkBehavior m_behavior = NeverUnderline;
    QColor m_linkColor;
    bool m_visited = false;
    bool m_designing = false;
    bool m_pressed = false;
};

} // namespace kx
