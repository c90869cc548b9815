#include "kxActions.h"

#include "kxClassRegistry.h"
#include "kxEvents.h"
#include "kxMenus.h"

#include <QKeySequence>
#include <QPointer>

namespace kx {

TShortCut ShortCut(int key, int shift)
{
    return key == 0 ? 0 : TShortCut(key | (shift & Qt::KeyboardModifierMask));
}

QString ShortCutToText(TShortCut shortCut)
{
    if (shortCut == 0)
        return QString();
    return QKeySequence(QKeyCombination::fromCombined(shortCut)).toString(QKeySequence::PortableText);
}

TShortCut TextToShortCut(const QString &text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return 0;
    return sequence[0].toCombined();
}

TAction::TAction(TComponent *AOwner) : TComponent(AOwner) {}

TAction::~TAction()
{
    Destroying();
    while (!FClients.isEmpty())
        FClients.last()->SetAction(nullptr);
}

// Every writer changes the value, then lets the linked items take it.
#define KX_ACTION_SETTER(Setter, Field, Type)   \
    void TAction::Setter(Type value)            \
    {                                           \
        if (Field == value)                     \
            return;                             \
        Field = value;                          \
        Changed();                              \
    }
KX_ACTION_SETTER(SetAutoCheck, FAutoCheck, bool)
KX_ACTION_SETTER(SetCaption, FCaption, const QString &)
KX_ACTION_SETTER(SetChecked, FChecked, bool)
KX_ACTION_SETTER(SetEnabled, FEnabled, bool)
KX_ACTION_SETTER(SetHelpContext, FHelpContext, int)
KX_ACTION_SETTER(SetHint, FHint, const QString &)
KX_ACTION_SETTER(SetImageIndex, FImageIndex, int)
KX_ACTION_SETTER(SetShortCut, FShortCut, TShortCut)
KX_ACTION_SETTER(SetVisible, FVisible, bool)
#undef KX_ACTION_SETTER

void TAction::Changed()
{
    // A client's observer may unlink clients meanwhile: walk a copy.
    const QList<TMenuItem *> clients = FClients;
    for (TMenuItem *client : clients)
        if (FClients.contains(client))
            client->ActionChanged();
}

bool TAction::Execute(TComponent *aComponent)
{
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
    handler(this);
    return true;
}

KX_REGISTER_CLASS(TAction)
KX_PUBLISH_EVENTS(TAction, KX_EVENT(TAction, OnExecute))

} // namespace kx
