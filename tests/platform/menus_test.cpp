// The menu model: the item tree and its errors, radio groups, linked actions, pictures, shortcuts
// and menus designed in form text.

#include "kxClassRegistry.h"
#include "kxDataModule.h"
#include "kxEvents.h"
#include "kxFormReader.h"
#include "kxMenus.h"
#include "kxTestSupport.h"

#include <QPointer>

using namespace kx;

namespace {

// Without a parent the item is owned but belongs to no menu, which the tests need for items they
// insert themselves or expect to be refused.
TMenuItem *NewItem(TComponent *owner, const QString &caption, TMenuItem *parent = nullptr)
{
    auto *item = new TMenuItem(owner);
    item->SetCaption(caption);
    if (parent)
        parent->Add(item);
    return item;
}

// Joins the direct sub-items' captions in menu order, so one string comparison checks both content
// and order.
QString Captions(const TMenuItem *parent)
{
    QStringList list;
    for (int i = 0; i < parent->Count(); ++i)
        list.append(parent->Items(i)->Caption());
    return list.join(QLatin1Char(','));
}

} // namespace

TEST(MenuItem, TreeOperationsKeepOrderAndRefuseImpossiblePlaces)
{
    TComponent form;
    // Declared after the form and so destroyed before it, which means the owner must no longer
    // hold it by the time the form goes.
    TMainMenu menu(&form);
    TMenuItem *file = NewItem(&form, "File", menu.Items());
    TMenuItem *a = NewItem(&form, "A", file);
    TMenuItem *c = NewItem(&form, "C", file);
    TMenuItem *b = NewItem(&form, "B");
    file->Insert(1, b);
    EXPECT_EQ(Captions(file), "A,B,C");
    EXPECT_EQ(b->MenuIndex(), 1);
    // Reached through the parents: b sits in file, and file in the menu's root item.
    EXPECT_EQ(b->GetParentMenu(), &menu);
    EXPECT_EQ(a->GetParentComponent(), file);
    // For a top-level item the parent component is the menu itself, not the root item that Items()
    // returns.
    EXPECT_EQ(file->GetParentComponent(), &menu);
    // Moves the item within its parent: taking C out of A,B,C and putting it at 0 gives C,A,B.
    c->SetMenuIndex(0);
    EXPECT_EQ(Captions(file), "C,A,B");

    // Item a already sits in file; an item has one parent at a time and must be removed before it
    // can be added elsewhere.
    EXPECT_EQ(kxtest::MessageOf<EMenuError>([&] { menu.Items()->Add(a); }), "Menu inserted twice");
    EXPECT_EQ(kxtest::MessageOf<EMenuError>([&] { file->Remove(NewItem(&form, "X")); }), "Sub-menu is not in menu");
    // Remove only detaches the item. It stays alive, can take a sub-item, and is added again
    // below, now at the end: C,B,A.
    file->Remove(a);
    NewItem(&form, "Y", a);
    EXPECT_THROW(a->Add(a), EMenuError);
    file->Add(a);
    EXPECT_THROW(a->Add(file), EMenuError);  // an item cannot hold its own ancestor
    // With three sub-items, 9 is beyond the last possible position, 3. A bad index is a list
    // error, unlike a bad place in the tree.
    EXPECT_THROW(file->Insert(9, NewItem(&form, "Z")), EListError);
    EXPECT_THROW(file->Items(-1), EListError);
    EXPECT_THROW(menu.Items()->Add(menu.Items()), EMenuError);

    // Destroying an item takes its sub-items (whatever their owner) and leaves its parent.
    QPointer<TMenuItem> y = a->Items(0);
    // Y is owned by the form, yet it goes with its parent; the QPointer turns null when that
    // happens.
    delete a;
    EXPECT_FALSE(y);
    EXPECT_EQ(Captions(file), "C,B");
    // Clearing destroys every sub-item.
    QPointer<TMenuItem> keptB = b;
    file->Clear();
    EXPECT_FALSE(keptB);
    EXPECT_EQ(file->Count(), 0);
}

TEST(MenuItem, CheckingARadioItemUnchecksItsGroupOnly)
{
    TComponent form;
    TMenuItem parent(&form);
    TMenuItem *r1 = NewItem(&form, "1", &parent);
    TMenuItem *r2 = NewItem(&form, "2", &parent);
    TMenuItem *other = NewItem(&form, "3", &parent);
    for (TMenuItem *r : {r1, r2, other})
        r->SetRadioItem(true);
    // The group is set before anything is checked, so this item never shares a group with r1 and
    // r2, which keep the default one.
    other->SetGroupIndex(1);
    r1->SetChecked(true);
    other->SetChecked(true);
    // r2 unchecks r1, as both are in the same group under the same parent, while the item in group
    // 1 stays checked.
    r2->SetChecked(true);
    EXPECT_FALSE(r1->Checked());
    EXPECT_TRUE(r2->Checked());
    EXPECT_TRUE(other->Checked());
}

TEST(MenuItem, ALinkedActionGivesItsStateAndRunsWhenTheItemHasNoHandler)
{
    TComponent form;
    auto *action = new TAction(&form);
    action->SetCaption("&Save");
    action->SetShortCut(TextToShortCut("Ctrl+S"));
    TMenuItem *item = NewItem(&form, "old");
    // Linking overwrites the item's own caption "old" with the action's, and later changes of the
    // action reach the item too.
    item->SetAction(action);
    EXPECT_EQ(item->Caption(), "&Save");
    EXPECT_EQ(item->ShortCut(), ShortCut(Qt::Key_S, Qt::ControlModifier));
    action->SetEnabled(false);
    EXPECT_FALSE(item->Enabled());
    // Enabled again because a click on a disabled item does nothing, and the next part needs the
    // click to run.
    action->SetEnabled(true);

    QObject *sender = nullptr;
    TComponent *client = nullptr;
    action->OnExecute = [&](QObject *s) {
        sender = s;
        // Read inside the handler because the action names the item that triggered it only while
        // it executes; afterwards it is null again.
        client = action->ActionComponent();
    };
    item->Click();
    // The action's handler sees the action as sender; the item is known only through
    // ActionComponent.
    EXPECT_EQ(sender, action);
    EXPECT_EQ(client, item);
    EXPECT_EQ(action->ActionComponent(), nullptr);

    // A handler of the item's own takes precedence over the linked action, and the sender is then
    // the item.
    item->OnClick = [&](QObject *s) { sender = s; };
    item->Click();
    EXPECT_EQ(sender, item);

    // A disabled item does nothing; a destroyed action unlinks its items.
    sender = nullptr;
    item->SetEnabled(false);
    item->Click();
    EXPECT_EQ(sender, nullptr);
    // The item must not be left with a dangling pointer to the action.
    delete action;
    EXPECT_EQ(item->Action(), nullptr);
}

TEST(MenuItem, AutoCheckTogglesBeforeTheHandlerRuns)
{
    TMenuItem item;
    item.SetAutoCheck(true);
    bool seen = false;
    // Records the state as the handler sees it: true on the first click only if the item was
    // toggled before the call.
    item.OnClick = [&](QObject *) { seen = item.Checked(); };
    item.Click();
    EXPECT_TRUE(seen);
    item.Click();
    EXPECT_FALSE(item.Checked());
}

TEST(ShortCuts, TextAndValuesConvertBothWays)
{
    struct Case {
        const char *text;
        TShortCut value;
    };
    // Each pair is checked in both directions, so the text must be exactly what ShortCutToText
    // produces. Empty text and 0 both mean no shortcut.
    for (const Case &c : {Case{"Ctrl+H", ShortCut(Qt::Key_H, Qt::ControlModifier)},
                          Case{"Ctrl+Shift+F5", ShortCut(Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier)},
                          Case{"Alt+Del", ShortCut(Qt::Key_Delete, Qt::AltModifier)}, Case{"", 0}}) {
        EXPECT_EQ(TextToShortCut(c.text), c.value) << c.text;
        EXPECT_EQ(ShortCutToText(c.value), c.text);
    }
    // The value is the modifier bits combined with the key code: 0x04000000 for Ctrl and 0x48 for
    // H. Form text stores shortcuts as such numbers, so the layout must stay fixed.
    EXPECT_EQ(ShortCut(Qt::Key_H, Qt::ControlModifier), 0x04000048);
    // A sequence of two key presses does not fit one value and gives 0, as does an unknown key
    // name.
    EXPECT_EQ(TextToShortCut("Ctrl+H, Ctrl+J"), 0);
    EXPECT_EQ(TextToShortCut("no such key"), 0);
}

TEST(Bitmap, CopiesArePicturesOfTheirOwnAndBadBytesAreRefused)
{
    TBitmap a;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::green);
    a.SetImage(image);
    TBitmap b;
    b.Assign(&a);
    // Changes the source picture after the copy; b has to stay green.
    image.fill(Qt::black);
    a.SetImage(image);
    EXPECT_EQ(b.Image().pixelColor(1, 1), QColor(Qt::green));

    // Through its encoded bytes and back.
    TBitmap c;
    // Data gives the picture as encoded bytes, and SetData decodes them; the pixel shows that the
    // colour survives the round trip.
    c.SetData(b.Data());
    EXPECT_EQ(c.Image().pixelColor(3, 3), QColor(Qt::green));
    EXPECT_THROW(c.SetData("not a picture"), EConvertError);
    EXPECT_EQ(c.Width(), 4);  // unchanged by the refused bytes
    // Empty bytes are not an error like unreadable ones: they clear the picture.
    c.SetData(QByteArray());
    EXPECT_TRUE(c.Empty());
}

// ---- designed contents ------------------------------------------------------------------------

namespace {
// Root class for the designed menus; its one handler records which item was chosen.
class TMenuForm : public TDataModule {
    Q_OBJECT
public:
    using TDataModule::TDataModule;
    void OpenClick(QObject *Sender) { clicked = Sender; }
    QObject *clicked = nullptr;
};
KX_REGISTER_CLASS(TMenuForm)
KX_PUBLISH_HANDLERS(TMenuForm, KX_HANDLER(TMenuForm, OpenClick))

const char kMenuForm[] = R"(object MenuForm: TMenuForm
  object MainMenu1: TMainMenu
    object mnuFile: TMenuItem
      Caption = '&File'
      object mnuOpen: TMenuItem
        Caption = '&Open...'
        ShortCut = $0400004F
        Bitmap.Data = {
          89504E470D0A1A0A0000000D494844520000000200000002080600000072B60D
          240000001149444154789C63F8CFC0F01F8419600C0047CA07F967596EB70000
          000049454E44AE426082}
        OnClick = OpenClick
      end
      object mnuSep: TMenuItem
        Caption = '-'
      end
      object mnuRecent: TMenuItem
        Caption = 'Recent'
        object mnuRecent1: TMenuItem
          Caption = 'one.txt'
          RadioItem = True
          GroupIndex = 2
        end
      end
    end
  end
  object PopupMenu1: TPopupMenu
    AutoPopup = False
    object mnuCut: TMenuItem
      Caption = 'Cu&t'
      Break = mbBarBreak
      AutoHotkeys = maManual
    end
  end
end
)";
} // namespace

TEST(MenuDesign, FormTextBuildsTheMenusWithHandlersPicturesAndShortcuts)
{
    TMenuForm form;
    // Fills a form that already exists, so no resource needs to be registered here.
    ReadFormInto(&form, ParseForm(QString::fromUtf8(kMenuForm)));
    auto *menu = qobject_cast<TMainMenu *>(form.FindComponent("MainMenu1"));
    ASSERT_NE(menu, nullptr);
    // An item nested in the menu's text becomes a sub-item of the menu's root item.
    ASSERT_EQ(menu->Items()->Count(), 1);
    TMenuItem *file = menu->Items()->Items(0);
    EXPECT_EQ(file->Name(), "mnuFile");
    EXPECT_EQ(Captions(file), "&Open...,-,Recent");
    TMenuItem *open = file->Items(0);
    // The form owns even deeply nested items; nesting in the text decides the parent, not the
    // owner.
    EXPECT_EQ(open->Owner(), &form);
    // The text gives $0400004F: the Ctrl bit plus 0x4F, the key code of O.
    EXPECT_EQ(ShortCutToText(open->ShortCut()), "Ctrl+O");
    EXPECT_EQ(open->Bitmap()->Width(), 2);
    EXPECT_EQ(open->Bitmap()->Image().pixelColor(0, 0), QColor(Qt::red));
    // A caption of a single '-' is what makes an item a separator line.
    EXPECT_TRUE(file->Items(1)->IsLine());
    EXPECT_EQ(file->Items(2)->Items(0)->GroupIndex(), 2);
    // The search goes below the top level: the item found is inside mnuFile.
    EXPECT_EQ(menu->FindItem(open->ShortCut()), open);
    // Besides answering true, this call chooses the matching item; the check after it relies on
    // OnClick having run.
    EXPECT_TRUE(menu->IsShortCut(open->ShortCut()));
    EXPECT_EQ(form.clicked, open);

    auto *popup = qobject_cast<TPopupMenu *>(form.FindComponent("PopupMenu1"));
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->AutoPopup());
    // Enumerated properties are written in the text by the names of their values.
    EXPECT_EQ(popup->Items()->Items(0)->Break(), mbBarBreak);
    EXPECT_EQ(popup->Items()->Items(0)->AutoHotkeys(), maManual);
    EXPECT_FALSE(popup->Popup(0, 0));  // no viewer shows it
}

TEST(MenuDesign, APictureThatIsNotOneNamesItsLine)
{
    TMenuForm form;
    const QString text = QStringLiteral("object MenuForm: TMenuForm\n  object M: TMainMenu\n    object I: TMenuItem\n"
                                        "      Bitmap.Data = {0102}\n    end\n  end\nend\n");
    EXPECT_TRUE(kxtest::MessageOf<EReadError>([&] { ReadFormInto(&form, ParseForm(text)); }).startsWith("Line 4"));
}

#include "menus_test.moc"
