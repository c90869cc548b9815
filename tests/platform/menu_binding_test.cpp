// The Qt Widgets binding of the menu model: a QMenuBar and a QMenu follow every change of the
// model, choosing an action runs the item, and either side may go first.

#include "kxDialogs.h"
#include "kxMenuBinding.h"
#include "kxTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <gtest/gtest.h>

using namespace kx;

namespace {

TMenuItem *NewItem(TComponent *owner, const QString &caption, TMenuItem *parent)
{
    auto *item = new TMenuItem(owner);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

// The texts of a widget's actions, submenus in brackets, separators as "-".
QString Shown(const QWidget *widget)
{
    QStringList parts;
    for (const QAction *a : widget->actions()) {
        QString text = a->isSeparator() ? QStringLiteral("-") : a->text();
        if (!a->isVisible())
            text += QStringLiteral("(hidden)");
        if (a->menu())
            text += QLatin1Char('[') + Shown(a->menu()) + QLatin1Char(']');
        parts.append(text);
    }
    return parts.join(QLatin1Char(','));
}

struct Bound {
    TComponent form;
    TMainMenu *menu = new TMainMenu(&form);
    QMenuBar bar;
    TMenuItem *file = NewItem(&form, "&File", menu->Items());
    TMenuItem *open = NewItem(&form, "&Open", file);
    TMenuItem *exit = NewItem(&form, "E&xit", file);
    TMenuBinding *binding = nullptr;
    Bound()
    {
        NewItem(&form, "-", file)->SetMenuIndex(1);
        binding = BindMainMenu(menu, &bar);
    }
};

} // namespace

TEST(MenuBinding, TheMenuBarShowsEveryChangeOfTheModelAtOnce)
{
    Bound b;
    EXPECT_EQ(Shown(&b.bar), "&File[&Open,-,E&xit]");

    TMenuItem *save = new TMenuItem(&b.form);
    save->SetCaption("&Save");
    b.file->Insert(1, save);
    EXPECT_EQ(Shown(&b.bar), "&File[&Open,&Save,-,E&xit]");

    QAction *action = b.binding->ActionOf(save);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(b.binding->ItemOf(action), save);
    save->SetCaption("Save &As");
    save->SetEnabled(false);
    save->SetChecked(true);
    save->SetShortCut(TextToShortCut("Ctrl+Shift+S"));
    save->SetHint("Saves under a new name");
    save->SetDefault(true);
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    save->Bitmap()->SetImage(picture);
    EXPECT_EQ(action->text(), "Save &As");
    EXPECT_FALSE(action->isEnabled());
    EXPECT_TRUE(action->isCheckable() && action->isChecked());
    EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+Shift+S"));
    EXPECT_EQ(action->statusTip(), "Saves under a new name");
    EXPECT_TRUE(action->font().bold());
    EXPECT_FALSE(action->icon().isNull());
    b.exit->SetVisible(false);
    EXPECT_EQ(Shown(&b.bar), "&File[&Open,Save &As,-,E&xit(hidden)]");

    // A command that gets its first sub-item becomes a submenu in its place, and back.
    TMenuItem *recent = NewItem(&b.form, "one.txt", b.open);
    EXPECT_EQ(Shown(&b.bar), "&File[&Open[one.txt],Save &As,-,E&xit(hidden)]");
    delete recent;
    EXPECT_EQ(Shown(&b.bar), "&File[&Open,Save &As,-,E&xit(hidden)]");

    b.file->Remove(save);
    EXPECT_EQ(Shown(&b.bar), "&File[&Open,-,E&xit(hidden)]");
    EXPECT_EQ(b.binding->ActionOf(save), nullptr);
    delete save;

    // Items added after binding show at their position, top level too.
    TMenuItem *help = new TMenuItem(&b.form);
    help->SetCaption("&Help");
    b.menu->Items()->Insert(0, help);
    EXPECT_EQ(Shown(&b.bar), "&Help,&File[&Open,-,E&xit(hidden)]");
}

TEST(MenuBinding, ChoosingAnActionRunsTheItemWithTheItemAsSender)
{
    Bound b;
    TRecordingDialogLayer dialogs;
    QObject *sender = nullptr;
    b.open->OnClick = [&](QObject *s) { sender = s; };
    b.open->SetAutoCheck(true);
    b.binding->ActionOf(b.open)->trigger();
    EXPECT_EQ(sender, b.open);
    EXPECT_TRUE(b.open->Checked());
    EXPECT_TRUE(b.binding->ActionOf(b.open)->isChecked());

    // Qt toggles a checkable action by itself; without AutoCheck the item's state wins.
    b.exit->SetChecked(true);
    b.binding->ActionOf(b.exit)->trigger();
    EXPECT_TRUE(b.binding->ActionOf(b.exit)->isChecked());

    // A failing handler is shown as an error, not thrown through Qt's event loop.
    b.open->OnClick = [](QObject *) { throw EConvertError("no file to open"); };
    b.binding->ActionOf(b.open)->trigger();
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Text, "no file to open");
    EXPECT_EQ(dialogs.Calls[0].Type, mtError);

    // A handler may destroy its own item: the action leaves the menu at once.
    b.open->OnClick = [&](QObject *s) { delete s; };
    b.binding->ActionOf(b.open)->trigger();
    EXPECT_EQ(Shown(&b.bar), "&File[-,E&xit]");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MenuBinding, FreeingTheModelRemovesItsActionsAndFreeingTheWidgetLeavesTheModel)
{
    QMenuBar bar;
    bar.addAction("Host's own");
    QPointer<TMenuBinding> binding;
    {
        TComponent form;
        auto *menu = new TMainMenu(&form);
        NewItem(&form, "Plugins", menu->Items());
        binding = BindMainMenu(menu, &bar);
        EXPECT_EQ(Shown(&bar), "Host's own,Plugins");
    }
    EXPECT_EQ(Shown(&bar), "Host's own");
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->Menu(), nullptr);

    TComponent form;
    auto *popup = new TPopupMenu(&form);
    TMenuItem *cut = NewItem(&form, "Cu&t", popup->Items());
    {
        QMenu qmenu;
        BindPopupMenu(popup, &qmenu);
        EXPECT_EQ(Shown(&qmenu), "Cu&t");
        EXPECT_TRUE(popup->Popup(10, 10));
        qmenu.hide();
    }
    cut->SetCaption("Cut");  // no viewer left to tell
    EXPECT_FALSE(popup->Popup(10, 10));
}
