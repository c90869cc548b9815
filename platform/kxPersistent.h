#pragma once
/// \file
/// TPersistent: the root of copyable, streamable objects.

#include "kxSysUtils.h"

#include <QObject>

namespace kx {

/// A class reference: the meta-object of a class.
using TClass = const QMetaObject *;

/// Class name of an object without its namespace ("TkxPlugin"); "nil" for a null pointer.
KXPLATFORM_EXPORT QString ClassNameOf(const QObject *obj);
/// Class name of a class reference without namespace.
KXPLATFORM_EXPORT QString ClassNameOf(const QMetaObject *cls);
/// Whether `cls` is `base` or derives from it.
KXPLATFORM_EXPORT bool InheritsFrom(const QMetaObject *cls, const QMetaObject *base);

/// Base of every object that can copy its state into another (Assign / AssignTo) and that the
/// streaming and serialisation layers can walk through its properties.
class KXPLATFORM_EXPORT TPersistent : public QObject {
    Q_OBJECT
public:
    /// A persistent object; `parent` is the Qt parent that deletes it (none by default).
    explicit TPersistent(QObject *parent = nullptr);
    ~TPersistent() override;

    /// Copies `source` into this object by asking the source to AssignTo this object; a null
    /// source or an unsupported pair raises EConvertError `"Cannot assign a %s to a %s"`.
    virtual void Assign(TPersistent *source);
    /// The object's class name without namespace.
    QString ClassName() const { return ClassNameOf(this); }
    /// The object that owns this one for naming purposes (a collection's owner, a component's
    /// owner); null by default.
    virtual TPersistent *GetOwner() const { return nullptr; }
    /// Dotted name path used by the designer and the streaming layer.
    virtual QString GetNamePath() const;

protected:
    /// Copies this object into `dest`. The default raises the assignment error; classes that can
    /// copy themselves override it and call the inherited version for unknown destinations.
    virtual void AssignTo(TPersistent *dest);
    /// Raises EConvertError `"Cannot assign a %s to a %s"` for `source` and this object; the default of
    /// AssignTo.
    [[noreturn]] void AssignError(const QObject *source);

};

} // namespace kx
