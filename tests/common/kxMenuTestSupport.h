#pragma once
// A host form with a main menu for the menu tests, and a text picture of a menu tree.

#include "kxMenus.h"

namespace kxtest {

/// A host "form" (the owner of the menu and its items) with the main menu
///   File (mnuFile): New (mnuNew), Open (mnuOpen), Exit (mnuExit)
///   Edit (mnuEdit): Copy (mnuCopy)
///   Help (mnuHelp): About (mnuAbout)
struct HostMenu {
    kx::TComponent form;
    kx::TMainMenu *menu;
    HostMenu();
    /// A new item named `name` owned by the form, appended to `parent`.
    kx::TMenuItem *Add(kx::TMenuItem *parent, const QString &name, const QString &caption);
    /// The form's item of that name.
    kx::TMenuItem *Item(const QString &name) const;
    /// The menu as text (see MenuText).
    QString Text() const;
};

/// A menu tree as text: captions without "&", a copy (a TkxMenuItem when `copyClass` names that
/// class) marked with "*", sub-items in brackets, top-level items separated by " |".
/// Example: "File[New,*Run,Exit] | Edit[Copy]".
QString MenuText(const kx::TMenuItem *root, const char *copyClass = "kx::TkxMenuItem");

} // namespace kxtest
