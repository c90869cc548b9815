// A library plugin: the same kind of class, built with kx_add_plugin(Clock KIND library ...) into
// Clock.dll with a hidden copy of the runtime. The host reaches it only through IkxPlugin; the
// plugin reaches the host's manager through its link.
#include <kxPluginModule.h>

#include <QDateTime>

class TClockPlugin : public kx::TkxPlugin {
    Q_OBJECT
    KX_PLUGIN_IDENTITY("{7C2E4A10-5B3D-4E8F-9A61-0D2C4B6E8F02}", "guide", "Tells the time", "Me", "1.0")
public:
    using kx::TkxPlugin::TkxPlugin;

    void NowExecute(kx::TObject *, kx::TkxPluginParameters *aParams, bool &aCompleted)
    {
        const QDateTime now = aParams->ParameterByName("UTC")->GetAsBoolean() ? QDateTime::currentDateTimeUtc()
                                                                               : QDateTime::currentDateTime();
        aParams->ParameterByName("Time")->SetAsDateTime(kx::DateTimeFromQt(now));
        aCompleted = true;
    }
    void ClockStart(kx::TkxPlugin *, bool &aAllow)
    {
        // Posted through the link into the host's pool, like any plugin's message.
        PostMessage(kx::stSendToPM, "clock-started", Version(), nullptr);
        aAllow = true;
    }
};

KX_PUBLISH_HANDLERS(TClockPlugin, KX_HANDLER(TClockPlugin, NowExecute), KX_HANDLER(TClockPlugin, ClockStart))
KX_PLUGIN_MODULE(TClockPlugin)

#include "library_plugin.moc"
