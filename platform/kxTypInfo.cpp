/*
 * Describes the properties of a Qt class as a list of TPropInfo, built from its meta-object and
 * its "kx:" class infos, and uses those descriptors to read and write values. GetPropList answers
 * from a per-thread memo or from a process-wide cache guarded by a mutex, where a missing list is
 * built along with its bases'. Access by name finds the descriptor first, then switches on its
 * Kind to a typed accessor; the setters end in WriteOrThrow. References and pointers to
 * descriptors point into the cache, so they hold until the class is forgotten, which must happen
 * before another class can appear at the same address.
 */
#include "kxTypInfo.h"
#include "kxTypInfo_p.h"

#include <QMetaClassInfo>
#include <QMutex>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

namespace {

// The enumeration `type` stands for, found in its enclosing meta-object.
QMetaEnum FindEnumOfType(const QMetaType &type)
{
    // For an enumeration declared with Q_ENUM, metaObject() is that of the enclosing class or
    // namespace. Without one there is nowhere to look, and the invalid QMetaEnum tells the caller
    // so.
    const QMetaObject *scope = type.isValid() ? type.metaObject() : nullptr;
    if (!scope)
        return QMetaEnum();
    // indexOfEnumerator wants the bare name, while a metatype's name is qualified: "kx::TMyOption"
    // is cut after its last ':' to "TMyOption".
    QByteArray shortName = type.name();
    const int sep = shortName.lastIndexOf(':');
    if (sep >= 0)
        shortName = shortName.mid(sep + 1);
    const int index = scope->indexOfEnumerator(shortName.constData());
    return index >= 0 ? scope->enumerator(index) : QMetaEnum();
}

// Finds types Qt already knows by that name. An unknown name gives an invalid QMetaType, which
// FindEnumOfType turns into an invalid QMetaEnum.
QMetaEnum FindEnumByTypeName(const QByteArray &typeName)
{
    return FindEnumOfType(QMetaType::fromName(typeName));
}

// The number of a built-in type, 0 for a custom type not registered yet. Built-in types carry
// their number from the start; asking a custom type for its number would register it with Qt (a
// self-contained module registers its own copy of every such type).
int BuiltinTypeId(const QMetaType &type)
{
    return type.iface() ? type.iface()->typeId.loadRelaxed() : 0;
}

bool IsBuiltinType(const QMetaType &type, int id)
{
    return BuiltinTypeId(type) == id;
}

// Classifies by type alone: enumerations first, then object pointers, then the built-in types by
// number. A set property comes out of here as a plain integer; MakePropInfo changes it to tkSet
// once it has seen the "kx:set:" info.
TTypeKind KindOf(const QMetaProperty &prop)
{
    if (prop.isEnumType())
        return tkEnumeration;
    const QMetaType type = prop.metaType();
    if (type.flags() & QMetaType::PointerToQObject)
        return tkClass;
    switch (BuiltinTypeId(type)) {
    // A boolean counts as an enumeration with the ordinals 0 and 1. It has no QMetaEnum, so code
    // handling tkEnumeration tests for Bool or for a valid Enum before using the enumerator.
    case QMetaType::Bool:
        return tkEnumeration;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return tkInteger;
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
        return tkInt64;
    case QMetaType::Double: case QMetaType::Float:
        return tkFloat;
    case QMetaType::QString:
        return tkUString;
    case QMetaType::QChar:
        return tkWChar;
    default:
        break;
    }
    // Compared by name: each module may carry its own copy of the type's description.
    if (type.iface() && qstrcmp(type.name(), QMetaType::fromType<Variant>().name()) == 0)
        return tkVariant;
    // Catches enumeration types for which isEnumType() said no above; MakePropInfo then looks for
    // their enumerator through the metatype.
    if (type.flags() & QMetaType::IsEnumeration)
        return tkEnumeration;
    return tkUnknown;
}

// The "kx:set:", "kx:stored:" and "kx:default:" class infos of a class and its bases, read once
// per class: looking each up by its full key per property would build and compare the keys of
// every property against every class info.
class PropertyClassInfos {
public:
    enum Key { Set, Stored, Default };
    /// The rule a class info's name gives (and the property it names), if it is one.
    static bool RuleOf(const char *infoName, Key &key, const char *&prop)
    {
        static constexpr std::pair<Key, std::string_view> kPrefixes[] = {
            {Set, "kx:set:"}, {Stored, "kx:stored:"}, {Default, "kx:default:"}};
        // key and prop are written on a match alone, so they mean nothing after a false result.
        // For "kx:stored:Version" the prefix is 10 characters long and prop points at "Version"
        // inside infoName, without a copy.
        for (const auto &[k, prefix] : kPrefixes)
            if (std::strncmp(infoName, prefix.data(), prefix.size()) == 0) {
                key = k;
                prop = infoName + prefix.size();
                return true;
            }
        return false;
    }
    explicit PropertyClassInfos(const QMetaObject *cls)
    {
        // The class's own infos come before its bases' and, within a class, the last declared
        // first: the first one found for a key is the one QMetaObject::indexOfClassInfo finds.
        for (const QMetaObject *m = cls; m; m = m->superClass()) {
            // classInfoCount() includes the inherited infos and classInfoOffset() is the index of
            // the class's first own one, so the loop stays within this class and leaves the bases
            // to the outer loop.
            for (int i = m->classInfoCount() - 1; i >= m->classInfoOffset(); --i) {
                const QMetaClassInfo info = m->classInfo(i);
                Key key;
                const char *prop;
                if (RuleOf(info.name(), key, prop))
                    m_entries.push_back({key, prop, info.value()});
            }
        }
    }
    // The value for `key` of property `prop` (empty when the class declares none).
    QString Value(Key key, const char *prop) const
    {
        // The first match wins, which relies on the order the constructor filled in. A derived
        // class can therefore restate a base's rule, or cancel it with an empty value, since empty
        // reads the same as not declared. Property names are compared with case here.
        for (const Entry &e : m_entries)
            if (e.key == key && std::strcmp(e.prop, prop) == 0)
                return QString::fromUtf8(e.value);
        return QString();
    }

private:
    // Both strings point into the meta-object's own data. An instance must not outlive the module
    // that holds the class; PropListOf keeps one just for the time it builds a list.
    struct Entry {
        Key key;
        const char *prop;
        const char *value;
    };
    std::vector<Entry> m_entries;
};

// cls is the class whose list is being built, which may be derived from the one declaring prop:
// its rules and enumerations apply to inherited properties too. Kind and Enum must be settled
// before the default is parsed, because GetEnumValue and StringToSet read them from info.
TPropInfo MakePropInfo(const QMetaObject *cls, const PropertyClassInfos &infos, const QMetaProperty &prop)
{
    TPropInfo info;
    info.Prop = prop;
    info.Name = QString::fromLatin1(prop.name());
    info.Kind = KindOf(prop);
    info.DeclaringClass = prop.enclosingMetaObject();
    if (info.Kind == tkEnumeration && !IsBuiltinType(prop.metaType(), QMetaType::Bool)) {
        info.Enum = prop.enumerator();
        // The property's own type, not a lookup by name: under that name the registry may hold
        // the type of another module (a self-contained library module has its own copies).
        if (!info.Enum.isValid())
            info.Enum = FindEnumOfType(prop.metaType());
    }
    const char *name = prop.name();
    const QString setType = infos.Value(PropertyClassInfos::Set, name);
    if (!setType.isEmpty()) {
        info.Kind = tkSet;
        // An enumeration of the class itself (or a base) first: its metatype may not be
        // registered yet, so a lookup by type name alone could miss it.
        QByteArray shortName = setType.toLatin1();
        // Without a ':' lastIndexOf gives -1, so mid(0) keeps the whole name; "kx::TMyOption"
        // becomes "TMyOption".
        shortName = shortName.mid(shortName.lastIndexOf(':') + 1);
        const int index = cls->indexOfEnumerator(shortName.constData());
        info.Enum = index >= 0 ? cls->enumerator(index) : FindEnumByTypeName(setType.toLatin1());
    }
    info.StoredRule = infos.Value(PropertyClassInfos::Stored, name);
    const QString def = infos.Value(PropertyClassInfos::Default, name);
    // Tried as a number, then as "true" or "false", then as a member name or set text. With
    // members a=0, b=1 and c=2, the set default "[a,c]" gives 5. An unknown set element makes
    // StringToSet throw, which ends the building of the whole list before it reaches the cache.
    if (!def.isEmpty()) {
        bool ok = false;
        const int number = def.toInt(&ok);
        if (ok)
            info.Default = number;
        else if (def.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            info.Default = 1;
        else if (def.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            info.Default = 0;
        else if (info.Kind == tkEnumeration)
            info.Default = GetEnumValue(info, def);
        else if (info.Kind == tkSet)
            info.Default = int(StringToSet(info, def));
    }
    return info;
}

struct PropListCache {
    // Guards lists. QMutex is not recursive, so code running under it must not come back through
    // GetPropList; PropListOf calls itself for the base class instead.
    QMutex lock;
    // Ordered by address: the classes of a module being unloaded lie in its address ranges and
    // are found as runs, without a pass over every class of every other module.
    std::map<const QMetaObject *, std::shared_ptr<const QList<TPropInfo>>, std::less<>> lists;
};

PropListCache &Cache()
{
    // A function-local static is constructed on first use and its initialization is thread-safe,
    // so the cache is ready even when another static initializer asks for a list.
    static PropListCache cache;
    return cache;
}

[[noreturn]] void NoProperty(const QObject *obj, const QString &name)
{
    throw EPropertyError(QStringLiteral("Property %1 does not exist in %2").arg(name, ClassNameOf(obj)));
}

// The common end of the setters. Read-only is tested first because write() also returns false for
// it, and the caller would then get EConvertError instead of EPropertyError.
void WriteOrThrow(QObject *obj, const TPropInfo &prop, const QVariant &value)
{
    if (!prop.IsWritable())
        throw EPropertyError(QStringLiteral("Property %1 is read-only").arg(prop.Name));
    if (!prop.Prop.write(obj, value))
        throw EConvertError(QStringLiteral("Invalid value for property %1").arg(prop.Name));
}

} // namespace

void RegisterPropertyTypes(std::initializer_list<const QMetaObject *> classes)
{
    // Asking for id() is what registers a type with Qt, the very effect BuiltinTypeId avoids. The
    // loop starts at index 0, so inherited properties are covered as well.
    for (const QMetaObject *cls : classes)
        for (int i = 0; i < cls->propertyCount(); ++i)
            cls->property(i).metaType().id();
}

QStringList TPropInfo::EnumNames() const
{
    QStringList names;
    // A boolean has no enumerator to ask, so its names are fixed here, placed so that the index
    // equals the ordinal.
    if (IsBuiltinType(Prop.metaType(), QMetaType::Bool) && Kind == tkEnumeration)
        return {QStringLiteral("False"), QStringLiteral("True")};
    // key(i) takes a position in the declaration, not a member's value.
    for (int i = 0; i < Enum.keyCount(); ++i)
        names.append(QString::fromLatin1(Enum.key(i)));
    return names;
}

// Reading designed contents asks for the same class's list many times in a row: a per-thread
// memo of the last answer spares the lock. A generation counter invalidates every memo whenever
// a class is forgotten (its module unloaded; another class may later live at that address).
std::atomic<unsigned> g_propListGeneration{0};

static const QList<TPropInfo> &GetPropListLocked(const QMetaObject *cls);

const QList<TPropInfo> &GetPropList(const QMetaObject *cls)
{
    thread_local const QMetaObject *lastClass = nullptr;
    thread_local const QList<TPropInfo> *lastList = nullptr;
    // Starts at ~0u while the counter starts at 0, so a new thread's memo does not match and its
    // null lastList is not dereferenced.
    thread_local unsigned lastGeneration = ~0u;
    // Read before the lookup on purpose. If a class is forgotten in between, the memo is stamped
    // with the older number and rejected on the next call; reading it afterwards could mark a list
    // that is already gone as current.
    const unsigned generation = g_propListGeneration.load(std::memory_order_acquire);
    if (cls == lastClass && generation == lastGeneration)
        return *lastList;
    const QList<TPropInfo> &list = GetPropListLocked(cls);
    lastClass = cls;
    lastList = &list;
    lastGeneration = generation;
    return list;
}

// Whether `cls` itself declares no set, stored or default rule and no enumeration: its inherited
// properties then read exactly as in its base, whose list it can share.
static bool AddsNoPropertyRules(const QMetaObject *cls)
{
    // enumeratorCount() includes inherited enumerations, so equality with the offset means the
    // class has none of its own. One of its own matters because MakePropInfo looks up a set's
    // enumeration starting from the class itself, where it could hide a base's enumeration of the
    // same name.
    if (cls->enumeratorCount() != cls->enumeratorOffset())
        return false;
    PropertyClassInfos::Key key;
    const char *prop;
    for (int i = cls->classInfoOffset(); i < cls->classInfoCount(); ++i)
        if (PropertyClassInfos::RuleOf(cls->classInfo(i).name(), key, prop))
            return false;
    return true;
}

// The list of `cls` from the cache, built (with its bases') when missing. The cache's lock is held.
static const QList<TPropInfo> &PropListOf(PropListCache &cache, const QMetaObject *cls)
{
    if (auto it = cache.lists.find(cls); it != cache.lists.end())
        return *it->second;
    auto list = std::make_shared<QList<TPropInfo>>();
    // Property indexes run from the root class down, so starting at QObject's count leaves out
    // objectName.
    const int first = QObject::staticMetaObject.propertyCount();
    const int count = cls->propertyCount();
    int from = first;
    const QMetaObject *base = cls->superClass();
    // With no rules of its own, cls can take over the base's entries and build the rest. If
    // QObject has 1 property, the base 4 and cls 6, the base's 3 entries are copied and indexes 4
    // and 5 are built. Otherwise the inherited properties are built again from index 1, since a
    // rule in cls may concern one of them.
    if (base && base->propertyCount() > first && AddsNoPropertyRules(cls)) {
        *list = PropListOf(cache, base);  // shared until the class's own properties are added
        from = base->propertyCount();
    } else {
        list->reserve(std::max(0, count - first));
    }
    if (from < count) {
        // Collecting the infos walks the whole class hierarchy, so it is done once for the loop
        // and skipped when the class adds no properties.
        const PropertyClassInfos infos(cls);
        for (int i = from; i < count; ++i) {
            const QMetaProperty prop = cls->property(i);
            if (prop.isValid())
                list->append(MakePropInfo(cls, infos, prop));
        }
    }
    // The slot is created after the list is complete, so an exception while building leaves no
    // half-filled entry behind. The returned reference is to the list on the heap, which later
    // insertions into the map do not move.
    auto &slot = cache.lists[cls];
    slot = std::move(list);
    return *slot;
}

static const QList<TPropInfo> &GetPropListLocked(const QMetaObject *cls)
{
    PropListCache &cache = Cache();
    QMutexLocker locker(&cache.lock);
    return PropListOf(cache, cls);
}

void ForgetPropList(const QMetaObject *cls)
{
    PropListCache &cache = Cache();
    QMutexLocker locker(&cache.lock);
    // The counter moves just when an entry was really removed: a memo holds lists that came from
    // the cache, so if nothing was erased no memo has gone stale. This release pairs with the
    // acquire load in GetPropList.
    if (cache.lists.erase(cls) > 0)
        g_propListGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// The predicate runs with the cache's lock held, so it must not request a property list itself:
// that would wait for a lock its own thread holds.
void ForgetPropLists(const std::function<bool(const QMetaObject *)> &gone)
{
    PropListCache &cache = Cache();
    QMutexLocker locker(&cache.lock);
    if (std::erase_if(cache.lists, [&](const auto &entry) { return gone(entry.first); }) > 0)
        g_propListGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void ForgetPropListsIn(quintptr begin, quintptr end)
{
    PropListCache &cache = Cache();
    QMutexLocker locker(&cache.lock);
    // The range is half-open: with begin 1000 and end 2000, a class at 1000 is dropped and one at
    // 2000 stays. The keys are compared as addresses and not dereferenced here.
    const auto first = cache.lists.lower_bound(reinterpret_cast<const QMetaObject *>(begin));
    const auto last = cache.lists.lower_bound(reinterpret_cast<const QMetaObject *>(end));
    if (first != last) {
        cache.lists.erase(first, last);
        g_propListGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
}

const TPropInfo *GetPropInfo(const QMetaObject *cls, const QString &name)
{
    // Two passes, so that an exact match wins over an earlier property differing in case; in the
    // second pass the first one in list order is taken. The result points into the cached list and
    // must not be kept after the class is forgotten.
    const QList<TPropInfo> &list = GetPropList(cls);
    for (const TPropInfo &p : list)  // the exact spelling is the usual case
        if (p.Name == name)
            return &p;
    for (const TPropInfo &p : list)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const TPropInfo &PropInfoOf(const QObject *obj, const QString &name)
{
    // A null obj is handled like an unknown name. NoProperty does not return, so p is not null
    // below.
    const TPropInfo *p = obj ? GetPropInfo(obj->metaObject(), name) : nullptr;
    if (!p)
        NoProperty(obj, name);
    return *p;
}

bool IsPublishedProp(const QObject *obj, const QString &name)
{
    return obj && GetPropInfo(obj->metaObject(), name);
}

bool IsStoredProp(const QObject *obj, const TPropInfo &prop)
{
    if (prop.StoredRule.isEmpty() || prop.StoredRule.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (prop.StoredRule.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // Any other text is the name of a method without arguments returning bool. The direct
    // connection runs it in the calling thread, whichever thread the object belongs to, so the
    // answer is there when invokeMethod returns. A false result means the call could not be made.
    bool stored = true;
    const QByteArray method = prop.StoredRule.toLatin1();
    if (!QMetaObject::invokeMethod(const_cast<QObject *>(obj), method.constData(), Qt::DirectConnection,
                                   Q_RETURN_ARG(bool, stored)))
        throw EPropertyError(QStringLiteral("Stored rule %1 of property %2 cannot be called")
                                 .arg(prop.StoredRule, prop.Name));
    return stored;
}

bool IsDefaultPropValue(const QObject *obj, const TPropInfo &prop)
{
    switch (prop.Kind) {
    case tkInteger: case tkChar: case tkEnumeration: case tkSet: case tkWChar: case tkInt64:
        // NoDefault is tested before the value is read, so a property without a declared default
        // is not read at all, and one that happens to hold INT_MIN is not mistaken for being at
        // its default.
        return prop.Default != NoDefault && GetOrdProp(obj, prop) == prop.Default;
    case tkFloat:
        // Floats, text, variants and objects are compared with their empty value; a "kx:default:"
        // entry for such a property is not consulted.
        return GetFloatProp(obj, prop) == 0.0;
    case tkString: case tkLString: case tkWString: case tkUString:
        return GetStrProp(obj, prop).isEmpty();
    case tkVariant:
        return GetVariantProp(obj, prop).IsEmpty();
    case tkClass:
        return GetObjectProp(obj, prop) == nullptr;
    default:
        return false;
    }
}

std::int64_t GetOrdProp(const QObject *obj, const TPropInfo &prop)
{
    const QVariant v = prop.Prop.read(obj);
    // A character's ordinal is its UTF-16 code unit, so 'A' gives 65.
    if (IsBuiltinType(prop.Prop.metaType(), QMetaType::QChar))
        return v.toChar().unicode();
    return v.toLongLong();
}

void SetOrdProp(QObject *obj, const TPropInfo &prop, std::int64_t value)
{
    QVariant v(static_cast<qlonglong>(value));
    // Converting would let a number through that is no member, so membership is checked first:
    // with members 0 to 2, a value of 7 throws. Booleans skip this, having no valid Enum, and so
    // do sets, whose combined bits need not match a single member.
    if (prop.Kind == tkEnumeration && prop.Enum.isValid() && !prop.Enum.valueToKey(int(value)))
        throw EConvertError(QStringLiteral("Invalid property value %1 for %2").arg(value).arg(prop.Name));
    if (!v.convert(prop.Prop.metaType()))
        throw EConvertError(QStringLiteral("Invalid property value %1 for %2").arg(value).arg(prop.Name));
    WriteOrThrow(obj, prop, v);
}

QString GetStrProp(const QObject *obj, const TPropInfo &prop)
{
    return prop.Prop.read(obj).toString();
}

void SetStrProp(QObject *obj, const TPropInfo &prop, const QString &value)
{
    // No conversion is needed here: write() tries to convert the text to the property's type
    // itself, and its failure becomes EConvertError.
    WriteOrThrow(obj, prop, QVariant(value));
}

double GetFloatProp(const QObject *obj, const TPropInfo &prop)
{
    return prop.Prop.read(obj).toDouble();
}

void SetFloatProp(QObject *obj, const TPropInfo &prop, double value)
{
    QVariant v(value);
    v.convert(prop.Prop.metaType());
    WriteOrThrow(obj, prop, v);
}

Variant GetVariantProp(const QObject *obj, const TPropInfo &prop)
{
    return prop.Prop.read(obj).value<Variant>();
}

void SetVariantProp(QObject *obj, const TPropInfo &prop, const Variant &value)
{
    WriteOrThrow(obj, prop, QVariant::fromValue(value));
}

// For tkClass properties alone. The variant's data is the object pointer itself, so it is read
// through one more level of indirection; another kind of property would have its bytes taken for a
// pointer.
QObject *GetObjectProp(const QObject *obj, const TPropInfo &prop)
{
    const QVariant v = prop.Prop.read(obj);
    return v.isValid() ? *static_cast<QObject *const *>(v.constData()) : nullptr;
}

void SetObjectProp(QObject *obj, const TPropInfo &prop, QObject *value)
{
    // Copies the pointer in under the property's own pointer type without checking the object
    // behind it, so the inheritance test below must come before the write. A null value skips the
    // test and clears the reference, and the test is also skipped if the property's type has no
    // meta-object.
    QVariant v(prop.Prop.metaType(), &value);
    if (value && prop.Prop.metaType().metaObject() &&
        !InheritsFrom(value->metaObject(), prop.Prop.metaType().metaObject()))
        throw EConvertError(QStringLiteral("Invalid property value: %1 is not a %2")
                                .arg(ClassNameOf(value), ClassNameOf(prop.Prop.metaType().metaObject())));
    WriteOrThrow(obj, prop, v);
}

QString GetEnumName(const TPropInfo &prop, int ordinal)
{
    const QStringList names = prop.EnumNames();
    return ordinal >= 0 && ordinal < names.size() ? names.at(ordinal) : QString();
}

int GetEnumValue(const TPropInfo &prop, const QString &name)
{
    // Three attempts, strictest first: "ptPackage" matches in the first loop, a qualified name is
    // left to keyToValue, and "PTPACKAGE" is found by the last loop. The result is the member's
    // value, not its position. SetEnumProp takes a negative result as unknown.
    if (prop.Enum.isValid()) {
        // Exact spelling first (the usual case), then ignoring case.
        for (int i = 0; i < prop.Enum.keyCount(); ++i)
            if (QLatin1StringView(prop.Enum.key(i)) == name)
                return prop.Enum.value(i);
        bool ok = false;  // a qualified name ("Type::Key")
        const int value = prop.Enum.keyToValue(name.toLatin1().constData(), &ok);
        if (ok)
            return value;
        for (int i = 0; i < prop.Enum.keyCount(); ++i)
            if (name.compare(QLatin1String(prop.Enum.key(i)), Qt::CaseInsensitive) == 0)
                return prop.Enum.value(i);
        return -1;
    }
    // Reached without a valid enumerator. For a boolean the index of the name is the ordinal, so
    // "true" gives 1; other properties have no names here and give -1.
    const QStringList names = prop.EnumNames();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return prop.Enum.isValid() ? prop.Enum.value(i) : i;
    return -1;
}

QString GetEnumProp(const QObject *obj, const TPropInfo &prop)
{
    const std::int64_t value = GetOrdProp(obj, prop);
    // Looks the name up by value, and a value without a member gives empty text. Booleans go on to
    // GetEnumName with 0 or 1.
    if (prop.Enum.isValid()) {
        const char *key = prop.Enum.valueToKey(int(value));
        return key ? QString::fromLatin1(key) : QString();
    }
    return GetEnumName(prop, int(value));
}

void SetEnumProp(QObject *obj, const TPropInfo &prop, const QString &name)
{
    // Surrounding blanks are trimmed for the lookup, while the error message quotes the name as it
    // was passed.
    const int value = GetEnumValue(prop, Trim(name));
    if (value < 0)
        throw EConvertError(QStringLiteral("Invalid property value %1 for %2").arg(name, prop.Name));
    SetOrdProp(obj, prop, value);
}

QString SetToString(const TPropInfo &prop, std::int64_t value, bool brackets)
{
    QStringList members;
    // A member's ordinal is its bit number. With a=0, b=1 and c=2, the value 5 has bits 0 and 2
    // set and gives "[a,c]"; 0 gives "[]". Bits that belong to no member do not show in the text,
    // and ordinals outside 0 to 63 have no bit to test.
    for (int i = 0; i < prop.Enum.keyCount(); ++i) {
        const int ordinal = prop.Enum.value(i);
        if (ordinal >= 0 && ordinal < 64 && (value & (std::int64_t(1) << ordinal)))
            members.append(QString::fromLatin1(prop.Enum.key(i)));
    }
    const QString text = members.join(QLatin1Char(','));
    return brackets ? QLatin1Char('[') + text + QLatin1Char(']') : text;
}

std::int64_t StringToSet(const TPropInfo &prop, const QString &text)
{
    // The reverse of SetToString, with brackets, blanks and case optional. For a=0 and c=2, "[A,
    // c]" gives 1 | 4 = 5; empty text and "[]" give 0. Naming a member twice changes nothing, as
    // the bits are combined with OR.
    QString body = Trim(text);
    if (body.startsWith(QLatin1Char('[')))
        body = body.mid(1);
    if (body.endsWith(QLatin1Char(']')))
        body.chop(1);
    std::int64_t value = 0;
    for (const QString &part : body.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = Trim(part);
        if (name.isEmpty())
            continue;
        int ordinal = -1;
        for (int i = 0; i < prop.Enum.keyCount(); ++i)
            if (name.compare(QLatin1String(prop.Enum.key(i)), Qt::CaseInsensitive) == 0)
                ordinal = prop.Enum.value(i);
        // -1 is still there when no name matched, so unknown names and ordinals that do not fit in
        // 64 bits end in the same error. The check also keeps the shift below within range.
        if (ordinal < 0 || ordinal >= 64)
            throw EConvertError(QStringLiteral("Invalid property element: %1").arg(name));
        value |= std::int64_t(1) << ordinal;
    }
    return value;
}

QString GetSetProp(const QObject *obj, const TPropInfo &prop, bool brackets)
{
    return SetToString(prop, GetOrdProp(obj, prop), brackets);
}

void SetSetProp(QObject *obj, const TPropInfo &prop, const QString &text)
{
    // The text is parsed in full before anything is written, so an unknown element leaves the
    // property as it was.
    SetOrdProp(obj, prop, StringToSet(prop, text));
}

Variant GetPropValue(const QObject *obj, const QString &name, bool preferStrings)
{
    const TPropInfo &prop = PropInfoOf(obj, name);
    switch (prop.Kind) {
    case tkEnumeration:
        // Booleans come back as a boolean whatever preferStrings says; "True" and "False" are not
        // used here.
        if (IsBuiltinType(prop.Prop.metaType(), QMetaType::Bool))
            return Variant(prop.Prop.read(obj).toBool());
        if (preferStrings)
            return Variant(GetEnumProp(obj, prop));
        return Variant(std::int32_t(GetOrdProp(obj, prop)));
    case tkSet:
        // Set text is returned without brackets, which StringToSet accepts when it is written
        // back.
        if (preferStrings)
            return Variant(GetSetProp(obj, prop, false));
        return Variant(std::int32_t(GetOrdProp(obj, prop)));
    case tkInteger:
        return Variant(std::int32_t(GetOrdProp(obj, prop)));
    case tkInt64:
        return Variant(std::int64_t(GetOrdProp(obj, prop)));
    case tkChar: case tkWChar:
        return Variant(QString(QChar(char16_t(GetOrdProp(obj, prop)))));
    case tkFloat:
        return Variant(GetFloatProp(obj, prop));
    case tkString: case tkLString: case tkWString: case tkUString:
        return Variant(GetStrProp(obj, prop));
    case tkVariant:
        return GetVariantProp(obj, prop);
    // Object properties end up here too: they have no Variant form in this function and must be
    // read with GetObjectProp.
    default:
        throw EPropertyError(QStringLiteral("Invalid property type: %1").arg(QString::fromLatin1(prop.Prop.typeName())));
    }
}

void SetPropValue(QObject *obj, const QString &name, const Variant &value)
{
    SetPropValueOf(obj, PropInfoOf(obj, name), value);
}

// Works from a descriptor that has already been found, so no lookup by name takes place. prop must
// belong to obj's class.
void SetPropValueOf(QObject *obj, const TPropInfo &prop, const Variant &value)
{
    switch (prop.Kind) {
    case tkEnumeration:
        // Tested before IsStr(), so text given for a boolean is interpreted by ToBool() and not
        // looked up as a member name.
        if (IsBuiltinType(prop.Prop.metaType(), QMetaType::Bool)) {
            WriteOrThrow(obj, prop, QVariant(value.ToBool()));
        } else if (value.IsStr()) {
            SetEnumProp(obj, prop, value.ToString());
        } else {
            // A number still has to be a member: SetOrdProp checks it when the property has an
            // enumerator.
            SetOrdProp(obj, prop, value.ToInt64());
        }
        break;
    case tkSet:
        // Text is checked element by element, while a number goes in as a bit mask without
        // comparing its bits with the members.
        if (value.IsStr())
            SetSetProp(obj, prop, value.ToString());
        else
            SetOrdProp(obj, prop, value.ToInt64());
        break;
    case tkInteger: case tkInt64:
        SetOrdProp(obj, prop, value.ToInt64());
        break;
    case tkChar: case tkWChar: {
        // Just the first UTF-16 unit of the text is used: "AB" writes 65, and empty text writes
        // character 0.
        const QString s = value.ToString();
        SetOrdProp(obj, prop, s.isEmpty() ? 0 : s.at(0).unicode());
        break;
    }
    case tkFloat:
        SetFloatProp(obj, prop, value.ToDouble());
        break;
    case tkString: case tkLString: case tkWString: case tkUString:
        SetStrProp(obj, prop, value.ToString());
        break;
    case tkVariant:
        SetVariantProp(obj, prop, value);
        break;
    default:
        throw EPropertyError(QStringLiteral("Invalid property type: %1").arg(QString::fromLatin1(prop.Prop.typeName())));
    }
}

} // namespace kx
