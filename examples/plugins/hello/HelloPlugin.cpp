/*
 * Implements a greeting command, an adding command and a menu click that drives the greeting. The
 * click fills in the parameters of Greet, executes the command and logs the Greeting it left
 * behind, so menu and command share one way of building the text.
 */
#include "HelloPlugin.h"

#include "kxPluginModule.h"

void THelloPlugin::GreetExecute(kx::TObject *, kx::TkxPluginParameters *aParams, bool &aCompleted)
{
    const QString name = aParams->ParameterByName(QStringLiteral("Name"))->GetAsString();
    const int times = aParams->ParameterByName(QStringLiteral("Times"))->GetAsInteger();
    QStringList parts;
    // Name "Ann" with Times 2 gives "Hello, Ann! Hello, Ann!". Zero or a negative count gives an
    // empty greeting, and the command still completes.
    for (int i = 0; i < times; ++i)
        parts.append(QStringLiteral("Hello, %1!").arg(name));
    aParams->ParameterByName(QStringLiteral("Greeting"))->SetAsString(parts.join(QLatin1Char(' ')));
    aCompleted = true;
}

// Runs every command without a handler of its own: "Add" sums A and B.
void THelloPlugin::HelloCommandExecute(kx::TObject *Sender, kx::TkxPluginParameters *aParams, bool &aCompleted)
{
    // The cast is unchecked, so this handler may only be attached to commands.
    auto *command = static_cast<kx::TkxPluginCommand *>(Sender);
    if (command->GetName() != QLatin1String("Add")) {
        aCompleted = false;
        return;
    }
    const double sum = aParams->ParameterByName(QStringLiteral("A"))->GetAsFloat() +
                       aParams->ParameterByName(QStringLiteral("B"))->GetAsFloat();
    aParams->ParameterByName(QStringLiteral("Sum"))->SetAsFloat(sum);
    aCompleted = true;
}

void THelloPlugin::GreetMenuClick(kx::TObject *Sender)
{
    // Null when the sender is no menu item; the count below then falls back to 1.
    auto *item = qobject_cast<kx::TMenuItem *>(Sender);
    kx::TkxPluginCommand *greet = FindCommand(QStringLiteral("Greet"), false);
    if (!greet)
        return;
    // The plugin's own command has no value in Name until someone sets one.
    greet->GetParameters()->ParameterByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("world"));
    // Tag 3 greets three times, while 0, 1 and negative tags greet once.
    greet->GetParameters()->ParameterByName(QStringLiteral("Times"))
        ->SetAsInteger(item && item->Tag() > 1 ? int(item->Tag()) : 1);
    if (greet->Execute())
        AddToEventLog(greet->GetParameters()->ParameterByName(QStringLiteral("Greeting"))->GetAsString());
}

void THelloPlugin::HelloProcessMessage(const QString &aSenderPluginID, const QString &aMessageID, const QString &,
                                       kx::TObject *, bool &aConfirmed)
{
    AddToEventLog(QStringLiteral("got %1 from %2").arg(aMessageID, aSenderPluginID));
    // Confirms whatever the message is, without looking at its ID.
    aConfirmed = true;
}

KX_PUBLISH_HANDLERS(THelloPlugin, KX_HANDLER(THelloPlugin, GreetExecute), KX_HANDLER(THelloPlugin, HelloCommandExecute),
                    KX_HANDLER(THelloPlugin, GreetMenuClick), KX_HANDLER(THelloPlugin, HelloProcessMessage))
KX_PLUGIN_MODULE(THelloPlugin)
