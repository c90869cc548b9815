/*
 * Implements the handlers of a plugin that logs messages, turns text into upper case and reports
 * its own identity. Each handler hands its outcome back through a reference parameter or the event
 * log.
 */
#include "BasePlugin.h"

#include "kxPluginModule.h"

void TBasePlugin::BaseProcessMessage(const QString &aSenderPluginID, const QString &aMessageID,
                                     const QString &aMessageText, kx::TObject *, bool &aConfirmed)
{
    AddToEventLog(QStringLiteral("message %1 \"%2\" from %3").arg(aMessageID, aMessageText, aSenderPluginID));
    // Every message is logged, but only "ping" is confirmed; the comparison is case-sensitive.
    aConfirmed = aMessageID == QLatin1String("ping");
}

void TBasePlugin::BaseStart(kx::TkxPlugin *, bool &aAllow)
{
    AddToEventLog(QStringLiteral("base services ready"));
    aAllow = true;
}

void TBasePlugin::UpperExecute(kx::TObject *, kx::TkxPluginParameters *aParams, bool &aCompleted)
{
    // Reads Text and writes Result, so "abc" comes back as "ABC" and an empty text stays empty.
    aParams->ParameterByName(QStringLiteral("Result"))->SetAsString(aParams->ParameterByName(QStringLiteral("Text"))->GetAsString().toUpper());
    aCompleted = true;
}

void TBasePlugin::BaseInfoClick(kx::TObject *)
{
    AddToEventLog(QStringLiteral("%1 %2 by %3").arg(Description(), Version(), Author()));
}

KX_PUBLISH_HANDLERS(TBasePlugin, KX_HANDLER(TBasePlugin, BaseProcessMessage), KX_HANDLER(TBasePlugin, BaseStart),
                    KX_HANDLER(TBasePlugin, UpperExecute), KX_HANDLER(TBasePlugin, BaseInfoClick))
KX_PLUGIN_MODULE(TBasePlugin)
