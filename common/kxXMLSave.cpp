// Writing objects: the `class`, `properties`, `property`, `customdata` and `components` elements.

#include "kxXMLSerializer_p.h"

#include "kxBase64_p.h"
#include "kxQtValueText_p.h"
#include "kxXMLObjects_p.h"
#include "kxXMLText_p.h"

#include "kxCollection.h"
#include "kxStringList.h"

#include <QBuffer>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kx {

using namespace xs;

// Both words are walked in step with A to Z lowered, so "Class" matches "class". The closing test
// demands that both end together, or "class" would match "classes". Bytes of 0x80 and above are
// compared as they stand, so case outside ASCII is not ignored here.
bool XSSameWord(const char *utf8, const char *word)
{
    for (; *utf8 && *word; ++utf8, ++word) {
        char a = *utf8;
        char b = *word;
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return *utf8 == 0 && *word == 0;
}

// Unlike XSSameWord, this decodes the UTF-8 first, so that Qt can ignore case beyond ASCII, at the
// price of a QString for each call.
bool XSSameText(const char *utf8, const QString &text)
{
    return QString::fromUtf8(utf8).compare(text, Qt::CaseInsensitive) == 0;
}

namespace {

// The offset basis and prime of 64-bit FNV-1a. The hashes stay in memory and are not written to
// the document.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

bool IsAscii(const char *text)
{
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80)
            return false;
    return true;
}

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Text with case folded: ASCII letters lowered, other text through Qt's case folding.
QByteArray Folded(const char *text)
{
    if (!IsAscii(text))
        return QString::fromUtf8(text).toCaseFolded().toUtf8();
    QByteArray out(text);
    for (char &c : out)
        c = FoldAscii(c);
    return out;
}

// Continues an FNV-1a hash over the folded text and a terminating zero.
std::uint64_t HashFolded(std::uint64_t hash, const char *text)
{
    // Both branches must hash the bytes Folded would give, because texts that SameFolded calls
    // equal have to share a hash. The ASCII branch merely saves building the QByteArray.
    if (IsAscii(text)) {
        for (; *text; ++text)
            hash = (hash ^ static_cast<unsigned char>(FoldAscii(*text))) * kFnvPrime;
    } else {
        for (const char c : Folded(text))
            hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
    }
    return hash * kFnvPrime;  // the zero byte
}

// Whether two texts are the same once their case is folded.
bool SameFolded(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b) {
        // The characters before this point have already matched, so comparing the folded
        // remainders is enough. Bytes alone would not do: the Kelvin sign takes three bytes in
        // UTF-8 but folds to the one-byte "k".
        if ((static_cast<unsigned char>(*a) | static_cast<unsigned char>(*b)) >= 0x80)
            return Folded(a) == Folded(b);
        if (FoldAscii(*a) != FoldAscii(*b))
            return false;
    }
    return *a == *b;
}

} // namespace

// The index is a snapshot: `class` elements added to the container later are not found, and its
// nodes must not be removed while it is in use. A missing attribute reads as an empty text, so an
// element without a name is indexed under the empty name.
XSClassIndex::XSClassIndex(TXMLNode container)
{
    for (TXMLNode c = container.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && XSSameWord(c.name(), "class"))
            m_slots.push_back({Hash(c.attribute("classname").value(), c.attribute("name").value()), c});
    }
    // The sort has to be stable: elements with equal hashes keep their document order, and Find
    // relies on that to return the first of two elements with the same key.
    std::stable_sort(m_slots.begin(), m_slots.end(), [](const Slot &a, const Slot &b) { return a.hash < b.hash; });
}

// The zero byte hashed after each text keeps the boundary between them: "ab" with "c" and "a" with
// "bc" feed different bytes into the hash.
std::uint64_t XSClassIndex::Hash(const char *className, const char *name)
{
    return HashFolded(HashFolded(kFnvOffset, className), name);
}

QByteArray XSClassIndex::Key(const char *className, const char *name)
{
    return Folded(className) + '\0' + Folded(name);
}

TXMLNode XSClassIndex::Find(const QByteArray &className, const QByteArray &name) const
{
    const std::uint64_t hash = Hash(className.constData(), name.constData());
    // This finds the start of the run of slots with the wanted hash. The loop then compares the
    // texts themselves, since two different keys may share a hash. A null node means that nothing
    // matched.
    auto it = std::lower_bound(m_slots.begin(), m_slots.end(), hash,
                               [](const Slot &slot, std::uint64_t h) { return slot.hash < h; });
    for (; it != m_slots.end() && it->hash == hash; ++it) {
        if (SameFolded(it->node.attribute("classname").value(), className.constData()) &&
            SameFolded(it->node.attribute("name").value(), name.constData()))
            return it->node;
    }
    return TXMLNode();
}

namespace {

// XMLValueUtf8 throws on a character XML forbids, so a bad value is reported with the path of its
// element before the attribute is appended.
void SetAttribute(TXMLNode node, const char *name, const QString &value)
{
    const QByteArray utf8 = XMLValueUtf8(value, node);
    node.append_attribute(name).set_value(utf8.constData(), size_t(utf8.size()));
}

// Takes the bytes without the check of the QString overload. The callers pass class and property
// names, not values a user entered.
void SetAttribute(TXMLNode node, const char *name, const QByteArray &utf8)
{
    node.append_attribute(name).set_value(utf8.constData(), size_t(utf8.size()));
}

// An empty value adds no text node, so the element is later written in its short form.
void SetText(TXMLNode node, const char *utf8, size_t size)
{
    if (size > 0)
        node.append_child(pugi::node_pcdata).set_value(utf8, size);
}

void SetText(TXMLNode node, const QString &text)
{
    if (!text.isEmpty()) {
        const QByteArray utf8 = XMLValueUtf8(text, node);
        SetText(node, utf8.constData(), size_t(utf8.size()));
    }
}

TXMLNode AddProperty(TXMLNode parent, const QByteArray &name, const char *type, const QByteArray &className = QByteArray())
{
    TXMLNode node = parent.append_child("property");
    SetAttribute(node, "name", name);
    node.append_attribute("type").set_value(type);
    if (!className.isEmpty())
        SetAttribute(node, "class", className);
    return node;
}

// The value of a property as the document stores it; an invalid Variant type (0xFFFF) when the
// property is a Qt value type written through its own text form.
Variant ReadValue(const QObject *obj, const TPropInfo &prop)
{
    // Common types are read directly. An int property whose Kind is not tkInteger leaves this
    // switch and is read by its Kind in the next one.
    switch (prop.Prop.metaType().id()) {
    case QMetaType::Int:
        if (prop.Kind == tkInteger)
            return Variant(std::int32_t(ReadDirect<int>(obj, prop)));
        break;
    case QMetaType::LongLong:
        return Variant(std::int64_t(ReadDirect<qlonglong>(obj, prop)));
    case QMetaType::Double:
        return Variant(ReadDirect<double>(obj, prop));
    case QMetaType::QString:
        return Variant(ReadDirect<QString>(obj, prop));
    default:
        break;
    }
    switch (prop.Kind) {
    case tkInteger: case tkChar: case tkWChar: case tkSet: {
        const std::int64_t v = GetOrdProp(obj, prop);
        // As a 32-bit signed number, an unsigned value above 2147483647 would turn negative.
        // Stored as varLongWord, 4294967295 stays 4294967295.
        if (prop.Prop.metaType().id() == QMetaType::UInt)
            return Variant::Typed(varLongWord, v);
        return Variant(std::int32_t(v));
    }
    case tkInt64:
        return Variant(std::int64_t(GetOrdProp(obj, prop)));
    case tkFloat:
        return Variant(GetFloatProp(obj, prop));
    case tkString: case tkLString: case tkWString: case tkUString:
        return Variant(GetStrProp(obj, prop));
    case tkVariant:
        return GetVariantProp(obj, prop);
    default:
        // The property layer's error for kinds it has no value for.
        return GetPropValue(obj, prop.Name, false);
    }
}

// Whether a value equals the property's default and is therefore not written: text when empty,
// a variant when it holds nothing, an ordinal when it equals its declared default. A property
// without a declared default is always written.
bool IsDefault(const Variant &value, const TPropInfo &prop)
{
    switch (prop.Kind) {
    case tkString: case tkLString: case tkWString: case tkUString:
        return value.ToString().isEmpty();
    default:
        break;
    }
    if (value.IsClear())
        return prop.Kind == tkVariant;
    if (prop.Default == NoDefault)
        return false;
    try {
        // The declared default is an integer, so it is converted to the value's own type first:
        // for a boolean property, a default of 1 is compared as True. A default that cannot be
        // converted counts as different, and the value is written.
        return VarAsType(Variant(std::int32_t(prop.Default)), value.VarType()) == value;
    } catch (const std::exception &) {
        return false;
    }
}

// The text of an enumeration value: its member name ("A|B" for flags), "True" or "False" for a
// boolean, or the number of a value without a member name.
QByteArray EnumerationText(const TPropInfo &prop, std::int64_t ordinal)
{
    if (prop.Prop.metaType().id() == QMetaType::Bool)
        return ordinal ? QByteArrayLiteral("True") : QByteArrayLiteral("False");
    if (prop.Enum.isValid()) {
        if (prop.Enum.isFlag()) {
            const QByteArray keys = prop.Enum.valueToKeys(int(ordinal));
            if (!keys.isEmpty())
                return keys;
        } else if (const char *key = prop.Enum.valueToKey(int(ordinal))) {
            // Nothing is copied here: the array points at the key held by the meta object, which
            // must outlive it. WriteProperty copies the text into the document at once.
            return QByteArray::fromRawData(key, qsizetype(std::strlen(key)));
        }
    }
    return QByteArray::number(qlonglong(ordinal));
}

QString CollectionItemName(int index)
{
    return QStringLiteral("Item_") + QString::number(index);
}

} // namespace

// The entry is built for the first object of a class and reused for later ones. soSortProperties
// is looked at only while building, so a change of that option during a pass does not reorder a
// class already met.
const XSWriter::ClassEntry &XSWriter::Class(const QObject *obj)
{
    auto it = m_classes.find(obj->metaObject());
    if (it != m_classes.end())
        return it->second;
    ClassEntry entry;
    entry.className = ClassNameOf(obj).toUtf8();
    QList<const TPropInfo *> props = PublishedProps(obj);
    if (m_s.StorageOptions().Contains(soSortProperties) && props.size() > 1) {
        std::stable_sort(props.begin(), props.end(), [](const TPropInfo *a, const TPropInfo *b) {
            // Names that differ only in case are ordered by the exact comparison, so the sorted
            // order does not depend on the order of declaration.
            const int c = a->Name.compare(b->Name, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a->Name < b->Name;
        });
    }
    for (const TPropInfo *p : props)
        entry.props.append({p, p->Name.toUtf8()});
    return m_classes.emplace(obj->metaObject(), std::move(entry)).first->second;
}

// A given node name wins over the component's own. Without a parent node the element goes under
// the document's root, which is created as `classes` when the document is empty. The result is
// null for a null object, for one without a name, and for one a handler skips.
TXMLNode XSWriter::SaveObject(QObject *aInstance, const QString &aNodeName, TXMLNode aParentNode, bool aResetXML)
{
    if (!aInstance)
        return TXMLNode();
    pugi::xml_document &doc = m_s.XMLData();
    QString name = aNodeName;
    if (name.isEmpty() && IsComponent(aInstance))
        name = ComponentName(aInstance);
    TXMLNode parent = aParentNode ? aParentNode : doc.document_element();
    if (!parent)
        parent = doc.append_child("classes");
    if (aResetXML) {
        RemoveChildren(parent);
    } else if (!name.isEmpty()) {
        const QString className = ClassNameOf(aInstance);
        // Without a reset, the element with the same class name and name is removed before the new
        // one is appended, so saving Form1 twice leaves one element for it.
        for (TXMLNode c = parent.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element && XSSameWord(c.name(), "class") &&
                XSSameText(c.attribute("classname").value(), className) && XSSameText(c.attribute("name").value(), name)) {
                // The loop has to end after this call: `c` refers to a removed node, and its next
                // sibling can no longer be read.
                RemoveNode(c);
                break;
            }
        }
    }
    if (name.isEmpty())
        return TXMLNode();
    // The element carries the name it was saved under, which the next save replaces and a load
    // finds, even for a component saved under a name other than its own.
    return WriteObject(aInstance, name, parent, true);
}

TXMLNode XSWriter::SaveComponent(QObject *aComponent, const QString &aNodeName, TXMLNode aParentNode, bool aResetXML)
{
    if (!aComponent)
        return TXMLNode();
    // The owned components go inside the element just written. When a handler skips the component,
    // there is no such element and they are left out with it.
    const TXMLNode node = SaveObject(aComponent, aNodeName, aParentNode, aResetXML);
    if (node)
        SaveOwnedComponents(aComponent, node);
    return node;
}

void XSWriter::SaveOwnedComponents(QObject *aComponent, TXMLNode node)
{
    const QList<QObject *> owned = OwnedComponents(aComponent);
    if (owned.isEmpty())
        return;
    TXMLNode components = node.append_child("components");
    // The elements written so far, by class name and name: a later component with the same class
    // name and name replaces the earlier one's element, as a save under the same parent does. Our
    // components' names are unique within their owner; Qt objects' names need not be.
    const bool uniqueNames = qobject_cast<TComponent *>(aComponent) != nullptr;
    QHash<QString, TXMLNode> written;
    for (QObject *child : owned) {
        const QString name = ComponentName(child);
        if (name.isEmpty())
            continue;
        QString key;
        if (!uniqueNames) {
            key = QString::fromUtf8(XSClassIndex::Key(Class(child).className.constData(), name.toUtf8().constData()));
            // take() drops the handle from the map as the element goes, so no later lookup meets a
            // removed node.
            if (TXMLNode previous = written.take(key))
                RemoveNode(previous);
        }
        const TXMLNode childNode = WriteObject(child, name, components);
        if (!childNode)
            continue;
        if (!uniqueNames)
            written.insert(key, childNode);
        // By now the child's own element is finished and the child is off m_writing again. Its
        // components go into a further `components` element inside it, one level of recursion per
        // level of ownership.
        SaveOwnedComponents(child, childNode);
    }
}

TXMLNode XSWriter::WriteObject(QObject *obj, const QString &name, TXMLNode parent, bool givenName)
{
    // An object reached again through its own properties would be written without end.
    if (m_writing.contains(obj))
        throw EXSSerializationException(QStringLiteral("Object %1 (%2) contains itself and cannot be written at %3")
                                            .arg(name, ClassNameOf(obj), ElementPath(parent)),
                                        ElementPath(parent));
    bool skip = false;
    // The handler is asked before an element exists, hence the null node. A skip therefore leaves
    // nothing to take back.
    if (m_s.OnStartObjectSave)
        m_s.OnStartObjectSave(&m_s, obj, name, TXMLNode(), skip);
    if (skip)
        return TXMLNode();

    // The object must be registered before its properties are written, because WriteProperty calls
    // back into WriteObject for nested objects. If A holds B and B holds A, the second visit to A
    // finds it on the list and throws.
    const XSNesting nesting(m_writing, obj);

    const ClassEntry &entry = Class(obj);
    TXMLNode cls = parent.append_child("class");
    SetAttribute(cls, "classname", entry.className);
    // A nested component writes its own name; one without a name writes the name it is saved
    // under, so that it can be found again.
    const QString ownName = !givenName && IsComponent(obj) ? ComponentName(obj) : QString();
    SetAttribute(cls, "name", ownName.isEmpty() ? name : ownName);

    if (!entry.props.isEmpty()) {
        TXMLNode properties = cls.append_child("properties");
        // The parent is not a published property, so it gets an entry of its own, ahead of the
        // others and marked "Special". It holds the parent's name, not the parent.
        if (m_s.StorageOptions().Contains(soStoreParentInfo) && IsControl(obj) && obj->parent()) {
            TXMLNode parentEntry = AddProperty(properties, QByteArrayLiteral("Parent"), "Special", QByteArrayLiteral("TWinControl"));
            SetText(parentEntry, ComponentName(obj->parent()));
        }
        for (const PropEntry &prop : entry.props)
            WriteProperty(obj, prop, name, properties);
    }
    if (!m_s.SpecialClasses().Empty())
        WriteSpecial(obj, cls);
    if (m_s.OnEndObjectSave)
        m_s.OnEndObjectSave(&m_s, obj, name, cls);
    return cls;
}

// Adds at most one element. The stored check precedes the handler, so OnStartPropertySave is not
// asked about methods or unstored properties, but it is asked about values that then turn out to
// equal their default and are left out.
void XSWriter::WriteProperty(QObject *obj, const PropEntry &entry, const QString &objectName, TXMLNode properties)
{
    const TPropInfo &prop = *entry.info;
    if (prop.Kind == tkMethod || !IsStoredProp(obj, prop))
        return;
    if (m_s.OnStartPropertySave) {
        bool skip = false;
        m_s.OnStartPropertySave(&m_s, obj, objectName, prop.Name, skip);
        if (skip)
            return;
    }
    switch (prop.Kind) {
    case tkEnumeration: {
        const std::int64_t ordinal =
            prop.Prop.metaType().id() == QMetaType::Bool ? std::int64_t(ReadDirect<bool>(obj, prop)) : GetOrdProp(obj, prop);
        const Variant value = prop.Prop.metaType().id() == QMetaType::Bool ? Variant(ordinal != 0)
                                                                           : Variant(std::int32_t(ordinal));
        if (IsDefault(value, prop))
            return;
        const QByteArray text = EnumerationText(prop, ordinal);
        SetText(AddProperty(properties, entry.name, "Enumeration"), text.constData(), size_t(text.size()));
        return;
    }
    case tkClass: {
        QObject *ref = GetObjectProp(obj, prop);
        if (!ref)
            return;
        if (IsComponent(ref)) {
            // A component is linked by name when something else owns it, or when `obj` owns it and
            // can find it by name, since `components` is the place for owned ones. A form's
            // property that points at its own Button1 thus stores the text "Button1", not a second
            // copy. An owned component that cannot be found by name is written in place.
            bool link = false;
            if (ComponentOwner(ref) != obj)
                link = true;
            else if (IsComponent(obj) && FindOwnedComponent(obj, ComponentName(ref)))
                link = true;
            if (link) {
                // Without this option the reference is left out entirely; it does not turn into a
                // nested object.
                if (!m_s.StorageOptions().Contains(soIncludeObjectLinks))
                    return;
                SetText(AddProperty(properties, entry.name, "ObjectLink", Class(ref).className), ComponentName(ref));
                return;
            }
        }
        WriteObject(ref, prop.Name, AddProperty(properties, entry.name, "Object", Class(ref).className));
        return;
    }
    case tkUnknown:
        // These values bypass IsDefault, so they are written even when unchanged. A type without a
        // text form goes on to ReadValue.
        if (HasQtValueText(prop.Prop.metaType())) {
            SetText(AddProperty(properties, entry.name, "UString"), QtValueToText(prop.Prop.read(obj)));
            return;
        }
        break;
    default:
        break;
    }
    const Variant value = ReadValue(obj, prop);
    if (IsDefault(value, prop))
        return;
    const TXMLNode node = AddProperty(properties, entry.name, XMLVarTypeNameC(value.VarType()));
    // Integers and normalized doubles are written directly: their text is the same in every
    // locale.
    if (value.IsOrdinal() && value.VarType() != varBoolean && value.VarType() != varUInt64) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value.ToInt64());
        SetText(node, digits, size_t(end.ptr - digits));
        return;
    }
    if (value.VarType() == varDouble && m_s.XMLSettings()->XSNormalization()) {
        char digits[40];
        SetText(node, digits, size_t(SoapFloatToChars(value.ToDouble(), digits)));
        return;
    }
    SetText(node, m_s.VarToString(value));
}

// Adds a `customdata` element for content that the published properties do not carry. The branches
// are tried in order, and each depends on its own flag in SpecialClasses.
void XSWriter::WriteSpecial(QObject *obj, TXMLNode cls)
{
    const TxsSpecialClassType special = m_s.SpecialClasses();
    if (special.Contains(scTCollection)) {
        if (auto *collection = qobject_cast<TCollection *>(obj)) {
            TXMLNode customData = cls.append_child("customdata");
            // Items are named by position, Item_0, Item_1 and so on. They pass through
            // WriteObject, so the object handlers and the check for cycles apply to them as well.
            for (int i = 0; i < collection->Count(); ++i)
                WriteObject(collection->Items(i), CollectionItemName(i), customData);
            return;
        }
    }
    if (special.Contains(scTStrings)) {
        if (auto *strings = qobject_cast<TStringList *>(obj)) {
            TXMLNode customData = cls.append_child("customdata");
            QString text;
            // The last line gets its line break too: "a" and "b" are joined as a CR LF b CR LF.
            // That tells a list holding one empty line from an empty list.
            for (const QString &line : strings->Lines())
                text += line + QLatin1String("\r\n");
            SetText(AddProperty(customData, QByteArrayLiteral("Text"), "String"), m_s.VarToString(Variant(text)));
            return;
        }
    }
    if (special.Contains(scTBitmap)) {
        if (auto *picture = qobject_cast<TPicture *>(obj)) {
            TXMLNode customData = cls.append_child("customdata");
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            SaveBitmapToStream(*picture->Bitmap(), buffer);
            const QByteArray text = Base64Encode(buffer.data());
            customData.append_child(pugi::node_cdata).set_value(text.constData());
        }
    }
}

// ---- the public entry points ----------------------------------------------------------------------

TXMLNode TXMLSerializer::SaveObject(QObject *aInstance, const QString &aNodeName, TXMLNode aParentNode, bool aResetXML)
{
    // The check must come before the XSPass, which itself counts as a running pass. The count is
    // raised before a handler can run and is lowered again even when the save throws.
    CheckNoPass();
    const XSPass pass(*this);
    return XSWriter(*this).SaveObject(aInstance, aNodeName, aParentNode, aResetXML);
}

TXMLNode TXMLSerializer::SaveComponent(QObject *aComponent, const QString &aNodeName, TXMLNode aParentNode, bool aResetXML)
{
    CheckNoPass();
    const XSPass pass(*this);
    return XSWriter(*this).SaveComponent(aComponent, aNodeName, aParentNode, aResetXML);
}

} // namespace kx
