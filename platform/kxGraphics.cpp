#include "kxGraphics.h"

#include <QBuffer>
#include <QFile>

namespace kx {

TBitmap::~TBitmap() = default;

void TBitmap::SetImage(const QImage &image)
{
    m_image = image;
    if (OnChange)
        OnChange(this);
}

QByteArray TBitmap::Data() const
{
    QByteArray bytes;
    if (m_image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    m_image.save(&buffer, "PNG");
    return bytes;
}

void TBitmap::SetData(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        Clear();
        return;
    }
    QImage image;
    if (!image.loadFromData(bytes))
        throw EConvertError(QStringLiteral("Bitmap image is not valid"));
    SetImage(image);
}

void TBitmap::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EConvertError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    SetData(file.readAll());
}

void TBitmap::AssignTo(TPersistent *dest)
{
    if (auto *target = qobject_cast<TBitmap *>(dest)) {
        // QImage shares its pixels until one side writes: each bitmap still owns its picture.
        target->SetImage(m_image);
        return;
    }
    TPersistent::AssignTo(dest);
}

} // namespace kx
