// Reading objects: finding an object's `class` element and applying what it stores.

#include "kxXMLSerializer_p.h"

#include "kxBase64_p.h"
#include "kxQtValueText_p.h"
#include "kxXMLObjects_p.h"
#include "kxXMLText_p.h"

#include "kxCollection.h"
#include "kxStringList.h"

#include <QBuffer>
#include <QVarLengthArray>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace kx {

using namespace xs;

namespace {

// Qt's UTF-8 decoder drops a byte-order mark at the start of the bytes; in a stored value it is
// a character like any other, so it is kept.
QString ValueText(const char *utf8)
{
    if (std::strncmp(utf8, "\xEF\xBB\xBF", 3) == 0)
        return QChar(char16_t(0xFEFF)) + QString::fromUtf8(utf8 + 3);
    return QString::fromUtf8(utf8);
}


QString CollectionItemName(int index)
{
    return QStringLiteral("Item_") + QString::number(index);
}

// The values a property of an integral type can hold; false for a type that holds every value of
// 64 bits (or is not integral).
bool OrdinalRange(const TPropInfo &prop, std::int64_t &lo, std::int64_t &hi)
{
    const QMetaType type = prop.Prop.metaType();
    switch (type.id()) {
    case QMetaType::Int: lo = INT32_MIN; hi = INT32_MAX; return true;
    case QMetaType::UInt: lo = 0; hi = UINT32_MAX; return true;
    case QMetaType::Short: lo = SHRT_MIN; hi = SHRT_MAX; return true;
    case QMetaType::UShort: lo = 0; hi = USHRT_MAX; return true;
    case QMetaType::Char: lo = CHAR_MIN; hi = CHAR_MAX; return true;
    case QMetaType::SChar: lo = SCHAR_MIN; hi = SCHAR_MAX; return true;
    case QMetaType::UChar: lo = 0; hi = UCHAR_MAX; return true;
    case QMetaType::QChar: lo = 0; hi = 0xFFFF; return true;
    case QMetaType::ULong: case QMetaType::ULongLong: lo = 0; hi = INT64_MAX; return true;
    case QMetaType::Long: case QMetaType::LongLong: return false;
    default: break;
    }
    // Enumerations and flags by the size of their type.
    const qsizetype size = type.sizeOf();
    if (!(type.flags() & QMetaType::IsEnumeration) || size <= 0 || size >= 8)
        return false;
    const int bits = int(size) * 8;
    if (type.flags() & QMetaType::IsUnsignedEnumeration) {
        lo = 0;
        hi = (std::int64_t(1) << bits) - 1;
    } else {
        lo = -(std::int64_t(1) << (bits - 1));
        hi = (std::int64_t(1) << (bits - 1)) - 1;
    }
    return true;
}

// Refuses an integer the property cannot hold: it would be cut to the property's width.
void CheckOrdinal(const TPropInfo &prop, std::int64_t value)
{
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    if (OrdinalRange(prop, lo, hi) && (value < lo || value > hi))
        throw EConvertError(QStringLiteral("%1 is outside the range of property %2 (%3 to %4)")
                                .arg(value)
                                .arg(prop.Name)
                                .arg(lo)
                                .arg(hi));
}

// Refuses a finite number too large for a single-precision property (it would become infinite).
void CheckFloat(const TPropInfo &prop, double value)
{
    if (prop.Prop.metaType().id() == QMetaType::Float && std::isfinite(value) && std::fabs(value) > FLT_MAX)
        throw EConvertError(QStringLiteral("%1 is outside the range of property %2").arg(value).arg(prop.Name));
}

// Sets an integral property, refusing a value it cannot hold.
void SetOrdinal(QObject *obj, const TPropInfo &prop, std::int64_t value)
{
    CheckOrdinal(prop, value);
    SetOrdProp(obj, prop, value);
}

// Whether an object-valued property can hold a component: its class is a component class, a base
// of them (QObject, TPersistent), or a Qt class outside the persistent classes.
bool CanHoldComponent(const TPropInfo &prop)
{
    const QMetaObject *cls = prop.Prop.metaType().metaObject();
    if (!cls)
        return false;
    return InheritsFrom(cls, &TComponent::staticMetaObject) || InheritsFrom(&TComponent::staticMetaObject, cls) ||
           !InheritsFrom(cls, &TPersistent::staticMetaObject);
}

// The ordinal an "Enumeration" text names: a member name ("A|B" for flags, "True"/"False" for
// booleans) or the number of a member. Anything else is refused.
std::int64_t EnumerationOrdinal(const TPropInfo &prop, const QString &text)
{
    const QString t = Trim(text);
    if (prop.Enum.isValid() && prop.Enum.isFlag()) {
        bool ok = false;
        const int value = prop.Enum.keysToValue(t.toLatin1().constData(), &ok);
        if (ok)
            return value;
    } else {
        const int value = GetEnumValue(prop, t);
        if (value >= 0)
            return value;
    }
    bool ok = false;
    const qlonglong number = t.toLongLong(&ok);
    if (ok) {
        const bool member = prop.Enum.isValid() ? (prop.Enum.isFlag() || prop.Enum.valueToKey(int(number)) != nullptr)
                                                : number == 0 || number == 1;
        if (member)
            return number;
    }
    throw EConvertError(QStringLiteral("'%1' is not a value of property %2").arg(text, prop.Name));
}

// Sets an enumeration property to an ordinal; a flags property to any combination of its flags.
void SetEnumOrdinal(QObject *obj, const TPropInfo &prop, std::int64_t ordinal)
{
    if (!prop.Enum.isValid() || !prop.Enum.isFlag()) {
        SetOrdProp(obj, prop, ordinal);
        return;
    }
    CheckOrdinal(prop, ordinal);
    if (!prop.IsWritable() || !prop.Prop.write(obj, QVariant(int(ordinal))))
        throw EConvertError(QStringLiteral("Invalid property value %1 for %2").arg(ordinal).arg(prop.Name));
}

// Sets a property from a value converted from its stored text.
void SetValue(QObject *obj, const TPropInfo &prop, const Variant &value)
{
    switch (prop.Kind) {
    case tkEnumeration:
        if (prop.Prop.metaType().id() == QMetaType::Bool)
            SetOrdProp(obj, prop, value.ToBool() ? 1 : 0);
        else if (value.IsStr())
            SetEnumProp(obj, prop, value.ToString());
        else
            SetEnumOrdinal(obj, prop, value.ToInt64());
        return;
    case tkSet:
        if (value.IsStr())
            SetSetProp(obj, prop, value.ToString());
        else
            SetOrdinal(obj, prop, value.ToInt64());
        return;
    case tkChar: case tkWChar:
        if (value.IsStr()) {
            const QString s = value.ToString();
            SetOrdProp(obj, prop, s.isEmpty() ? 0 : s.at(0).unicode());
        } else {
            SetOrdinal(obj, prop, value.ToInt64());
        }
        return;
    case tkInteger: case tkInt64:
        SetOrdinal(obj, prop, value.ToInt64());
        return;
    case tkFloat: {
        const double v = value.ToDouble();
        CheckFloat(prop, v);
        SetFloatProp(obj, prop, v);
        return;
    }
    case tkString: case tkLString: case tkWString: case tkUString:
        SetStrProp(obj, prop, value.ToString());
        return;
    case tkVariant:
        SetVariantProp(obj, prop, value);
        return;
    case tkUnknown:
        if (HasQtValueText(prop.Prop.metaType())) {
            const QVariant v = QtValueFromText(value.ToString(), prop.Prop.metaType());
            if (!prop.Prop.write(obj, v))
                throw EConvertError(QStringLiteral("Invalid value for property %1").arg(prop.Name));
            return;
        }
        break;
    case tkClass:
        throw EConvertError(QStringLiteral("Property %1 holds an object, not a value").arg(prop.Name));
    default:
        break;
    }
    throw EPropertyError(QStringLiteral("Invalid property type: %1").arg(QString::fromLatin1(prop.Prop.typeName())));
}

bool IsAncestorOrSelf(const QObject *ancestor, const QObject *obj)
{
    for (; obj; obj = obj->parent())
        if (obj == ancestor)
            return true;
    return false;
}

} // namespace

XSReader::ClassEntry &XSReader::Class(const QObject *obj)
{
    auto it = m_classes.find(obj->metaObject());
    if (it != m_classes.end())
        return it->second;
    ClassEntry entry;
    entry.className = ClassNameOf(obj).toUtf8();
    for (const TPropInfo *p : PublishedProps(obj)) {
        entry.byName.insert(p->Name.toUtf8(), p);
        if (p->Kind == tkInteger || p->Kind == tkChar || p->Kind == tkWChar || p->Kind == tkEnumeration || p->Kind == tkSet)
            entry.restorable.append(p);
    }
    std::stable_sort(entry.restorable.begin(), entry.restorable.end(), [](const TPropInfo *a, const TPropInfo *b) {
        return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
    });
    return m_classes.emplace(obj->metaObject(), std::move(entry)).first->second;
}

XSReader::PositionMemo *XSReader::Memo(ClassEntry &entry, size_t position)
{
    // Elements far down a long list are looked up each time rather than remembered.
    constexpr size_t kRemembered = 256;
    if (position >= kRemembered)
        return nullptr;
    if (position >= entry.byPosition.size())
        entry.byPosition.resize(position + 1);
    return &entry.byPosition[position];
}

const TPropInfo *XSReader::PropertyNamed(ClassEntry &entry, size_t position, const char *rawName)
{
    PositionMemo *memo = Memo(entry, position);
    if (memo && memo->named && std::strcmp(memo->name.constData(), rawName) == 0)
        return memo->prop;
    const QByteArray key(rawName);
    const TPropInfo *prop = entry.byName.value(key);
    if (memo) {
        memo->name = key;
        memo->prop = prop;
        memo->named = true;
    }
    return prop;
}

XSReader::StoredType XSReader::TypeAt(ClassEntry &entry, size_t position, const char *typeName)
{
    PositionMemo *memo = Memo(entry, position);
    if (memo && memo->typed && std::strcmp(memo->type.constData(), typeName) == 0)
        return memo->stored;
    const StoredType stored = ClassifyType(typeName);
    if (memo) {
        memo->type = QByteArray(typeName);
        memo->stored = stored;
        memo->typed = true;
    }
    return stored;
}

XSReader::StoredType XSReader::ClassifyType(const char *type)
{
    if (XSSameWord(type, "Object"))
        return {ValueKind::Object};
    if (XSSameWord(type, "ObjectLink"))
        return {ValueKind::ObjectLink};
    if (XSSameWord(type, "Enumeration"))
        return {ValueKind::Enumeration};
    if (XSSameWord(type, "Special"))
        return {ValueKind::Special};
    return {ValueKind::Value, XMLVarTypeFromNameC(type)};
}

TXMLNode XSReader::FindNode(const QString &name) const
{
    // Depth-first, children in document order, without recursion (documents may nest deeply).
    const QByteArray wanted = name.toUtf8();
    const TXMLNode root = m_s.XMLData().document_element();
    TXMLNode node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            if (std::strcmp(node.name(), "class") == 0 && wanted == node.attribute("name").value())
                return node;
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            if (node == root)
                return TXMLNode();
        }
        if (node)
            node = node.next_sibling();
    }
    return TXMLNode();
}

TXMLNode XSReader::LoadObject(QObject *aInstance, const QString &aNodeName, TXMLNode aParentNode)
{
    if (!aInstance)
        return TXMLNode();
    m_s.EnsureDocument();
    QString name = aNodeName;
    if (name.isEmpty() && IsComponent(aInstance))
        name = ComponentName(aInstance);
    if (name.isEmpty())
        return TXMLNode();
    TXMLNode container = aParentNode;
    if (!container) {
        const TXMLNode found = FindNode(name);
        container = found ? found.parent() : m_s.XMLData().document_element();
    }
    return LoadClass(container, aInstance, name);
}

TXMLNode XSReader::LoadComponent(QObject *aComponent, const QString &aNodeName, TXMLNode aParentNode)
{
    if (!aComponent)
        return TXMLNode();
    const TXMLNode node = LoadObject(aComponent, aNodeName, aParentNode);
    if (node)
        LoadOwnedComponents(aComponent, node);
    return node;
}

void XSReader::LoadOwnedComponents(QObject *aComponent, TXMLNode node)
{
    const QList<QObject *> owned = OwnedComponents(aComponent);
    if (owned.isEmpty())
        return;
    const TXMLNode components = node.child("components");
    if (!components)
        return;
    const XSClassIndex index(components);
    for (QObject *child : owned) {
        const QString name = ComponentName(child);
        if (name.isEmpty())
            continue;
        if (const TXMLNode childNode = LoadClass(components, child, name, &index))
            LoadOwnedComponents(child, childNode);
    }
}

TXMLNode XSReader::LoadClass(TXMLNode element, QObject *obj, const QString &name, const XSClassIndex *index)
{
    if (!element)
        return TXMLNode();
    const QByteArray &className = Class(obj).className;
    TXMLNode found;
    if (index) {
        found = index->Find(className, name.toUtf8());
    } else {
        const QString classText = QString::fromUtf8(className);
        for (TXMLNode c = element.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element && XSSameWord(c.name(), "class") &&
                XSSameText(c.attribute("classname").value(), classText) && XSSameText(c.attribute("name").value(), name)) {
                found = c;
                break;
            }
        }
    }
    if (found)
        LoadSingleClass(found, obj, name);
    return found;
}

void XSReader::LoadSingleClass(TXMLNode element, QObject *obj, const QString &name)
{
    // Objects that hold each other have no end; a document that nests an object's element inside
    // its own is refused rather than followed as deep as it goes.
    if (m_loading.contains(obj))
        throw EXSSerializationException(QStringLiteral("Object %1 (%2) is already being loaded at %3")
                                            .arg(name, ClassNameOf(obj), ElementPath(element)),
                                        ElementPath(element));
    const XSNesting nesting(m_loading, obj);
    if (m_s.OnStartObjectLoad) {
        bool skip = false;
        m_s.OnStartObjectLoad(&m_s, obj, name, element, skip);
        if (skip)
            return;
    }
    LoadObjectProperties(element, obj, name);
    // Owned components are loaded by LoadComponent, which knows the objects to load them into.
    LoadSpecialClasses(element, obj);
    if (m_s.OnEndObjectLoad)
        m_s.OnEndObjectLoad(&m_s, obj, name, element);
}

void XSReader::ApplyParent(QObject *obj, TXMLNode child)
{
    QObject *parent = ResolveComponentReference(Trim(QString::fromUtf8(child.text().get())), obj);
    // A control never moves into itself or below itself.
    if (!parent || !parent->isWidgetType() || parent == obj->parent() || IsAncestorOrSelf(obj, parent))
        return;
    if (TXMLSerializer::TControlParentHandler handler = TXMLSerializer::ControlParentHandler())
        handler(obj, parent);
}

void XSReader::LoadObjectProperties(TXMLNode element, QObject *obj, const QString &objectName)
{
    const TXMLNode properties = element.child("properties");
    if (!properties)
        return;
    ClassEntry &entry = Class(obj);
    // The properties applied, which RestoreDefaultValues leaves alone.
    QVarLengthArray<const TPropInfo *, 32> applied;
    bool parentApplied = false;
    // The children as they are now: handlers may change the document.
    QVarLengthArray<TXMLNode, 32> children;
    for (TXMLNode c = properties.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            children.append(c);

    size_t position = 0;
    for (const TXMLNode child : children) {
        // Both attributes in one pass; the first of a repeated attribute counts.
        const char *rawName = nullptr;
        const char *typeName = nullptr;
        for (pugi::xml_attribute a = child.first_attribute(); a && !(rawName && typeName); a = a.next_attribute()) {
            const char *attrName = a.name();
            if (!rawName && std::strcmp(attrName, "name") == 0)
                rawName = a.value();
            else if (!typeName && std::strcmp(attrName, "type") == 0)
                typeName = a.value();
        }
        if (!rawName)
            rawName = "";
        const size_t at = position++;
        const StoredType type = TypeAt(entry, at, typeName ? typeName : "");
        if (type.kind == ValueKind::Special && IsControl(obj) &&
            Trim(QString::fromUtf8(rawName)).compare(QLatin1String("Parent"), Qt::CaseInsensitive) == 0) {
            ApplyParent(obj, child);
            parentApplied = true;
            continue;
        }
        // The exact name first (what the writer writes), then trimmed and ignoring case.
        const TPropInfo *prop = PropertyNamed(entry, at, rawName);
        if (!prop) {
            const QString name = Trim(QString::fromUtf8(rawName));
            if (name.isEmpty())
                continue;
            prop = FindPublishedProp(obj, name);
        }
        const bool isObject = type.kind == ValueKind::Object;
        // A name the class does not publish (a property of a newer or older version of the class)
        // or cannot set is passed over; the other values still apply.
        if (!prop || (!prop->IsWritable() && !(isObject && prop->Kind == tkClass)))
            continue;
        if (m_s.OnStartPropertyLoad) {
            bool skip = false;
            m_s.OnStartPropertyLoad(&m_s, obj, objectName, prop->Name, child, skip);
            if (skip)
                continue;
        }
        if (isObject) {
            // The object is filled in place, never replaced; it is found under the name it was
            // written with (its own name when it is a named component).
            if (QObject *current = prop->Kind == tkClass ? GetObjectProp(obj, *prop) : nullptr) {
                const QString own = IsComponent(current) ? ComponentName(current) : QString();
                LoadClass(child, current, own.isEmpty() ? prop->Name : own);
            }
            applied.append(prop);
            continue;
        }
        try {
            if (!child.text())
                continue;
            ApplyValue(obj, *prop, type, child);
            applied.append(prop);
        } catch (const std::exception &e) {
            if (m_s.StorageOptions().Contains(soIgnoreSetPropertyError))
                continue;
            bool handled = false;
            if (m_s.OnSetPropertyError)
                m_s.OnSetPropertyError(&m_s, prop->Name, child, e, handled);
            if (!handled)
                throw EXSSetPropertyException(XSMessages::SCannotSetProperty, ElementPath(child), prop->Name,
                                              ExceptionMessage(e));
        }
    }
    if (m_s.StorageOptions().Contains(soResetDefaultValues)) {
        RestoreDefaultValues(obj, [&](const TPropInfo *p) {
            return std::find(applied.begin(), applied.end(), p) != applied.end() ||
                   (parentApplied && p->Name.compare(QLatin1String("Parent"), Qt::CaseInsensitive) == 0);
        });
    }
}

bool XSReader::ApplyPlainValue(QObject *obj, const TPropInfo &prop, std::uint16_t code, const char *text)
{
    // The forms the writer produces, read without the general conversions; anything else (and
    // every failure) takes the general path, which also makes the error messages.
    switch (code) {
    case varInteger: case varInt64: case varSmallint: case varShortInt: case varByte: case varWord: case varLongWord: {
        if (prop.Kind != tkInteger && prop.Kind != tkInt64)
            return false;
        std::int64_t v = 0;
        const size_t n = std::strlen(text);
        const auto r = std::from_chars(text, text + n, v);
        if (r.ec != std::errc() || r.ptr != text + n)
            return false;
        if (code == varInteger && (v < INT32_MIN || v > INT32_MAX))
            return false;
        if (code != varInteger && code != varInt64)
            return false;
        // The common property types are written as they are, without a conversion.
        switch (prop.Prop.metaType().id()) {
        case QMetaType::Int:
            if (v < INT32_MIN || v > INT32_MAX)
                return false;
            WriteDirect<int>(obj, prop, int(v));
            return true;
        case QMetaType::LongLong:
            WriteDirect<qlonglong>(obj, prop, v);
            return true;
        default:
            SetOrdinal(obj, prop, v);
            return true;
        }
    }
    case varDouble: {
        double v = 0;
        if (prop.Kind != tkFloat || !m_s.XMLSettings()->XSNormalization() || !SoapParseFloat(text, std::strlen(text), v))
            return false;
        if (prop.Prop.metaType().id() == QMetaType::Double) {
            WriteDirect<double>(obj, prop, v);
        } else {
            CheckFloat(prop, v);
            SetFloatProp(obj, prop, v);
        }
        return true;
    }
    case varUString: case varString: case varOleStr:
        if (prop.Prop.metaType().id() != QMetaType::QString)
            return false;
        WriteDirect<QString>(obj, prop, ValueText(text));
        return true;
    default:
        return false;
    }
}

void XSReader::ApplyValue(QObject *obj, const TPropInfo &prop, StoredType type, TXMLNode child)
{
    const char *raw = child.text().get();
    if (type.kind == ValueKind::Enumeration) {
        // Member names are matched exactly first, then through the general lookup.
        if (prop.Enum.isValid() && !prop.Enum.isFlag()) {
            bool ok = false;
            const int value = prop.Enum.keyToValue(raw, &ok);
            if (ok) {
                // A member's value needs no range check: written as the enumeration type it is.
                const QMetaType t = prop.Prop.metaType();
                if (t.flags().testFlag(QMetaType::IsEnumeration) && t.sizeOf() == sizeof(std::int32_t))
                    WriteDirect<std::int32_t>(obj, prop, value);
                else
                    SetOrdProp(obj, prop, value);
                return;
            }
        } else if (!prop.Enum.isValid() && prop.Prop.metaType().id() == QMetaType::Bool) {
            if (XSSameWord(raw, "True") || XSSameWord(raw, "False")) {
                WriteDirect<bool>(obj, prop, XSSameWord(raw, "True"));
                return;
            }
        }
        SetEnumOrdinal(obj, prop, EnumerationOrdinal(prop, QString::fromUtf8(raw)));
        return;
    }
    if (type.kind == ValueKind::ObjectLink) {
        if (prop.Kind != tkClass)
            throw EConvertError(QStringLiteral("Property %1 holds no object").arg(prop.Name));
        // A link names a component: an object of another kind (a font, a string list) is never
        // replaced, nor is a property filled that cannot hold a component.
        QObject *current = GetObjectProp(obj, prop);
        if (current ? !IsComponent(current) : !CanHoldComponent(prop))
            return;
        const QString text = QString::fromUtf8(raw);
        QObject *target = nullptr;
        if (current) {
            // A name that is gone clears the link.
            target = ResolveComponentReference(text, current);
        } else {
            // Nothing to start from: the name is looked up among the components the object owns,
            // then among those its owner owns. When none is found the property stays empty; its
            // setter is not called with nothing.
            target = text.contains(QLatin1Char('.')) ? nullptr : FindOwnedComponent(obj, text);
            if (!target)
                target = ResolveComponentReference(text, obj);
            if (!target)
                return;
        }
        SetObjectProp(obj, prop, target);
        return;
    }
    if (ApplyPlainValue(obj, prop, type.code, raw))
        return;
    SetValue(obj, prop, m_s.StringToVar(ValueText(raw), type.code));
}

void XSReader::LoadSpecialClasses(TXMLNode element, QObject *obj)
{
    const TxsSpecialClassType special = m_s.SpecialClasses();
    if (special.Empty())
        return;
    if (special.Contains(scTCollection)) {
        if (auto *collection = qobject_cast<TCollection *>(obj)) {
            // Items are neither created nor deleted: stored items beyond the collection's count
            // are passed over, items beyond the stored ones keep their values.
            const TXMLNode customData = element.child("customdata");
            if (customData) {
                const XSClassIndex index(customData);
                for (int i = 0; i < collection->Count(); ++i)
                    LoadClass(customData, collection->Items(i), CollectionItemName(i), &index);
            }
            return;
        }
    }
    if (special.Contains(scTStrings)) {
        if (auto *strings = qobject_cast<TStringList *>(obj)) {
            const TXMLNode customData = element.child("customdata");
            for (TXMLNode c = customData.child("property"); c; c = c.next_sibling()) {
                if (c.type() == pugi::node_element && XSSameWord(c.attribute("name").value(), "Text")) {
                    strings->SetText(m_s.VarToString(Variant(ValueText(c.text().get()))));
                    break;
                }
            }
            return;
        }
    }
    if (special.Contains(scTBitmap)) {
        if (auto *picture = qobject_cast<TPicture *>(obj)) {
            const TXMLNode customData = element.child("customdata");
            const TXMLNode first = customData.first_child();
            if (!first)
                return;
            const char *text = first.type() == pugi::node_element ? first.text().get() : first.value();
            QByteArray bytes = Base64Decode(QByteArrayView(text, qsizetype(std::strlen(text))));
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            LoadBitmapFromStream(*picture->Bitmap(), buffer);
        }
    }
}

void XSReader::RestoreDefaultValues(QObject *obj, const std::function<bool(const TPropInfo *)> &ignored)
{
    for (const TPropInfo *p : Class(obj).restorable) {
        if (p->Default == NoDefault || !p->IsWritable() || ignored(p))
            continue;
        SetOrdProp(obj, *p, p->Default);
    }
}

// ---- the public entry points ----------------------------------------------------------------------

TXMLNode TXMLSerializer::LoadObject(QObject *aInstance, const QString &aNodeName, TXMLNode aParentNode)
{
    const XSPass pass(*this);
    return XSReader(*this).LoadObject(aInstance, aNodeName, aParentNode);
}

TXMLNode TXMLSerializer::LoadComponent(QObject *aComponent, const QString &aNodeName, TXMLNode aParentNode)
{
    const XSPass pass(*this);
    return XSReader(*this).LoadComponent(aComponent, aNodeName, aParentNode);
}

void TXMLSerializer::RestoreDefaultValues(QObject *aPropertyInstance, const QStringList &aIgnoreProperties)
{
    if (!aPropertyInstance)
        return;
    QSet<QString> ignore;
    for (const QString &name : aIgnoreProperties)
        ignore.insert(name.toCaseFolded());
    XSReader(*this).RestoreDefaultValues(aPropertyInstance,
                                         [&](const TPropInfo *p) { return ignore.contains(p->Name.toCaseFolded()); });
}

} // namespace kx
