#include "kxPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

// Why BMP bytes would leave pixels of the image unset, or empty. The BMP reader does not clear
// the image it fills: pixel data cut short, or runs of a compressed bitmap that skip pixels or
// end early, leave whatever the memory held. So every pixel must have its bytes, and compressed
// bitmaps (which SaveBitmapToStream never writes) are refused. Headers the reader refuses itself
// are left to it.
QString MissingPixels(const QByteArray &bytes)
{
    constexpr qint64 kFileHeader = 14;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < kFileHeader + 12 || b[0] != 'B' || b[1] != 'M')
        return QString();
    const qint64 dataOffset = qFromLittleEndian<quint32>(b + 10);
    const qint64 headerSize = qFromLittleEndian<quint32>(b + 14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitCount = 0;
    quint32 compression = 0;
    qint64 colors = 0;
    qint64 paletteEntry = 4;
    if (headerSize == 12) {  // the old core header
        width = qFromLittleEndian<quint16>(b + 18);
        height = qFromLittleEndian<quint16>(b + 20);
        bitCount = qFromLittleEndian<quint16>(b + 24);
        paletteEntry = 3;
    } else if (headerSize >= 40 && size >= kFileHeader + 40) {
        width = qFromLittleEndian<qint32>(b + 18);
        height = std::abs(qint64(qFromLittleEndian<qint32>(b + 22)));
        bitCount = qFromLittleEndian<quint16>(b + 28);
        compression = qFromLittleEndian<quint32>(b + 30);
        colors = qFromLittleEndian<quint32>(b + 46);
    } else {
        return QString();
    }
    enum : quint32 { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };
    if (compression == Rle8 || compression == Rle4)
        return QStringLiteral("compressed bitmaps are not read");
    if (compression != Rgb && compression != BitFields && compression != AlphaBitFields)
        return QString();
    if (width <= 0 || height <= 0 || bitCount <= 0 || bitCount > 32)
        return QString();
    // The pixel data starts after the header, the colour masks a 40-byte header leaves out, and
    // the palette, or further on where the file header says so.
    qint64 start = kFileHeader + headerSize;
    if (headerSize == 40 && compression == BitFields)
        start += 12;
    if (headerSize == 40 && compression == AlphaBitFields)
        start += 16;
    if (bitCount <= 8)
        start += (colors > 0 ? std::min<qint64>(colors, 256) : (qint64(1) << bitCount)) * paletteEntry;
    start = std::max(start, dataOffset);
    // Compared by division: rows times their size can pass 64 bits.
    const qint64 rowBytes = (width * bitCount + 31) / 32 * 4;
    const qint64 have = std::max<qint64>(size - start, 0);
    if (have / rowBytes < height)
        return QStringLiteral("the pixel data is cut short (%1 bytes for %2 rows of %3 bytes)")
            .arg(have)
            .arg(height)
            .arg(rowBytes);
    return QString();
}

} // namespace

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
    const QString missing = MissingPixels(bytes);
    if (!missing.isEmpty())
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid: %1").arg(missing));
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
