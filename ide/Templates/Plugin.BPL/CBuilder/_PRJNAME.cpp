/*
 * Template source for a plugin with one command, which builds a greeting from the Name parameter,
 * stores it in Greeting and reports completion; the closing macros publish it.
 */
#include "{$PRJNAME}.h"

#include <kxPluginModule.h>

void {$CLASSNAME}::HelloExecute(kx::TObject *, kx::TkxPluginParameters *aParams, bool &aCompleted)
{
    const QString name = aParams->ParameterByName(QStringLiteral("Name"))->GetAsString();
    aParams->ParameterByName(QStringLiteral("Greeting"))
        ->SetAsString(QStringLiteral("Hello, %1, from {$PRJNAME}!").arg(name));
    aCompleted = true;
}

// Handlers the designed contents (the .kxform file) bind by name.
KX_PUBLISH_HANDLERS({$CLASSNAME}, KX_HANDLER({$CLASSNAME}, HelloExecute))
KX_PLUGIN_MODULE({$CLASSNAME})
