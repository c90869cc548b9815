// A program that lives in the notification area: closing or minimizing its window sends it to the
// tray; the icon's menu brings the window back, shows a balloon or quits. Without a tray the window
// stays a normal window, and the program ends with exit code 1.
//
//   kxtrayhost [--quit-after SECONDS]

#include "TrayHost.h"

#include "kxCommandLine.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char *argv[])
{
    kx::cli::TCommandLine line(QStringLiteral("kxtrayhost"),
                               QStringLiteral("A program that lives in the notification area: closing or minimizing "
                                              "its window sends it to the tray, and the icon's menu brings it back, "
                                              "shows a balloon or quits."));
    line.Parser().addOption({QStringLiteral("quit-after"), QStringLiteral("End after that many seconds."),
                             QStringLiteral("seconds")});
    line.AddNote(QStringLiteral("A tray host must run on the desktop. Without one the window stays a normal window "
                                "and closing it ends the program. Exit code: 0, 1 when no tray could show the "
                                "icon, 2 for a usage error."));
    if (const auto done = line.ParseEarly(argc, argv))
        return *done;
    QApplication app(argc, argv);
    if (const auto done = line.Parse(app.arguments()))
        return *done;
    if (!line.Parser().positionalArguments().isEmpty())
        return line.UsageError(QStringLiteral("unexpected argument ") + line.Parser().positionalArguments().first());
    std::optional<int> quitAfter;
    if (line.Parser().isSet(QStringLiteral("quit-after"))) {
        QString problem;
        quitAfter = line.IntValue(QStringLiteral("quit-after"), 0, 24 * 3600, problem);
        if (!quitAfter)
            return line.UsageError(problem);
    }
    app.setQuitOnLastWindowClosed(false);  // the program lives on in the tray

    kxtrayhost::TrayHost host(&QSystemTrayIcon::isSystemTrayAvailable);
    QObject::connect(&host, &kxtrayhost::TrayHost::Finished, &app, &QApplication::exit);
    host.Start();
    if (quitAfter)
        QTimer::singleShot(*quitAfter * 1000, &app, [&host] { QApplication::exit(host.ExitCode()); });
    return app.exec();
}
