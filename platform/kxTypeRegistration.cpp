// The platform's property types are named to Qt by the shared library when it is loaded (see
// RegisterPropertyTypes); the copy a self-contained library plugin embeds leaves that to the host.

#include "kxDataModule.h"
#include "kxMenus.h"
#include "kxStringList.h"
#include "kxTypInfo.h"

namespace kx {
#ifndef KX_STATIC_RUNTIME
namespace {
const bool kPropertyTypesRegistered = [] {
    RegisterPropertyTypes({&TComponent::staticMetaObject, &TDataModule::staticMetaObject,
                           &TStringList::staticMetaObject, &TMenuItem::staticMetaObject, &TMenu::staticMetaObject,
                           &TPopupMenu::staticMetaObject, &TAction::staticMetaObject, &TBitmap::staticMetaObject});
    return true;
}();
} // namespace
#endif
} // namespace kx
