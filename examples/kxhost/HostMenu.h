#pragma once
// kxhost's built-in host menu (what a host's main window would have) and its text rendering.

#include "kxMenus.h"

#include <QTextStream>

namespace kxhost {

/// Builds the main menu File (mnuFile: New, Open, Exit), Edit (mnuEdit: Copy, Paste) and Help
/// (mnuHelp: About) with items owned by `form`.
kx::TMainMenu *BuildHostMenu(kx::TComponent *form);

/// Prints the menu tree, one item per line indented by level; plugin copies are marked "+", a
/// separator reads "----", a shortcut follows its caption.
void PrintMenu(QTextStream &out, const kx::TMenu *menu);

} // namespace kxhost
