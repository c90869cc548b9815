#include "kxPluginMenuItem.h"

#include "kxPluginMenuItems.h"

namespace kx {

namespace {

// Copies the listed properties in their order. The action goes first: linking it sets the item
// from the action, and the item's own values then win.
void CopyMenuItem(TMenuItem *dest, TMenuItem *source)
{
    dest->SetAction(source->Action());
    dest->SetAutoCheck(source->AutoCheck());
    dest->SetAutoHotkeys(source->AutoHotkeys());
    dest->SetAutoLineReduction(source->AutoLineReduction());
    if (source->HasBitmap())
        dest->SetBitmap(source->Bitmap());
    else if (dest->HasBitmap())
        dest->Bitmap()->Clear();
    dest->SetBreak(source->Break());
    dest->SetCaption(source->Caption());
    dest->SetChecked(source->Checked());
    dest->SetDefault(source->Default());
    dest->SetEnabled(source->Enabled());
    dest->SetGroupIndex(source->GroupIndex());
    dest->SetHelpContext(source->HelpContext());
    dest->SetHint(source->Hint());
    dest->SetImageIndex(source->ImageIndex());
    dest->SetRadioItem(source->RadioItem());
    dest->SetShortCut(source->ShortCut());
    dest->SetTag(source->Tag());
    dest->SetVisible(source->Visible());
    dest->OnClick = source->OnClick;
}

} // namespace

// ---- TkxMenuItem ------------------------------------------------------------------------------

TkxMenuItem::TkxMenuItem(TComponent *AOwner) : TMenuItem(AOwner, false) {}

TkxMenuItem::~TkxMenuItem()
{
    Destroying();
    SetSource(nullptr);
}

void TkxMenuItem::Assign(TPersistent *Source)
{
    if (auto *source = qobject_cast<TMenuItem *>(Source)) {
        CopyMenuItem(this, source);
        SetSource(source);
        fCopied = true;
        return;
    }
    TMenuItem::Assign(Source);
}

void TkxMenuItem::AssignTo(TPersistent *Dest)
{
    if (auto *dest = qobject_cast<TMenuItem *>(Dest)) {
        CopyMenuItem(dest, this);
        return;
    }
    TMenuItem::AssignTo(Dest);
}

void TkxMenuItem::SetSource(TMenuItem *aSource)
{
    if (fSource == aSource)
        return;
    disconnect(fSourceGone);
    fSource = aSource;
    // The source's handler and action live in the module that is going away with it: the copy
    // goes too (nothing of the source is touched any more).
    if (aSource)
        fSourceGone = connect(aSource, &QObject::destroyed, this, [this] { Free(); });
}

void TkxMenuItem::Click()
{
    if (fCopied && !fSource)
        return;
    TMenuItem::Click();
}

// ---- TkxMenuLinkAdapter -----------------------------------------------------------------------

TMenu *TkxMenuLinkAdapter::CheckedMenu() const
{
    auto *menu = qobject_cast<TMenu *>(fMenu);
    if (!menu)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return menu;
}

TkxMenuItem *TkxMenuLinkAdapter::CopyMenuItemTree(TComponent *aOwner, TMenuItem *aSource)
{
    // Held until placed: a failure anywhere below frees what was made so far.
    auto copy = std::make_unique<TkxMenuItem>(aOwner);
    copy->Assign(aSource);
    for (int i = 0; i < aSource->Count(); ++i)
        copy->Add(CopyMenuItemTree(aOwner, aSource->Items(i)));
    return copy.release();
}

TObject *TkxMenuLinkAdapter::AddItem(const QString &aMenuPath, TkxPluginMenuItem *aMenuItem)
{
    if (!fMenu)
        return nullptr;
    TMenuItem *root = CheckedMenu()->Items();
    TMenuItem *target = kxResolveMenuPath<TMenuItem *>(
        root, aMenuPath, [](TMenuItem *item) { return item->Count(); },
        [](TMenuItem *item, int i) { return item->Items(i); }, [](TMenuItem *item) { return item->Name(); });
    if (!kxCanPlaceMenuItem(aMenuItem, aMenuPath, target != nullptr, target == root))
        return nullptr;
    const TkxMenuMergeMode mode = aMenuItem->MergeMode();
    TMenuItem *parent = target->Parent();
    std::unique_ptr<TkxMenuItem> copy(CopyMenuItemTree(target->Owner(), aMenuItem->MenuItem()));
    switch (mode) {
    case mmInsertBefore:
        parent->Insert(target->MenuIndex(), copy.get());
        break;
    case mmInsertAsSubMenu:
        target->Add(copy.get());
        break;
    case mmAppend:
        parent->Add(copy.get());
        break;
    case mmDefault:
    case mmInsertAfter:
    default:
        parent->Insert(target->MenuIndex() + 1, copy.get());
        break;
    }
    return copy.release();
}

void TkxMenuLinkAdapter::ClearItems()
{
    if (!fMenu)
        return;
    // Copies are found by class wherever they are, top level included, so a relink after a
    // clear rebuilds exactly the same menu. A copy goes with everything inside it.
    struct Walk {
        static void Remove(TMenuItem *item)
        {
            int i = 0;
            while (i < item->Count()) {
                TMenuItem *child = item->Items(i);
                if (qobject_cast<TkxMenuItem *>(child)) {
                    child->Free();
                } else {
                    Remove(child);
                    ++i;
                }
            }
        }
    };
    Walk::Remove(CheckedMenu()->Items());
}

// The standard adapter serves every menu of the TMenu family from the start of the runtime.
KX_REGISTER_MENU_ADAPTER(TkxMenuLinkAdapter)

} // namespace kx
