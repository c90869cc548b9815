#pragma once
// The writing and reading passes of TXMLSerializer. One pass object serves one public call and
// keeps what that call learns (sorted property lists, element indexes, the objects being
// written).

#include "XMLSerializer.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <unordered_map>
#include <vector>

namespace kx {

/// First `class` element per class name and name (both ignoring case) among an element's
/// children, for containers with many objects.
class XSClassIndex {
public:
    explicit XSClassIndex(TXMLNode container);
    TXMLNode Find(const QByteArray &className, const QByteArray &name) const;
    /// The key of a class name and a name, both in UTF-8, with case folded.
    static QByteArray Key(const char *className, const char *name);

private:
    // The elements by the hash of their key, in document order within one hash: building and
    // searching the index folds ASCII names in place, without making keys.
    struct Slot {
        std::uint64_t hash;
        TXMLNode node;
    };
    static std::uint64_t Hash(const char *className, const char *name);
    std::vector<Slot> m_slots;
};

/// Name of a variant type code as a C string (empty for codes without a name).
const char *XMLVarTypeNameC(std::uint16_t code);
/// XMLVarTypeFromName of a UTF-8 name.
std::uint16_t XMLVarTypeFromNameC(const char *name);
/// SoapFloatToStr into `out` (room for 40 characters); returns the length.
int SoapFloatToChars(double value, char *out);

/// One save or load of the serializer running: while any runs, the document cannot be replaced or
/// saved into (TXMLSerializer::CheckNoPass), since the running call holds nodes of it.
class XSPass {
public:
    explicit XSPass(TXMLSerializer &serializer) : m_s(serializer) { ++m_s.fPasses; }
    ~XSPass() { --m_s.fPasses; }
    XSPass(const XSPass &) = delete;
    XSPass &operator=(const XSPass &) = delete;

private:
    TXMLSerializer &m_s;
};

/// Keeps an object on a list of the objects being written or read while it is.
class XSNesting {
public:
    XSNesting(QList<const QObject *> &list, const QObject *obj) : m_list(list) { m_list.append(obj); }
    ~XSNesting() { m_list.removeLast(); }
    XSNesting(const XSNesting &) = delete;
    XSNesting &operator=(const XSNesting &) = delete;

private:
    QList<const QObject *> &m_list;
};

class XSWriter {
public:
    explicit XSWriter(TXMLSerializer &serializer) : m_s(serializer) {}
    TXMLNode SaveObject(QObject *aInstance, const QString &aNodeName, TXMLNode aParentNode, bool aResetXML);
    TXMLNode SaveComponent(QObject *aComponent, const QString &aNodeName, TXMLNode aParentNode, bool aResetXML);

private:
    /// What a pass learns about a class once: its name and its published properties in the
    /// order they are written, with their names in UTF-8.
    struct PropEntry {
        const TPropInfo *info;
        QByteArray name;
    };
    struct ClassEntry {
        QByteArray className;
        QList<PropEntry> props;
    };

    void SaveOwnedComponents(QObject *aComponent, TXMLNode node);
    /// Writes `obj` as a `class` element under `parent`, named `name` when `givenName` is set or
    /// it is no named component, else by its own name.
    TXMLNode WriteObject(QObject *obj, const QString &name, TXMLNode parent, bool givenName = false);
    void WriteProperty(QObject *obj, const PropEntry &entry, const QString &objectName, TXMLNode properties);
    void WriteSpecial(QObject *obj, TXMLNode cls);
    const ClassEntry &Class(const QObject *obj);

    TXMLSerializer &m_s;
    // Node-based: a ClassEntry reference stays valid while nested objects add classes.
    std::unordered_map<const QMetaObject *, ClassEntry> m_classes;
    QList<const QObject *> m_writing;  // the objects whose elements are open, outermost first
};

class XSReader {
public:
    explicit XSReader(TXMLSerializer &serializer) : m_s(serializer) {}
    TXMLNode LoadObject(QObject *aInstance, const QString &aNodeName, TXMLNode aParentNode);
    TXMLNode LoadComponent(QObject *aComponent, const QString &aNodeName, TXMLNode aParentNode);
    /// Resets the ordinal properties with a declared default, except those `ignored` names.
    void RestoreDefaultValues(QObject *obj, const std::function<bool(const TPropInfo *)> &ignored);

private:
    /// What a property element's `type` attribute asks for.
    enum class ValueKind : std::uint8_t { Value, Object, ObjectLink, Enumeration, Special };
    struct StoredType {
        ValueKind kind = ValueKind::Value;
        std::uint16_t code = 0;  ///< the variant type of a plain value
    };
    /// The name and type the n-th `property` element of the last object of a class had, and what
    /// they were found to mean. Objects of one class are written alike, so the next object's
    /// elements are usually recognized by two string comparisons instead of lookups.
    struct PositionMemo {
        QByteArray name;
        const TPropInfo *prop = nullptr;
        bool named = false;
        QByteArray type;
        StoredType stored;
        bool typed = false;
    };
    /// What a pass learns about a class once: its name, its published properties by their exact
    /// UTF-8 name, and the properties RestoreDefaultValues resets, sorted by name.
    struct ClassEntry {
        QByteArray className;
        QHash<QByteArray, const TPropInfo *> byName;
        QList<const TPropInfo *> restorable;
        std::vector<PositionMemo> byPosition;
    };
    ClassEntry &Class(const QObject *obj);
    static PositionMemo *Memo(ClassEntry &entry, size_t position);
    static const TPropInfo *PropertyNamed(ClassEntry &entry, size_t position, const char *rawName);
    static StoredType TypeAt(ClassEntry &entry, size_t position, const char *typeName);
    static StoredType ClassifyType(const char *type);

    void LoadOwnedComponents(QObject *aComponent, TXMLNode node);
    TXMLNode FindNode(const QString &name) const;
    TXMLNode LoadClass(TXMLNode element, QObject *obj, const QString &name, const XSClassIndex *index = nullptr);
    void LoadSingleClass(TXMLNode element, QObject *obj, const QString &name);
    void LoadObjectProperties(TXMLNode element, QObject *obj, const QString &objectName);
    void ApplyValue(QObject *obj, const TPropInfo &prop, StoredType type, TXMLNode child);
    bool ApplyPlainValue(QObject *obj, const TPropInfo &prop, std::uint16_t code, const char *text);
    void ApplyParent(QObject *obj, TXMLNode child);
    void LoadSpecialClasses(TXMLNode element, QObject *obj);

    TXMLSerializer &m_s;
    // Node-based: a ClassEntry reference stays valid while nested objects add classes.
    std::unordered_map<const QMetaObject *, ClassEntry> m_classes;
    QList<const QObject *> m_loading;  // the objects whose elements are being loaded, outermost first
};

/// Reads a number written by SoapFloatToStr from UTF-8; false when the text is not one.
bool SoapParseFloat(const char *text, size_t size, double &value);

/// Whether a UTF-8 name equals an ASCII word, ignoring case.
bool XSSameWord(const char *utf8, const char *word);
/// Whether a UTF-8 text equals a text, ignoring case.
bool XSSameText(const char *utf8, const QString &text);

} // namespace kx
