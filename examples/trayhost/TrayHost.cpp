/*
 * Ties a window to a tray icon so that closing or minimizing hides the window only while a
 * callback reports a tray. The constructor connects window, menu, frames and icon; Start shows
 * them and asks for a tray, and an application-wide event filter asks again at each close or state
 * change of the window. Without a tray both paths go through NoTray, which sets the exit code to
 * 1. The end of the program is only announced, by the Finished signal.
 */
#include "TrayHost.h"

#include "kxApplication.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <cstdio>

namespace kxtrayhost {

namespace {

const QString kTitle = QStringLiteral("kx tray host");

// One frame of the icon: a ring that fills up to `step` eighths.
QIcon Frame(int step)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x34, 0x65, 0xa4), 8));
    // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise. The arc
    // starts at 90 degrees, the top, and grows by 45 per step: step 2 spans -1440, a quarter ring,
    // and step 8 spans -5760, the full ring.
    p.drawArc(8, 8, 48, 48, 90 * 16, -step * 45 * 16);
    return QIcon(pixmap);
}

kx::TMenuItem *AddItem(kx::TPopupMenu &menu, const QString &caption, kx::TNotifyEvent onClick = {})
{
    auto *item = new kx::TMenuItem(&menu);
    item->SetCaption(caption);
    item->OnClick = std::move(onClick);
    menu.Items()->Add(item);
    return item;
}

} // namespace

TrayHost::TrayHost(std::function<bool()> trayAvailable) : m_trayAvailable(std::move(trayAvailable))
{
    m_window.setWindowTitle(kTitle);
    m_label = new QLabel(QStringLiteral("Close or minimize this window: it goes to the tray.\n"
                                        "The tray icon's menu brings it back."));
    m_label->setMargin(12);
    m_window.setCentralWidget(m_label);
    m_window.resize(420, 120);
    kx::Application().SetMainForm(&m_window);

    for (int step = 1; step <= 8; ++step)
        m_frames.Add(Frame(step));
    AddItem(m_menu, QStringLiteral("Show window"), [this](QObject *) { m_tray.ShowMainForm(); });
    AddItem(m_menu, QStringLiteral("Show a balloon"), [this](QObject *) {
        m_tray.ShowBalloonHint(kTitle, QStringLiteral("Still running in the tray."), kx::bitInfo, 10);
    });
    AddItem(m_menu, QStringLiteral("Animate"), [this](QObject *) { m_tray.SetAnimation(!m_tray.Animation()); });
    AddItem(m_menu, QStringLiteral("-"));
    // The exit code is read at the click, not when the menu is built, so Quit gives 1 once a tray
    // was found missing.
    AddItem(m_menu, QStringLiteral("Quit"), [this](QObject *) { emit Finished(m_exitCode); });

    m_tray.SetIcon(Frame(8));
    m_tray.SetHint(kTitle);
    m_tray.SetPopupMenu(&m_menu);
    m_tray.SetIconList(&m_frames);
    m_tray.SetInterval(150);
    m_tray.SetCloseToTray(true);
    m_tray.SetMinimizeToTray(true);
    m_tray.OnDblClick = [this](QObject *) { m_tray.ShowMainForm(); };
    m_tray.SetMainWindow(&m_window);
    // Installed after the icon's own filter, so this one runs first: it decides whether a close or
    // a minimize may go to the tray before the icon acts on it.
    qApp->installEventFilter(this);
}

TrayHost::~TrayHost()
{
    // The members are destroyed after this body, so the filter must go first or it could still be
    // called while they disappear. The main form is cleared because it points to one of them.
    qApp->removeEventFilter(this);
    kx::Application().SetMainForm(nullptr);
}

bool TrayHost::Start()
{
    m_tray.SetVisible(true);
    m_window.show();
    if (!m_trayAvailable()) {
        NoTray();
        return false;
    }
    m_tray.ShowBalloonHint(kTitle, QStringLiteral("The icon is in the tray."), kx::bitInfo, 10);
    return true;
}

void TrayHost::NoTray()
{
    // Set before the early return and never set back: a tray that turns up later does not change
    // the exit code. The message itself appears once.
    m_exitCode = 1;
    if (m_saidNoTray)
        return;
    m_saidNoTray = true;
    m_label->setText(QStringLiteral("No system tray runs on this desktop: this window stays,\n"
                                    "and closing it ends the program."));
    std::fputs("kxtrayhost: no system tray runs on this desktop: the window stays, and closing it ends the "
               "program\n", stderr);
    std::fflush(stderr);
}

bool TrayHost::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application and sees the events of other objects too.
    // WindowStateChange also covers maximizing and restoring, so those ask for the tray as well.
    if (watched != &m_window || (event->type() != QEvent::Close && event->type() != QEvent::WindowStateChange))
        return false;
    // Hiding the window with no tray to bring it back from would leave a program nobody can reach.
    const bool tray = m_trayAvailable();
    // Both switches are set anew each time, so a tray that appears later makes hiding possible
    // again.
    m_tray.SetCloseToTray(tray);
    m_tray.SetMinimizeToTray(tray);
    if (!tray) {
        NoTray();
        // Queued, so Finished is emitted only after this close event has been dealt with.
        if (event->type() == QEvent::Close)
            QMetaObject::invokeMethod(this, [this] { emit Finished(m_exitCode); }, Qt::QueuedConnection);
    }
    // False lets the event travel on to the icon's own filter and to the window.
    return false;
}

} // namespace kxtrayhost
