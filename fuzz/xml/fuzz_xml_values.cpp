// The value decodings: the first input byte picks one, the rest is its text. Each decoding either
// refuses the text with the library's exception or gives a value whose own text decodes to the
// same value again.

#include "kxBase64_p.h"
#include "kxFuzzSupport.h"
#include "xsFixtures.h"

#include <QBuffer>

#include <cmath>
#include <cstring>

namespace {

using kx::TXMLSerializer;

// Every type name of the table, and one code past it.
constexpr std::uint16_t kCodes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   9,   10,  11,   12,   13,    16,
                                    17, 18, 19, 20, 21, 72, 256, 257, 258, 4095, 8192, 16384, 0xFFFF};

// StringToVar for every type code, with and without the locale-free forms; a value it gives is
// written by VarToString as a text that reads back to a value with the same text.
void StringToVarAllTypes(const QString &text)
{
    for (const bool normalized : {true, false}) {
        TXMLSerializer s;
        s.XMLSettings()->SetXSNormalization(normalized);
        for (const std::uint16_t code : kCodes) {
            kx::Variant value;
            try {
                value = s.StringToVar(text, code);
            } catch (const kx::Exception &) {
                continue;
            }
            QString written;
            try {
                written = s.VarToString(value);
            } catch (const kx::Exception &) {
                continue;  // values the platform cannot write as text (arrays, interfaces)
            }
            if (value.VarType() != code || code == kx::varSingle || code == kx::varDate)
                continue;
            const kx::Variant again = s.StringToVar(written, code);
            KX_FUZZ_CHECK(s.VarToString(again) == written);
        }
    }
}

// XMLTimeToDateTime: a time it reads is written back as text that reads as the same time.
void XMLTime(const QString &text)
{
    for (const bool utc : {false, true}) {
        kx::TDateTime value = 0;
        try {
            value = kx::XMLTimeToDateTime(text, utc);
        } catch (const kx::Exception &) {
            continue;
        }
        QString written;
        try {
            written = kx::DateTimeToXMLTime(value, true);
        } catch (const kx::EConvertError &) {
            continue;  // outside the years the text form holds
        }
        const kx::TDateTime again = kx::XMLTimeToDateTime(written);
        KX_FUZZ_CHECK(kx::DateTimeToXMLTime(again, true) == written);
    }
}

// Base64: whatever the text decodes to is encoded as text that decodes to the same bytes.
void Base64(const QByteArray &text)
{
    const QByteArray bytes = kx::Base64Decode(text);
    const QByteArray encoded = kx::Base64Encode(bytes);
    KX_FUZZ_CHECK(kx::Base64Decode(encoded) == bytes);
    KX_FUZZ_CHECK(encoded.size() == (bytes.size() + 2) / 3 * 4 + (bytes.size() + 2) / 3 * 4 / 76 * 2);
}

// A bitmap from BMP bytes (refused with EInvalidGraphic or read); one that is read is written as
// BMP bytes that read back to the same image.
void Bitmap(const QByteArray &bmp)
{
    QByteArray copy = bmp;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    kx::TBitmap bitmap;
    try {
        kx::LoadBitmapFromStream(bitmap, in);
    } catch (const kx::EInvalidGraphic &) {
        return;
    }
    if (bitmap.Empty())
        return;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    kx::SaveBitmapToStream(bitmap, out);
    out.close();
    out.open(QIODevice::ReadOnly);
    kx::TBitmap again;
    kx::LoadBitmapFromStream(again, out);
    KX_FUZZ_CHECK(again.Image().convertToFormat(QImage::Format_ARGB32) ==
                  bitmap.Image().convertToFormat(QImage::Format_ARGB32));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("TZ", "EST5");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 5) {
    case 0:
        StringToVarAllTypes(QString::fromUtf8(rest));
        break;
    case 1:
        XMLTime(QString::fromUtf8(rest));
        break;
    case 2:
        Base64(rest);
        break;
    case 3:
        Bitmap(rest);
        break;
    case 4:
        // The way the reader gets a bitmap: Base64 text.
        Bitmap(kx::Base64Decode(rest));
        break;
    }
    return 0;
}
