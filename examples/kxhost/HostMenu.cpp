/*
 * Builds a small main menu for the host and renders any menu as indented text. BuildHostMenu
 * creates the tree top-down through AddItem, which names each item and attaches it to its parent.
 * PrintMenu later walks the tree as it is then, so items merged in the meantime show up too, with
 * a mark that depends on their class.
 */
#include "HostMenu.h"

#include "kxPluginMenuItem.h"

namespace kxhost {

namespace {

kx::TMenuItem *AddItem(kx::TComponent *form, kx::TMenuItem *parent, const char *name, const char *caption,
                       const char *shortCut = nullptr)
{
    auto *item = new kx::TMenuItem(form);
    item->SetName(QString::fromLatin1(name));
    item->SetCaption(QString::fromLatin1(caption));
    if (shortCut)
        item->SetShortCut(kx::TextToShortCut(QString::fromLatin1(shortCut)));
    parent->Add(item);
    return item;
}

// "&Open" reads "Open"; "&&" stays one "&".
QString PlainCaption(const QString &caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Drops one "&" and appends whatever follows it unseen, so "E&xit" gives "Exit" and the
        // second "&" of a pair survives. A lone "&" at the very end has nothing to mark and is
        // kept.
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        text.append(caption.at(i));
    }
    return text;
}

void PrintItems(QTextStream &out, const kx::TMenuItem *parent, int level)
{
    for (int i = 0; i < parent->Count(); ++i) {
        const kx::TMenuItem *item = parent->Items(i);
        // The class alone tells a plugin's item from the host's own, which AddItem creates as
        // plain TMenuItem.
        const bool copy = qobject_cast<const kx::TkxMenuItem *>(item) != nullptr;
        out << QString(level * 2, QLatin1Char(' ')) << (copy ? "+ " : "  ");
        out << (item->IsLine() ? QStringLiteral("----") : PlainCaption(item->Caption()));
        if (item->ShortCut())
            out << "  [" << kx::ShortCutToText(item->ShortCut()) << "]";
        if (!item->Enabled())
            out << "  (disabled)";
        out << "\n";
        PrintItems(out, item, level + 1);
    }
}

} // namespace

kx::TMainMenu *BuildHostMenu(kx::TComponent *form)
{
    auto *menu = new kx::TMainMenu(form);
    menu->SetName(QStringLiteral("MainMenu"));
    kx::TMenuItem *file = AddItem(form, menu->Items(), "mnuFile", "&File");
    AddItem(form, file, "mnuNew", "&New", "Ctrl+N");
    AddItem(form, file, "mnuOpen", "&Open...", "Ctrl+O");
    AddItem(form, file, "mnuExit", "E&xit", "Ctrl+Q");
    kx::TMenuItem *edit = AddItem(form, menu->Items(), "mnuEdit", "&Edit");
    AddItem(form, edit, "mnuCopy", "&Copy", "Ctrl+C");
    AddItem(form, edit, "mnuPaste", "&Paste", "Ctrl+V");
    kx::TMenuItem *help = AddItem(form, menu->Items(), "mnuHelp", "&Help");
    AddItem(form, help, "mnuAbout", "&About");
    return menu;
}

void PrintMenu(QTextStream &out, const kx::TMenu *menu)
{
    out << "Menu (+ placed by a plugin):\n";
    PrintItems(out, menu->Items(), 0);
}

} // namespace kxhost
