/*
 * Keeps a picture behind a shared pointer and hands work on its pixels to the helper from
 * PlatformGui(). SetImage, Clear, SetData and AssignTo all end in Hold, which stores the size and
 * the pointer before raising OnChange, so a handler sees the new state. File bytes are decoded
 * before Hold, so bytes that fail to decode leave the bitmap unchanged.
 */
#include "kxGraphics.h"

#include "kxPlatformGui_p.h"

#include <QFile>

namespace kx {

TBitmap::~TBitmap() = default;

void TBitmap::Hold(std::shared_ptr<const QImage> picture)
{
    if (picture) {
        const detail::TPlatformGui &gui = detail::PlatformGui();
        m_width = gui.Width(*picture);
        m_height = gui.Height(*picture);
    } else {
        m_width = m_height = 0;
    }
    m_picture = std::move(picture);
    if (OnChange)
        OnChange(this);
}

const QImage &TBitmap::Image() const
{
    // The reference is good only until this bitmap's picture is replaced, which may free the
    // image.
    return m_picture ? *m_picture : detail::PlatformGui().NullImage();
}

void TBitmap::SetImage(const QImage &image)
{
    Hold(detail::PlatformGui().CopyImage(image));
}

void TBitmap::Clear()
{
    Hold(nullptr);
}

QByteArray TBitmap::Data() const
{
    if (!m_picture)
        return QByteArray();
    return detail::PlatformGui().EncodePng(*m_picture);
}

void TBitmap::SetData(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        Clear();
        return;
    }
    std::shared_ptr<const QImage> picture = detail::PlatformGui().DecodeImage(bytes);
    if (!picture)
        throw EConvertError(QStringLiteral("Bitmap image is not valid"));
    Hold(std::move(picture));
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
        // The picture is shared, never changed in place: each bitmap still owns its picture.
        target->Hold(m_picture);
        return;
    }
    TPersistent::AssignTo(dest);
}

} // namespace kx
