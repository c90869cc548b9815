#pragma once
/// \file
/// TPicture: the holder of a bitmap (the platform's TBitmap) that the XML serializer stores as
/// Base64 (SpecialClasses scTBitmap), and the BMP stream form of a bitmap it uses for that.

#include "kxCommonExport.h"

#include "kxGraphics.h"
#include "kxPersistent.h"
#include "kxSysUtils.h"

class QIODevice;

namespace kx {

/// Image data that cannot be read.
KX_DECLARE_EXCEPTION(KXCOMMON_EXPORT, EInvalidGraphic, Exception)

/// Writes the bitmap as a BMP file at the stream's position; an empty bitmap writes nothing.
/// EInvalidGraphic when the stream does not take it.
KXCOMMON_EXPORT void SaveBitmapToStream(const TBitmap &bitmap, QIODevice &stream);
/// Reads a BMP file from the stream's position to its end into the bitmap; no bytes make the
/// bitmap empty. Only uncompressed BMP is read (the form SaveBitmapToStream writes):
/// EInvalidGraphic when the bytes are not such an image or lack data for some of its pixels, and
/// the bitmap is then unchanged.
KXCOMMON_EXPORT void LoadBitmapFromStream(TBitmap &bitmap, QIODevice &stream);

/// Holds one bitmap. Assigning a picture copies its bitmap.
class KXCOMMON_EXPORT TPicture : public TPersistent {
    Q_OBJECT
public:
    /// An empty picture; `parent` is the Qt parent that deletes it (none by default).
    explicit TPicture(QObject *parent = nullptr);
    ~TPicture() override;

    /// The owned bitmap (never null).
    TBitmap *Bitmap() const { return m_bitmap; }
    /// Copies `value` into the owned bitmap.
    void SetBitmap(TBitmap *value);

    void Assign(TPersistent *source) override;

private:
    TBitmap *m_bitmap;  // Owned (QObject child).
};

} // namespace kx
