#pragma once
// A self-contained library plugin: it carries its own copy of the runtime and the host reaches it
// only through IkxPlugin.

#include "kxPlugin.h"

class TCalcPlugin : public kx::TkxPlugin {
    Q_OBJECT
    KX_PLUGIN_IDENTITY("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1004}", "samples", "Calculator in a library module", "kx samples", "3.1")
public:
    using kx::TkxPlugin::TkxPlugin;
    void MultiplyExecute(kx::TObject *Sender, kx::TkxPluginParameters *aParams, bool &aCompleted);
    /// Start moved by Days days (backwards when negative); with WorkdaysOnly, Saturdays and
    /// Sundays are not counted. Does not complete when the result leaves the calendar.
    void AddDaysExecute(kx::TObject *Sender, kx::TkxPluginParameters *aParams, bool &aCompleted);
    void CalcProcessMessage(const QString &aSenderPluginID, const QString &aMessageID, const QString &aMessageText,
                            kx::TObject *aData, bool &aConfirmed);
};
