#pragma once
/// \file
/// Property access over Qt's meta-object system: the published properties of a class in
/// declaration order, with their kind, declared default, stored rule and enumeration names, and
/// reading and writing them as Variant, text, ordinal or object.
///
/// A class declares what Qt's Q_PROPERTY cannot express through Q_CLASSINFO entries:
/// \code
/// Q_CLASSINFO("kx:default:Enabled", "true")           // declared default of an ordinal property
/// Q_CLASSINFO("kx:default:Kind", "ptPackage")         // enumeration defaults by name or ordinal
/// Q_CLASSINFO("kx:stored:Version", "IsVersionStored") // stored rule: a Q_INVOKABLE bool method,
/// Q_CLASSINFO("kx:stored:Name", "false")              // or a constant
/// Q_CLASSINFO("kx:set:Options", "kx::TMyOption")      // an integer property holding a set of the
///                                                     // named (Q_ENUM) enumeration
/// \endcode

#include "kxPersistent.h"
#include "kxVariant.h"

#include <QList>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QStringList>

#include <climits>
#include <initializer_list>

namespace kx {

/// Kinds of published properties, numbered as the platform numbers them.
enum TTypeKind : std::uint8_t {
    tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod,
    tkWChar, tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64,
    tkDynArray, tkUString,
};

/// Marker of an ordinal property that declares no default: its value is always stored.
inline constexpr int NoDefault = INT_MIN;

/// One published property of a class.
struct KXPLATFORM_EXPORT TPropInfo {
    /// The Qt property behind it.
    QMetaProperty Prop;
    /// The property's name as published.
    QString Name;
    /// The kind the platform gives the property's type (booleans are enumerations).
    TTypeKind Kind = tkUnknown;
    /// Declared default of an ordinal property (enumerations by ordinal, booleans 0/1), or
    /// NoDefault.
    int Default = NoDefault;
    /// The stored rule: empty (always stored), "true", "false" or a method name.
    QString StoredRule;
    /// Enumeration of an enumeration or set property; invalid for booleans and other kinds.
    QMetaEnum Enum;

    /// Whether the property can be written.
    bool IsWritable() const { return Prop.isWritable(); }
    /// Names of an enumeration's members in ordinal order ("False", "True" for booleans).
    QStringList EnumNames() const;
    /// The class that declares the property.
    const QMetaObject *DeclaringClass = nullptr;
};

/// Names the types of every property of each class to Qt now, instead of on first use. The shared
/// runtime does it for its classes when it is loaded: a self-contained library plugin carries its
/// own copy of these types, and if that copy were the first Qt met, Qt would keep it after the
/// plugin is unloaded and crash on the next use (a module's own types go with it: ForgetModule).
KXPLATFORM_EXPORT void RegisterPropertyTypes(std::initializer_list<const QMetaObject *> classes);

/// Published properties of `cls`, base classes first, each class in declaration order. QObject's
/// own objectName is not part of the list (TComponent publishes it as Name).
KXPLATFORM_EXPORT const QList<TPropInfo> &GetPropList(const QMetaObject *cls);
/// The property with that name (ignoring case), or null.
KXPLATFORM_EXPORT const TPropInfo *GetPropInfo(const QMetaObject *cls, const QString &name);
/// The property with that name; EPropertyError `"Property %s does not exist"` when missing.
KXPLATFORM_EXPORT const TPropInfo &PropInfoOf(const QObject *obj, const QString &name);
/// Whether `obj`'s class publishes a property of that name (ignoring case).
KXPLATFORM_EXPORT bool IsPublishedProp(const QObject *obj, const QString &name);

/// Evaluates the property's stored rule for `obj`.
KXPLATFORM_EXPORT bool IsStoredProp(const QObject *obj, const TPropInfo &prop);
/// Whether the value equals the property's default: ordinals their declared default (never true
/// with NoDefault), text empty, floats 0, variants unassigned, objects null.
KXPLATFORM_EXPORT bool IsDefaultPropValue(const QObject *obj, const TPropInfo &prop);

/// The value of a property as Variant; enumerations and sets as names when `preferStrings`.
KXPLATFORM_EXPORT Variant GetPropValue(const QObject *obj, const QString &name, bool preferStrings = true);
/// Sets a property from a Variant; enumerations accept names or ordinals, sets "[a,b]" text or
/// their numeric value. Raises EPropertyError for unknown or read-only properties and
/// EConvertError for values of the wrong kind.
KXPLATFORM_EXPORT void SetPropValue(QObject *obj, const QString &name, const Variant &value);

/// @{
/// Reads or writes a property of the matching kind directly. Writers raise EPropertyError for a
/// read-only property and EConvertError for a value the property does not take (an ordinal that is
/// no member of its enumeration, an object of the wrong class). Ordinal covers integers,
/// characters, enumerations, booleans and sets.
KXPLATFORM_EXPORT std::int64_t GetOrdProp(const QObject *obj, const TPropInfo &prop);
KXPLATFORM_EXPORT void SetOrdProp(QObject *obj, const TPropInfo &prop, std::int64_t value);
KXPLATFORM_EXPORT QString GetStrProp(const QObject *obj, const TPropInfo &prop);
KXPLATFORM_EXPORT void SetStrProp(QObject *obj, const TPropInfo &prop, const QString &value);
KXPLATFORM_EXPORT double GetFloatProp(const QObject *obj, const TPropInfo &prop);
KXPLATFORM_EXPORT void SetFloatProp(QObject *obj, const TPropInfo &prop, double value);
KXPLATFORM_EXPORT Variant GetVariantProp(const QObject *obj, const TPropInfo &prop);
KXPLATFORM_EXPORT void SetVariantProp(QObject *obj, const TPropInfo &prop, const Variant &value);
KXPLATFORM_EXPORT QObject *GetObjectProp(const QObject *obj, const TPropInfo &prop);
KXPLATFORM_EXPORT void SetObjectProp(QObject *obj, const TPropInfo &prop, QObject *value);
/// @}
/// Member name of an enumeration property's value.
KXPLATFORM_EXPORT QString GetEnumProp(const QObject *obj, const TPropInfo &prop);
/// Sets an enumeration property by member name (ignoring case); EConvertError for an unknown name.
KXPLATFORM_EXPORT void SetEnumProp(QObject *obj, const TPropInfo &prop, const QString &name);
/// A set property as "[a,b]" text (without brackets when `brackets` is false).
KXPLATFORM_EXPORT QString GetSetProp(const QObject *obj, const TPropInfo &prop, bool brackets = true);
/// Sets a set property from "[a,b]" text; EConvertError `"Invalid property element: %s"` for an
/// unknown name.
KXPLATFORM_EXPORT void SetSetProp(QObject *obj, const TPropInfo &prop, const QString &text);

/// Name of an enumeration member by ordinal; empty when out of range.
KXPLATFORM_EXPORT QString GetEnumName(const TPropInfo &prop, int ordinal);
/// Ordinal of an enumeration member by name (ignoring case); -1 when unknown.
KXPLATFORM_EXPORT int GetEnumValue(const TPropInfo &prop, const QString &name);
/// Text "[a,b]" of a set value of the enumeration.
KXPLATFORM_EXPORT QString SetToString(const TPropInfo &prop, std::int64_t value, bool brackets = true);
/// Numeric value of a set text; EConvertError `"Invalid property element: %s"` for unknown names.
KXPLATFORM_EXPORT std::int64_t StringToSet(const TPropInfo &prop, const QString &text);

} // namespace kx

Q_DECLARE_METATYPE(kx::Variant)
