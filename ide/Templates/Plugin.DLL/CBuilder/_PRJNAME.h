#pragma once
// {$DESCRIPTION}

#include <kxPlugin.h>

class {$CLASSNAME} : public kx::TkxPlugin {
    Q_OBJECT
    KX_PLUGIN_IDENTITY("{$PLUGINID}", "{$SUBSYSTEMID}", "{$DESCRIPTION}", "{$AUTHOR}", "{$VERSION}")
public:
    using kx::TkxPlugin::TkxPlugin;

    /// The "Hello" command: greets its "Name" parameter in its "Greeting" output.
    void HelloExecute(kx::TObject *Sender, kx::TkxPluginParameters *aParams, bool &aCompleted);
};
