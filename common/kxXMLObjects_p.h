#pragma once
// How the serializer sees objects: which are components (with a name, an owner and owned
// components), which are controls (with a parent), which properties are published, and how a
// stored component name is found again.
//
// Our TComponent is a component. So is any QObject outside the TPersistent hierarchy (widgets and
// other Qt objects): its objectName is its Name, its QObject parent its owner, and its named
// children the components it owns; Qt's own helper objects (names beginning with "qt_") are left
// out. Widgets are the controls; their parent widget is their parent.

#include "kxCommonExport.h"

#include "kxTypInfo.h"

#include <QList>
#include <QObject>

namespace kx::xs {

/// Whether the object is a plain Qt object rather than one of the library's persistent classes.
bool IsForeign(const QObject *obj);
/// Whether the object is a component (see above).
bool IsComponent(const QObject *obj);
/// A component's name (its objectName).
QString ComponentName(const QObject *obj);
/// A component's owner, or null.
QObject *ComponentOwner(const QObject *obj);
/// The components a component owns, in ownership order.
QList<QObject *> OwnedComponents(const QObject *obj);
/// The component of that name (ignoring case) among those `owner` owns, or null.
QObject *FindOwnedComponent(const QObject *owner, const QString &name);
/// Whether the object is a control (a widget).
inline bool IsControl(const QObject *obj) { return obj && obj->isWidgetType(); }

/// The published properties of the object's class as the serializer reads and writes them: every
/// property of the library's classes except those declared STORED false; of a plain Qt class, the
/// designable, stored and writable properties whose values have a text form.
KXCOMMON_EXPORT QList<const TPropInfo *> PublishedProps(const QObject *obj);
/// The published property of that name (ignoring case), or null.
const TPropInfo *FindPublishedProp(const QObject *obj, const QString &name);

/// Resolves a stored component reference: "Form1.Panel1.Button1" names a top-level component
/// (the root of the context's owner chain or the application's main form) and a path inside it;
/// a bare name is a component owned by the context's owner (for a plain Qt object: the nearest
/// ancestor that has a child of that name, or is so named). Null when nothing matches.
KXCOMMON_EXPORT QObject *ResolveComponentReference(const QString &text, QObject *context);

} // namespace kx::xs
