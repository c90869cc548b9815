// The helper module with the platform's Qt Gui part (see kxPlatformGui_p.h). Only the platform
// library loads it; it is not linked by anything.

#include "kxPlatformGui_p.h"

#include <QBuffer>
#include <QImage>
#include <QKeySequence>

namespace {

std::shared_ptr<const QImage> Hold(QImage image)
{
    if (image.isNull())
        return nullptr;
    return std::make_shared<const QImage>(std::move(image));
}

std::shared_ptr<const QImage> CopyImage(const QImage &image)
{
    // QImage shares its pixels until one side writes; the held copy is never written.
    return Hold(image);
}

std::shared_ptr<const QImage> DecodeImage(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes))
        return nullptr;
    return Hold(std::move(image));
}

QByteArray EncodePng(const QImage &image)
{
    QByteArray bytes;
    if (image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int Width(const QImage &image)
{
    return image.width();
}

int Height(const QImage &image)
{
    return image.height();
}

const QImage &NullImage()
{
    static const QImage null;
    return null;
}

QString ShortCutToText(std::int32_t shortCut)
{
    return QKeySequence(QKeyCombination::fromCombined(shortCut)).toString(QKeySequence::PortableText);
}

std::int32_t TextToShortCut(const QString &text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return 0;
    return sequence[0].toCombined();
}

const kx::detail::TPlatformGui kTable = {sizeof(kx::detail::TPlatformGui), CopyImage, DecodeImage, EncodePng,
                                         Width, Height, NullImage, ShortCutToText, TextToShortCut};

} // namespace

extern "C" __attribute__((visibility("default"))) const kx::detail::TPlatformGui *kx_PlatformGuiTable()
{
    return &kTable;
}
