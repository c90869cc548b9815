#pragma once
/// \file
/// The class registry: component classes known by name, so that designed contents can create
/// "object Button1: TButton" and stores can name classes.

#include "kxComponent.h"
#include "kxEvents.h"

#include <functional>

namespace kx {

KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EClassNotFound, Exception)  ///< `"Class %s not found"`

/// Creates a component of a registered class with the given owner.
using TComponentFactory = TComponent *(*)(TComponent *owner);

/// Registers a component class under its class name (without namespace). A later registration
/// of the same name hides the earlier one until it is unregistered.
KXPLATFORM_EXPORT void RegisterComponentClass(const QMetaObject *cls, TComponentFactory factory);
/// Removes a registration and forgets everything cached about the class (its property list,
/// events and handlers): call it before the module defining the class is unloaded.
KXPLATFORM_EXPORT void UnRegisterComponentClass(const QMetaObject *cls);
/// The registered class of that name (ignoring case), or null.
KXPLATFORM_EXPORT const QMetaObject *FindClass(const QString &name);
/// The registered class of that name; EClassNotFound `"Class %s not found"` when unknown.
KXPLATFORM_EXPORT const QMetaObject *GetClass(const QString &name);
/// A new component of the registered class `name` owned by `owner`; EClassNotFound when unknown.
KXPLATFORM_EXPORT TComponent *CreateComponent(const QString &name, TComponent *owner);
/// Forgets the cached property list of `cls`.
KXPLATFORM_EXPORT void ForgetPropList(const QMetaObject *cls);
/// Forgets the cached property lists of every class for which `gone` answers true.
KXPLATFORM_EXPORT void ForgetPropLists(const std::function<bool(const QMetaObject *)> &gone);

/// A new T owned by `owner`. A class whose constructors are not public offers a static
/// `CreateNew<T>(owner)` for its bare construction instead, and is made through it.
template <typename T>
TComponent *NewComponent(TComponent *owner)
{
    if constexpr (requires(TComponent *o) { T::template CreateNew<T>(o); })
        return T::template CreateNew<T>(owner);
    else
        return new T(owner);
}

/// Registers class T for the lifetime of the registrar (a static object in the module that
/// defines T unregisters it when the module is unloaded).
template <typename T>
class TClassRegistrar {
public:
    TClassRegistrar() { RegisterComponentClass(&T::staticMetaObject, &NewComponent<T>); }
    ~TClassRegistrar() { UnRegisterComponentClass(&T::staticMetaObject); }
    TClassRegistrar(const TClassRegistrar &) = delete;
    TClassRegistrar &operator=(const TClassRegistrar &) = delete;
};

} // namespace kx

/// Registers a component class by name for as long as the module that defines it is loaded.
#define KX_REGISTER_CLASS(Class) static const ::kx::TClassRegistrar<Class> KX_CONCAT(kxClass_, __LINE__);
