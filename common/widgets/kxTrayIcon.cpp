#include "kxTrayIcon.h"
#include "kxApplication.h"
#include "kxDialogs.h"
#include "kxImageList.h"
#include "kxMenuBinding.h"
#include "kxMenus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QWidget>

namespace kx {

const std::array<unsigned, 4> kxBalloonIconTypes = {NIIF_NONE, NIIF_INFO, NIIF_WARNING, NIIF_ERROR};

namespace {

// A text cut to a field's capacity less one (room for the terminating zero the shell expects),
// never in the middle of a character made of two UTF-16 units.
QString Field(const QString &text, int capacity)
{
    qsizetype n = std::min<qsizetype>(text.size(), capacity - 1);
    if (n > 0 && n < text.size() && text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

TShiftState ShiftNow(TShiftState extra = {})
{
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    TShiftState shift = extra;
    if (mods & Qt::ShiftModifier)
        shift += ssShift;
    if (mods & Qt::AltModifier)
        shift += ssAlt;
    if (mods & Qt::ControlModifier)
        shift += ssCtrl;
    return shift;
}

} // namespace

TkxTrayIcon::TkxTrayIcon(TComponent *owner) : TComponent(owner)
{
    m_iconData.ID = IconID();
    m_iconData.CallbackMessage = WM_TRAYNOTIFY;
    m_timer.setInterval(int(m_interval));
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    QObject::connect(&m_balloonTimer, &QTimer::timeout, this, [this] { HideBalloonHint(); });
    SetMainWindow(nullptr);
    // One filter on the application sees both the main window's events and the application's
    // quit request (which must come first: a quit closes the windows).
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

TkxTrayIcon::~TkxTrayIcon()
{
    m_balloonTimer.stop();
    m_timer.stop();
    SetVisible(false);
    NotifyIconLayer().Detach(this);
    if (m_popupMenu)
        RemoveFreeNotification(m_popupMenu);
    if (m_iconList)
        RemoveFreeNotification(m_iconList);
}

bool TkxTrayIcon::Send(TNotifyIconMessage message, const TNotifyIconData &data)
{
    return NotifyIconLayer().ShellNotifyIcon(message, data, this);
}

QIcon TkxTrayIcon::GetIconHandle() const
{
    if (!m_icon.isNull())
        return m_icon;
    const QIcon app = QGuiApplication::windowIcon();
    if (!app.isNull())
        return app;
    // An empty icon would leave a blank slot in the tray.
    return QIcon(QStringLiteral(":/kxCommon/icons/TkxTrayIcon.svg"));
}

// --- properties -------------------------------------------------------------------------------

void TkxTrayIcon::SetVisible(bool value)
{
    if (value && (!Designing() || m_preview)) {
        m_iconData.ID = IconID();
        m_iconData.Flags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        m_iconData.CallbackMessage = WM_TRAYNOTIFY;
        m_iconData.Icon = GetIconHandle();
        Send(NIM_ADD, m_iconData);
    } else {
        Send(NIM_DELETE, m_iconData);
    }
    m_visible = value;
}

void TkxTrayIcon::SetDesignPreview(bool value)
{
    if (Designing() && value != m_designPreview) {
        m_preview = value;
        SetVisible(m_visible);
    }
    m_designPreview = value;
}

void TkxTrayIcon::SetHint(const QString &value)
{
    if (value != m_hint && !Designing()) {
        m_iconData.Tip = m_showHint ? Field(value, TNotifyIconData::TipCapacity) : QString();
        Send(NIM_MODIFY, m_iconData);
    }
    m_hint = value;
}

void TkxTrayIcon::SetShowHint(bool value)
{
    if (value != m_showHint && !Designing()) {
        m_iconData.Tip = value ? Field(m_hint, TNotifyIconData::TipCapacity) : QString();
        Send(NIM_MODIFY, m_iconData);
    }
    m_showHint = value;
}

void TkxTrayIcon::SetIcon(const QIcon &value)
{
    m_icon = value;
    IconChanged();
}

void TkxTrayIcon::IconChanged()
{
    m_iconData.Icon = GetIconHandle();
    Send(NIM_MODIFY, m_iconData);
}

void TkxTrayIcon::Refresh()
{
    IconChanged();
}

void TkxTrayIcon::SetPopupMenu(TPopupMenu *value)
{
    if (value == m_popupMenu)
        return;
    m_menuWidget.reset();
    if (m_popupMenu)
        RemoveFreeNotification(m_popupMenu);
    m_popupMenu = value;
    if (m_popupMenu) {
        FreeNotification(m_popupMenu);
        m_menuWidget = std::make_unique<QMenu>();
        new TMenuBinding(m_popupMenu, m_menuWidget.get());  // the menu widget owns its binding
    }
}

void TkxTrayIcon::SetIconList(TImageList *value)
{
    if (m_iconList && m_iconList != value)
        RemoveFreeNotification(m_iconList);
    m_iconList = value;
    if (m_iconList)
        FreeNotification(m_iconList);
    SetIconIndex(0);
    // An animation switched on before its frames arrived starts with them.
    UpdateAnimationTimer();
}

void TkxTrayIcon::SetIconIndex(int value)
{
    if (!m_iconList) {
        m_iconIndex = 0;
        return;
    }
    const int count = m_iconList->Count();
    m_iconIndex = value < count ? value : count - 1;
    if (m_iconIndex >= 0)
        SetIcon(m_iconList->GetIcon(m_iconIndex));
}

void TkxTrayIcon::SetAnimation(bool value)
{
    m_animation = value;
    if (value)
        SetIconIndex(0);
    UpdateAnimationTimer();
}

void TkxTrayIcon::SetInterval(uint value)
{
    m_interval = value;
    m_timer.setInterval(int(std::min<uint>(value, INT_MAX)));
    UpdateAnimationTimer();
}

void TkxTrayIcon::UpdateAnimationTimer()
{
    // Nothing runs while the component is being loaded or designed (Loaded decides then). A
    // QTimer of 0 ms would fire at every pass of the event loop: an interval of 0 means no
    // animation steps, as with a system timer of 0.
    if (ComponentState().Contains(csLoading) || Designing())
        return;
    if (m_animation && m_iconList && m_interval > 0) {
        if (!m_timer.isActive())
            m_timer.start();
    } else {
        m_timer.stop();
    }
}

void TkxTrayIcon::OnTimer()
{
    if (!m_iconList)
        return;
    const int count = m_iconList->Count();
    // An index outside the list (an emptied list) shows nothing rather than a blank frame.
    if (m_iconIndex >= 0 && m_iconIndex < count)
        SetIcon(m_iconList->GetIcon(m_iconIndex));
    int next = m_iconIndex + 1;
    if (next >= count)
        next = 0;
    if (OnNextAnimation) {
        try {
            OnNextAnimation(this, next);
        } catch (const std::exception &e) {
            DialogLayer().MessageDlg(nullptr, ExceptionMessage(e), mtError, MsgDlgButton(mbOK));
        }
    }
    SetIconIndex(next);
}

// --- balloons ---------------------------------------------------------------------------------

bool TkxTrayIcon::ShowBalloonHint(const QString &aTitle, const QString &aText, TBalloonIconType aIconType,
                                  TBalloonTimeOut aTimeout)
{
    if (!CanShowBalloon())
        return false;
    const int seconds = std::clamp(aTimeout, BalloonTimeOutMin, BalloonTimeOutMax);
    TNotifyIconData data = m_iconData;
    HideBalloonHint();
    data.Info = Field(aText, TNotifyIconData::InfoCapacity);
    data.Timeout = unsigned(seconds) * 1000;
    data.InfoTitle = Field(aTitle, TNotifyIconData::InfoTitleCapacity);
    data.InfoFlags = kxBalloonIconTypes[size_t(aIconType) < kxBalloonIconTypes.size() ? aIconType : bitNone];
    data.Flags = NIF_INFO;
    m_balloonTimer.start(seconds * 1000);
    return Send(NIM_MODIFY, data);
}

bool TkxTrayIcon::HideBalloonHint()
{
    if (!CanShowBalloon())
        return false;
    TNotifyIconData data = m_iconData;
    data.Info.clear();
    data.InfoTitle.clear();
    data.Flags = NIF_INFO;
    return Send(NIM_MODIFY, data);
}

// --- events from the tray ---------------------------------------------------------------------

void TkxTrayIcon::NotifyIconMessage(unsigned message, quintptr id, unsigned event)
{
    if (message != WM_TRAYNOTIFY || id != IconID())
        return;
    // Handlers run inside the tray's event delivery: their exceptions stop here.
    try {
        Dispatch(event);
    } catch (const std::exception &e) {
        DialogLayer().MessageDlg(nullptr, ExceptionMessage(e), mtError, MsgDlgButton(mbOK));
    } catch (...) {
        DialogLayer().MessageDlg(nullptr, QStringLiteral("Unknown error"), mtError, MsgDlgButton(mbOK));
    }
}

void TkxTrayIcon::Dispatch(unsigned event)
{
    const QPoint pos = QCursor::pos();
    const bool mouse = event >= WM_MOUSEMOVE && event <= WM_MBUTTONDBLCLK;
    if (mouse && !m_enabled)
        return;
    switch (event) {
    case WM_MOUSEMOVE:
        DoMouseMove(ShiftNow(), pos.x(), pos.y());
        break;
    case WM_LBUTTONDOWN:
        DoMouseDown(mbLeft, ShiftNow({ssLeft}), pos.x(), pos.y());
        if (m_popupLeft)
            PopupAtCursor();
        break;
    case WM_LBUTTONUP:
        DoClick();
        DoMouseUp(mbLeft, ShiftNow(), pos.x(), pos.y());
        break;
    case WM_LBUTTONDBLCLK:
        DoDblClick();
        DoMouseDown(mbLeft, ShiftNow({ssLeft, ssDouble}), pos.x(), pos.y());
        break;
    case WM_RBUTTONDOWN:
        DoMouseDown(mbRight, ShiftNow({ssRight}), pos.x(), pos.y());
        PopupAtCursor();
        break;
    case WM_RBUTTONUP:
        DoMouseUp(mbRight, ShiftNow(), pos.x(), pos.y());
        break;
    case WM_RBUTTONDBLCLK:
        DoMouseDown(mbRight, ShiftNow({ssRight, ssDouble}), pos.x(), pos.y());
        break;
    case WM_MBUTTONDOWN:
        DoMouseDown(mbMiddle, ShiftNow({ssMiddle}), pos.x(), pos.y());
        break;
    case WM_MBUTTONUP:
        DoMouseUp(mbMiddle, ShiftNow(), pos.x(), pos.y());
        break;
    case WM_MBUTTONDBLCLK:
        DoMouseDown(mbMiddle, ShiftNow({ssMiddle, ssDouble}), pos.x(), pos.y());
        break;
    case NIN_BALLOONHIDE:
        if (OnBalloonHintHide)
            OnBalloonHintHide(this);
        break;
    case NIN_BALLOONUSERCLICK:
        // Only the user's click: a balloon that timed out was not clicked.
        if (OnBalloonHintClick)
            OnBalloonHintClick(this);
        break;
    default:
        break;
    }
}

void TkxTrayIcon::TaskbarCreated()
{
    // A restarted tray host has forgotten every icon: add ours anew rather than modify it.
    if (m_visible && (!Designing() || m_preview))
        SetVisible(true);
}

void TkxTrayIcon::DoMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TkxTrayIcon::DoMouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TkxTrayIcon::DoMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TkxTrayIcon::DoClick()
{
    if (OnClick)
        OnClick(this);
}

void TkxTrayIcon::DoDblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TkxTrayIcon::PopupAtCursor()
{
    if (!m_popupMenu || !m_popupMenu->AutoPopup())
        return;
    const QPoint pos = QCursor::pos();
    Application().ProcessMessages();
    if (QWidget *window = MainWindow(); window && window->isVisible())
        window->activateWindow();
    m_popupMenu->Popup(pos.x(), pos.y());
}

// --- the main window --------------------------------------------------------------------------

QWidget *TkxTrayIcon::MainWindow() const
{
    if (m_mainWindow)
        return m_mainWindow;
    return qobject_cast<QWidget *>(Application().MainForm());
}

void TkxTrayIcon::SetMainWindow(QWidget *window)
{
    m_mainWindow = window;
    QWidget *target = MainWindow();
    m_hookedWindow = target;
}

void TkxTrayIcon::HideMainForm()
{
    if (QWidget *window = MainWindow())
        window->hide();
}

void TkxTrayIcon::ShowMainForm()
{
    if (QWidget *window = MainWindow()) {
        window->showNormal();
        window->raise();
        window->activateWindow();
    }
}

bool TkxTrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    // Quitting the application closes every window first and gives up when one refuses: those
    // closes must not go to the tray. The mark is dropped once the quit request was handled.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && !m_quitting) {
        m_quitting = true;
        QMetaObject::invokeMethod(this, [this] { m_quitting = false; }, Qt::QueuedConnection);
    }
    if (watched == m_hookedWindow && !Designing()) {
        if (event->type() == QEvent::Close && m_closeToTray && !m_quitting) {
            HideMainForm();
            SetVisible(true);
            event->ignore();
            return true;  // the window stays, the program keeps running
        }
        if (event->type() == QEvent::WindowStateChange && m_minimizeToTray && m_hookedWindow->isMinimized()) {
            // Qt shows a window after it changed its state to minimized: hide it once that is done.
            QMetaObject::invokeMethod(this, [this] {
                if (m_hookedWindow && m_hookedWindow->isMinimized() && m_minimizeToTray) {
                    HideMainForm();
                    SetVisible(true);
                }
            }, Qt::QueuedConnection);
        }
    }
    return TComponent::eventFilter(watched, event);
}

void TkxTrayIcon::Loaded()
{
    TComponent::Loaded();
    if (Designing())
        return;
    SetMainWindow(m_mainWindow);  // the application's main form may have been set meanwhile
    if (m_startMinimized)
        HideMainForm();
    UpdateAnimationTimer();
}

void TkxTrayIcon::Notification(TComponent *component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == m_popupMenu) {
        m_menuWidget.reset();
        m_popupMenu = nullptr;
    }
    if (component == m_iconList) {
        SetAnimation(false);
        m_iconList = nullptr;
        m_iconIndex = 0;
    }
}

} // namespace kx
