/*
 * Builds a plug-in module that has an identity but publishes no handlers.
 */
#include <kxPluginModule.h>

class TEchoLib : public kx::TkxPlugin {
    Q_OBJECT
    KX_PLUGIN_IDENTITY("{E0000000-0000-0000-0000-000000000002}", "consumer", "Echo library", "third party", "1.0")
public:
    using kx::TkxPlugin::TkxPlugin;
};
KX_PLUGIN_MODULE(TEchoLib)
#include "EchoLib.moc"
