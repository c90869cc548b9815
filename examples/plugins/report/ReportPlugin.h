#pragma once
// A plugin that requires Hello (and so, through it, Base): the end of the samples' chain.

#include "kxPlugin.h"

class TReportPlugin : public kx::TkxPlugin {
    Q_OBJECT
    KX_PLUGIN_IDENTITY("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1003}", "samples", "Reports on the other plugins", "kx samples", "1.0")
public:
    using kx::TkxPlugin::TkxPlugin;
    /// Runs Hello's Greet through the manager and returns its greeting.
    void SummaryExecute(kx::TObject *Sender, kx::TkxPluginParameters *aParams, bool &aCompleted);
    void ReportStart(kx::TkxPlugin *Sender, bool &aAllow);
    /// The "Print report" menu item: writes the summary to the event log.
    void PrintReportClick(kx::TObject *Sender);
};
