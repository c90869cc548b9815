/*
 * Builds a small host menu for tests and renders menu trees as one line of text for comparison.
 * The constructor fills the tree through Add, which makes the form the owner of each item and the
 * given parent its place in the menu. Item searches by owner, while Text walks the tree.
 */
#include "kxMenuTestSupport.h"

namespace kxtest {

HostMenu::HostMenu() : menu(new kx::TMainMenu(&form))
{
    menu->SetName(QStringLiteral("MainMenu1"));
    kx::TMenuItem *file = Add(menu->Items(), QStringLiteral("mnuFile"), QStringLiteral("&File"));
    Add(file, QStringLiteral("mnuNew"), QStringLiteral("&New"));
    Add(file, QStringLiteral("mnuOpen"), QStringLiteral("&Open"));
    Add(file, QStringLiteral("mnuExit"), QStringLiteral("E&xit"));
    Add(Add(menu->Items(), QStringLiteral("mnuEdit"), QStringLiteral("&Edit")), QStringLiteral("mnuCopy"),
        QStringLiteral("&Copy"));
    Add(Add(menu->Items(), QStringLiteral("mnuHelp"), QStringLiteral("&Help")), QStringLiteral("mnuAbout"),
        QStringLiteral("&About"));
}

kx::TMenuItem *HostMenu::Add(kx::TMenuItem *parent, const QString &name, const QString &caption)
{
    auto *item = new kx::TMenuItem(&form);
    item->SetName(name);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

kx::TMenuItem *HostMenu::Item(const QString &name) const
{
    // Null when the form has no component of that name or it is not a menu item.
    return qobject_cast<kx::TMenuItem *>(form.FindComponent(name));
}

QString HostMenu::Text() const
{
    return MenuText(menu->Items());
}

namespace {
QString ItemText(const kx::TMenuItem *item, const char *copyClass)
{
    QString text = QString(item->Caption()).remove(QLatin1Char('&'));
    // Compares by class name, so the test support needs no header of the copy's class.
    if (item->inherits(copyClass))
        text.prepend(QLatin1Char('*'));
    if (item->Count() > 0) {
        QStringList children;
        for (int i = 0; i < item->Count(); ++i)
            children.append(ItemText(item->Items(i), copyClass));
        text += QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return text;
}
} // namespace

QString MenuText(const kx::TMenuItem *root, const char *copyClass)
{
    QStringList top;
    for (int i = 0; i < root->Count(); ++i)
        top.append(ItemText(root->Items(i), copyClass));
    // An untouched HostMenu gives "File[New,Open,Exit] | Edit[Copy] | Help[About]".
    return top.join(QStringLiteral(" | "));
}

} // namespace kxtest
