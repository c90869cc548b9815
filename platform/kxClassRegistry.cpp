#include "kxClassRegistry.h"

#include "kxEvents.h"

#include <QList>
#include <QMutex>

namespace kx {

namespace {

struct Entry {
    const QMetaObject *cls;
    TComponentFactory factory;
};

struct Registry {
    QMutex lock;
    QList<Entry> entries;  // later registrations after earlier ones
};

Registry &Reg()
{
    static Registry registry;
    return registry;
}

const Entry *Find(const Registry &r, const QString &name)
{
    for (qsizetype i = r.entries.size() - 1; i >= 0; --i)
        if (ClassNameOf(r.entries.at(i).cls).compare(name, Qt::CaseInsensitive) == 0)
            return &r.entries.at(i);
    return nullptr;
}

} // namespace

void RegisterComponentClass(const QMetaObject *cls, TComponentFactory factory)
{
    // Unregistering touches the property cache and the event registry too. Creating them now,
    // before the caller's registrar finishes its construction, makes them outlive it: a module
    // that embeds the platform destroys its statics in reverse order of construction.
    ForgetPropList(cls);
    UnregisterEvents(nullptr);
    UnregisterHandlers(nullptr);
    Registry &r = Reg();
    QMutexLocker guard(&r.lock);
    r.entries.append({cls, factory});
}

void UnRegisterComponentClass(const QMetaObject *cls)
{
    {
        Registry &r = Reg();
        QMutexLocker guard(&r.lock);
        r.entries.removeIf([cls](const Entry &e) { return e.cls == cls; });
    }
    ForgetPropList(cls);
    UnregisterEvents(cls);
    UnregisterHandlers(cls);
}

const QMetaObject *FindClass(const QString &name)
{
    Registry &r = Reg();
    QMutexLocker guard(&r.lock);
    const Entry *e = Find(r, name);
    return e ? e->cls : nullptr;
}

const QMetaObject *GetClass(const QString &name)
{
    const QMetaObject *cls = FindClass(name);
    if (!cls)
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(name));
    return cls;
}

TComponent *CreateComponent(const QString &name, TComponent *owner)
{
    TComponentFactory factory = nullptr;
    {
        Registry &r = Reg();
        QMutexLocker guard(&r.lock);
        if (const Entry *e = Find(r, name))
            factory = e->factory;
    }
    if (!factory)
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(name));
    return factory(owner);
}

} // namespace kx
