#include "kxNotifyIcon.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>

namespace kx {

namespace {

// Each icon is a QSystemTrayIcon. Qt reports activations, not button transitions: a click plays
// as button down and up, the context request (a right click) as right button down and up.
class TQtNotifyIconLayer : public IkxNotifyIconLayer {
public:
    bool ShellNotifyIcon(TNotifyIconMessage message, const TNotifyIconData &data, IkxNotifyIconSink *sink) override
    {
        switch (message) {
        case NIM_ADD: {
            auto &icon = m_icons[data.ID];
            if (!icon)
                icon = std::make_unique<QSystemTrayIcon>();
            Connect(*icon, data, sink);
            Apply(*icon, data);
            // Adding an icon the tray already had (after a tray host restart) docks it anew.
            icon->hide();
            icon->show();
            return QSystemTrayIcon::isSystemTrayAvailable();
        }
        case NIM_MODIFY: {
            const auto it = m_icons.find(data.ID);
            if (it == m_icons.end())
                return false;
            Apply(*it->second, data);
            return true;
        }
        case NIM_DELETE:
            if (m_balloonOwner == data.ID)
                m_balloonOwner = 0;
            return m_icons.erase(data.ID) > 0;
        }
        return false;
    }

    void Detach(IkxNotifyIconSink *sink) override
    {
        for (auto it = m_icons.begin(); it != m_icons.end();) {
            if (it->second->property("kxSink").value<quintptr>() == quintptr(sink))
                it = m_icons.erase(it);
            else
                ++it;
        }
    }

    QSystemTrayIcon *IconOf(quintptr id) const
    {
        const auto it = m_icons.find(id);
        return it == m_icons.end() ? nullptr : it->second.get();
    }

private:
    static void Connect(QSystemTrayIcon &icon, const TNotifyIconData &data, IkxNotifyIconSink *sink)
    {
        QObject::disconnect(&icon, nullptr, nullptr, nullptr);
        icon.setProperty("kxSink", QVariant::fromValue(quintptr(sink)));
        if (!sink)
            return;
        const unsigned message = data.CallbackMessage;
        const quintptr id = data.ID;
        QObject::connect(&icon, &QSystemTrayIcon::activated, &icon, [sink, message, id](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Trigger:
                sink->NotifyIconMessage(message, id, WM_LBUTTONDOWN);
                sink->NotifyIconMessage(message, id, WM_LBUTTONUP);
                break;
            case QSystemTrayIcon::DoubleClick:
                sink->NotifyIconMessage(message, id, WM_LBUTTONDBLCLK);
                break;
            case QSystemTrayIcon::MiddleClick:
                sink->NotifyIconMessage(message, id, WM_MBUTTONDOWN);
                sink->NotifyIconMessage(message, id, WM_MBUTTONUP);
                break;
            case QSystemTrayIcon::Context:
                sink->NotifyIconMessage(message, id, WM_RBUTTONDOWN);
                sink->NotifyIconMessage(message, id, WM_RBUTTONUP);
                break;
            default:
                break;
            }
        });
        QObject::connect(&icon, &QSystemTrayIcon::messageClicked, &icon,
                         [sink, message, id] { sink->NotifyIconMessage(message, id, NIN_BALLOONUSERCLICK); });
    }

    void Apply(QSystemTrayIcon &icon, const TNotifyIconData &data)
    {
        if (data.Flags & NIF_ICON)
            icon.setIcon(data.Icon);
        if (data.Flags & NIF_TIP)
            icon.setToolTip(data.Tip);
        if (data.Flags & NIF_INFO) {
            // An empty balloon hides the one shown.
            if (data.Info.isEmpty() && data.InfoTitle.isEmpty()) {
                HideBalloon(icon, data.ID);
                return;
            }
            static const QSystemTrayIcon::MessageIcon icons[] = {QSystemTrayIcon::NoIcon, QSystemTrayIcon::Information,
                                                                 QSystemTrayIcon::Warning, QSystemTrayIcon::Critical};
            icon.showMessage(data.InfoTitle, data.Info, icons[data.InfoFlags < 4 ? data.InfoFlags : 0],
                             int(data.Timeout));
            m_balloonOwner = data.ID;
        }
    }

    // Qt takes a balloon back only where it draws the balloon itself (a QBalloonTip beside a
    // docked icon), and an empty message is its way to do so. A desktop notification service would
    // show an empty message as an empty notification that never expires: its notification is left
    // alone and goes away after the time it was shown with.
    void HideBalloon(QSystemTrayIcon &icon, quintptr id)
    {
        if (m_balloonOwner != id)
            return;  // the balloon on the screen, if any, is another icon's
        m_balloonOwner = 0;
        const QWidgetList windows = QApplication::topLevelWidgets();
        const bool drawnByQt = std::any_of(windows.begin(), windows.end(), [](const QWidget *w) {
            return w->isVisible() && w->inherits("QBalloonTip");
        });
        if (drawnByQt)
            icon.showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 0);
    }

    std::map<quintptr, std::unique_ptr<QSystemTrayIcon>> m_icons;
    quintptr m_balloonOwner = 0;  // the icon whose balloon was shown last
};

IkxNotifyIconLayer *g_installed = nullptr;

TQtNotifyIconLayer &QtLayer()
{
    static TQtNotifyIconLayer qt;
    return qt;
}

} // namespace

IkxNotifyIconLayer &NotifyIconLayer()
{
    return g_installed ? *g_installed : QtLayer();
}

QSystemTrayIcon *SystemTrayIconOf(quintptr id)
{
    return QtLayer().IconOf(id);
}

IkxNotifyIconLayer *SetNotifyIconLayer(IkxNotifyIconLayer *layer)
{
    IkxNotifyIconLayer *previous = g_installed;
    g_installed = layer;
    return previous;
}

TRecordingNotifyIconLayer::TRecordingNotifyIconLayer() : m_previous(SetNotifyIconLayer(this)) {}

TRecordingNotifyIconLayer::~TRecordingNotifyIconLayer()
{
    SetNotifyIconLayer(m_previous);
}

bool TRecordingNotifyIconLayer::ShellNotifyIcon(TNotifyIconMessage message, const TNotifyIconData &data,
                                                IkxNotifyIconSink *sink)
{
    Calls << Call{message, data};
    Sinks.insert(data.ID, sink);
    return Answer;
}

void TRecordingNotifyIconLayer::Detach(IkxNotifyIconSink *sink)
{
    for (auto it = Sinks.begin(); it != Sinks.end();)
        it = it.value() == sink ? Sinks.erase(it) : std::next(it);
}

void TRecordingNotifyIconLayer::Send(quintptr id, unsigned event, unsigned message)
{
    if (IkxNotifyIconSink *sink = Sinks.value(id))
        sink->NotifyIconMessage(message, id, event);
}

void TRecordingNotifyIconLayer::SendTaskbarCreated()
{
    const QList<IkxNotifyIconSink *> sinks = Sinks.values();
    for (IkxNotifyIconSink *sink : sinks)
        if (sink)
            sink->TaskbarCreated();
}

// "ADD flags=7 tip='…'" for icon and tip requests, "MODIFY flags=16 info='…' title='…'
// timeout=10000 icon=1" for balloons, "DELETE" for removals.
QStringList TRecordingNotifyIconLayer::Log() const
{
    static const char *const names[] = {"ADD", "MODIFY", "DELETE"};
    QStringList lines;
    for (const Call &c : Calls) {
        QString line = QLatin1String(names[c.Message]);
        if (c.Message != NIM_DELETE) {
            line += QStringLiteral(" flags=%1").arg(c.Data.Flags);
            if (c.Data.Flags & NIF_INFO)
                line += QStringLiteral(" info='%1' title='%2' timeout=%3 icon=%4")
                            .arg(c.Data.Info, c.Data.InfoTitle).arg(c.Data.Timeout).arg(c.Data.InfoFlags);
            else
                line += QStringLiteral(" tip='%1'").arg(c.Data.Tip);
        }
        lines << line;
    }
    return lines;
}

} // namespace kx
