#pragma once
// The base plugin of the samples: no requirements; other samples require it.

#include "kxPlugin.h"

class TBasePlugin : public kx::TkxPlugin {
    Q_OBJECT
    KX_PLUGIN_IDENTITY("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1001}", "samples", "Base services", "kx samples", "1.2")
public:
    using kx::TkxPlugin::TkxPlugin;
    /// Answers "ping" with "pong" in the message text's data object, if any; logs what it gets.
    void BaseProcessMessage(const QString &aSenderPluginID, const QString &aMessageID, const QString &aMessageText,
                            kx::TObject *aData, bool &aConfirmed);
    void BaseStart(kx::TkxPlugin *Sender, bool &aAllow);
    void UpperExecute(kx::TObject *Sender, kx::TkxPluginParameters *aParams, bool &aCompleted);
    /// The "About base services" menu item: logs the plugin's identity.
    void BaseInfoClick(kx::TObject *Sender);
};
