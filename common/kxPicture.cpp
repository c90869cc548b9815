#include "kxPicture.h"

#include <QBuffer>
#include <QImageReader>

namespace kx {

void SaveBitmapToStream(const TBitmap &bitmap, QIODevice &stream)
{
    if (bitmap.Empty())
        return;
    if (!bitmap.Image().save(&stream, "BMP"))
        throw EInvalidGraphic(QStringLiteral("Bitmap cannot be written: %1").arg(stream.errorString()));
}

void LoadBitmapFromStream(TBitmap &bitmap, QIODevice &stream)
{
    const QByteArray bytes = stream.readAll();
    if (bytes.isEmpty()) {
        bitmap.Clear();
        return;
    }
    // Only BMP: the format the serializer writes, and the one decoder that outside data reaches.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image))
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid: %1").arg(reader.errorString()));
    bitmap.SetImage(image);
}

TPicture::TPicture(QObject *parent) : TPersistent(parent), m_bitmap(new TBitmap)
{
    m_bitmap->setParent(this);
}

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
