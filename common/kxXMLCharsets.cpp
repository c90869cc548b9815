/*
 * Maps encoding names to charsets and converts single code points to and from bytes. The
 * single-byte charsets rest on two small tables of differences, which encoding searches by code
 * point and decoding by byte. AppendEncoded has no way to report failure, so CanEncode must accept
 * a code point first. The UTF forms are only written here; decoding covers single bytes alone.
 */
#include "kxXMLCharsets_p.h"

namespace kx {

namespace {

// Lies above U+10FFFF, the last Unicode code point, so it cannot be mistaken for a decoded
// character.
constexpr char32_t kUndefined = 0xFFFFFFFF;

// windows-1252 bytes 0x80 to 0x9F; the five bytes it leaves undefined are kUndefined.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, kUndefined, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,
    kUndefined, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178,
};

// ISO-8859-15 differs from ISO-8859-1 in eight places.
struct Latin9Pair {
    unsigned char byte;
    char32_t cp;
};
constexpr Latin9Pair kLatin9[8] = {
    {0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
    {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178},
};

// Returns the byte as 0 to 255, or -1 if the charset lacks the code point; the int keeps 0xFF
// distinct from failure.
int EncodeSingleByte(TXMLCharset charset, char32_t cp)
{
    switch (charset) {
    case TXMLCharset::Ascii:
        return cp < 0x80 ? int(cp) : -1;
    case TXMLCharset::Latin1:
        return cp < 0x100 ? int(cp) : -1;
    case TXMLCharset::Latin9:
        for (const Latin9Pair &p : kLatin9) {
            if (p.cp == cp)
                return p.byte;
            // The Latin-1 character that used to own this byte is gone: U+20AC encodes as 0xA4, so
            // U+00A4 has to fail here instead of passing the range test below.
            if (p.byte == cp)
                return -1;
        }
        return cp < 0x100 ? int(cp) : -1;
    case TXMLCharset::Windows1252:
        // Code points 0x80 to 0x9F are left out because those bytes carry other characters here;
        // U+0085 goes on to the table, matches nothing and yields -1.
        if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100))
            return int(cp);
        for (int i = 0; i < 32; ++i)
            if (kWindows1252High[i] == cp)
                return 0x80 + i;
        return -1;
    default:
        return -1;
    }
}

} // namespace

bool XMLCharsetFromName(const QString &name, TXMLCharset &charset)
{
    QString n = name.trimmed().toLower();
    // Separators are dropped so that one alias covers all spellings: "ISO_8859-1" and "iso 8859 1"
    // both become "iso88591".
    n.remove(QLatin1Char('_')).remove(QLatin1Char('-')).remove(QLatin1Char(' '));
    struct Alias {
        const char *name;
        TXMLCharset charset;
    };
    static const Alias aliases[] = {
        {"utf8", TXMLCharset::Utf8},           {"utf16", TXMLCharset::Utf16},
        {"utf16le", TXMLCharset::Utf16LE},     {"utf16be", TXMLCharset::Utf16BE},
        {"usascii", TXMLCharset::Ascii},       {"ascii", TXMLCharset::Ascii},
        {"iso88591", TXMLCharset::Latin1},     {"latin1", TXMLCharset::Latin1},
        {"l1", TXMLCharset::Latin1},           {"iso885915", TXMLCharset::Latin9},
        {"latin9", TXMLCharset::Latin9},       {"windows1252", TXMLCharset::Windows1252},
        {"cp1252", TXMLCharset::Windows1252},
    };
    for (const Alias &a : aliases) {
        if (n == QLatin1String(a.name)) {
            charset = a.charset;
            return true;
        }
    }
    // The caller's charset is left unchanged in this case.
    return false;
}

QString UnsupportedEncodingMessage(const QString &name)
{
    return QStringLiteral("Encoding '%1' is not supported (supported: UTF-8, UTF-16, UTF-16LE, UTF-16BE, US-ASCII, "
                          "ISO-8859-1, ISO-8859-15, windows-1252)")
        .arg(name);
}

bool IsSingleByte(TXMLCharset charset)
{
    // Defined by exclusion, so a new multi-byte charset must be added here, or CanEncode will send
    // it to EncodeSingleByte.
    return charset != TXMLCharset::Utf8 && charset != TXMLCharset::Utf16 && charset != TXMLCharset::Utf16LE &&
           charset != TXMLCharset::Utf16BE;
}

bool CanEncode(TXMLCharset charset, char32_t cp)
{
    return !IsSingleByte(charset) || EncodeSingleByte(charset, cp) >= 0;
}

void AppendEncoded(std::string &out, TXMLCharset charset, char32_t cp)
{
    switch (charset) {
    case TXMLCharset::Utf8:
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // U+20AC, for example, becomes E2 82 AC: the top 4 bits, then two groups of 6.
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
        return;
    case TXMLCharset::Utf16: case TXMLCharset::Utf16LE: case TXMLCharset::Utf16BE: {
        const bool big = charset == TXMLCharset::Utf16BE;
        // Writes one 16-bit unit in the chosen byte order; no byte order mark is added here.
        auto unit = [&](char16_t u) {
            if (big) {
                out += char(u >> 8);
                out += char(u & 0xFF);
            } else {
                out += char(u & 0xFF);
                out += char(u >> 8);
            }
        };
        if (cp < 0x10000) {
            unit(char16_t(cp));
        } else {
            // A surrogate pair carries the 20 bits left after subtracting 0x10000, high ten first:
            // U+1F600 leaves 0xF600 and becomes D83D DE00.
            unit(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            unit(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        return;
    }
    default:
        // An unencodable code point would come back as -1 and be written as byte 0xFF, hence the
        // check beforehand.
        out += char(EncodeSingleByte(charset, cp));
        return;
    }
}

char32_t DecodeByte(TXMLCharset charset, unsigned char byte)
{
    switch (charset) {
    case TXMLCharset::Ascii:
        return byte < 0x80 ? byte : kUndefined;
    case TXMLCharset::Latin9:
        for (const Latin9Pair &p : kLatin9)
            if (p.byte == byte)
                return p.cp;
        // Bytes outside the table equal their code point, as in Latin-1.
        return byte;
    case TXMLCharset::Windows1252:
        // The table starts at byte 0x80, so 0x80 reads entry 0, U+20AC, and 0x81 gives kUndefined.
        return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
    default:
        return byte;
    }
}

} // namespace kx
