#pragma once
// The writing and reading passes of TXMLSerializer. One pass object serves one public call and
// keeps what that call learns (sorted property lists, element indexes, the objects being
// written).

#include "XMLSerializer.h"

#include <QHash>
#include <QSet>

namespace kx {

/// First `class` element per class name and name (both ignoring case) among an element's
/// children, for containers with many objects.
class XSClassIndex {
public:
    explicit XSClassIndex(TXMLNode container);
    TXMLNode Find(const QString &className, const QString &name) const;
    static QString Key(const QString &className, const QString &name);

private:
    QHash<QString, TXMLNode> m_first;
};

class XSWriter {
public:
    explicit XSWriter(TXMLSerializer &serializer) : m_s(serializer) {}
    TXMLNode SaveObject(QObject *aInstance, const QString &aNodeName, TXMLNode aParentNode, bool aResetXML);
    TXMLNode SaveComponent(QObject *aComponent, const QString &aNodeName, TXMLNode aParentNode, bool aResetXML);

private:
    void SaveOwnedComponents(QObject *aComponent, TXMLNode node);
    TXMLNode WriteObject(QObject *obj, const QString &name, TXMLNode parent);
    void WriteProperty(QObject *obj, const TPropInfo &prop, const QString &objectName, TXMLNode properties);
    void WriteSpecial(QObject *obj, TXMLNode cls);
    TXMLNode AddProperty(TXMLNode parent, const QString &name, const char *type, const QString &className);
    const QList<const TPropInfo *> &Props(const QObject *obj);

    TXMLSerializer &m_s;
    QHash<const QMetaObject *, QList<const TPropInfo *>> m_props;
    QList<const QObject *> m_writing;  // the objects whose elements are open, outermost first
};

class XSReader {
public:
    explicit XSReader(TXMLSerializer &serializer) : m_s(serializer) {}
    TXMLNode LoadObject(QObject *aInstance, const QString &aNodeName, TXMLNode aParentNode);
    TXMLNode LoadComponent(QObject *aComponent, const QString &aNodeName, TXMLNode aParentNode);
    /// `ignore` holds case-folded property names.
    void RestoreDefaultValues(QObject *obj, const QSet<QString> &ignore);

private:
    void LoadOwnedComponents(QObject *aComponent, TXMLNode node);
    TXMLNode FindNode(const QString &name) const;
    TXMLNode LoadClass(TXMLNode element, QObject *obj, const QString &name, const XSClassIndex *index = nullptr);
    void LoadSingleClass(TXMLNode element, QObject *obj, const QString &name);
    void LoadObjectProperties(TXMLNode element, QObject *obj, const QString &objectName);
    void ApplyValue(QObject *obj, const TPropInfo &prop, const char *type, TXMLNode child);
    void ApplyParent(QObject *obj, TXMLNode child);
    void LoadSpecialClasses(TXMLNode element, QObject *obj);

    TXMLSerializer &m_s;
};

/// Whether a UTF-8 name equals an ASCII word, ignoring case.
bool XSSameWord(const char *utf8, const char *word);
/// Whether a UTF-8 text equals a text, ignoring case.
bool XSSameText(const char *utf8, const QString &text);

} // namespace kx
