#pragma once
/// \file
/// TComponent: owner-based lifetime, names, component state, Loaded and removal notifications.

#include "kxPersistent.h"
#include "kxSet.h"

#include <QList>

#include <functional>
#include <memory>

namespace kx {

/// Plain notification with the raising object.
using TNotifyEvent = std::function<void(QObject *Sender)>;

/// Flags of a component's state; the values are the platform's ordinals.
enum TComponentStateFlag : std::uint8_t {
    csLoading,           ///< designed contents are being read into the component (BeginLoading until Loaded)
    csReading,           ///< a property value is being read (not set by the library)
    csWriting,           ///< the component is being written (not set by the library)
    csDestroying,        ///< the component is being destroyed (see Destroying)
    csDesigning,         ///< the component is in design mode (SetDesigning)
    csAncestor,          ///< the component came from an ancestor's designed contents (not set by the library)
    csUpdating,          ///< the component is being updated (not set by the library)
    csFixups,            ///< references to other components are being resolved (not set by the library)
    csFreeNotification,  ///< the component has free-notification links
    csInline,            ///< the component is embedded in another's designed contents (not set by the library)
    csDesignInstance,    ///< the component is a design instance (not set by the library)
};
/// A component's state: a set of TComponentStateFlag.
using TComponentState = TSet<TComponentStateFlag, std::uint16_t>;

/// What happens to a component that a Notification reports: opInsert (it was inserted) or
/// opRemove (it was removed or is being destroyed).
enum TOperation : std::uint8_t { opInsert, opRemove };

/// A component owns the components created with it as owner and destroys them (last first) when
/// it is destroyed. Components that reference others subscribe with FreeNotification and clear
/// the reference in Notification(…, opRemove).
///
/// Destruction runs in the base destructor, after the derived destructors: a derived class whose
/// destructor must know that the object is going away calls Destroying() first.
class KXPLATFORM_EXPORT TComponent : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(qint64 Tag READ Tag WRITE SetTag)
    Q_CLASSINFO("kx:stored:Name", "false")
    Q_CLASSINFO("kx:default:Tag", "0")
public:
    /// Creates the component and inserts it into `owner`'s component list (owner may be null).
    explicit TComponent(TComponent *owner = nullptr);
    ~TComponent() override;

    /// The component that owns and destroys this one, or null.
    TComponent *Owner() const { return m_owner; }
    /// The component's name (also its QObject objectName).
    QString Name() const { return objectName(); }
    /// Renames the component. Raises EComponentError for a name that is not a valid identifier or
    /// that another component of the same owner already has (compared ignoring case).
    void SetName(const QString &name);
    /// A number free for the program's own use; 0 by default, stored in designed contents.
    qint64 Tag() const { return m_tag; }
    /// Sets Tag.
    void SetTag(qint64 tag) { m_tag = tag; }

    /// Number of owned components.
    int ComponentCount() const { return int(m_components.size()); }
    /// The owned component at `index`; EListError outside 0..ComponentCount()-1.
    TComponent *Components(int index) const;
    /// Index of this component in its owner's list, -1 without owner.
    int ComponentIndex() const;
    /// The owned component with that name (ignoring case), or null. An owner of many components
    /// keeps them indexed by name, so looking one up (and naming a new one) does not grow with
    /// their number.
    TComponent *FindComponent(const QString &name) const;

    /// The component's current state (loading, destroying, designing and so on).
    TComponentState ComponentState() const { return m_state; }
    /// Puts this component and, when asked, every component it owns into or out of design mode.
    void SetDesigning(bool value, bool setChildren = true);
    /// Marks this component and the components it owns as being loaded (csLoading); Loaded()
    /// clears the mark again.
    void BeginLoading();
    /// Called once the component's streamed data has been read; clears csLoading.
    virtual void Loaded();

    /// Adds an owned component (called by the owned component's constructor).
    void InsertComponent(TComponent *component);
    /// Removes an owned component without destroying it.
    void RemoveComponent(TComponent *component);
    /// Destroys every owned component, the last one first.
    void DestroyComponents();
    /// Marks this component and its owned components as being destroyed.
    void Destroying();
    /// Runs while the whole object still exists, right before it is deleted by Free() or by its
    /// owner: the place for work that calls virtual functions or user handlers. The default marks
    /// the component as being destroyed.
    virtual void BeforeDestruction();
    /// Destroys the component the way its owner would: BeforeDestruction(), then delete. Prefer it
    /// to a plain delete for components whose teardown runs handlers.
    void Free();

    /// Asks to be told (through Notification) when `component` is destroyed; the link is mutual.
    void FreeNotification(TComponent *component);
    /// Undoes FreeNotification in both directions.
    void RemoveFreeNotification(TComponent *component);

    /// Told when a component is inserted into or removed from this component's owner tree, or when
    /// a component this one subscribed to is destroyed. The default forgets the free-notification
    /// link of a removed component and passes the notice on to every owned component.
    virtual void Notification(TComponent *component, TOperation operation);

    TPersistent *GetOwner() const override { return m_owner; }
    QString GetNamePath() const override { return Name(); }

    /// Whether the component sits inside another one besides its owner (a menu item in its menu);
    /// false by default.
    virtual bool HasParent() const { return false; }
    /// The component this one sits inside (see HasParent), or null.
    virtual TComponent *GetParentComponent() const { return nullptr; }
    /// Places the component inside `parent`: designed contents call it with the object a nested
    /// object is written in. The default ignores it.
    virtual void SetParentComponent(TComponent *parent) { Q_UNUSED(parent); }

protected:
    /// For components that never need the notices their owner passes on (Notification of the
    /// owner's other components coming and going): with `hearsOwnerNotices` false the owner leaves
    /// them out of that broadcast, which then costs nothing for them. Free notifications still
    /// reach them.
    TComponent(TComponent *owner, bool hearsOwnerNotices);
    /// Adds a flag to ComponentState.
    void IncludeState(TComponentStateFlag flag) { m_state.Include(flag); }
    /// Removes a flag from ComponentState.
    void ExcludeState(TComponentStateFlag flag) { m_state.Exclude(flag); }

private:
    struct NameIndex;
    void RemoveNotification(TComponent *component);
    NameIndex &EnsureNameIndex() const;
    void IndexOwned(NameIndex &index, TComponent *component) const;
    void UnindexOwned(TComponent *component);
    void OwnedNameChanged(TComponent *component);
    void DropNameIndex() const;

    TComponent *m_owner = nullptr;       // Not owned.
    QList<TComponent *> m_components;    // Owned.
    QList<TComponent *> m_listeners;     // The owned components that hear owner notices.
    QList<TComponent *> m_freeNotifies;  // Not owned; mutual links.
    mutable std::unique_ptr<NameIndex> m_nameIndex;  // Built on a lookup among many components.
    TComponentState m_state;
    qint64 m_tag = 0;
    bool m_hearsOwnerNotices = true;
};

} // namespace kx
