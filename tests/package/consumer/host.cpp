// Loads the two modules built beside it and runs the package plugin's command.
#include <kxPluginCommand.h>
#include <kxPluginManager.h>

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kx::TkxPluginManager manager;
    manager.PluginInitSettings()->SetPluginInitMode(kx::pimRegisterAndLoad);
    const QString dir = QCoreApplication::applicationDirPath() + "/";
    manager.RegisteredPlugins()->Add()->SetFileName(dir + "Echo.bpl");
    manager.RegisteredPlugins()->Add()->SetFileName(dir + "EchoLib.dll");
    manager.Loaded();
    kx::TkxPluginCommand *echo = manager.FindCommand("Echo", true);
    if (!echo || manager.GetLoadedPluginList(true)->Count() != 2)
        return 1;
    echo->GetParameters()->ParameterByName("In")->SetAsString("round trip");
    echo->Execute();
    const QString out = echo->GetParameters()->ParameterByName("Out")->GetAsString();
    std::printf("%s\n", qPrintable(out));
    return out == "round trip" ? 0 : 1;
}
