#include "kxComponent.h"

#include <QHash>

namespace kx {

// The owned components by case-folded name. The first component in list order wins a name two
// share (only a rename behind the owner's back can make that happen); once names clash, any
// change that could alter which one comes first drops the index, and the next lookup rebuilds it.
// Renames reach the index through objectNameChanged, so setObjectName keeps it right too.
struct TComponent::NameIndex {
    struct Entry {
        QString key;
        QMetaObject::Connection renamed;
    };
    QHash<QString, TComponent *> byKey;
    QHash<const TComponent *, Entry> entries;
    bool clashes = false;
};

namespace {
// Owners with fewer components are searched one by one: cheaper than keeping an index.
constexpr qsizetype kIndexedFrom = 32;

QString NameKey(const QString &name)
{
    return name.toCaseFolded();
}

// Components usually go in the reverse order they came: look from the end.
void RemoveLast(QList<TComponent *> &list, TComponent *component)
{
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list.at(i) == component) {
            list.removeAt(i);
            return;
        }
    }
}
} // namespace

TComponent::TComponent(TComponent *owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TComponent::TComponent(TComponent *owner, bool hearsOwnerNotices) : m_hearsOwnerNotices(hearsOwnerNotices)
{
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    Destroying();
    // Tell every subscriber that this component goes away; each notice drops one link.
    while (!m_freeNotifies.isEmpty()) {
        TComponent *other = m_freeNotifies.takeLast();
        other->m_freeNotifies.removeAll(this);
        other->Notification(this, opRemove);
    }
    DropNameIndex();  // cheaper than unfiling every owned component one by one
    DestroyComponents();
    if (m_owner)
        m_owner->RemoveComponent(this);
}

void TComponent::SetName(const QString &name)
{
    if (name == Name())
        return;
    if (!name.isEmpty() && !IsValidIdent(name))
        throw EComponentError(QStringLiteral("'%1' is not a valid component name").arg(name));
    if (!name.isEmpty() && m_owner) {
        TComponent *other = m_owner->FindComponent(name);
        if (other && other != this)
            throw EComponentError(QStringLiteral("A component named %1 already exists").arg(name));
    }
    setObjectName(name);
}

TComponent *TComponent::Components(int index) const
{
    if (index < 0 || index >= m_components.size())
        ListIndexError(index);
    return m_components.at(index);
}

int TComponent::ComponentIndex() const
{
    return m_owner ? int(m_owner->m_components.indexOf(const_cast<TComponent *>(this))) : -1;
}

TComponent *TComponent::FindComponent(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    if (!m_nameIndex && m_components.size() < kIndexedFrom) {
        for (TComponent *c : m_components)
            if (AnsiSameText(c->Name(), name))
                return c;
        return nullptr;
    }
    return EnsureNameIndex().byKey.value(NameKey(name));
}

TComponent::NameIndex &TComponent::EnsureNameIndex() const
{
    if (!m_nameIndex) {
        m_nameIndex = std::make_unique<NameIndex>();
        m_nameIndex->entries.reserve(m_components.size());
        for (TComponent *c : m_components)
            IndexOwned(*m_nameIndex, c);
    }
    return *m_nameIndex;
}

void TComponent::IndexOwned(NameIndex &index, TComponent *component) const
{
    auto *self = const_cast<TComponent *>(this);
    NameIndex::Entry entry;
    entry.key = NameKey(component->Name());
    entry.renamed = QObject::connect(component, &QObject::objectNameChanged, self,
                                     [self, component] { self->OwnedNameChanged(component); });
    if (!entry.key.isEmpty()) {
        // Components are indexed in list order: a name already filed belongs to an earlier one.
        if (index.byKey.contains(entry.key))
            index.clashes = true;
        else
            index.byKey.insert(entry.key, component);
    }
    index.entries.insert(component, std::move(entry));
}

void TComponent::UnindexOwned(TComponent *component)
{
    if (!m_nameIndex)
        return;
    auto it = m_nameIndex->entries.find(component);
    if (it == m_nameIndex->entries.end())
        return;
    QObject::disconnect(it->renamed);
    const QString key = it->key;
    m_nameIndex->entries.erase(it);
    if (key.isEmpty() || m_nameIndex->byKey.value(key) != component)
        return;
    if (m_nameIndex->clashes)
        DropNameIndex();  // another component of that name may take its place
    else
        m_nameIndex->byKey.remove(key);
}

void TComponent::OwnedNameChanged(TComponent *component)
{
    if (!m_nameIndex)
        return;
    auto it = m_nameIndex->entries.find(component);
    if (it == m_nameIndex->entries.end())
        return;
    const QString key = NameKey(component->Name());
    if (key == it->key)
        return;
    if (m_nameIndex->clashes || (!key.isEmpty() && m_nameIndex->byKey.contains(key))) {
        DropNameIndex();
        return;
    }
    if (!it->key.isEmpty())
        m_nameIndex->byKey.remove(it->key);
    if (!key.isEmpty())
        m_nameIndex->byKey.insert(key, component);
    it->key = key;
}

void TComponent::DropNameIndex() const
{
    if (!m_nameIndex)
        return;
    for (const NameIndex::Entry &entry : std::as_const(m_nameIndex->entries))
        QObject::disconnect(entry.renamed);
    m_nameIndex.reset();
}

void TComponent::SetDesigning(bool value, bool setChildren)
{
    if (value)
        m_state.Include(csDesigning);
    else
        m_state.Exclude(csDesigning);
    if (setChildren)
        for (TComponent *c : m_components)
            c->SetDesigning(value, true);
}

void TComponent::BeginLoading()
{
    m_state.Include(csLoading);
    for (TComponent *c : m_components)
        c->BeginLoading();
}

void TComponent::Loaded()
{
    m_state.Exclude(csLoading);
}

void TComponent::InsertComponent(TComponent *component)
{
    if (!component || component->m_owner == this)
        return;
    if (component->m_owner)
        component->m_owner->RemoveComponent(component);
    if (!component->Name().isEmpty() && FindComponent(component->Name()))
        throw EComponentError(QStringLiteral("A component named %1 already exists").arg(component->Name()));
    m_components.append(component);
    if (m_nameIndex)
        IndexOwned(*m_nameIndex, component);
    if (component->m_hearsOwnerNotices)
        m_listeners.append(component);
    component->m_owner = this;
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent *component)
{
    if (!component || component->m_owner != this)
        return;
    Notification(component, opRemove);
    RemoveLast(m_components, component);
    UnindexOwned(component);
    if (component->m_hearsOwnerNotices)
        RemoveLast(m_listeners, component);
    component->m_owner = nullptr;
}

void TComponent::DestroyComponents()
{
    while (!m_components.isEmpty()) {
        TComponent *c = m_components.last();
        c->BeforeDestruction();
        // The component may have removed itself (or been removed) meanwhile.
        if (!m_components.isEmpty() && m_components.last() == c)
            RemoveComponent(c);
        delete c;
    }
}

void TComponent::BeforeDestruction()
{
    Destroying();
}

void TComponent::Free()
{
    BeforeDestruction();
    delete this;
}

void TComponent::Destroying()
{
    if (m_state.Contains(csDestroying))
        return;
    m_state.Include(csDestroying);
    for (TComponent *c : m_components)
        c->Destroying();
}

void TComponent::FreeNotification(TComponent *component)
{
    if (!component || component == this)
        return;
    // Components of the same owner already hear of each other through the owner.
    if (!m_owner || component->m_owner != m_owner) {
        if (!m_freeNotifies.contains(component)) {
            m_freeNotifies.append(component);
            component->FreeNotification(this);
        }
    }
    m_state.Include(csFreeNotification);
}

void TComponent::RemoveNotification(TComponent *component)
{
    m_freeNotifies.removeAll(component);
    if (m_freeNotifies.isEmpty())
        m_state.Exclude(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent *component)
{
    if (!component)
        return;
    RemoveNotification(component);
    component->RemoveNotification(this);
}

void TComponent::Notification(TComponent *component, TOperation operation)
{
    // Free-notification links are mutual: without links of its own a component has none to drop.
    if (operation == opRemove && component && !m_freeNotifies.isEmpty())
        RemoveFreeNotification(component);
    // From the last to the first, re-checking the bounds: a handler may remove components while
    // the notice travels down.
    for (qsizetype i = m_listeners.size() - 1; i >= 0; --i) {
        if (i >= m_listeners.size())
            continue;
        m_listeners.at(i)->Notification(component, operation);
    }
}

} // namespace kx
