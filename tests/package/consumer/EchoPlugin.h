/*
 * Declares a plug-in whose one handler exchanges data through the parameters object and reports
 * completion by reference.
 */
#pragma once
#include <kxPlugin.h>

class TEchoPlugin : public kx::TkxPlugin {
    Q_OBJECT
    KX_PLUGIN_IDENTITY("{E0000000-0000-0000-0000-000000000001}", "consumer", "Echo", "third party", "1.0")
public:
    using kx::TkxPlugin::TkxPlugin;
    void EchoExecute(kx::TObject *Sender, kx::TkxPluginParameters *aParams, bool &aCompleted);
};
