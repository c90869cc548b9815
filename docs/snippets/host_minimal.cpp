// A console host: reads the plugin folder beside the program, loads and starts every plugin, runs
// one command and delivers posted messages until it is told to quit.
#include <kxPluginCommand.h>
#include <kxPluginManager.h>

#include <QCoreApplication>
#include <QDebug>

#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);  // posted messages need its event loop

    kx::TkxPluginManager manager;  // one per host
    kx::TkxPluginInitSettings *init = manager.PluginInitSettings();
    init->SetConfigType(kx::cfgFolder);
    init->SetDefaultPluginLocation(QCoreApplication::applicationDirPath() + "/plugins/*.bpl;*.dll");
    init->SetPluginInitMode(kx::pimRegisterAndLoad);  // load, create and start
    init->SetIgnorePluginLoadError(true);             // one broken module does not stop the others

    // Every failure of a manager operation passes here first. Clearing aRaise turns it into a
    // false result; leaving it set re-raises the exception to the caller.
    manager.OnError = [](kx::TObject *, const std::exception &, const QString &aErrorText, bool &aRaise) {
        qWarning().noquote() << "plugin error:" << aErrorText;
        aRaise = false;
    };
    try {
        manager.Loaded();  // the start-up sequence
    } catch (const std::exception &e) {
        qCritical().noquote() << kx::ExceptionMessage(e);
        return 1;
    }

    // A private copy of a package plugin's command: its parameter values are this caller's own.
    std::unique_ptr<kx::TkxPluginCommand> greet(manager.FindCommand("Greet", true));
    if (greet) {
        greet->GetParameters()->ParameterByName("Name")->SetAsString("World");
        if (greet->Execute())
            qInfo().noquote() << greet->GetParameters()->ParameterByName("Greeting")->GetAsString();
    }
    return app.exec();
}
