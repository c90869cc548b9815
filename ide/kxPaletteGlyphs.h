#pragma once
// Palette pictures of the runtime's components, drawn as vector paths at any size (the palette
// asks for 16, 24 and 32 pixels).

#include <QIcon>

namespace kx {

/// The plugin manager: a hub with three plugged-in pieces.
QIcon PluginManagerGlyph();
/// The configuration panel: a list with check boxes and a lock.
QIcon PluginConfigPanelGlyph();

} // namespace kx
