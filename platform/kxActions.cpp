/*
 * Implements shortcut conversion and the action that menu items link to. Setters generated by one
 * macro change its state, Changed passes the news to the linked items, and Execute runs the
 * handler while recording which client asked.
 */
#include "kxActions.h"

#include "kxClassRegistry.h"
#include "kxEvents.h"
#include "kxMenus.h"
#include "kxPlatformGui_p.h"
#include "kxSetter_p.h"

#include <QPointer>

namespace kx {

TShortCut ShortCut(int key, int shift)
{
    // The mask drops stray bits from shift, and key 0 gives 0 whatever the modifiers. Key 0x48
    // with Ctrl gives 0x04000048.
    return key == 0 ? 0 : TShortCut(key | (shift & Qt::KeyboardModifierMask));
}

QString ShortCutToText(TShortCut shortCut)
{
    if (shortCut == 0)
        return QString();
    return detail::PlatformGui().ShortCutToText(shortCut);
}

TShortCut TextToShortCut(const QString &text)
{
    return detail::PlatformGui().TextToShortCut(text);
}

TAction::TAction(TComponent *AOwner) : TComponent(AOwner) {}

TAction::~TAction()
{
    Destroying();
    // Each SetAction(nullptr) must take the item out of FClients, or this loop would not end.
    while (!FClients.isEmpty())
        FClients.last()->SetAction(nullptr);
}

KX_CHANGING_SETTER(TAction, SetAutoCheck, FAutoCheck, bool)
KX_CHANGING_SETTER(TAction, SetCaption, FCaption, const QString &)
KX_CHANGING_SETTER(TAction, SetChecked, FChecked, bool)
KX_CHANGING_SETTER(TAction, SetEnabled, FEnabled, bool)
KX_CHANGING_SETTER(TAction, SetHelpContext, FHelpContext, int)
KX_CHANGING_SETTER(TAction, SetHint, FHint, const QString &)
KX_CHANGING_SETTER(TAction, SetImageIndex, FImageIndex, int)
KX_CHANGING_SETTER(TAction, SetShortCut, FShortCut, TShortCut)
KX_CHANGING_SETTER(TAction, SetVisible, FVisible, bool)

void TAction::Changed()
{
    // A client's observer may unlink clients meanwhile: walk a copy.
    const QList<TMenuItem *> clients = FClients;
    // The membership test skips items unlinked during the walk, whose pointers may dangle.
    for (TMenuItem *client : clients)
        if (FClients.contains(client))
            client->ActionChanged();
}

bool TAction::Execute(TComponent *aComponent)
{
    // Tested before the toggle, so a refused call leaves Checked alone.
    if (!FEnabled || !OnExecute)
        return false;
    if (FAutoCheck)
        SetChecked(!FChecked);
    const TNotifyEvent handler = OnExecute;  // the handler may reassign the event
    // The handler may also destroy the action: restore the client only on a live action.
    struct Restore {
        QPointer<TAction> action;
        TComponent *previous;
        ~Restore()
        {
            if (action)
                action->FActionComponent = previous;
        }
    } restore{this, FActionComponent};
    FActionComponent = aComponent;
    // The action may be gone after this call, so touch no members below it.
    handler(this);
    return true;
}

KX_REGISTER_CLASS(TAction)
KX_PUBLISH_EVENTS(TAction, KX_EVENT(TAction, OnExecute))

} // namespace kx
