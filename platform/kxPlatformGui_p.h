#pragma once
// The platform's Qt Gui part: pictures and key sequences. The platform library itself does not
// link Qt Gui, so that a plugin module, whose load walks every library it depends on, does not
// walk Qt Gui and the forty libraries below it. What needs Qt Gui lives in a helper module
// (libkxPlatformGui.so, beside the platform library) that is loaded the first time a picture or a
// key sequence is used, and reached through this table. Not part of the public API.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class QImage;

namespace kx::detail {

struct TPlatformGui {
    /// sizeof(TPlatformGui) of the helper that filled the table.
    std::uint32_t Size;
    /// A picture held by the helper (null for a null image); bitmaps that hold the same picture
    /// share it, and nobody changes it.
    std::shared_ptr<const QImage> (*CopyImage)(const QImage &image);
    /// The picture of file bytes of any format Qt reads; null when they are no picture.
    std::shared_ptr<const QImage> (*DecodeImage)(const QByteArray &bytes);
    /// The picture encoded as PNG.
    QByteArray (*EncodePng)(const QImage &image);
    int (*Width)(const QImage &image);
    int (*Height)(const QImage &image);
    /// A null image, for an empty bitmap.
    const QImage &(*NullImage)();
    /// "Ctrl+H" for a Qt key combination other than 0 (the caller answers 0 itself).
    QString (*ShortCutToText)(std::int32_t shortCut);
    /// The key combination of a text that names one key; 0 otherwise.
    std::int32_t (*TextToShortCut)(const QString &text);
};

/// The helper's table, loaded on first use. Raises EConvertError when the helper cannot be
/// loaded.
const TPlatformGui &PlatformGui();

} // namespace kx::detail

/// The name under which the helper exports its table (a function returning it).
#define KX_PLATFORM_GUI_TABLE "kx_PlatformGuiTable"
/// The name under which the shared platform library hands out the table it loaded, so that the
/// private platform copy of a library module shares the host's.
#define KX_PLATFORM_GUI "kx_PlatformGui"
