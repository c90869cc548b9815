#pragma once
/// \file
/// TkxTrayIcon: an icon in the desktop's notification area (tray) for a program: a static or
/// animated icon, a tool tip, mouse events, a pop-up menu (our menu model shown as a QMenu),
/// balloon hints, and three behaviours of the main window: start hidden, minimize to the tray and
/// close to the tray. The icon talks to the tray through the notification-icon layer
/// (kxNotifyIcon.h); the main window is watched with an event filter on the application.

#include "kxCommonWidgetsExport.h"
#include "kxComponent.h"
#include "kxNotifyIcon.h"

#include <QIcon>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>

class QMenu;
class QWidget;

namespace kx {

class TImageList;
class TPopupMenu;


/// The tray icon's enumerations, in a namespace of their own so that Qt can describe them;
/// namespace kx takes them in.
namespace kxTrayIconTypes {
Q_NAMESPACE_EXPORT(KXCOMMONWIDGETS_EXPORT)
/// The icon of a balloon hint.
enum TBalloonIconType : std::uint8_t { bitNone, bitInfo, bitWarning, bitError };
Q_ENUM_NS(TBalloonIconType)
/// A mouse button.
enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
Q_ENUM_NS(TMouseButton)
/// Keys and buttons held during a mouse event.
enum TShiftStateFlag : std::uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
Q_ENUM_NS(TShiftStateFlag)
} // namespace kxTrayIconTypes
using namespace kxTrayIconTypes;

/// A set of TShiftStateFlag.
using TShiftState = TSet<TShiftStateFlag>;
/// A balloon's time in seconds, from 10 to 60 (other values are brought into that range).
using TBalloonTimeOut = int;
/// The shortest balloon time in seconds.
inline constexpr TBalloonTimeOut BalloonTimeOutMin = 10;
/// The longest balloon time in seconds.
inline constexpr TBalloonTimeOut BalloonTimeOutMax = 60;

/// The balloon icon code of each TBalloonIconType.
KXCOMMONWIDGETS_EXPORT extern const std::array<unsigned, 4> kxBalloonIconTypes;

/// Mouse button event: Sender, button, shift state, cursor position on the screen.
using TMouseEvent = std::function<void(QObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
/// Mouse move event: Sender, shift state, cursor position on the screen.
using TMouseMoveEvent = std::function<void(QObject *Sender, TShiftState Shift, int X, int Y)>;
/// Raised by the animation with the frame that comes next.
using TAnimationEvent = std::function<void(QObject *Sender, int aNextIndex)>;

/// The tray icon. Mouse events carry the cursor position on the screen and the keyboard
/// modifiers held at the time (the tray reports neither). An exception a handler raises is shown
/// through the dialog layer and goes no further.
class KXCOMMONWIDGETS_EXPORT TkxTrayIcon : public TComponent, public IkxNotifyIconSink {
    Q_OBJECT
    // The menu model stays out of this header: it is only forward-declared here.
    Q_MOC_INCLUDE("kxMenus.h")
    Q_MOC_INCLUDE("kxImageList.h")
    Q_PROPERTY(uint Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(kx::TImageList *IconList READ IconList WRITE SetIconList)
    Q_PROPERTY(int IconIndex READ IconIndex WRITE SetIconIndex)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool DesignPreview READ DesignPreview WRITE SetDesignPreview)
    Q_PROPERTY(kx::TPopupMenu *PopupMenu READ PopupMenu WRITE SetPopupMenu)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(bool PopupLeft READ PopupLeft WRITE SetPopupLeft)
    Q_PROPERTY(QIcon Icon READ Icon WRITE SetIcon)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool StartMinimized READ StartMinimized WRITE SetStartMinimized)
    Q_PROPERTY(bool MinimizeToTray READ MinimizeToTray WRITE SetMinimizeToTray)
    Q_PROPERTY(bool CloseToTray READ CloseToTray WRITE SetCloseToTray)
    Q_PROPERTY(bool Animation READ Animation WRITE SetAnimation)
    Q_CLASSINFO("kx:default:Interval", "1000")
    Q_CLASSINFO("kx:default:DesignPreview", "false")
    Q_CLASSINFO("kx:default:Enabled", "true")
    Q_CLASSINFO("kx:default:ShowHint", "true")
    Q_CLASSINFO("kx:default:PopupLeft", "false")
    Q_CLASSINFO("kx:stored:Icon", "HasIcon")
    Q_CLASSINFO("kx:default:StartMinimized", "false")
    Q_CLASSINFO("kx:default:MinimizeToTray", "false")
    Q_CLASSINFO("kx:default:CloseToTray", "false")
    Q_CLASSINFO("kx:default:Animation", "false")
public:
    /// A hidden icon (not yet in the tray) with tips shown and an animation period of 1000 ms.
    explicit TkxTrayIcon(TComponent *owner = nullptr);
    /// Removes the icon from the tray and stops watching the main window.
    ~TkxTrayIcon() override;

    /// @{
    /// Animation period in milliseconds (default 1000); 0 stops the animation's steps (the
    /// animation stays on and steps again at the next period above 0).
    uint Interval() const { return m_interval; }
    void SetInterval(uint value);
    /// @}
    /// The frames of the animation (not owned); its removal clears it and stops the animation.
    /// @{
    TImageList *IconList() const { return m_iconList; }
    void SetIconList(TImageList *value);
    /// @}
    /// The current frame: without a list 0; an index beyond the last frame selects the last one
    /// (-1 for an empty list, which leaves Icon unchanged).
    /// @{
    int IconIndex() const { return m_iconIndex; }
    void SetIconIndex(int value);
    /// @}
    /// Whether the icon is in the tray.
    /// @{
    bool Visible() const { return m_visible; }
    void SetVisible(bool value);
    /// @}
    /// While designing, shows the icon in the tray as a preview.
    /// @{
    bool DesignPreview() const { return m_designPreview; }
    void SetDesignPreview(bool value);
    /// @}
    /// The menu a right click (and with PopupLeft a left click) opens (not owned).
    /// @{
    TPopupMenu *PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(TPopupMenu *value);
    /// @}
    /// Whether mouse events are acted on (balloon events always are).
    /// @{
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { m_enabled = value; }
    /// @}
    /// Whether the tool tip shows Hint.
    /// @{
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool value);
    /// @}
    /// @{
    /// Whether a left click opens PopupMenu too (default false).
    bool PopupLeft() const { return m_popupLeft; }
    void SetPopupLeft(bool value) { m_popupLeft = value; }
    /// @}
    /// The icon; without one the application's icon is shown (or the library's tray icon symbol
    /// when the application has none).
    /// @{
    QIcon Icon() const { return m_icon; }
    void SetIcon(const QIcon &value);
    /// @}
    /// The tool tip (up to 127 characters reach the tray).
    /// @{
    QString Hint() const { return m_hint; }
    void SetHint(const QString &value);
    /// @}
    /// Hides the main window when loading ends.
    /// @{
    bool StartMinimized() const { return m_startMinimized; }
    void SetStartMinimized(bool value) { m_startMinimized = value; }
    /// @}
    /// Minimizing the main window hides it and shows the icon.
    /// @{
    bool MinimizeToTray() const { return m_minimizeToTray; }
    void SetMinimizeToTray(bool value) { m_minimizeToTray = value; }
    /// @}
    /// Closing the main window hides it and shows the icon; the program keeps running. Quitting
    /// the application (QCoreApplication::quit()) still closes it.
    /// @{
    bool CloseToTray() const { return m_closeToTray; }
    void SetCloseToTray(bool value) { m_closeToTray = value; }
    /// @}
    /// Whether the animation runs through IconList every Interval. Switched on before IconList
    /// is set, it starts when the list arrives.
    /// @{
    bool Animation() const { return m_animation; }
    void SetAnimation(bool value);
    /// @}

    /// True exactly when no animation runs (balloons need a still icon).
    bool CanShowBalloon() const { return !m_animation; }
    /// Stored rule of Icon: only a set icon is written.
    Q_INVOKABLE bool HasIcon() const { return !m_icon.isNull(); }

    /// The main window the behaviours act on (not owned): the one set here, else the application's
    /// main form when it is a widget.
    /// @{
    QWidget *MainWindow() const;
    void SetMainWindow(QWidget *window);
    /// @}
    /// Shows the main window again, normal and active.
    void ShowMainForm();
    /// Hides the main window.
    void HideMainForm();
    /// Sends the current icon to the tray again.
    void Refresh();

    /// Shows a balloon for `aTimeout` seconds (brought into 10..60); false while an animation runs
    /// or when the tray refused.
    bool ShowBalloonHint(const QString &aTitle, const QString &aText, TBalloonIconType aIconType,
                         TBalloonTimeOut aTimeout);
    /// Hides the balloon; false while an animation runs or when the tray refused.
    bool HideBalloonHint();

    /// The component's identifier in the tray.
    quintptr IconID() const { return quintptr(this); }
    /// The menu widget that shows PopupMenu, or null while none is assigned.
    QMenu *PopupWidget() const { return m_menuWidget.get(); }
    /// @{
    /// The timers, for inspection.
    const QTimer &AnimationTimer() const { return m_timer; }
    const QTimer &BalloonTimer() const { return m_balloonTimer; }
    /// @}

    /// Raised when the left button is released over the icon.
    TNotifyEvent OnClick;
    /// Raised on a double click with the left button.
    TNotifyEvent OnDblClick;
    /// Raised when a mouse button is pressed over the icon (a double click reports ssDouble).
    TMouseEvent OnMouseDown;
    /// Raised when a mouse button is released over the icon.
    TMouseEvent OnMouseUp;
    /// Raised when the mouse moves over the icon.
    TMouseMoveEvent OnMouseMove;
    /// Raised when the user clicks the balloon (not when it times out).
    TNotifyEvent OnBalloonHintClick;
    /// Raised when the balloon is hidden.
    TNotifyEvent OnBalloonHintHide;
    /// Raised by the animation before it shows the next frame; aNextIndex is that frame.
    TAnimationEvent OnNextAnimation;

    void Loaded() override;
    void Notification(TComponent *component, TOperation operation) override;

    void NotifyIconMessage(unsigned message, quintptr id, unsigned event) override;
    void TaskbarCreated() override;

protected:
    /// @{
    /// Raise the matching event; a derived class overrides them to act on the mouse itself.
    virtual void DoMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void DoMouseMove(TShiftState Shift, int X, int Y);
    virtual void DoMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void DoClick();
    virtual void DoDblClick();
    /// @}

    /// Watches the main window (and the application) for the minimize and close behaviours.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Designing() const { return ComponentState().Contains(csDesigning); }
    QIcon GetIconHandle() const;
    void IconChanged();
    bool Send(TNotifyIconMessage message, const TNotifyIconData &data);
    void PopupAtCursor();
    void OnTimer();
    void UpdateAnimationTimer();
    void Dispatch(unsigned event);

    TNotifyIconData m_iconData;
    TPopupMenu *m_popupMenu = nullptr;    // Not owned.
    std::unique_ptr<QMenu> m_menuWidget;  // Shows m_popupMenu; owns the binding.
    TImageList *m_iconList = nullptr;     // Not owned.
    QPointer<QWidget> m_mainWindow;       // Not owned.
    QPointer<QWidget> m_hookedWindow;     // The window whose events go to the tray.
    QIcon m_icon;
    QString m_hint;
    uint m_interval = 1000;
    int m_iconIndex = 0;
    bool m_visible = false;
    bool m_designPreview = false;
    bool m_preview = false;
    bool m_enabled = true;
    bool m_showHint = true;
    bool m_popupLeft = false;
    bool m_startMinimized = false;
    bool m_minimizeToTray = false;
    bool m_closeToTray = false;
    bool m_animation = false;
    bool m_quitting = false;  // the application is closing its windows to quit
    QTimer m_timer;
    QTimer m_balloonTimer;
};

} // namespace kx
