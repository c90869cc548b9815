// A program that lives in the notification area: closing or minimizing its window sends it to the
// tray; the icon's menu brings the window back, shows a balloon or quits.
//
//   kxtrayhost [--quit-after SECONDS]

#include "kxApplication.h"
#include "kxImageList.h"
#include "kxMenus.h"
#include "kxTrayIcon.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// One frame of the icon: a ring that fills up to `step` eighths.
QIcon Frame(int step)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x34, 0x65, 0xa4), 8));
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

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);  // the program lives on in the tray

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("kx tray host"));
    window.setCentralWidget(new QLabel(QStringLiteral("Close or minimize this window: it goes to the tray.\n"
                                                      "The tray icon's menu brings it back.")));
    window.resize(420, 120);
    kx::Application().SetMainForm(&window);

    kx::TImageList frames;
    for (int step = 1; step <= 8; ++step)
        frames.Add(Frame(step));

    kx::TkxTrayIcon tray;
    kx::TPopupMenu menu;
    AddItem(menu, QStringLiteral("Show window"), [&](QObject *) { tray.ShowMainForm(); });
    AddItem(menu, QStringLiteral("Show a balloon"), [&](QObject *) {
        tray.ShowBalloonHint(QStringLiteral("kx tray host"), QStringLiteral("Still running in the tray."),
                             kx::bitInfo, 10);
    });
    AddItem(menu, QStringLiteral("Animate"), [&](QObject *) { tray.SetAnimation(!tray.Animation()); });
    AddItem(menu, QStringLiteral("-"));
    AddItem(menu, QStringLiteral("Quit"), [&](QObject *) { app.quit(); });

    tray.SetIcon(Frame(8));
    tray.SetHint(QStringLiteral("kx tray host"));
    tray.SetPopupMenu(&menu);
    tray.SetIconList(&frames);
    tray.SetInterval(150);
    tray.SetCloseToTray(true);
    tray.SetMinimizeToTray(true);
    tray.OnDblClick = [&](QObject *) { tray.ShowMainForm(); };
    tray.SetMainWindow(&window);
    tray.SetVisible(true);

    window.show();
    if (QSystemTrayIcon::isSystemTrayAvailable())
        tray.ShowBalloonHint(QStringLiteral("kx tray host"), QStringLiteral("The icon is in the tray."), kx::bitInfo, 10);
    else
        qWarning("No tray host runs on this desktop: the icon cannot be shown.");

    const int quitAfter = app.arguments().indexOf(QStringLiteral("--quit-after"));
    if (quitAfter > 0 && quitAfter + 1 < app.arguments().size())
        QTimer::singleShot(app.arguments().at(quitAfter + 1).toInt() * 1000, &app, &QApplication::quit);
    return app.exec();
}
