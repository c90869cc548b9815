#pragma once
/// \file
/// Events by name: the event members a class publishes and the handler methods a root class
/// (a data module) offers, so that designed contents can bind "OnExecute = OpenExecute" by name.
///
/// A class publishes its events once, for example in its .cpp:
/// \code
/// KX_PUBLISH_EVENTS(TkxPluginCommand, KX_EVENT(TkxPluginCommand, OnExecute))
/// \endcode
/// and a data module class offers its handler methods:
/// \code
/// KX_PUBLISH_HANDLERS(TMyPlugin, KX_HANDLER(TMyPlugin, OpenExecute))
/// \endcode
/// Binding checks that the handler's parameter list matches the event's exactly.

#include "kxPersistent.h"

#include <any>
#include <functional>
#include <typeindex>
#include <vector>

namespace kx {

/// One published event of a class.
struct KXPLATFORM_EXPORT TEventInfo {
    /// The event member's name ("OnExecute").
    QString Name;
    std::type_index Signature = typeid(void);  ///< the std::function type of the event
    /// Assigns a handler (a std::any holding the event's std::function type) to the event.
    std::function<void(QObject *target, const std::any &handler)> Set;
    /// Whether the event has a handler.
    std::function<bool(const QObject *target)> Assigned;
};

/// One handler method a root class offers.
struct KXPLATFORM_EXPORT THandlerInfo {
    /// The method's name ("OpenExecute").
    QString Name;
    std::type_index Signature = typeid(void);  ///< the std::function type the method fits
    /// Makes a std::function (inside a std::any) that calls the method on `root`.
    std::function<std::any(QObject *root)> Bind;
};

/// Publishes an event of `cls` (KX_PUBLISH_EVENTS calls it when the module is loaded).
KXPLATFORM_EXPORT void RegisterEvent(const QMetaObject *cls, TEventInfo info);
/// Offers a handler method of `cls` (KX_PUBLISH_HANDLERS calls it when the module is loaded).
KXPLATFORM_EXPORT void RegisterHandler(const QMetaObject *cls, THandlerInfo info);
/// Forgets every event and handler of `cls` (a module that published them is being unloaded).
KXPLATFORM_EXPORT void UnregisterEvents(const QMetaObject *cls);
/// Forgets every handler of `cls` (a module that offered them is being unloaded).
KXPLATFORM_EXPORT void UnregisterHandlers(const QMetaObject *cls);
/// The event of that name (ignoring case) published by `cls` or one of its bases, or null.
KXPLATFORM_EXPORT const TEventInfo *FindEvent(const QMetaObject *cls, const QString &name);
/// Every event published by `cls` and its bases, base classes first.
KXPLATFORM_EXPORT std::vector<const TEventInfo *> GetEventList(const QMetaObject *cls);
/// The handler of that name (ignoring case) offered by `cls` or one of its bases, or null.
KXPLATFORM_EXPORT const THandlerInfo *FindHandler(const QMetaObject *cls, const QString &name);
/// Binds the handler `handlerName` of `root` to the event `eventName` of `target`. Raises
/// EPropertyError when the event or the handler does not exist, or their signatures differ.
KXPLATFORM_EXPORT void BindEvent(QObject *target, const QString &eventName, QObject *root, const QString &handlerName);

/// Describes an event member `Member` (a std::function) of class `Class`.
template <typename Class, typename Fn>
TEventInfo MakeEventInfo(const char *name, Fn Class::*member)
{
    TEventInfo info;
    info.Name = QString::fromLatin1(name);
    info.Signature = typeid(Fn);
    info.Set = [member](QObject *target, const std::any &handler) {
        static_cast<Class *>(target)->*member = std::any_cast<Fn>(handler);
    };
    info.Assigned = [member](const QObject *target) {
        return static_cast<bool>(static_cast<const Class *>(target)->*member);
    };
    return info;
}

/// Describes a handler method of class `Root`.
template <typename Root, typename R, typename... Args>
THandlerInfo MakeHandlerInfo(const char *name, R (Root::*method)(Args...))
{
    using Fn = std::function<R(Args...)>;
    THandlerInfo info;
    info.Name = QString::fromLatin1(name);
    info.Signature = typeid(Fn);
    info.Bind = [method](QObject *root) -> std::any {
        Root *r = static_cast<Root *>(root);
        return Fn([r, method](Args... args) -> R { return (r->*method)(std::forward<Args>(args)...); });
    };
    return info;
}

namespace detail {
// Registers at load time and unregisters at unload time, so that a module's code is never
// reachable through the registry once the module is gone.
struct KXPLATFORM_EXPORT EventPublisher {
    EventPublisher(const QMetaObject *cls, std::initializer_list<TEventInfo> events);
    ~EventPublisher();
    const QMetaObject *m_cls;
};
struct KXPLATFORM_EXPORT HandlerPublisher {
    HandlerPublisher(const QMetaObject *cls, std::initializer_list<THandlerInfo> handlers);
    ~HandlerPublisher();
    const QMetaObject *m_cls;
};
} // namespace detail

} // namespace kx

/// Describes the event member `Member` of `Class`, for KX_PUBLISH_EVENTS.
#define KX_EVENT(Class, Member) ::kx::MakeEventInfo<Class>(#Member, &Class::Member)
/// Describes the handler method `Method` of `Class`, for KX_PUBLISH_HANDLERS.
#define KX_HANDLER(Class, Method) ::kx::MakeHandlerInfo<Class>(#Method, &Class::Method)
/// Pastes two tokens together; KX_CONCAT expands them first (unique names with __LINE__).
#define KX_CONCAT_IMPL(a, b) a##b
/// Pastes two tokens together after expanding them.
#define KX_CONCAT(a, b) KX_CONCAT_IMPL(a, b)
/// Publishes events of a class at load time (use once per class, in a source file).
#define KX_PUBLISH_EVENTS(Class, ...) \
    static const ::kx::detail::EventPublisher KX_CONCAT(kxEvents_, __LINE__)(&Class::staticMetaObject, {__VA_ARGS__});
/// Publishes handler methods of a class at load time (use once per class, in a source file).
#define KX_PUBLISH_HANDLERS(Class, ...) \
    static const ::kx::detail::HandlerPublisher KX_CONCAT(kxHandlers_, __LINE__)(&Class::staticMetaObject, {__VA_ARGS__});
