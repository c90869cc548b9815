#pragma once
/// \file
/// TDataModule: a non-visual design surface whose designed contents (owned components, property
/// values and handler bindings) are read from the form resources of its class and its ancestors.

#include "kxComponent.h"

namespace kx {

/// A component with designed contents. The C++ constructor is the bare construction
/// (CreateNew); Create<T>() also reads the designed contents of every class from T's topmost
/// ancestor below TDataModule down to T, then raises OnCreate. A failure while reading destroys
/// the half-made object and raises the error: nothing half-built survives.
class KXPLATFORM_EXPORT TDataModule : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool OldCreateOrder READ OldCreateOrder WRITE SetOldCreateOrder)
public:
    /// Bare construction: no designed contents, no OnCreate.
    explicit TDataModule(TComponent *AOwner = nullptr);
    ~TDataModule() override;

    /// Constructs T with `args`, reads its designed contents and raises OnCreate.
    template <typename T, typename... Args>
    static T *Create(Args &&...args)
    {
        T *module = new T(std::forward<Args>(args)...);
        module->CompleteCreation();
        return module;
    }

    /// Raised once the designed contents are read; its handler may come from them.
    TNotifyEvent OnCreate;
    /// Raised when the module is destroyed, if OnCreate was raised for it.
    TNotifyEvent OnDestroy;

    /// A design-time setting kept for designed contents that name it; the module itself does not use
    /// it (plugins fix it to true).
    bool OldCreateOrder() const { return m_oldCreateOrder; }
    /// Sets OldCreateOrder.
    virtual void SetOldCreateOrder(bool value) { m_oldCreateOrder = value; }

    /// Reads the designed contents of each class of this object, base classes first.
    void InitInheritedComponent();
    /// Raises OnCreate and marks the module as created (so that OnDestroy will be raised).
    void DoCreate();
    /// Raises OnDestroy when OnCreate was raised, at most once.
    void DoDestroy();
    void BeforeDestruction() override;

protected:
    /// Reads the designed contents and raises OnCreate; on failure destroys this object (through
    /// AbortCreation) and raises the error again.
    void CompleteCreation();
    /// Called when CompleteCreation fails, before the object is destroyed.
    virtual void AbortCreation() {}

private:
    bool m_oldCreateOrder = false;
    bool m_created = false;
    bool m_destroyDone = false;
};

} // namespace kx
