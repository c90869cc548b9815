// The tray icon in a real notification area: a tray host (trayer) runs on the suite's private X
// server, the icon docks into it, shows its menu and a balloon, and docks again after the host
// restarts. Screenshots go to the screenshot folder.

#include "kxMenus.h"
#include "kxNotifyIcon.h"
#include "kxTrayIcon.h"
#include "kxTestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

using namespace kx;

namespace {

// The tray host: a panel at the bottom edge of the screen.
class TrayHost {
public:
    bool Start()
    {
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (trayer.isEmpty())
            return false;
        m_process.start(trayer, {"--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "240",
                                 "--heighttype", "pixel", "--height", "32", "--transparent", "false", "--tint",
                                 "0x404040", "--SetDockType", "true"});
        return m_process.waitForStarted(10000);
    }
    void Stop()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }
    ~TrayHost() { Stop(); }

private:
    QProcess m_process;
};

QIcon DrawnIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x34, 0x65, 0xa4));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 28, 28);
    p.setBrush(Qt::white);
    p.drawRect(14, 8, 4, 16);
    return QIcon(pixmap);
}

// Where the drawn icon's blue shows on the screen inside `area`; null when it does not.
QPoint FindIcon(const QRect &area)
{
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (screen.pixelColor(x, y) == QColor(0x34, 0x65, 0xa4))
                return {x, y};
    return {};
}

void SaveScreen(const QRect &area, const char *name)
{
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(screen.copy(area).save(QStringLiteral(KX_SCREENSHOT_DIR "/") + QLatin1String(name)));
}

TEST(TrayScreen, IconDocksShowsMenuAndBalloonAndSurvivesATrayRestart)
{
    TrayHost host;
    ASSERT_TRUE(host.Start()) << "the tray host trayer is missing (scripts/setup.sh installs it)";
    ASSERT_TRUE(kxtest::WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
        << "no tray host appeared on the X server";

    TPopupMenu menu;
    for (const char *caption : {"Show window", "-", "Quit"}) {
        auto *item = new TMenuItem(&menu);
        item->SetCaption(QLatin1String(caption));
        menu.Items()->Add(item);
    }
    TkxTrayIcon tray;
    tray.SetIcon(DrawnIcon());
    tray.SetHint("kx Plugin Host");
    tray.SetPopupMenu(&menu);
    tray.SetVisible(true);

    QSystemTrayIcon *shown = SystemTrayIconOf(tray.IconID());
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->toolTip(), u"kx Plugin Host");
    // Qt's X11 tray icon knows no screen position; the docked icon is found by its pixels in the
    // tray host's panel.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect panel(screen.right() - 259, screen.bottom() - 39, 260, 40);
    QPoint docked;
    ASSERT_TRUE(kxtest::WaitUntil([&] { return !(docked = FindIcon(panel)).isNull(); })) << "the icon did not dock";
    EXPECT_GT(docked.y(), screen.bottom() - 32) << "the icon sits in the panel at the bottom edge";
    SaveScreen(panel, "tray_icon.png");

    // The context request (a right click on the icon) opens our menu at the cursor.
    QCursor::setPos(docked);
    emit shown->activated(QSystemTrayIcon::Context);
    ASSERT_TRUE(tray.PopupWidget());
    ASSERT_TRUE(kxtest::WaitUntil([&] { return tray.PopupWidget()->isVisible(); }));
    QTest::qWait(200);
    SaveScreen(tray.PopupWidget()->geometry().united(QRect(docked, QSize(1, 1))).adjusted(-20, -20, 20, 20), "tray_menu.png");
    tray.PopupWidget()->hide();

    EXPECT_TRUE(tray.ShowBalloonHint("kx Plugin Host", "Three plugins were loaded.", bitInfo, 10));
    QWidget *balloon = nullptr;
    ASSERT_TRUE(kxtest::WaitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && QLatin1String(w->metaObject()->className()) == QLatin1String("QBalloonTip"))
                balloon = w;
        return balloon != nullptr;
    })) << "no balloon appeared";
    QTest::qWait(200);
    SaveScreen(balloon->geometry().united(QRect(docked, QSize(1, 1))).adjusted(-20, -20, 20, 20), "tray_balloon.png");
    // Hiding the hint may delete Qt's balloon widget outright.
    const QPointer<QWidget> shownBalloon(balloon);
    EXPECT_TRUE(tray.HideBalloonHint());
    EXPECT_TRUE(kxtest::WaitUntil([&] { return !shownBalloon || !shownBalloon->isVisible(); }));

    // A new tray host takes the icon again.
    host.Stop();
    ASSERT_TRUE(kxtest::WaitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    TrayHost second;
    ASSERT_TRUE(second.Start());
    ASSERT_TRUE(kxtest::WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    tray.TaskbarCreated();
    ASSERT_TRUE(kxtest::WaitUntil([&] { return !FindIcon(panel).isNull(); })) << "the icon did not dock again";
    QTest::qWait(300);
    SaveScreen(panel, "tray_icon_after_restart.png");

    tray.SetVisible(false);
    EXPECT_EQ(SystemTrayIconOf(tray.IconID()), nullptr);
}

} // namespace
