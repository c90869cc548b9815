// The tray icon on a desktop that shows tray icons as status-notifier items and balloons as
// desktop notifications (KDE, and most panels with a notification service): the desktop's
// services run as a stand-in (fake_desktop_bus) on the suite's private session bus and report
// every notification they are asked to show.

#include "kxNotifyIcon.h"
#include "kxTrayIcon.h"
#include "kxTestSupport.h"

#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace kx;

namespace {

// The desktop's services in a process of their own, with the lines they reported.
class FakeDesktop {
public:
    bool Start()
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KX_FAKE_DESKTOP_BUS), {});
        return m_process.waitForStarted(10000) && kxtest::WaitUntil([this] { return m_lines.contains(u"ready"); });
    }
    ~FakeDesktop()
    {
        m_process.closeWriteChannel();  // it ends when its input closes
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }
    /// The reported lines that start with `word`.
    QStringList Lines(const QString &word) const { return m_lines.filter(QRegularExpression(u'^' + word + u' ')); }
    void Send(const QString &line) { m_process.write((line + u'\n').toUtf8()); }

private:
    QProcess m_process;
    QStringList m_lines;
};

QIcon Square()
{
    QPixmap pixmap(22, 22);
    pixmap.fill(QColor(0x34, 0x65, 0xa4));
    return QIcon(pixmap);
}

TEST(TrayNotifications, BalloonsAreNotificationsAndHidingShowsNothing)
{
    FakeDesktop desktop;
    ASSERT_TRUE(desktop.Start()) << "the desktop's services did not start on the session bus";
    TkxTrayIcon tray;
    tray.SetIcon(Square());
    tray.SetHint("kx Plugin Host");
    tray.SetVisible(true);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return !desktop.Lines("item").isEmpty(); }))
        << "the icon did not register as a status-notifier item";
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());

    int clicks = 0;
    tray.OnBalloonHintClick = [&](QObject *sender) {
        EXPECT_EQ(sender, &tray);
        ++clicks;
    };
    // Every balloon hides the one before; taking a balloon back asks the service for nothing (an
    // empty notification would stay on the screen for good).
    EXPECT_TRUE(tray.ShowBalloonHint("kx Plugin Host", "Three plugins were loaded.", bitInfo, 10));
    EXPECT_TRUE(tray.HideBalloonHint());
    EXPECT_TRUE(tray.HideBalloonHint());
    EXPECT_TRUE(tray.ShowBalloonHint("kx Plugin Host", "Report stopped.", bitWarning, 20));
    ASSERT_TRUE(kxtest::WaitUntil([&] { return desktop.Lines("notify").size() >= 2; }));
    EXPECT_EQ(desktop.Lines("notify"), QStringList({
                                           "notify 1 timeout=10000 title='kx Plugin Host' body='Three plugins were loaded.'",
                                           "notify 2 timeout=20000 title='kx Plugin Host' body='Report stopped.'",
                                       }));

    // A notification that expired was not clicked; a click on one raises OnBalloonHintClick.
    // The service reports both in this order, so the click arrives after the expiry.
    desktop.Send("expire 1");
    desktop.Send("click 2");
    ASSERT_TRUE(kxtest::WaitUntil([&] { return clicks > 0; })) << "the click on the notification was not reported";
    EXPECT_EQ(clicks, 1);

    tray.SetVisible(false);
    EXPECT_EQ(SystemTrayIconOf(tray.IconID()), nullptr);
}

} // namespace
