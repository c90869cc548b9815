#pragma once
// TBitmap and TPicture: an image that writes itself to a stream as a BMP file, and the picture
// holder the XML serializer stores as Base64 (SpecialClasses scTBitmap).

#include "kxCommonExport.h"

#include "kxPersistent.h"
#include "kxSysUtils.h"

#include <QImage>

class QIODevice;

namespace kx {

/// Image data that cannot be read.
KX_DECLARE_EXCEPTION(KXCOMMON_EXPORT, EInvalidGraphic, Exception)

/// A raster image. Streams hold it as a BMP file; an empty bitmap writes nothing.
class KXCOMMON_EXPORT TBitmap : public TPersistent {
    Q_OBJECT
public:
    explicit TBitmap(QObject *parent = nullptr);
    ~TBitmap() override;

    /// The image (null when the bitmap is empty).
    const QImage &Image() const { return m_image; }
    void SetImage(const QImage &image) { m_image = image; }
    bool Empty() const { return m_image.isNull(); }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }

    /// Writes the bitmap as a BMP file at the stream's position; EInvalidGraphic when the stream
    /// does not take it.
    void SaveToStream(QIODevice &stream) const;
    /// Reads a BMP file from the stream's position to its end; no bytes make the bitmap empty.
    /// EInvalidGraphic when the bytes are not a BMP image (the bitmap is then unchanged).
    void LoadFromStream(QIODevice &stream);

    void Assign(TPersistent *source) override;

private:
    QImage m_image;
};

/// Holds one bitmap. Assigning a picture copies its bitmap.
class KXCOMMON_EXPORT TPicture : public TPersistent {
    Q_OBJECT
public:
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
