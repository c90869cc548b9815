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

inline constexpr TGUID IID_IkxPlugin = TGUID::FromString("{663DDA50-AA8F-4ADE-8199-EC9634380D33}");
inline constexpr TGUID IID_IkxPluginCommand = TGUID::FromString("{B53CD763-16C3-46EC-8876-CE9155D4AAE4}");
inline constexpr TGUID IID_IkxPluginParameter = TGUID::FromString("{BA24D152-04F5-4033-B8E5-9FF078879613}");

/// A plugin, as callers across a module boundary see it. Slots 0-2 are IUnknown's.
class IkxPlugin : public IUnknown {
public:
    virtual QString GetAuthor() = 0;                                      // 3
    /// The Index-th command, as the command collection hands it out (a copy under serialization).
    virtual IkxPluginCommand *GetIntfCommands(std::int32_t Index) = 0;    // 4
    virtual bool GetCommandSerialization() = 0;                          // 5
    virtual TComponentState GetComponentState() = 0;                     // 6
    virtual QString GetDescription() = 0;                                // 7
    virtual QString GetLogInfo() = 0;                                    // 8
    virtual QString GetPluginID() = 0;                                   // 9
    /// File name of the module the plugin was loaded from.
    virtual QString GetPluginLocation() = 0;                             // 10
    virtual TkxPluginState GetPluginState() = 0;                         // 11
    virtual QString GetSubSystemID() = 0;                                // 12
    virtual QString GetVersion() = 0;                                    // 13
    virtual void SetAuthor(const QString &Value) = 0;                    // 14
    /// Copies the given command's settings into the Index-th command.
    virtual void SetIntfCommands(std::int32_t Index, IkxPluginCommand *Value) = 0; // 15
    virtual void SetDescription(const QString &Value) = 0;               // 16
    virtual void SetPluginID(const QString &Value) = 0;                  // 17
    virtual void SetSubSystemID(const QString &Value) = 0;               // 18
    virtual void SetCommandSerialization(bool Value) = 0;                // 19
    virtual void SetVersion(const QString &Value) = 0;                   // 20
    /// Destroys the plugin object; every reference to it dangles afterwards.
    virtual void Free() = 0;                                             // 21
    virtual bool StartPlugin() = 0;                                      // 22
    virtual bool PausePlugin() = 0;                                      // 23
    virtual bool ContinuePlugin() = 0;                                   // 24
    virtual bool StopPlugin() = 0;                                       // 25
    virtual bool Restart() = 0;                                          // 26
    virtual bool SendMessage(const QString &aMessageID, const QString &aMessageText, TObject *aData) = 0; // 27
    virtual bool SendMessage(TkxSendType aPluginType, const QString &aMessageID,
                             const QString &aMessageText, TObject *aData) = 0;                          // 28
    virtual bool SendMessage(const QString &aPluginID, const QString &aMessageID,
                             const QString &aMessageText, TObject *aData) = 0;                          // 29
    virtual void PostMessage(const QString &aMessageID, const QString &aMessageText, TObject *aData) = 0; // 30
    virtual void PostMessage(TkxSendType aPluginType, const QString &aMessageID,
                             const QString &aMessageText, TObject *aData) = 0;                          // 31
    virtual void PostMessage(const QString &aPluginID, const QString &aMessageID,
                             const QString &aMessageText, TObject *aData) = 0;                          // 32
    /// Delivers one message to this plugin.
    virtual bool ProcessMessage(const QString &aSenderPluginID, const QString &aMessageID,
                                const QString &aMessageText, TObject *aData) = 0;                       // 33
    virtual void AddToEventLog(const QString &aMessage) = 0;                                            // 34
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
    virtual QString GetCommandListDescription() = 0;                                                    // 40
    virtual void SetPluginLocation(const QString &Value) = 0;                                           // 41
    virtual std::int32_t GetCommandCount() = 0;                                                         // 42

protected:
    ~IkxPlugin() = default;
};

/// A command, as callers across a module boundary see it.
class IkxPluginCommand : public IUnknown {
public:
    virtual bool GetEnabled() = 0;                                                 // 3
    virtual TkxCommandType GetCommandType() = 0;                                   // 4
    virtual QString GetDescription() = 0;                                          // 5
    virtual QString GetName() = 0;                                                 // 6
    virtual IkxPluginParameter *GetIntfParameters(std::int32_t Index) = 0;         // 7
    virtual std::int32_t GetParamCount() = 0;                                      // 8
    virtual void SetEnabled(bool Value) = 0;                                       // 9
    virtual void SetCommandType(TkxCommandType Value) = 0;                         // 10
    virtual void SetDescription(const QString &Value) = 0;                         // 11
    virtual void SetName(const QString &Value) = 0;                                // 12
    /// Copies the given parameter's settings and value into the Index-th parameter.
    virtual void SetIntfParameters(std::int32_t Index, IkxPluginParameter *Value) = 0; // 13
    virtual bool Execute() = 0;                                                    // 14

protected:
    ~IkxPluginCommand() = default;
};

/// A command parameter, as callers across a module boundary see it.
class IkxPluginParameter : public IUnknown {
public:
    virtual bool GetAsBoolean() = 0;                          // 3
    virtual const QMetaObject *GetAsClass() = 0;              // 4
    virtual Currency GetAsCurrency() = 0;                     // 5
    virtual TDateTime GetAsDateTime() = 0;                    // 6
    virtual double GetAsFloat() = 0;                          // 7
    virtual std::int32_t GetAsInteger() = 0;                  // 8
    virtual IUnknown *GetAsInterface() = 0;                   // 9
    virtual TObject *GetAsObject() = 0;                       // 10
    virtual QString GetAsString() = 0;                        // 11
    virtual bool GetIsNull() = 0;                             // 12
    virtual QString GetName() = 0;                            // 13
    virtual TkxCommandParamType GetParamType() = 0;           // 14
    virtual bool GetRequired() = 0;                           // 15
    virtual TkxParamModeType GetParamMode() = 0;              // 16
    virtual Variant GetAsVariant() = 0;                       // 17
    virtual Variant GetValue() = 0;                           // 18
    virtual void SetAsBoolean(bool Value) = 0;                // 19
    virtual void SetAsClass(const QMetaObject *Value) = 0;    // 20
    virtual void SetAsCurrency(Currency Value) = 0;           // 21
    virtual void SetAsDateTime(TDateTime Value) = 0;          // 22
    virtual void SetAsFloat(double Value) = 0;                // 23
    virtual void SetAsInteger(std::int32_t Value) = 0;        // 24
    virtual void SetAsInterface(IUnknown *Value) = 0;         // 25
    virtual void SetAsObject(TObject *Value) = 0;             // 26
    virtual void SetAsString(const QString &Value) = 0;       // 27
    virtual void SetName(const QString &Value) = 0;           // 28
    virtual void SetParamType(TkxCommandParamType Value) = 0; // 29
    virtual void SetRequired(bool Value) = 0;                 // 30
    virtual void SetParamMode(TkxParamModeType Value) = 0;    // 31
    virtual void SetAsVariant(const Variant &Value) = 0;      // 32
    virtual void SetValue(const Variant &Value) = 0;          // 33
    virtual void Clear() = 0;                                 // 34

protected:
    ~IkxPluginParameter() = default;
};

} // namespace kx
