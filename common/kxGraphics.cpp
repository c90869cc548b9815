/*
 * Keeps an image and moves it to and from a stream as BMP bytes, and lets a holder object pass
 * copies on to the one bitmap it owns. Writing and reading agree on emptiness: an empty bitmap
 * writes no bytes, and no bytes read back as an empty bitmap. Assign handles the source types it
 * can cast to and leaves the rest to the base class.
 */
#include "kxGraphics.h"

#include <QBuffer>
#include <QImageReader>

namespace kx {

TBitmap::TBitmap(QObject *parent) : TPersistent(parent) {}

TBitmap::~TBitmap() = default;

void TBitmap::SaveToStream(QIODevice &stream) const
{
    if (m_image.isNull())
        return;
    if (!m_image.save(&stream, "BMP"))
        throw EInvalidGraphic(QStringLiteral("Bitmap cannot be written: %1").arg(stream.errorString()));
}

void TBitmap::LoadFromStream(QIODevice &stream)
{
    const QByteArray bytes = stream.readAll();
    if (bytes.isEmpty()) {
        m_image = QImage();
        return;
    }
    // Only BMP: the format the bitmap writes, and the one decoder that outside data reaches.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    reader.setDecideFormatFromContent(false);
    // Decoding goes into a local image, so a failed read throws before m_image is touched and the
    // old picture stays.
    QImage image;
    if (!reader.read(&image))
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid: %1").arg(reader.errorString()));
    m_image = image;
}

void TBitmap::Assign(TPersistent *source)
{
    if (auto *bitmap = qobject_cast<TBitmap *>(source)) {
        m_image = bitmap->m_image;
        return;
    }
    TPersistent::Assign(source);
}

TPicture::TPicture(QObject *parent) : TPersistent(parent), m_bitmap(new TBitmap(this)) {}

TPicture::~TPicture() = default;

void TPicture::SetBitmap(TBitmap *value)
{
    m_bitmap->Assign(value);
}

void TPicture::Assign(TPersistent *source)
{
    if (auto *picture = qobject_cast<TPicture *>(source)) {
        m_bitmap->Assign(picture->m_bitmap);
        return;
    }
    if (auto *bitmap = qobject_cast<TBitmap *>(source)) {
        m_bitmap->Assign(bitmap);
        return;
    }
    TPersistent::Assign(source);
}

} // namespace kx
