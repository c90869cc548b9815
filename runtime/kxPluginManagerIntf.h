#pragma once
/// \file
/// The three plugin interfaces: the only way to reach a plugin that lives in a self-contained
/// library module. Their identifiers and the order of their operations are a binary contract
/// between separately built modules: never reorder, insert or remove an operation.
///
/// Only types whose layout both sides share cross these interfaces: QString (Qt is one shared
/// library for every module), kx::Variant, enumerations, Currency, TDateTime and pointers.

#include "kxComponent.h"
#include "kxGuid.h"
#include "kxPluginManagerType.h"
#include "kxVariant.h"

namespace kx {

class IkxPluginCommand;
class IkxPluginParameter;

/// Identifier of IkxPlugin.
inline constexpr TGUID IID_IkxPlugin = TGUID::FromString("{663DDA50-AA8F-4ADE-8199-EC9634380D33}");
/// Identifier of IkxPluginCommand.
inline constexpr TGUID IID_IkxPluginCommand = TGUID::FromString("{B53CD763-16C3-46EC-8876-CE9155D4AAE4}");
/// Identifier of IkxPluginParameter.
inline constexpr TGUID IID_IkxPluginParameter = TGUID::FromString("{BA24D152-04F5-4033-B8E5-9FF078879613}");

/// The number after each operation is its slot in the table; the table is what the other module
/// calls, so it never changes. The object is not reference counted: AddRef and Release do nothing,
/// and the plugin lives until it is freed (Free, or its registration unloads it).
/// A plugin, as callers across a module boundary see it. Slots 0-2 are IUnknown's.
class IkxPlugin : public IUnknown {
public:
    /// The plugin's author.
    virtual QString GetAuthor() = 0;                                      // 3
    /// The Index-th command, as the command collection hands it out (a copy under serialization).
    virtual IkxPluginCommand *GetIntfCommands(std::int32_t Index) = 0;    // 4
    /// Whether lookups and indexed reads hand out serialized command copies (private parameter values).
    virtual bool GetCommandSerialization() = 0;                          // 5
    /// The plugin's component state (loading, destroying, ...).
    virtual TComponentState GetComponentState() = 0;                     // 6
    /// The plugin's description.
    virtual QString GetDescription() = 0;                                // 7
    /// The plugin's own log lines as one text.
    virtual QString GetLogInfo() = 0;                                    // 8
    /// The plugin's identifier (a GUID in registry form).
    virtual QString GetPluginID() = 0;                                   // 9
    /// File name of the module the plugin was loaded from.
    virtual QString GetPluginLocation() = 0;                             // 10
    /// The plugin's life state.
    virtual TkxPluginState GetPluginState() = 0;                         // 11
    /// The plugin's subsystem identifier (a group of related plugins).
    virtual QString GetSubSystemID() = 0;                                // 12
    /// The plugin's version text ("1.0" by default).
    virtual QString GetVersion() = 0;                                    // 13
    /// Sets the instance's author (a value the class declares takes precedence when reading).
    virtual void SetAuthor(const QString &Value) = 0;                    // 14
    /// Copies the given command's settings into the Index-th command.
    virtual void SetIntfCommands(std::int32_t Index, IkxPluginCommand *Value) = 0; // 15
    /// Sets the instance's description (a value the class declares takes precedence when reading).
    virtual void SetDescription(const QString &Value) = 0;               // 16
    /// Sets the instance's identifier (a value the class declares takes precedence when reading).
    virtual void SetPluginID(const QString &Value) = 0;                  // 17
    /// Sets the instance's subsystem identifier (a value the class declares takes precedence).
    virtual void SetSubSystemID(const QString &Value) = 0;               // 18
    /// Turns serialized command copies on or off.
    virtual void SetCommandSerialization(bool Value) = 0;                // 19
    /// Sets the version; blanks are trimmed and an empty text stores "1.0".
    virtual void SetVersion(const QString &Value) = 0;                   // 20
    /// Destroys the plugin object; every reference to it dangles afterwards.
    virtual void Free() = 0;                                             // 21
    /// Starts a stopped plugin: state psStart_Pending, the manager hears ntStarting, OnStart may
    /// refuse; then psRunning and ntStarted. True when the plugin runs afterwards (also when it already
    /// ran); a refusal or an exception (kept in LastTransitionError) leaves it stopped.
    virtual bool StartPlugin() = 0;                                      // 22
    /// Pauses a running plugin (state psPause_Pending, then psPaused); an OnPause handler must agree
    /// (its aAllow enters false). True when the plugin is paused afterwards.
    virtual bool PausePlugin() = 0;                                      // 23
    /// Lets a paused plugin run again (psContinue_Pending, then psRunning); an OnContinue handler
    /// must agree (its aAllow enters false). True when the plugin runs afterwards.
    virtual bool ContinuePlugin() = 0;                                   // 24
    /// Stops a running or paused plugin: state psStop_Pending, the manager hears ntStopping, OnStop may
    /// refuse; then psStopped and ntStopped. True when the plugin is stopped afterwards.
    virtual bool StopPlugin() = 0;                                       // 25
    /// Stops and starts a running plugin; false in any other state.
    virtual bool Restart() = 0;                                          // 26
    /// @{
    /// Sends a message at once, on the caller's thread: to every loaded plugin (aPluginType
    /// stSendToAll, the default) or the manager (stSendToPM), or to the plugin with identifier
    /// aPluginID. OnSendMessage may stop it first. The result is the receiver's confirmation (true for
    /// a broadcast that was sent); false when it was stopped or nobody received it.
    virtual bool SendMessage(const QString &aMessageID, const QString &aMessageText, TObject *aData) = 0; // 27
    virtual bool SendMessage(TkxSendType aPluginType, const QString &aMessageID,
                             const QString &aMessageText, TObject *aData) = 0;                          // 28
    virtual bool SendMessage(const QString &aPluginID, const QString &aMessageID,
                             const QString &aMessageText, TObject *aData) = 0;                          // 29
    /// @}
    /// @{
    /// Posts a message into the manager's pool: it is delivered later on a worker thread, addressed as
    /// SendMessage addresses. OnSendMessage may stop it first.
    virtual void PostMessage(const QString &aMessageID, const QString &aMessageText, TObject *aData) = 0; // 30
    virtual void PostMessage(TkxSendType aPluginType, const QString &aMessageID,
                             const QString &aMessageText, TObject *aData) = 0;                          // 31
    virtual void PostMessage(const QString &aPluginID, const QString &aMessageID,
                             const QString &aMessageText, TObject *aData) = 0;                          // 32
    /// @}
    /// Delivers one message to this plugin: OnProcessMessage runs with the confirmation true on
    /// entry, which becomes the result (true without a handler); an exception goes to OnError.
    virtual bool ProcessMessage(const QString &aSenderPluginID, const QString &aMessageID,
                                const QString &aMessageText, TObject *aData) = 0;                       // 33
    /// Adds a line to the manager's event log with this plugin's identifier (nothing without a
    /// manager).
    virtual void AddToEventLog(const QString &aMessage) = 0;                                            // 34
    /// Empties the plugin's own log list.
    virtual void ClearLog() = 0;                                                                        // 35
    /// A command of this plugin; aCommand is cleared first and stays null when none is found.
    virtual void FindCommand(const QString &aName, IkxPluginCommand *&aCommand, bool aSerialized) = 0;  // 36
    /// A command of another plugin, through the manager.
    virtual void FindCommand(const QString &aPluginID, const QString &aName, IkxPluginCommand *&aCommand,
                             bool aSerialized) = 0;                                                     // 37
    /// An interface of this plugin; *aObj is null when it has none.
    virtual bool FindInterface(const TGUID &aIID, void **aObj) = 0;                                     // 38
    /// An interface of another plugin, through the manager.
    virtual bool FindInterface(const QString &aPluginID, const TGUID &aIID, void **aObj) = 0;           // 39
    /// One description line per command and parameter ("cmd: Name", "  prm: Name : Type", ...).
    virtual QString GetCommandListDescription() = 0;                                                    // 40
    /// Records the file name of the module the plugin was loaded from (the manager sets it).
    virtual void SetPluginLocation(const QString &Value) = 0;                                           // 41
    /// Number of commands.
    virtual std::int32_t GetCommandCount() = 0;                                                         // 42

protected:
    ~IkxPlugin() = default;
};

/// A command, as callers across a module boundary see it.
/// The object is not reference counted (see IkxPlugin); it belongs to its plugin.
class IkxPluginCommand : public IUnknown {
public:
    /// Whether the command may run; Execute refuses a disabled command.
    virtual bool GetEnabled() = 0;                                                 // 3
    /// The command's kind.
    virtual TkxCommandType GetCommandType() = 0;                                   // 4
    /// The command's description.
    virtual QString GetDescription() = 0;                                          // 5
    /// The command's name, unique within its plugin.
    virtual QString GetName() = 0;                                                 // 6
    /// The Index-th parameter; EListError outside 0..GetParamCount()-1.
    virtual IkxPluginParameter *GetIntfParameters(std::int32_t Index) = 0;         // 7
    /// Number of parameters.
    virtual std::int32_t GetParamCount() = 0;                                      // 8
    /// Enables or disables the command.
    virtual void SetEnabled(bool Value) = 0;                                       // 9
    /// Sets the command's kind.
    virtual void SetCommandType(TkxCommandType Value) = 0;                         // 10
    /// Sets the command's description.
    virtual void SetDescription(const QString &Value) = 0;                         // 11
    /// Renames the command.
    virtual void SetName(const QString &Value) = 0;                                // 12
    /// Copies the given parameter's settings and value into the Index-th parameter.
    virtual void SetIntfParameters(std::int32_t Index, IkxPluginParameter *Value) = 0; // 13
    /// Runs the command: clears its out parameters, then runs its own OnExecute handler, else the
    /// plugin's OnCommandExecute; the handler's aCompleted is the result. Raises EkxCommandException
    /// "Command is not active." for a disabled command; does nothing (and answers true) while the
    /// plugin is not running.
    virtual bool Execute() = 0;                                                    // 14

protected:
    ~IkxPluginCommand() = default;
};

/// A command parameter, as callers across a module boundary see it.
/// The object is not reference counted (see IkxPlugin); it belongs to its command.
class IkxPluginParameter : public IUnknown {
public:
    /// @{
    /// The value converted to the type asked for (a null parameter reads as 0, false or empty). A
    /// conversion the parameter's kind does not allow raises EConvertError
    /// `"%s : Cannot access to data as Integer"` (and so on), text that does not read as the type
    /// the usual EConvertError. Objects and classes are read from pmpData parameters only,
    /// interfaces from pmpData and pmpInterface ones.
    virtual bool GetAsBoolean() = 0;                          // 3
    virtual const QMetaObject *GetAsClass() = 0;              // 4
    virtual Currency GetAsCurrency() = 0;                     // 5
    virtual TDateTime GetAsDateTime() = 0;                    // 6
    virtual double GetAsFloat() = 0;                          // 7
    virtual std::int32_t GetAsInteger() = 0;                  // 8
    virtual IUnknown *GetAsInterface() = 0;                   // 9
    virtual TObject *GetAsObject() = 0;                       // 10
    virtual QString GetAsString() = 0;                        // 11
    /// @}
    /// Whether the parameter holds no value (Clear, or never set).
    virtual bool GetIsNull() = 0;                             // 12
    /// The parameter's name, unique within its command.
    virtual QString GetName() = 0;                            // 13
    /// The parameter's value kind.
    virtual TkxCommandParamType GetParamType() = 0;           // 14
    /// Whether the command needs a value for this parameter.
    virtual bool GetRequired() = 0;                           // 15
    /// The parameter's direction (in, out or both).
    virtual TkxParamModeType GetParamMode() = 0;              // 16
    /// The value as a Variant (unassigned while null).
    virtual Variant GetAsVariant() = 0;                       // 17
    /// The value as stored, with its own type.
    virtual Variant GetValue() = 0;                           // 18
    /// @{
    /// Stores a value. A scalar is stored as given and clears the null state (a pmpUnknown
    /// parameter takes its kind); a pmpData parameter refuses it with EConvertError as the readers
    /// do. Text is read as the parameter's kind: boolean and date-time parameters parse it (raising
    /// EConvertError for text that does not read), integer and float parameters too (such text
    /// leaves them null), string, variant and special parameters keep it, other kinds refuse it.
    /// Objects and classes go into pmpData parameters only, interfaces into pmpInterface ones.
    virtual void SetAsBoolean(bool Value) = 0;                // 19
    virtual void SetAsClass(const QMetaObject *Value) = 0;    // 20
    virtual void SetAsCurrency(Currency Value) = 0;           // 21
    virtual void SetAsDateTime(TDateTime Value) = 0;          // 22
    virtual void SetAsFloat(double Value) = 0;                // 23
    virtual void SetAsInteger(std::int32_t Value) = 0;        // 24
    virtual void SetAsInterface(IUnknown *Value) = 0;         // 25
    virtual void SetAsObject(TObject *Value) = 0;             // 26
    virtual void SetAsString(const QString &Value) = 0;       // 27
    /// @}
    /// Renames the parameter.
    virtual void SetName(const QString &Value) = 0;           // 28
    /// Sets the value kind.
    virtual void SetParamType(TkxCommandParamType Value) = 0; // 29
    /// Sets whether a value is required.
    virtual void SetRequired(bool Value) = 0;                 // 30
    /// Sets the direction.
    virtual void SetParamMode(TkxParamModeType Value) = 0;    // 31
    /// Stores a Variant as it is, as SetValue does; a pmpData parameter refuses it (EConvertError).
    virtual void SetAsVariant(const Variant &Value) = 0;      // 32
    /// Stores a value as it is.
    virtual void SetValue(const Variant &Value) = 0;          // 33
    /// Makes the parameter null.
    virtual void Clear() = 0;                                 // 34

protected:
    ~IkxPluginParameter() = default;
};

} // namespace kx
