/*
 * Implements a command that copies its In parameter to Out, and publishes its handler for the
 * module.
 */
#include "EchoPlugin.h"

#include <kxPluginModule.h>

void TEchoPlugin::EchoExecute(kx::TObject *, kx::TkxPluginParameters *aParams, bool &aCompleted)
{
    aParams->ParameterByName("Out")->SetAsString(aParams->ParameterByName("In")->GetAsString());
    aCompleted = true;
}

KX_PUBLISH_HANDLERS(TEchoPlugin, KX_HANDLER(TEchoPlugin, EchoExecute))
KX_PLUGIN_MODULE(TEchoPlugin)
