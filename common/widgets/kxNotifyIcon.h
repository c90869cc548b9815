#pragma once
/// \file
/// The notification area (tray) behind a replaceable layer with the add / modify / delete model of
/// the desktop shell: a component fills a TNotifyIconData and sends it with a message; the shell
/// reports mouse and balloon events back to the component's sink. The real layer shows each icon
/// as a QSystemTrayIcon; tests install TRecordingNotifyIconLayer, which records every request.

#include "kxCommonWidgetsExport.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

#include <cstdint>

class QSystemTrayIcon;

namespace kx {

/// What a request does with the icon.
enum TNotifyIconMessage : std::uint8_t { NIM_ADD, NIM_MODIFY, NIM_DELETE };

/// Which members of TNotifyIconData a request carries.
enum TNotifyIconFlag : unsigned { NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4, NIF_INFO = 0x10 };

/// The message number with which the icon's events reach its sink.
inline constexpr unsigned WM_TRAYNOTIFY = 1024 + 399;

/// Event codes of the icon's callback.
enum TNotifyIconEvent : unsigned {
    WM_MOUSEMOVE = 512, WM_LBUTTONDOWN = 513, WM_LBUTTONUP = 514, WM_LBUTTONDBLCLK = 515,
    WM_RBUTTONDOWN = 516, WM_RBUTTONUP = 517, WM_RBUTTONDBLCLK = 518, WM_MBUTTONDOWN = 519,
    WM_MBUTTONUP = 520, WM_MBUTTONDBLCLK = 521,
    NIN_BALLOONHIDE = 1027, NIN_BALLOONTIMEOUT = 1028, NIN_BALLOONUSERCLICK = 1029,
};

/// Balloon icon codes of TNotifyIconData::InfoFlags.
enum TNotifyInfoIcon : unsigned { NIIF_NONE = 0, NIIF_INFO = 1, NIIF_WARNING = 2, NIIF_ERROR = 3 };

/// One icon as the shell sees it. Texts longer than their capacity less one (TipCapacity, ...)
/// are cut by the component before they get here.
struct TNotifyIconData {
    static constexpr int TipCapacity = 128;       ///< room of Tip, terminator included
    static constexpr int InfoCapacity = 256;      ///< room of Info, terminator included
    static constexpr int InfoTitleCapacity = 64;  ///< room of InfoTitle, terminator included

    quintptr ID = 0;               ///< unique to the component
    unsigned Flags = 0;            ///< NIF_ bits
    unsigned CallbackMessage = 0;  ///< WM_TRAYNOTIFY
    QIcon Icon;                    ///< the icon shown (NIF_ICON)
    QString Tip;                   ///< tool tip
    QString Info;                  ///< balloon text; empty hides the balloon
    unsigned Timeout = 0;          ///< balloon time in milliseconds
    QString InfoTitle;             ///< balloon title
    unsigned InfoFlags = 0;        ///< a TNotifyInfoIcon
};

/// Receives an icon's events.
class KXCOMMONWIDGETS_EXPORT IkxNotifyIconSink {
public:
    virtual ~IkxNotifyIconSink() = default;
    /// An event of icon `id`: `message` is the data's CallbackMessage, `event` a TNotifyIconEvent.
    virtual void NotifyIconMessage(unsigned message, quintptr id, unsigned event) = 0;
    /// The tray host (re)started: icons must be added again.
    virtual void TaskbarCreated() = 0;
};

/// The shell's notification area.
class KXCOMMONWIDGETS_EXPORT IkxNotifyIconLayer {
public:
    virtual ~IkxNotifyIconLayer() = default;
    /// Adds, changes or removes icon data.ID; events go to `sink` (not owned). False when the
    /// shell refused (no tray host, an unknown icon).
    virtual bool ShellNotifyIcon(TNotifyIconMessage message, const TNotifyIconData &data, IkxNotifyIconSink *sink) = 0;
    /// Forgets `sink`: it is going away (its icons were deleted).
    virtual void Detach(IkxNotifyIconSink *sink) = 0;
};

/// The layer in use: the one installed last, else the QSystemTrayIcon layer. Never null.
KXCOMMONWIDGETS_EXPORT IkxNotifyIconLayer &NotifyIconLayer();
/// Installs a layer (not owned; null restores the QSystemTrayIcon layer) and returns the previous.
KXCOMMONWIDGETS_EXPORT IkxNotifyIconLayer *SetNotifyIconLayer(IkxNotifyIconLayer *layer);

/// The QSystemTrayIcon that shows icon `id` while the QSystemTrayIcon layer is in use, or null.
KXCOMMONWIDGETS_EXPORT QSystemTrayIcon *SystemTrayIconOf(quintptr id);

/// A layer for tests: records every request and answers Answer. Installs itself on construction
/// and restores the previous layer when destroyed.
class KXCOMMONWIDGETS_EXPORT TRecordingNotifyIconLayer : public IkxNotifyIconLayer {
public:
    /// One request.
    struct Call {
        TNotifyIconMessage Message;  ///< the request
        TNotifyIconData Data;        ///< the data sent with it
    };
    TRecordingNotifyIconLayer();
    ~TRecordingNotifyIconLayer() override;
    TRecordingNotifyIconLayer(const TRecordingNotifyIconLayer &) = delete;
    TRecordingNotifyIconLayer &operator=(const TRecordingNotifyIconLayer &) = delete;

    QList<Call> Calls;   ///< every request, in order
    bool Answer = true;  ///< what ShellNotifyIcon answers (true by default)
    /// The sink of each icon that was sent.
    QHash<quintptr, IkxNotifyIconSink *> Sinks;

    /// Plays an event of icon `id` as the shell would send it.
    void Send(quintptr id, unsigned event, unsigned message = WM_TRAYNOTIFY);
    /// Plays a restart of the tray host.
    void SendTaskbarCreated();
    /// The requests as text, one line a call: the message ("ADD", "MODIFY", "DELETE"), then for
    /// ADD and MODIFY "flags=<n>" and either "info='...' title='...' timeout=<ms> icon=<n>" (with
    /// NIF_INFO) or "tip='...'".
    QStringList Log() const;

    bool ShellNotifyIcon(TNotifyIconMessage message, const TNotifyIconData &data, IkxNotifyIconSink *sink) override;
    void Detach(IkxNotifyIconSink *sink) override;

private:
    IkxNotifyIconLayer *m_previous;
};

} // namespace kx
