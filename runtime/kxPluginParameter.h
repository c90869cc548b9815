#pragma once
/// \file
/// Command parameters: typed values with null state, defaults and conversion rules.

#include "kxInterfacedCollection.h"
#include "kxPluginConst.h"
#include "kxPluginManagerIntf.h"
#include "kxTypInfo.h"

namespace kx {

class TkxPluginCommand;

/// One typed input or output value of a command.
///
/// A parameter stores a Variant value (scalar kinds), a data object or class reference (pmpData,
/// never owned) or an interface reference (pmpInterface). The typed accessors convert by a fixed
/// table; every refused access raises EConvertError "<class name> : Cannot access to data as
/// <type>" and leaves the parameter unchanged. A required parameter's DefaultValue stands in for
/// a missing Value at run time (not in the designer); the As... readers never use the default.
class KXPLUGINHOST_EXPORT TkxPluginParameter : public TInterfacedCollectionItem, public IkxPluginParameter {
    Q_OBJECT
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(kx::kxPluginManagerType::TkxCommandParamType ParamType READ GetParamType WRITE SetParamType)
    Q_PROPERTY(kx::kxPluginManagerType::TkxParamModeType ParamMode READ GetParamMode WRITE SetParamMode)
    Q_PROPERTY(bool Required READ GetRequired WRITE SetRequired)
    Q_PROPERTY(kx::Variant Value READ GetValue WRITE SetValue)
    Q_PROPERTY(kx::Variant DefaultValue READ GetDefaultValue WRITE SetDefaultValue)
    Q_CLASSINFO("kx:default:ParamType", "pmpUnknown")
    Q_CLASSINFO("kx:default:ParamMode", "pmtDefault")
    Q_CLASSINFO("kx:default:Required", "true")
public:
    /// A parameter appended to `collection` (a command's TkxPluginParameters): unnamed, type pmpUnknown,
    /// mode pmtDefault, required, null.
    explicit TkxPluginParameter(TCollection *collection);
    ~TkxPluginParameter() override;

    HRESULT QueryInterface(const TGUID &iid, void **obj) override;
    std::int32_t AddRef() override { return -1; }
    std::int32_t Release() override { return -1; }

    QString GetName() override { return FName; }
    void SetName(const QString &Value) override;
    TkxCommandParamType GetParamType() override { return FParamType; }
    /// Changes the declared type; the stored value is kept as it is.
    void SetParamType(TkxCommandParamType Value) override { FParamType = Value; }
    TkxParamModeType GetParamMode() override { return FParamMode; }
    void SetParamMode(TkxParamModeType Value) override { FParamMode = Value; }
    bool GetRequired() override { return FRequired; }
    void SetRequired(bool Value) override { FRequired = Value; }

    /// The stored value; for a required parameter without one (unassigned, not null) the default
    /// value at run time. pmpData parameters read the integer 0.
    Variant GetValue() override;
    /// Stores the value (ignored for pmpData); infers the type from it while it is pmpUnknown.
    void SetValue(const Variant &Value) override;
    /// @{
    /// The value a required parameter falls back on at run time. Setting it infers the type while it
    /// is pmpUnknown; pmpData parameters keep none (they read the integer 0).
    Variant GetDefaultValue();
    void SetDefaultValue(const Variant &Value);
    /// @}
    /// pmpData: no data object; pmpInterface: no interface; otherwise neither a value nor a default.
    bool GetIsNull() override;
    /// The same as GetIsNull.
    bool IsNull() { return GetIsNull(); }
    /// Clears the value (not the default), the data object and the interface.
    void Clear() override;

    bool GetAsBoolean() override;
    void SetAsBoolean(bool Value) override;
    const QMetaObject *GetAsClass() override;
    void SetAsClass(const QMetaObject *Value) override;
    Currency GetAsCurrency() override;
    void SetAsCurrency(Currency Value) override;
    TDateTime GetAsDateTime() override;
    void SetAsDateTime(TDateTime Value) override;
    double GetAsFloat() override;
    void SetAsFloat(double Value) override;
    std::int32_t GetAsInteger() override;
    void SetAsInteger(std::int32_t Value) override;
    IUnknown *GetAsInterface() override;
    void SetAsInterface(IUnknown *Value) override;
    TObject *GetAsObject() override;
    void SetAsObject(TObject *Value) override;
    QString GetAsString() override;
    void SetAsString(const QString &Value) override;
    Variant GetAsVariant() override;
    void SetAsVariant(const Variant &Value) override;

    /// The name, or the class name when it is empty.
    QString GetDisplayName() const override;
    /// The command whose parameter collection holds this parameter, or null.
    TkxPluginCommand *Command() const;
    /// Whether the plugin owning this parameter's command is open in the designer.
    bool InDesigner() const;

    /// The type a value of `v`'s kind gives an untyped parameter.
    static TkxCommandParamType InferParamType(const Variant &v);

protected:
    /// Into another parameter: name, type, mode, required flag, value (through GetValue, so a
    /// default stands in), data object and interface. The default value is not copied.
    void AssignTo(TPersistent *dest) override;

private:
    [[noreturn]] void ConvertError(TkxTextId id) const;
    void SetInterface(IUnknown *value);

    QObject *FDataObject = nullptr;             // Not owned.
    const QMetaObject *FDataClass = nullptr;    // The class-reference use of the data slot.
    IUnknown *FDataInterface = nullptr;         // Counted through AddRef/Release.
    QString FName;
    bool FIsNull = true;
    TkxCommandParamType FParamType = pmpUnknown;
    TkxParamModeType FParamMode = pmtDefault;
    bool FRequired = true;
    Variant FValue;
    Variant FDefaultValue;
};

/// The parameters of a command, owned by it.
class KXPLUGINHOST_EXPORT TkxPluginParameters : public TCollection {
    Q_OBJECT
public:
    /// The parameters of `APluginCommand`, which owns them.
    explicit TkxPluginParameters(TkxPluginCommand *APluginCommand);
    ~TkxPluginParameters() override;

    /// A new parameter at the end.
    TkxPluginParameter *Add() { return static_cast<TkxPluginParameter *>(TCollection::Add()); }
    /// By collection identifier (not position); null when none.
    TkxPluginParameter *FindItemID(int ID) const { return static_cast<TkxPluginParameter *>(TCollection::FindItemID(ID)); }
    /// The parameter at `Index`; EListError outside the collection.
    TkxPluginParameter *Items(int Index) const { return static_cast<TkxPluginParameter *>(TCollection::Items(Index)); }
    /// Copies `Value` into the parameter at `Index` (Assign).
    void SetItems(int Index, TkxPluginParameter *Value) { TCollection::SetItems(Index, Value); }
    /// The parameter at position ID; EListError outside the collection.
    TkxPluginParameter *ParameterByID(int ID) const { return Items(ID); }
    /// ParameterByID for callers across a module boundary: `aParam` is cleared first.
    void ParameterByID(int ID, IkxPluginParameter *&aParam) const;
    /// The first parameter with that name (ignoring case), or null.
    TkxPluginParameter *ParameterByName(const QString &aName) const;
    /// ParameterByName for callers across a module boundary: `aParam` is cleared first and stays
    /// null when there is no such parameter.
    void ParameterByName(const QString &aName, IkxPluginParameter *&aParam) const;
    /// The command the parameters belong to.
    TkxPluginCommand *PluginCommand() const { return FPluginCommand; }
    TPersistent *GetOwner() const override;

private:
    TkxPluginCommand *FPluginCommand;  // Not owned.
};

/// @name Checking parameter values given as text
/// For hosts that take command input as text (a command line, a form). They work through the
/// parameter and command interfaces only, so they serve the commands of library plugins, whose
/// parameters live in the module's own copy of the runtime, as well as package plugins.
/// @{

/// What a parameter of that type takes, as the checks below describe it ("True or False").
KXPLUGINHOST_EXPORT QString kxParamTypeText(TkxCommandParamType aType);

/// Whether `aText` reads as a value of `aParam`'s type: an integer in 32 bits, a finite number (the
/// locale's decimal separator or "."), True/False or a number for a boolean, a date and time in
/// the platform's range; any text for string, variant and special parameters. Unknown, data and
/// interface parameters take no text. When it does not read, `aReason` names the parameter, the
/// kind it takes and the text, and the result is false.
KXPLUGINHOST_EXPORT bool kxCheckParameterText(IkxPluginParameter *aParam, const QString &aText, QString &aReason);

/// Checks `aText` as kxCheckParameterText does; when it reads, stores the value read through the
/// parameter's typed writer, so that any text that passes the check gives the parameter a value
/// (the text writer leaves an integer null for "-01" and a float for "0.0"). Otherwise the result
/// is false, `aReason` says why and the parameter is unchanged.
KXPLUGINHOST_EXPORT bool kxSetParameterText(IkxPluginParameter *aParam, const QString &aText, QString &aReason);

/// Whether every required input parameter of `aCommand` (any mode but pmtOut) has a value or a
/// default. When not, `aReason` names each missing one with the kind it takes, one line each.
KXPLUGINHOST_EXPORT bool kxCheckRequiredParameters(IkxPluginCommand *aCommand, QString &aReason);

/// @}

} // namespace kx
