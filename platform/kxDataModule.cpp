/*
 * Builds a data module in two phases and raises its lifetime events. CompleteCreation runs on the
 * fully constructed object, so metaObject() gives the real class; it reads the designed contents
 * and then raises OnCreate, whose handler those contents may have bound. Two flags carry the state
 * to destruction: m_created allows OnDestroy, and m_destroyDone tells BeforeDestruction and the
 * destructor that DoDestroy has run.
 */
#include "kxDataModule.h"

#include "kxFormReader.h"

#include <memory>
#include <vector>

namespace kx {

TDataModule::TDataModule(TComponent *AOwner) : TComponent(AOwner) {}

TDataModule::~TDataModule()
{
    if (!m_destroyDone)
        DoDestroy();
}

void TDataModule::InitInheritedComponent()
{
    std::vector<const QMetaObject *> chain;
    for (const QMetaObject *cls = metaObject(); cls && cls != &TDataModule::staticMetaObject; cls = cls->superClass())
        chain.insert(chain.begin(), cls);
    // Parse every form first: a syntax error then leaves the object untouched.
    std::vector<std::shared_ptr<const TFormObject>> forms;
    for (const QMetaObject *cls : chain) {
        try {
            if (auto form = FindParsedFormResource(cls))
                forms.push_back(std::move(form));
        } catch (const EReadError &e) {
            throw EReadError(QStringLiteral("Designed contents of %1: %2").arg(ClassNameOf(cls), e.Message()));
        }
    }
    for (const auto &form : forms) {
        try {
            ReadFormInto(this, *form);
        } catch (const EReadError &e) {
            throw EReadError(QStringLiteral("Designed contents of %1: %2").arg(form->className, e.Message()));
        }
    }
}

void TDataModule::DoCreate()
{
    m_created = true;
    if (OnCreate)
        OnCreate(this);
}

void TDataModule::DoDestroy()
{
    // Set before the handler runs, so that BeforeDestruction and the destructor then skip a second
    // DoDestroy.
    m_destroyDone = true;
    if (m_created && OnDestroy) {
        const TNotifyEvent handler = OnDestroy;
        handler(this);
    }
}

void TDataModule::BeforeDestruction()
{
    TComponent::BeforeDestruction();
    if (!m_destroyDone)
        DoDestroy();
}

void TDataModule::CompleteCreation()
{
    try {
        InitInheritedComponent();
        DoCreate();
    } catch (...) {
        AbortCreation();
        // DoCreate sets m_created before its handler runs, so without this reset a throwing
        // OnCreate would still lead to OnDestroy during Free().
        m_created = false;
        Free();
        throw;
    }
}

} // namespace kx

#include "kxEvents.h"

namespace kx {
KX_PUBLISH_EVENTS(TDataModule, KX_EVENT(TDataModule, OnCreate), KX_EVENT(TDataModule, OnDestroy))
} // namespace kx
