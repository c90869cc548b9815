// Running commands: a package plugin's command as an object, a library plugin's through its
// interface, and the plugin's own command object shared by every caller.
#include <kxPluginCommand.h>
#include <kxPluginManager.h>
#include <kxPluginManagerIntf.h>

#include <QDebug>

#include <memory>

void RunCommands(kx::TkxPluginManager &manager)
{
    // A serialized copy: its own parameter values, safe while other callers use the command.
    // The caller deletes it (or the plugin does, when it is destroyed first).
    std::unique_ptr<kx::TkxPluginCommand> copy(manager.FindCommand("Greet", true));
    if (copy) {
        kx::TkxPluginParameters *params = copy->GetParameters();
        params->ParameterByName("Name")->SetAsString("Ada");
        if (copy->Execute())  // the out parameters were cleared, then set by the handler
            qInfo().noquote() << params->ParameterByName("Greeting")->GetAsString();
    }

    // A library plugin's command: the interface forms of FindCommand and of the parameters.
    kx::IkxPluginCommand *now = nullptr;
    manager.FindCommand(kx::PLUGINID_ALL, "Now", now, true);
    if (now) {
        for (int i = 0; i < now->GetParamCount(); ++i) {
            kx::IkxPluginParameter *p = now->GetIntfParameters(i);
            if (p->GetName() == "UTC")
                p->SetAsBoolean(true);
        }
        if (now->Execute())
            for (int i = 0; i < now->GetParamCount(); ++i)
                if (now->GetIntfParameters(i)->GetParamMode() == kx::pmtOut)
                    qInfo().noquote() << now->GetIntfParameters(i)->GetAsString();
    }

    // The plugin's own command (not serialized): every caller shares its parameter values, so
    // use it only where nobody else runs it at the same time.
    if (kx::TkxPluginCommand *greet = manager.FindCommand("Greet", false)) {
        greet->GetParameters()->ParameterByName("Name")->SetAsString("Grace");
        greet->Execute();
    }
}
