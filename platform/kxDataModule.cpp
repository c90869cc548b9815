#include "kxDataModule.h"

#include "kxFormReader.h"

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
    std::vector<TFormObject> forms;
    for (const QMetaObject *cls : chain) {
        const QString text = FindFormResource(ClassNameOf(cls));
        if (text.isEmpty())
            continue;
        try {
            forms.push_back(ParseForm(text));
        } catch (const EReadError &e) {
            throw EReadError(QStringLiteral("Designed contents of %1: %2").arg(ClassNameOf(cls), e.Message()));
        }
    }
    for (size_t i = 0; i < forms.size(); ++i) {
        try {
            ReadFormInto(this, forms[i]);
        } catch (const EReadError &e) {
            throw EReadError(QStringLiteral("Designed contents of %1: %2").arg(forms[i].className, e.Message()));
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
