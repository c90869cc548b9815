#pragma once
/// \file
/// Plugin commands: named operations with typed parameters, executed by their own handler or the
/// plugin's, only while the plugin runs; and serialized copies with private parameter values.

#include "kxPluginEvents.h"
#include "kxPluginParameter.h"

#include <QMutex>

namespace kx {

class TkxPlugin;
class TkxPluginCommands;

/// A named operation of a plugin.
class KXPLUGINHOST_EXPORT TkxPluginCommand : public TInterfacedCollectionItem, public IkxPluginCommand {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ GetEnabled WRITE SetEnabled)
    Q_PROPERTY(kx::kxPluginManagerType::TkxCommandType CommandType READ GetCommandType WRITE SetCommandType)
    Q_PROPERTY(QString Description READ GetDescription WRITE SetDescription)
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(kx::TkxPluginParameters *Parameters READ GetParameters WRITE SetParameters)
    Q_CLASSINFO("kx:default:Enabled", "true")
    Q_CLASSINFO("kx:default:CommandType", "pmcUnknown")
public:
    /// A command appended to `collection` (a plugin's TkxPluginCommands): enabled, type pmcUnknown,
    /// without parameters.
    explicit TkxPluginCommand(TCollection *collection);
    ~TkxPluginCommand() override;

    HRESULT QueryInterface(const TGUID &iid, void **obj) override;
    std::int32_t AddRef() override { return -1; }
    std::int32_t Release() override { return -1; }

    bool GetEnabled() override { return FEnabled; }
    void SetEnabled(bool Value) override { FEnabled = Value; }
    TkxCommandType GetCommandType() override { return FCommandType; }
    /// Stores a new type; switching to pmcHTTP adds a pmpData parameter "out" when the command
    /// has no parameter of that name (ignoring case).
    void SetCommandType(TkxCommandType Value) override;
    QString GetDescription() override { return FDescription; }
    void SetDescription(const QString &Value) override { FDescription = Value; }
    QString GetName() override { return FName; }
    void SetName(const QString &Value) override;
    /// @{
    /// The command's parameters (owned).
    virtual TkxPluginParameters *GetParameters() const { return FParameters.get(); }
    /// Replaces the parameters by copies of the given ones.
    virtual void SetParameters(TkxPluginParameters *Value);
    /// @}
    IkxPluginParameter *GetIntfParameters(std::int32_t Index) override;
    std::int32_t GetParamCount() override { return FParameters->Count(); }
    /// Number of parameters.
    int ParamCount() const { return FParameters->Count(); }
    /// Copies the given parameter's settings, value, data object and interface into the
    /// Index-th parameter.
    void SetIntfParameters(std::int32_t Index, IkxPluginParameter *Value) override;

    /// Runs the command: a disabled command raises EkxCommandException "Command is not active.
    /// Cannot execute command."; otherwise the pmtOut parameters are cleared and DoExecute runs.
    /// Returns the handler's aCompleted (true when no handler runs).
    bool Execute() override;
    /// While the owning plugin runs: OnExecute, or else the plugin's OnCommandExecute. A handler's
    /// exception goes to the plugin's OnError (aRaise starting true).
    virtual void DoExecute(bool &aCompleted);
    /// A copy with its own parameter values in the plugin's serialized-command collection (the
    /// command itself when it is a copy already); null when copying failed. The copy lives until
    /// it is deleted or the plugin is destroyed.
    TkxPluginCommand *Serialize();
    /// True on a serialized copy.
    bool Serialized() const { return FSerialized; }

    /// The command's own work; without it the plugin's OnCommandExecute runs the command.
    TkxCommandExecuteEvent OnExecute;

    /// The plugin whose command collection holds this command, or null.
    TkxPlugin *Plugin() const;
    /// The name, or the class name when it is empty.
    QString GetDisplayName() const override;

protected:
    /// Into another command: enabled flag, type (through its writer), description, name, copies
    /// of the parameters with their values, and the OnExecute handler; not the Serialized flag.
    void AssignTo(TPersistent *dest) override;

private:
    bool FEnabled = true;
    TkxCommandType FCommandType = pmcUnknown;
    QString FDescription;
    QString FName;
    std::unique_ptr<TkxPluginParameters> FParameters;
    bool FSerialized = false;
};

/// A plugin's command collection. Each plugin owns two: the published Commands and the internal
/// collection that receives serialized copies.
class KXPLUGINHOST_EXPORT TkxPluginCommands : public TCollection {
    Q_OBJECT
public:
    /// A command collection of `APlugin` (not owned); `aInternal` marks the one that receives
    /// serialized copies.
    TkxPluginCommands(TkxPlugin *APlugin, bool aInternal);
    ~TkxPluginCommands() override;

    /// A new command at the end.
    TkxPluginCommand *Add() { return static_cast<TkxPluginCommand *>(TCollection::Add()); }
    /// The command at Index; at run time (the plugin's component state empty) under
    /// CommandSerialization a new serialized copy of it on every read. EListError outside.
    TkxPluginCommand *Items(int Index) const;
    /// Copies Value into the command at Index; refused with EkxCommandSerializationError while
    /// reads return copies.
    void SetItems(int Index, TkxPluginCommand *Value);
    /// The command at position ID (not its collection identifier) unless it is disabled; a
    /// serialized copy when asked or under CommandSerialization.
    TkxPluginCommand *CommandByID(int ID, bool aSerialized) const;
    /// CommandByID for callers across a module boundary: `aCommand` is cleared first.
    void CommandByID(int ID, IkxPluginCommand *&aCommand, bool aSerialized) const;
    /// The first enabled command with that name (ignoring case), or a serialized copy of it.
    TkxPluginCommand *CommandByName(const QString &aName, bool aSerialized) const;
    /// CommandByName for callers across a module boundary: `aCommand` is cleared first and stays
    /// null when there is no such command.
    void CommandByName(const QString &aName, IkxPluginCommand *&aCommand, bool aSerialized) const;

    /// The plugin the commands belong to.
    TkxPlugin *Plugin() const { return FPlugin; }
    /// Whether this is the internal collection of serialized copies.
    bool Internal() const { return fInternal; }
    TPersistent *GetOwner() const override;
    /// Whether indexed reads return serialized copies now.
    bool ReadsSerialized() const;

private:
    friend class TkxPluginCommand;
    TkxPlugin *FPlugin;  // Not owned.
    bool fInternal;
};

} // namespace kx
