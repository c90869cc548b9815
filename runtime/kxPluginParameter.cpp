/*
 * Holds one command value in whichever of three slots its parameter type selects: a Variant, an
 * object or class reference, or a counted interface. The typed writers check the type and pass
 * scalars to SetValue, which also infers a type while none is set; the typed readers check the
 * type, then the null state, then convert. Anything the type does not allow ends in ConvertError.
 * The collection at the end finds parameters by position or name and links each one to its
 * command, which is how a parameter learns whether it is in the designer.
 */
#include "kxPluginParameter.h"

#include "kxHostBoundary_p.h"
#include "kxPlugin.h"
#include "kxPluginCommand.h"
#include "kxPluginConst.h"
#include "kxPluginExceptions.h"

namespace kx {

TkxPluginParameter::TkxPluginParameter(TCollection *collection) : TInterfacedCollectionItem(collection) {}

TkxPluginParameter::~TkxPluginParameter()
{
    SetInterface(nullptr);
}

// No reference is counted for the caller, because AddRef and Release of this class do nothing but
// return -1. The lifetime is that of the collection item, so a pointer obtained here must not
// outlive the item.
HRESULT TkxPluginParameter::QueryInterface(const TGUID &iid, void **obj)
{
    if (iid == IID_IkxPluginParameter) {
        *obj = static_cast<IkxPluginParameter *>(this);
        return S_OK;
    }
    return TInterfacedCollectionItem::QueryInterface(iid, obj);
}

// Never returns. The readers rely on that: their default branches call it last and have no return
// statement after it.
void TkxPluginParameter::ConvertError(TkxTextId id) const
{
    throw EConvertError(Format(LoadResString(id), {ClassName()}));
}

// The new reference is taken before the old one is released, and the field is switched in between,
// so code that runs inside the old object's Release already sees the new value. Setting the same
// pointer again changes no count. Null just drops the held reference.
void TkxPluginParameter::SetInterface(IUnknown *value)
{
    if (value == FDataInterface)
        return;
    if (value)
        value->AddRef();
    IUnknown *old = FDataInterface;
    FDataInterface = value;
    if (old)
        old->Release();
}

void TkxPluginParameter::SetName(const QString &Value) KX_HOST_ENTRY
{
    if (Value != FName)
        FName = Value;
} KX_HOST_EXIT

TkxPluginCommand *TkxPluginParameter::Command() const
{
    // The cast gives null for a parameter held by some other kind of collection, and callers must
    // expect that.
    auto *params = qobject_cast<TkxPluginParameters *>(Collection());
    return params ? params->PluginCommand() : nullptr;
}

// Any missing link in the chain from parameter to command to plugin counts as not designing, so a
// parameter without a command gets the run-time behaviour of GetValue.
bool TkxPluginParameter::InDesigner() const
{
    TkxPluginCommand *command = Command();
    TkxPlugin *plugin = command ? command->Plugin() : nullptr;
    return plugin && plugin->ComponentState().Contains(csDesigning);
}

TkxCommandParamType TkxPluginParameter::InferParamType(const Variant &v)
{
    switch (v.VarType()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
        return pmpInteger;
    case varSingle: case varDouble: case varCurrency:
        return pmpFloat;
    case varDate:
        return pmpDateTime;
    case varOleStr: case varString: case varUString:
        return pmpString;
    case varBoolean:
        return pmpBoolean;
    // Kinds not listed, an empty variant among them, leave the parameter untyped, so the next
    // SetValue or SetDefaultValue tries again.
    default:
        return pmpUnknown;
    }
}

// ---- value, default and null state ------------------------------------------------------------

Variant TkxPluginParameter::GetValue() KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        return Variant(std::int32_t(0));
    if (FValue.IsEmpty() && FRequired && !InDesigner())
        return FDefaultValue;
    return FValue;
} KX_HOST_EXIT

void TkxPluginParameter::SetValue(const Variant &Value) KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        return;
    // Set apart from the type: storing an empty or null variant makes the value null but keeps a
    // type that is already known.
    FIsNull = Value.IsClear();
    // Inference happens once. Storing the integer 5 in an untyped parameter makes it pmpInteger;
    // storing text later replaces the value, but the type stays pmpInteger.
    if (FParamType == pmpUnknown)
        FParamType = InferParamType(Value);
    FValue = Value;
} KX_HOST_EXIT

Variant TkxPluginParameter::GetDefaultValue()
{
    return FParamType == pmpData ? Variant(std::int32_t(0)) : FDefaultValue;
}

void TkxPluginParameter::SetDefaultValue(const Variant &Value)
{
    if (FParamType == pmpData)
        return;
    if (FParamType == pmpUnknown)
        FParamType = InferParamType(Value);
    FDefaultValue = Value;
}

// For scalar kinds a default alone is enough to make the parameter non-null: with a default of 5
// and no value the result is false.
bool TkxPluginParameter::GetIsNull() KX_HOST_ENTRY
{
    switch (FParamType) {
    case pmpData: return !FDataObject && !FDataClass;
    case pmpInterface: return !FDataInterface;
    default: return (FIsNull || FValue.IsClear()) && FDefaultValue.IsClear();
    }
} KX_HOST_EXIT

void TkxPluginParameter::Clear() KX_HOST_ENTRY
{
    // For pmpData SetValue returns at once, so the slots below have to be cleared on their own.
    // Type and default survive, and a parameter with a default is therefore still not null after
    // this.
    SetValue(Variant());
    FDataObject = nullptr;
    FDataClass = nullptr;
    SetInterface(nullptr);
} KX_HOST_EXIT

// ---- readers ----------------------------------------------------------------------------------

namespace {

enum class Target { Boolean, Currency, DateTime, Float, Integer };

TkxTextId MessageOf(Target t)
{
    switch (t) {
    case Target::Boolean: return KXPLG_ERR_CONVERR_BOOL;
    case Target::Currency: return KXPLG_ERR_CONVERR_CURR;
    case Target::DateTime: return KXPLG_ERR_CONVERR_DT;
    case Target::Float: return KXPLG_ERR_CONVERR_FLOAT;
    case Target::Integer: return KXPLG_ERR_CONVERR_INT;
    }
    return KXPLG_ERR_CONVERR_VAR;
}

// "value <> 0": the variant compared with the integer 0; text must read as a number.
bool NonZero(const Variant &v)
{
    // Text is compared as a number, so "0.0" counts as zero although it is not the text "0".
    if (v.IsStr())
        return v.ToDouble() != 0.0;
    return !(v == Variant(std::int32_t(0)));
}

} // namespace


bool TkxPluginParameter::GetAsBoolean() KX_HOST_ENTRY
{
    // Comes before the null check in the scalar readers, so a data parameter is refused even when
    // its slot is empty. An interface parameter is treated differently: without an interface it
    // reads as false here, and with one it reaches the default branch and is refused.
    if (FParamType == pmpData)
        ConvertError(KXPLG_ERR_CONVERR_BOOL);
    if (IsNull())
        return false;
    switch (FParamType) {
    case pmpBoolean: return FValue.ToBool();
    case pmpInteger: case pmpFloat: case pmpVariant: return NonZero(FValue);
    case pmpString: case pmpSpecial: return StrToBool(FValue.ToString());
    default: ConvertError(MessageOf(Target::Boolean));
    }
} KX_HOST_EXIT

Currency TkxPluginParameter::GetAsCurrency() KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        ConvertError(KXPLG_ERR_CONVERR_CURR);
    if (IsNull())
        return Currency();
    switch (FParamType) {
    case pmpBoolean: case pmpInteger: case pmpFloat: case pmpVariant: return FValue.ToCurrency();
    case pmpString: case pmpSpecial: return StrToCurr(FValue.ToString());
    default: ConvertError(MessageOf(Target::Currency));
    }
} KX_HOST_EXIT

TDateTime TkxPluginParameter::GetAsDateTime() KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        ConvertError(KXPLG_ERR_CONVERR_DT);
    if (IsNull())
        return 0.0;
    double value = 0;
    switch (FParamType) {
    case pmpDateTime: case pmpFloat: value = FValue.ToDouble(); break;
    case pmpInteger: value = double(FValue.ToInt()); break;
    case pmpVariant: value = FValue.ToDateTime(); break;
    case pmpString: case pmpSpecial: return StrToDateTime(FValue.ToString());
    default: ConvertError(MessageOf(Target::DateTime));
    }
    // The range is half open: MinDateTime itself is accepted, MaxDateTime is refused.
    if (value < MinDateTime || value >= MaxDateTime)
        ConvertError(KXPLG_ERR_CONVERR_DT);
    return value;
} KX_HOST_EXIT

double TkxPluginParameter::GetAsFloat() KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        ConvertError(KXPLG_ERR_CONVERR_FLOAT);
    if (IsNull())
        return 0.0;
    switch (FParamType) {
    case pmpBoolean: case pmpInteger: case pmpFloat: case pmpVariant: return FValue.ToDouble();
    case pmpString: case pmpSpecial: return StrToFloat(FValue.ToString());
    default: ConvertError(MessageOf(Target::Float));
    }
} KX_HOST_EXIT

std::int32_t TkxPluginParameter::GetAsInteger() KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        ConvertError(KXPLG_ERR_CONVERR_INT);
    if (IsNull())
        return 0;
    switch (FParamType) {
    case pmpBoolean: case pmpInteger: case pmpFloat: case pmpVariant: return FValue.ToInt();
    case pmpString: case pmpSpecial: return StrToInt(FValue.ToString());
    default: ConvertError(MessageOf(Target::Integer));
    }
} KX_HOST_EXIT

QString TkxPluginParameter::GetAsString() KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        ConvertError(KXPLG_ERR_CONVERR_STR);
    if (IsNull())
        return QString();
    // Booleans take their own path so that the text comes from BoolToStr, the counterpart of the
    // StrToBool used by SetAsString.
    if (FParamType == pmpBoolean)
        return BoolToStr(FValue.ToBool());
    return FValue.ToString();
} KX_HOST_EXIT

Variant TkxPluginParameter::GetAsVariant() KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        ConvertError(KXPLG_ERR_CONVERR_VAR);
    return IsNull() ? Variant() : FValue;
} KX_HOST_EXIT

TObject *TkxPluginParameter::GetAsObject() KX_HOST_ENTRY
{
    if (FParamType != pmpData)
        ConvertError(KXPLG_ERR_CONVERR_OBJ);
    return FDataObject;
} KX_HOST_EXIT

const QMetaObject *TkxPluginParameter::GetAsClass() KX_HOST_ENTRY
{
    if (FParamType != pmpData)
        ConvertError(KXPLG_ERR_CONVERR_OBJ);
    // The slot holds an object or a class; for an object its class is the class reference.
    return FDataClass ? FDataClass : (FDataObject ? FDataObject->metaObject() : nullptr);
} KX_HOST_EXIT

IUnknown *TkxPluginParameter::GetAsInterface() KX_HOST_ENTRY
{
    // A data object can serve as an interface if its class implements one; otherwise the result is
    // null, not an error. In both branches the pointer is handed out without AddRef, so a caller
    // that keeps it must count its own reference.
    if (FParamType == pmpData)
        return FDataObject ? dynamic_cast<IUnknown *>(FDataObject) : nullptr;
    if (FParamType == pmpInterface)
        return FDataInterface;
    ConvertError(KXPLG_ERR_CONVERR_INTF);
} KX_HOST_EXIT

// ---- writers ----------------------------------------------------------------------------------

void TkxPluginParameter::SetAsBoolean(bool Value) KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        ConvertError(KXPLG_ERR_CONVERR_BOOL);
    // Only pmpData is refused by the scalar writers. The declared type is not otherwise compared
    // with the value: writing a boolean to a pmpString parameter stores a boolean and leaves the
    // type pmpString.
    SetValue(Variant(Value));
} KX_HOST_EXIT

void TkxPluginParameter::SetAsCurrency(Currency Value) KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        ConvertError(KXPLG_ERR_CONVERR_CURR);
    SetValue(Variant(Value));
} KX_HOST_EXIT

void TkxPluginParameter::SetAsDateTime(TDateTime Value) KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        ConvertError(KXPLG_ERR_CONVERR_DT);
    SetValue(Variant::FromDateTime(Value));
} KX_HOST_EXIT

void TkxPluginParameter::SetAsFloat(double Value) KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        ConvertError(KXPLG_ERR_CONVERR_FLOAT);
    SetValue(Variant(Value));
} KX_HOST_EXIT

void TkxPluginParameter::SetAsInteger(std::int32_t Value) KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        ConvertError(KXPLG_ERR_CONVERR_INT);
    SetValue(Variant(Value));
} KX_HOST_EXIT

void TkxPluginParameter::SetAsVariant(const Variant &Value) KX_HOST_ENTRY
{
    if (FParamType == pmpData)
        ConvertError(KXPLG_ERR_CONVERR_VAR);
    SetValue(Value);
} KX_HOST_EXIT

void TkxPluginParameter::SetAsObject(TObject *Value) KX_HOST_ENTRY
{
    if (FParamType != pmpData)
        ConvertError(KXPLG_ERR_CONVERR_OBJ);
    FDataObject = Value;
    // Object and class share one logical slot, so setting either clears the other. GetAsClass
    // prefers the class and would return a stale one if this line were missing.
    FDataClass = nullptr;
} KX_HOST_EXIT

void TkxPluginParameter::SetAsClass(const QMetaObject *Value) KX_HOST_ENTRY
{
    if (FParamType != pmpData)
        ConvertError(KXPLG_ERR_CONVERR_OBJ);
    FDataClass = Value;
    FDataObject = nullptr;
} KX_HOST_EXIT

void TkxPluginParameter::SetAsInterface(IUnknown *Value) KX_HOST_ENTRY
{
    if (FParamType != pmpInterface)
        ConvertError(KXPLG_ERR_CONVERR_INTF);
    SetInterface(Value);
} KX_HOST_EXIT

void TkxPluginParameter::SetAsString(const QString &Value) KX_HOST_ENTRY
{
    // The text is converted by the declared type, so that type must be set first: an untyped
    // parameter is refused here, whereas SetValue would infer its type.
    switch (FParamType) {
    case pmpBoolean:
        SetValue(Variant(StrToBool(Value)));
        break;
    case pmpDateTime:
        SetValue(Variant::FromDateTime(StrToDateTime(Value)));
        break;
    case pmpInteger: {
        // -1 doubles as the failure mark, and the comparison with the text "-1" tells a real -1
        // from a failure. "abc" gives -1, differs from "-1" and is cleared; "12" is stored as 12.
        std::int32_t v = -1;
        if (!TryStrToInt(Value, v))
            v = -1;
        SetValue(Variant(v));
        // Text that does not read as an integer leaves the parameter null.
        if (Value != QLatin1String("-1") && v == -1)
            Clear();
        break;
    }
    case pmpFloat: {
        double v = 0;
        if (!TryStrToFloat(Value, v))
            v = 0;
        SetValue(Variant(v));
        // The same scheme with 0 as the mark: "0" is kept, while "abc" ends as 0 and is cleared.
        if (Value != QLatin1String("0") && v == 0.0)
            Clear();
        break;
    }
    case pmpString: case pmpVariant: case pmpSpecial:
        SetValue(Variant(Value));
        break;
    default:
        ConvertError(KXPLG_ERR_CONVERR_STR);
    }
} KX_HOST_EXIT

// ---- copying and display ----------------------------------------------------------------------

QString TkxPluginParameter::GetDisplayName() const
{
    return FName.isEmpty() ? TInterfacedCollectionItem::GetDisplayName() : FName;
}

void TkxPluginParameter::AssignTo(TPersistent *dest)
{
    auto *target = qobject_cast<TkxPluginParameter *>(dest);
    if (!target) {
        TInterfacedCollectionItem::AssignTo(dest);
        return;
    }
    target->SetName(FName);
    // The type must be copied before the value, because the target's SetValue looks at it: it
    // ignores values for pmpData and infers a type for pmpUnknown.
    target->SetParamType(FParamType);
    target->SetParamMode(FParamMode);
    target->SetRequired(FRequired);
    // If the source is required, has no value and has the default 5, the target receives 5 as its
    // actual value, except in the designer.
    target->SetValue(GetValue());
    // Written directly, since SetAsObject and SetAsClass would refuse other types and each would
    // clear the other's field. The interface goes through SetInterface so that the target holds
    // its own reference.
    target->FDataObject = FDataObject;
    target->FDataClass = FDataClass;
    target->SetInterface(FDataInterface);
}

// ---- TkxPluginParameters ----------------------------------------------------------------------

TkxPluginParameters::TkxPluginParameters(TkxPluginCommand *APluginCommand)
    : TCollection(&TkxPluginParameter::staticMetaObject, &TCollection::MakeItem<TkxPluginParameter>),
      FPluginCommand(APluginCommand)
{
    SetPropName(QStringLiteral("Parameters"));
}

TkxPluginParameters::~TkxPluginParameters()
{
    // Done here, while the object is still a TkxPluginParameters and the command is still set, so
    // that Command() works for items being removed. In the base destructor its cast would fail.
    Clear();
    FPluginCommand = nullptr;
}

void TkxPluginParameters::ParameterByID(int ID, IkxPluginParameter *&aParam) const
{
    // Items raises an error for a position outside the collection; clearing first means the caller
    // is then left with null and not with an old pointer.
    aParam = nullptr;
    aParam = Items(ID);
}

TkxPluginParameter *TkxPluginParameters::ParameterByName(const QString &aName) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(Items(i)->GetName(), aName))
            return Items(i);
    return nullptr;
}

void TkxPluginParameters::ParameterByName(const QString &aName, IkxPluginParameter *&aParam) const
{
    aParam = nullptr;
    aParam = ParameterByName(aName);
}

TPersistent *TkxPluginParameters::GetOwner() const
{
    return FPluginCommand;
}

} // namespace kx
