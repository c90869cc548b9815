/*
 * Runs plugin commands and finds them by position or name. A lookup gives either the stored
 * command or, through Serialize, a copy placed in the plugin's internal collection, which AssignTo
 * fills with the same settings, parameters and handler. Execute clears the output parameters and
 * passes through DoExecute to a handler, which gets the command's own parameter list. Commands
 * reach their plugin only through the collection that holds them, so a command outside such a
 * collection can be neither copied nor given a handler to run.
 */
#include "kxPluginCommand.h"

#include "kxGuard.h"
#include "kxHostBoundary_p.h"
#include "kxPlugin.h"
#include "kxPluginExceptions.h"

namespace kx {

// ---- TkxPluginCommand -------------------------------------------------------------------------

TkxPluginCommand::TkxPluginCommand(TCollection *collection)
    : TInterfacedCollectionItem(collection), FParameters(std::make_unique<TkxPluginParameters>(this))
{
}

TkxPluginCommand::~TkxPluginCommand()
{
    // The parameters were built with this command as their owner, so they go first, while its
    // other members still exist.
    FParameters.reset();
}

HRESULT TkxPluginCommand::QueryInterface(const TGUID &iid, void **obj)
{
    // The cast matters because the class has several bases: the interface part may lie at another
    // address than the object. No reference is counted, so the pointer does not keep the command
    // alive.
    if (iid == IID_IkxPluginCommand) {
        *obj = static_cast<IkxPluginCommand *>(this);
        return S_OK;
    }
    return TInterfacedCollectionItem::QueryInterface(iid, obj);
}

TkxPlugin *TkxPluginCommand::Plugin() const
{
    auto *commands = qobject_cast<TkxPluginCommands *>(Collection());
    return commands ? commands->Plugin() : nullptr;
}

void TkxPluginCommand::SetCommandType(TkxCommandType Value) KX_HOST_ENTRY
{
    // Setting the same type again does nothing, so an "out" parameter removed from a pmcHTTP
    // command is not added back by a repeated pmcHTTP.
    if (Value == FCommandType)
        return;
    FCommandType = Value;
    if (Value == pmcHTTP && !FParameters->ParameterByName(QStringLiteral("out"))) {
        TkxPluginParameter *out = FParameters->Add();
        out->SetParamType(pmpData);
        out->SetName(QStringLiteral("out"));
    }
} KX_HOST_EXIT

void TkxPluginCommand::SetName(const QString &Value) KX_HOST_ENTRY
{
    if (Value != FName)
        FName = Value;
} KX_HOST_EXIT

void TkxPluginCommand::SetParameters(TkxPluginParameters *Value)
{
    FParameters->Assign(Value);
}

IkxPluginParameter *TkxPluginCommand::GetIntfParameters(std::int32_t Index) KX_HOST_ENTRY
{
    IkxPluginParameter *param = nullptr;
    FParameters->ParameterByID(Index, param);
    return param;
} KX_HOST_EXIT

void TkxPluginCommand::SetIntfParameters(std::int32_t Index, IkxPluginParameter *Value) KX_HOST_ENTRY
{
    TkxPluginParameter *target = FParameters->Items(Index);
    // Copying a parameter onto itself is skipped. The cast makes both sides interface pointers, so
    // the same object compares equal.
    if (!Value || Value == static_cast<IkxPluginParameter *>(target))
        return;
    target->SetName(Value->GetName());
    target->SetParamType(Value->GetParamType());
    target->SetParamMode(Value->GetParamMode());
    target->SetRequired(Value->GetRequired());
    // The source's type picks the one getter that is used: a pmpInterface parameter is carried
    // over by GetAsInterface, and its GetValue is not called.
    switch (Value->GetParamType()) {
    case pmpData:
        // The data slot holds an object or a class reference; whichever it is carries over.
        if (TObject *object = Value->GetAsObject())
            target->SetAsObject(object);
        else
            target->SetAsClass(Value->GetAsClass());
        break;
    case pmpInterface:
        target->SetAsInterface(Value->GetAsInterface());
        break;
    default:
        target->SetValue(Value->GetValue());
        break;
    }
} KX_HOST_EXIT

bool TkxPluginCommand::Execute() KX_HOST_ENTRY
{
    // Checked before anything is cleared, so a refused call leaves the output values of the
    // previous run in place.
    if (!FEnabled)
        throw EkxCommandException(LoadResString(KXPLG_ERR_CMDNOTACTIVE));
    // Results of an earlier run must not pass for new ones. This happens even if the plugin is not
    // running and no handler follows.
    for (int i = 0; i < FParameters->Count(); ++i) {
        TkxPluginParameter *param = FParameters->Items(i);
        if (param->GetParamMode() == pmtOut)
            param->Clear();
    }
    bool completed = true;
    DoExecute(completed);
    return completed;
} KX_HOST_EXIT

void TkxPluginCommand::DoExecute(bool &aCompleted)
{
    aCompleted = true;
    TkxPlugin *plugin = Plugin();
    if (!plugin || plugin->PluginState() != psRunning)
        return;
    // The lambda returns true on both paths and when neither handler is set, so false can only
    // come from RunGuarded itself.
    const bool ok = RunGuarded(this, plugin->OnError, true, [&]() -> bool {
        if (OnExecute)
            OnExecute(this, FParameters.get(), aCompleted);
        else if (plugin->OnCommandExecute)
            plugin->OnCommandExecute(this, FParameters.get(), aCompleted);
        return true;
    });
    // The handler may have left aCompleted true before it failed, so the flag is overwritten here.
    if (!ok)
        aCompleted = false;
}

TkxPluginCommand *TkxPluginCommand::Serialize()
{
    auto *commands = qobject_cast<TkxPluginCommands *>(Collection());
    // Keeps copies from being copied again. CommandByID relies on this, since the command it gets
    // from Items may already be a copy.
    if (commands && commands->Internal())
        return this;
    TkxPluginCommand *copy = nullptr;
    // A failure in Add or Assign becomes a null result. If Add throws, copy is still null and the
    // delete does nothing; if Assign throws, the half-filled copy is removed.
    try {
        TkxPlugin *plugin = Plugin();
        if (!plugin)
            return nullptr;
        copy = plugin->SerializedCommands()->Add();
        copy->Assign(this);
        copy->FSerialized = true;
        return copy;
    } catch (...) {
        delete copy;
        return nullptr;
    }
}

QString TkxPluginCommand::GetDisplayName() const
{
    return FName.isEmpty() ? TInterfacedCollectionItem::GetDisplayName() : FName;
}

void TkxPluginCommand::AssignTo(TPersistent *dest)
{
    auto *target = qobject_cast<TkxPluginCommand *>(dest);
    if (!target) {
        TInterfacedCollectionItem::AssignTo(dest);
        return;
    }
    target->SetEnabled(FEnabled);
    target->SetCommandType(FCommandType);
    target->SetDescription(FDescription);
    target->SetName(FName);
    // Setting pmcHTTP above may just have given the target an "out" parameter; clearing drops it,
    // so the list comes from the source alone.
    target->FParameters->Clear();
    target->FParameters->Assign(FParameters.get());
    target->OnExecute = OnExecute;
}

// ---- TkxPluginCommands ------------------------------------------------------------------------

TkxPluginCommands::TkxPluginCommands(TkxPlugin *APlugin, bool aInternal)
    : TCollection(&TkxPluginCommand::staticMetaObject, &TCollection::MakeItem<TkxPluginCommand>),
      FPlugin(APlugin), fInternal(aInternal)
{
    SetPropName(QStringLiteral("Commands"));
    // Copies are made and freed by whichever thread uses them.
    if (aInternal)
        SetThreadSafe();
}

TkxPluginCommands::~TkxPluginCommands()
{
    // The commands go while FPlugin is set and this object is still a TkxPluginCommands; Plugin()
    // needs both, even for a command being destroyed.
    Clear();
    FPlugin = nullptr;
}

bool TkxPluginCommands::ReadsSerialized() const
{
    return FPlugin && FPlugin->ComponentState().Empty() && FPlugin->CommandSerialization();
}

TkxPluginCommand *TkxPluginCommands::Items(int Index) const
{
    auto *command = static_cast<TkxPluginCommand *>(TCollection::Items(Index));
    // Two reads of the same index under serialization give two different objects, so keep the
    // pointer instead of reading again.
    return ReadsSerialized() ? command->Serialize() : command;
}

void TkxPluginCommands::SetItems(int Index, TkxPluginCommand *Value)
{
    if (ReadsSerialized())
        throw EkxCommandSerializationError(LoadResString(KXPLG_ERR_SERIALCMD));
    TCollection::SetItems(Index, Value);
}

TkxPluginCommand *TkxPluginCommands::CommandByID(int ID, bool aSerialized) const
{
    TkxPluginCommand *command = Items(ID);
    // Null here means that Items tried to make a copy and failed.
    if (!command || !command->GetEnabled())
        return nullptr;
    if (aSerialized || (FPlugin && FPlugin->CommandSerialization()))
        return command->Serialize();
    return command;
}

void TkxPluginCommands::CommandByID(int ID, IkxPluginCommand *&aCommand, bool aSerialized) const
{
    // If Items throws on a bad position, the caller is left with null and not with an old pointer.
    aCommand = nullptr;
    aCommand = CommandByID(ID, aSerialized);
}

TkxPluginCommand *TkxPluginCommands::CommandByName(const QString &aName, bool aSerialized) const
{
    for (int i = 0; i < Count(); ++i) {
        // Reads through the base class, because Items could make a copy of each command passed on
        // the way; only the match is copied.
        auto *command = static_cast<TkxPluginCommand *>(TCollection::Items(i));
        // A disabled command does not hide a later one: with a disabled "Open" before an enabled
        // "open", asking for "OPEN" finds the second.
        if (!command->GetEnabled() || !AnsiSameText(command->GetName(), aName))
            continue;
        if (aSerialized || (FPlugin && FPlugin->CommandSerialization()))
            return command->Serialize();
        return command;
    }
    return nullptr;
}

void TkxPluginCommands::CommandByName(const QString &aName, IkxPluginCommand *&aCommand, bool aSerialized) const
{
    aCommand = nullptr;
    aCommand = CommandByName(aName, aSerialized);
}

TPersistent *TkxPluginCommands::GetOwner() const
{
    return FPlugin;
}

} // namespace kx
