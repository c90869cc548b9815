/*
 * Keeps a process-wide table of events and handler methods, keyed by the meta-object of the class
 * that published them, and connects the two by name. Static publisher objects fill the table when
 * their module loads and empty it when it unloads. BindEvent looks up the event on the target and
 * the handler on the root, then passes the std::function made by Bind to Set. One mutex guards
 * both tables and is held just for each registration or lookup.
 */
#include "kxEvents.h"

#include <QHash>
#include <QMutex>

namespace kx {

namespace {

struct Registry {
    QMutex lock;
    QHash<const QMetaObject *, std::vector<TEventInfo>> events;
    QHash<const QMetaObject *, std::vector<THandlerInfo>> handlers;
};

Registry &Reg()
{
    // Created on first use, because publishers in other source files may run before this file's
    // own statics are initialized. It is complete before the first publisher's constructor ends,
    // so it is also destroyed after that publisher.
    static Registry registry;
    return registry;
}

template <typename Info>
const Info *FindIn(const QHash<const QMetaObject *, std::vector<Info>> &table, const QMetaObject *cls,
                   const QString &name)
{
    // Searches from the class towards its bases, so an entry of a derived class hides one of the
    // same name further up; within one class the earliest registered wins.
    for (; cls; cls = cls->superClass()) {
        const auto it = table.constFind(cls);
        if (it == table.constEnd())
            continue;
        for (const Info &info : *it)
            if (info.Name.compare(name, Qt::CaseInsensitive) == 0)
                return &info;
    }
    return nullptr;
}

} // namespace

void RegisterEvent(const QMetaObject *cls, TEventInfo info)
{
    Registry &r = Reg();
    QMutexLocker guard(&r.lock);
    r.events[cls].push_back(std::move(info));
}

void RegisterHandler(const QMetaObject *cls, THandlerInfo info)
{
    Registry &r = Reg();
    QMutexLocker guard(&r.lock);
    r.handlers[cls].push_back(std::move(info));
}

void UnregisterEvents(const QMetaObject *cls)
{
    Registry &r = Reg();
    QMutexLocker guard(&r.lock);
    // Drops the whole list of the class, whoever added to it, which is why a class should have a
    // single publisher.
    r.events.remove(cls);
}

void UnregisterHandlers(const QMetaObject *cls)
{
    Registry &r = Reg();
    QMutexLocker guard(&r.lock);
    r.handlers.remove(cls);
}

const TEventInfo *FindEvent(const QMetaObject *cls, const QString &name)
{
    Registry &r = Reg();
    QMutexLocker guard(&r.lock);
    return FindIn(r.events, cls, name);
}

std::vector<const TEventInfo *> GetEventList(const QMetaObject *cls)
{
    std::vector<const QMetaObject *> chain;
    for (; cls; cls = cls->superClass())
        chain.insert(chain.begin(), cls);
    Registry &r = Reg();
    QMutexLocker guard(&r.lock);
    std::vector<const TEventInfo *> list;
    // Unlike FindEvent, this hides nothing: an event name published by both a base and a derived
    // class appears twice, the base's entry first.
    for (const QMetaObject *c : chain) {
        const auto it = r.events.constFind(c);
        if (it != r.events.constEnd())
            for (const TEventInfo &info : *it)
                list.push_back(&info);
    }
    return list;
}

const THandlerInfo *FindHandler(const QMetaObject *cls, const QString &name)
{
    Registry &r = Reg();
    QMutexLocker guard(&r.lock);
    return FindIn(r.handlers, cls, name);
}

void BindEvent(QObject *target, const QString &eventName, QObject *root, const QString &handlerName)
{
    const TEventInfo *event = target ? FindEvent(target->metaObject(), eventName) : nullptr;
    if (!event)
        throw EPropertyError(QStringLiteral("Event %1 does not exist in %2").arg(eventName, ClassNameOf(target)));
    const THandlerInfo *handler = root ? FindHandler(root->metaObject(), handlerName) : nullptr;
    if (!handler)
        throw EPropertyError(QStringLiteral("Method '%1' not found in %2").arg(handlerName, ClassNameOf(root)));
    // Set unpacks the handler with std::any_cast to the event's exact function type, which throws
    // on another type. Comparing here gives an error that names both sides and leaves the event's
    // present handler in place.
    if (handler->Signature != event->Signature)
        throw EPropertyError(QStringLiteral("Method '%1' does not fit event %2").arg(handlerName, eventName));
    event->Set(target, handler->Bind(root));
}

namespace detail {

EventPublisher::EventPublisher(const QMetaObject *cls, std::initializer_list<TEventInfo> events) : m_cls(cls)
{
    for (const TEventInfo &info : events)
        RegisterEvent(cls, info);
}

EventPublisher::~EventPublisher()
{
    UnregisterEvents(m_cls);
}

HandlerPublisher::HandlerPublisher(const QMetaObject *cls, std::initializer_list<THandlerInfo> handlers) : m_cls(cls)
{
    for (const THandlerInfo &info : handlers)
        RegisterHandler(cls, info);
}

HandlerPublisher::~HandlerPublisher()
{
    UnregisterHandlers(m_cls);
}

} // namespace detail

} // namespace kx
