// A package plugin: the class, the handlers its designed contents name, and the module's entry
// points. Built with kx_add_plugin(Greeter KIND package ...) into Greeter.bpl.
#include <kxPluginModule.h>

class TGreeterPlugin : public kx::TkxPlugin {
    Q_OBJECT
    KX_PLUGIN_IDENTITY("{7C2E4A10-5B3D-4E8F-9A61-0D2C4B6E8F01}", "guide", "Greets people", "Me", "1.0")
public:
    using kx::TkxPlugin::TkxPlugin;

    void GreetExecute(kx::TObject *, kx::TkxPluginParameters *aParams, bool &aCompleted)
    {
        const QString name = aParams->ParameterByName("Name")->GetAsString();
        aParams->ParameterByName("Greeting")->SetAsString("Hello, " + name + "!");
        aCompleted = true;
    }
    void GreeterStart(kx::TkxPlugin *, bool &aAllow)
    {
        AddToEventLog("ready to greet");
        aAllow = true;
    }
    void GreeterProcessMessage(const QString &aSenderPluginID, const QString &aMessageID, const QString &,
                               kx::TObject *, bool &aConfirmed)
    {
        AddToEventLog(aMessageID + " from " + aSenderPluginID);  // runs on a worker thread when posted
        aConfirmed = aMessageID == "ping";
    }
};

// The handlers the designed contents may name, and the module's exported functions.
KX_PUBLISH_HANDLERS(TGreeterPlugin, KX_HANDLER(TGreeterPlugin, GreetExecute), KX_HANDLER(TGreeterPlugin, GreeterStart),
                    KX_HANDLER(TGreeterPlugin, GreeterProcessMessage))
KX_PLUGIN_MODULE(TGreeterPlugin)

#include "package_plugin.moc"
