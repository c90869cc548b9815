#include "CalcPlugin.h"

#include "kxPluginModule.h"

void TCalcPlugin::MultiplyExecute(kx::TObject *, kx::TkxPluginParameters *aParams, bool &aCompleted)
{
    const int product = aParams->ParameterByName(QStringLiteral("X"))->GetAsInteger() *
                        aParams->ParameterByName(QStringLiteral("Y"))->GetAsInteger();
    aParams->ParameterByName(QStringLiteral("Product"))->SetAsInteger(product);
    aCompleted = true;
}

void TCalcPlugin::CalcProcessMessage(const QString &, const QString &aMessageID, const QString &, kx::TObject *,
                                     bool &aConfirmed)
{
    aConfirmed = aMessageID == QLatin1String("ping");
}

KX_PUBLISH_HANDLERS(TCalcPlugin, KX_HANDLER(TCalcPlugin, MultiplyExecute), KX_HANDLER(TCalcPlugin, CalcProcessMessage))
KX_PLUGIN_MODULE(TCalcPlugin)
