#pragma once
// The example plugin: a class-level identity, one required plugin, two commands with parameters
// and a Hello submenu for the host's File menu, all designed in HelloPlugin.kxform.

#include "kxPlugin.h"

class THelloPlugin : public kx::TkxPlugin {
    Q_OBJECT
    KX_PLUGIN_IDENTITY("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1002}", "samples", "Greets and adds", "kx samples", "2.0")
public:
    using kx::TkxPlugin::TkxPlugin;
    void GreetExecute(kx::TObject *Sender, kx::TkxPluginParameters *aParams, bool &aCompleted);
    void HelloCommandExecute(kx::TObject *Sender, kx::TkxPluginParameters *aParams, bool &aCompleted);
    /// The Hello menu's items: run Greet (Tag times, at least once) and log the greeting.
    void GreetMenuClick(kx::TObject *Sender);
    void HelloProcessMessage(const QString &aSenderPluginID, const QString &aMessageID, const QString &aMessageText,
                             kx::TObject *aData, bool &aConfirmed);
};
