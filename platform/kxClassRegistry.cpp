#include "kxClassRegistry.h"

#include "kxCaseFold_p.h"
#include "kxEvents.h"

#include <QHash>
#include <QList>
#include <QMutex>

namespace kx {

namespace {

struct Entry {
    const QMetaObject *cls;
    TComponentFactory factory;
};

// Registrations by case-folded class name, each name's in the order they were made: the last one
// answers. A module registers its classes when it is loaded, so a host with many modules looks
// names up among thousands of classes.
struct Registry {
    QMutex lock;
    QHash<QString, QList<Entry>> byName;
};

Registry &Reg()
{
    static Registry registry;
    return registry;
}

const Entry *Find(const Registry &r, const QString &name)
{
    const FoldedLookup key(name);
    const auto it = r.byName.constFind(key.Key());
    return it == r.byName.constEnd() || it->isEmpty() ? nullptr : &it->constLast();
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
    const QString key = FoldedKey(ClassNameOf(cls));
    Registry &r = Reg();
    QMutexLocker guard(&r.lock);
    r.byName[key].append({cls, factory});
}

void UnRegisterComponentClass(const QMetaObject *cls)
{
    {
        const FoldedLookup key(ClassNameOf(cls));
        Registry &r = Reg();
        QMutexLocker guard(&r.lock);
        const auto it = r.byName.find(key.Key());
        if (it != r.byName.end()) {
            it->removeIf([cls](const Entry &e) { return e.cls == cls; });
            if (it->isEmpty())
                r.byName.erase(it);
        }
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
