#include "ReportPlugin.h"

#include "kxPluginModule.h"

void TReportPlugin::SummaryExecute(kx::TObject *, kx::TkxPluginParameters *aParams, bool &aCompleted)
{
    // A serialized copy: this caller's parameter values stay its own.
    kx::TkxPluginCommand *greet = FindCommand(kx::PLUGINID_ALL, QStringLiteral("Greet"), true);
    if (!greet) {
        aCompleted = false;
        return;
    }
    greet->GetParameters()->ParameterByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("report"));
    greet->Execute();
    aParams->ParameterByName(QStringLiteral("Text"))
        ->SetAsString(QStringLiteral("%1 plugins loaded; %2")
                          .arg(PluginManager()->GetLoadedPluginList(true)->Count())
                          .arg(greet->GetParameters()->ParameterByName(QStringLiteral("Greeting"))->GetAsString()));
    delete greet;
    aCompleted = true;
}

void TReportPlugin::ReportStart(kx::TkxPlugin *, bool &aAllow)
{
    SendMessage(QStringLiteral("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1001}"), QStringLiteral("ping"),
                QStringLiteral("report starting"), nullptr);
    aAllow = true;
}

void TReportPlugin::PrintReportClick(kx::TObject *)
{
    if (kx::TkxPluginCommand *summary = FindCommand(QStringLiteral("Summary"), false); summary && summary->Execute())
        AddToEventLog(summary->GetParameters()->ParameterByName(QStringLiteral("Text"))->GetAsString());
}

KX_PUBLISH_HANDLERS(TReportPlugin, KX_HANDLER(TReportPlugin, SummaryExecute), KX_HANDLER(TReportPlugin, ReportStart),
                    KX_HANDLER(TReportPlugin, PrintReportClick))
KX_PLUGIN_MODULE(TReportPlugin)
