// Value encodings of the XML serializer: type names, locale-free numbers, XML date-times, Base64,
// bitmaps.

#include "kxBase64_p.h"
#include "kxPicture.h"
#include "kxXMLValues.h"

#include "kxTestSupport.h"

#include <QBuffer>
#include <QDateTime>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>

using namespace kx;

namespace {

// Sets the process time zone (a POSIX rule, so no zone database is needed) for one test.
class ScopedTimeZone {
public:
    // The initialiser list reads the old TZ before the body overwrites it, which gives the
    // destructor something to restore.
    explicit ScopedTimeZone(const char *tz) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        // The C library keeps its own parsed copy of TZ, so a changed variable may go unnoticed
        // until tzset() rereads it.
        tzset();
    }
    // Nested objects unwind in reverse order: a New York zone opened inside a Berlin one gives
    // Berlin back first, then whatever the process started with.
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    // qgetenv() gives an empty array both for an unset and for an empty TZ; this flag keeps the
    // two apart, because an empty TZ is still a setting.
    bool m_had;
};

constexpr const char *kUtc = "UTC0";
// POSIX offsets count westwards, so CET-1 is written as +01:00 and EST5 as -05:00. M3.5.0 is the
// last Sunday of March; /3 moves the autumn change to 03:00 from the default 02:00.
constexpr const char *kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char *kNewYork = "EST5EDT,M3.2.0,M11.1.0";

// The QDateTime carries no zone, so it means local time in the zone set at the moment of the call.
// Create the ScopedTimeZone first.
TDateTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return DateTimeFromQt(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)));
}

// Comparing text cut to milliseconds keeps rounding in the last bits of the floating-point day
// count from failing a test.
QString Text(TDateTime dt)
{
    return DateTimeToQt(dt).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace

TEST(XMLValues, TypeNamesReadAndWriteTheSameCodes)
{
    struct Case {
        std::uint16_t code;
        const char *name;
    };
    for (const Case &c : {Case{0, "Empty"}, Case{3, "Integer"}, Case{5, "Double"}, Case{7, "Date"}, Case{8, "OleStr"},
                          Case{11, "Boolean"}, Case{20, "Int64"}, Case{21, "UInt64"}, Case{256, "String"},
                          Case{258, "UString"}, Case{8192, "Array"}, Case{16384, "ByRef"}}) {
        EXPECT_EQ(XMLVarTypeName(c.code), QLatin1String(c.name));
        // The upper-case name shows that reading ignores case, while writing gives the exact
        // spelling in the table.
        EXPECT_EQ(XMLVarTypeFromName(QString::fromLatin1(c.name).toUpper()), c.code) << c.name;
    }
    EXPECT_EQ(XMLVarTypeName(14), QString());
    // An unknown name gives 0, which is also the code of "Empty", so the result alone cannot tell
    // a caller which of the two was read.
    EXPECT_EQ(XMLVarTypeFromName(QStringLiteral("Decimal")), 0);
}

TEST(XMLValues, FloatTextIsShortestAndLocaleFree)
{
    struct Case {
        double value;
        const char *text;
    };
    // The pairs sit on both sides of each switch to exponent form: 0.00001 stays plain but
    // 0.000001 becomes 1E-6, and 15 digits stay plain but 1e15 does not. The sum 0.1 + 0.2 needs
    // 17 digits to be told from 0.3, and negative zero keeps its sign.
    for (const Case &c : {Case{1234.5, "1234.5"}, Case{0.1, "0.1"}, Case{100, "100"}, Case{-0.0, "-0"},
                          Case{0.00001, "0.00001"}, Case{0.000001, "1E-6"}, Case{1.5e-7, "1.5E-7"},
                          Case{123456789012345.0, "123456789012345"}, Case{1e15, "1E15"}, Case{-2.5e300, "-2.5E300"},
                          Case{0.1 + 0.2, "0.30000000000000004"},
                          Case{std::numeric_limits<double>::infinity(), "INF"},
                          Case{-std::numeric_limits<double>::infinity(), "-INF"},
                          Case{std::numeric_limits<double>::quiet_NaN(), "NaN"}})
        EXPECT_EQ(SoapFloatToStr(c.value), QLatin1String(c.text));
    // Singles need their own function: 0.1f widened to double is about 0.10000000149, and the
    // shortest text for that double is far longer than "0.1".
    EXPECT_EQ(SoapSingleToStr(0.1f), QStringLiteral("0.1"));
}

TEST(XMLValues, EveryDoubleReadsBackBitForBit)
{
    // The fixed seed repeats the same bit patterns in each run, so a failure can be reproduced.
    std::mt19937_64 random(14);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double value = 0;
        // Random bits, rather than random numbers, spread over all exponents and can also hit
        // denormals and infinities.
        std::memcpy(&value, &bits, sizeof value);
        // NaN has many bit patterns but one text, so its bits cannot survive the trip.
        if (std::isnan(value))
            continue;
        const double back = SoapStrToFloat(SoapFloatToStr(value));
        // A bytewise comparison tells -0.0 from 0.0, which == would treat as equal.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << SoapFloatToStr(value).toStdString();
    }
}

TEST(XMLValues, FloatReadingAcceptsOnlyNumbers)
{
    // Blanks around the number, a leading plus, a missing digit group on one side of the point and
    // any case of the infinity names are accepted.
    for (const char *good : {"+1.5", " 2.5 ", "1E3", "1e-3", ".5", "5.", "inf", "-Infinity", "NaN", "1e-400"})
        EXPECT_NO_THROW(SoapStrToFloat(QString::fromLatin1(good))) << good;
    // Too small a number becomes zero, whereas too large a one, 1e400 in the list below, is an
    // error.
    EXPECT_EQ(SoapStrToFloat(QStringLiteral("1e-400")), 0.0);
    // Blanks inside the text are refused, unlike those around it, and a comma is not taken as a
    // decimal point. The message quotes the text as it was passed in.
    for (const char *bad : {"", "1,5", "abc", "1.2.3", "0x10", "1e", "e5", "--1", "1e400", "1 5", "in f"})
        EXPECT_EQ(kxtest::MessageOf<EConvertError>([&] { SoapStrToFloat(QString::fromLatin1(bad)); }),
                  QStringLiteral("'%1' is not a valid floating point value").arg(QLatin1String(bad)));
}

TEST(XMLValues, CurrencyTextIsExact)
{
    // Raw() counts ten-thousandths, so this text is the largest 64-bit integer. Its 19 digits
    // exceed the 53 bits of a double, and a conversion by way of double would lose the last ones.
    EXPECT_EQ(SoapStrToCurr(QStringLiteral("922337203685477.5807")).Raw(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(SoapStrToCurr(QStringLiteral("-12.3456")).Raw(), -123456);
    // 0.00005 is half of the smallest unit and rounds up to 1 instead of vanishing.
    EXPECT_EQ(SoapStrToCurr(QStringLiteral("0.00005")).Raw(), 1);
    EXPECT_EQ(SoapStrToCurr(QStringLiteral("1.5E2")).Raw(), 1500000);
    EXPECT_EQ(SoapCurrToStr(Currency::FromRaw(-123456)), QStringLiteral("-12.3456"));
    // Times 10000 this is 9223372036854780000, just above the 64-bit maximum, and it must throw
    // rather than wrap round.
    EXPECT_THROW(SoapStrToCurr(QStringLiteral("922337203685478")), EConvertError);
    EXPECT_THROW(SoapStrToCurr(QStringLiteral("12,5")), EConvertError);
}

TEST(XMLValues, DateTimeTextCarriesTheOffsetOfItsOwnDate)
{
    {
        // The inner block ends this zone before New York is set. A zero offset is written as Z.
        ScopedTimeZone zone(kUtc);
        EXPECT_EQ(DateTimeToXMLTime(Local(2024, 3, 5, 14, 7, 9, 123)), QStringLiteral("2024-03-05T14:07:09.123Z"));
    }
    ScopedTimeZone zone(kNewYork);
    EXPECT_EQ(DateTimeToXMLTime(Local(2024, 3, 5, 14, 7, 9, 123)), QStringLiteral("2024-03-05T14:07:09.123-05:00"));
    // The same clock time gets -04:00 in July and -05:00 in March: the offset comes from the date
    // being written, not from the day the test runs.
    EXPECT_EQ(DateTimeToXMLTime(Local(2024, 7, 5, 14, 7, 9, 123)), QStringLiteral("2024-07-05T14:07:09.123-04:00"));
    // With false the clock time stays as it is and just gets a Z; nothing is converted.
    EXPECT_EQ(DateTimeToXMLTime(Local(2024, 7, 5, 14, 7, 9, 123), false), QStringLiteral("2024-07-05T14:07:09.123Z"));
    // Before 1899-12-30 the days count backwards and the time of day forwards.
    EXPECT_EQ(DateTimeToXMLTime(-1.25, false), QStringLiteral("1899-12-29T06:00:00.000Z"));
}

TEST(XMLValues, DateTimeTextsReadAsTheyAreMeant)
{
    // With local time equal to UTC, any shift in the results comes from the offset in the text
    // itself.
    ScopedTimeZone zone(kUtc);
    struct Case {
        const char *text;
        bool utc;
        const char *local;
    };
    // A fraction is scaled by its length, so .5 is 500 ms, and .9999 rounds to 1000 ms and carries
    // into the next day. An offset is subtracted: 01:07:09 at -02:30 is 03:37:09. Of a longer year
    // the last four digits count, and a leading minus is dropped.
    for (const Case &c : {
             Case{"2024-03-05", false, "2024-03-05 00:00:00.000"},
             Case{"2024-03-05T14:07:09", false, "2024-03-05 14:07:09.000"},
             Case{"2024-03-05T14:07:09.123Z", false, "2024-03-05 14:07:09.123"},
             Case{"2024-03-05T14:07:09.5", false, "2024-03-05 14:07:09.500"},
             Case{"2024-03-05T14:07:09.1234", false, "2024-03-05 14:07:09.123"},
             Case{"2024-03-05T23:59:59.9999", false, "2024-03-06 00:00:00.000"},
             Case{"2024-03-05T14:07:09.000+02:00", false, "2024-03-05 12:07:09.000"},
             Case{"2024-03-05T14:07:09+02:00", false, "2024-03-05 12:07:09.000"},
             Case{"2024-03-05T01:07:09.000-02:30", true, "2024-03-05 03:37:09.000"},
             Case{"12024-03-05", false, "2024-03-05 00:00:00.000"},
             Case{"3292372036329212024-03-05", false, "2024-03-05 00:00:00.000"},
             Case{"-2024-03-05", false, "2024-03-05 00:00:00.000"},
         })
        EXPECT_EQ(Text(XMLTimeToDateTime(QString::fromLatin1(c.text), c.utc)), QLatin1String(c.local)) << c.text;
}

TEST(XMLValues, MalformedDateTimesNameTheirPart)
{
    struct Case {
        const char *text;
        const char *message;
    };
    // When one half is malformed, the message quotes that half alone. When both are, it quotes
    // both, joined by a blank in place of the T.
    for (const Case &c : {
             Case{"2024-03-05T14:07", "'14:07' is not a valid time"},
             Case{"2024-3-05", "'2024-3-05' is not a valid date"},
             Case{"", "'' is not a valid date"},
             Case{"20x4-03-05T14:xx:09", "'20x4-03-05 14:xx:09' is not a valid date and time"},
             Case{"2024-03-05T14:07:09.x", "'14:07:09.x' is not a valid time"},
             Case{"2024-03-05T14:07:09+2", "'14:07:09+2' is not a valid time"},
             Case{"x2024-03-05", "'x2024-03-05' is not a valid date"},
         })
        EXPECT_EQ(kxtest::MessageOf<EXSDateTimeException>([&] { XMLTimeToDateTime(QString::fromLatin1(c.text)); }),
                  QLatin1String(c.message));
    // These have digits or letters in the expected places but no valid value, such as month 13 or
    // hour 24, and are checked for the exception type alone.
    for (const char *outOfRange : {"2024-13-05", "2024-02-30", "0000-01-01", "2024-03-05T24:00:00", "2024-03-05Txx:00:00"})
        EXPECT_THROW(XMLTimeToDateTime(QString::fromLatin1(outOfRange)), EConvertError) << outOfRange;
}

TEST(XMLValues, DateTimesRoundTripInAZoneWithDaylightSaving)
{
    ScopedTimeZone zone(kBerlin);
    // 01:59 on 31 March is the last minute before the spring change. 02:30 on 27 October happens
    // twice, and the comparison accepts either reading because both show the same clock time. The
    // years 1 and 9999 test the ends of the range.
    for (TDateTime value : {Local(2024, 1, 15, 8, 30, 0, 1), Local(2024, 7, 15, 23, 59, 59, 999), Local(2024, 3, 31, 1, 59),
                            Local(2024, 10, 27, 2, 30), Local(1850, 6, 1, 12), Local(9999, 12, 31, 23, 59, 59, 999),
                            Local(1, 1, 1), -1.25, 0.0}) {
        const QString text = DateTimeToXMLTime(value);
        EXPECT_EQ(Text(XMLTimeToDateTime(text)), Text(value)) << text.toStdString();
    }
    // A summer time written in Berlin reads as the same moment in New York.
    const QString summer = DateTimeToXMLTime(Local(2024, 7, 15, 18, 0));
    EXPECT_EQ(summer, QStringLiteral("2024-07-15T18:00:00.000+02:00"));
    // The text is already made, so changing zones now acts on reading alone: 18:00+02:00 is 16:00
    // UTC, which is 12:00 at -04:00.
    ScopedTimeZone there(kNewYork);
    EXPECT_EQ(Text(XMLTimeToDateTime(summer)), QStringLiteral("2024-07-15 12:00:00.000"));
}

TEST(XMLValues, Base64FollowsTheStandardAndItsLineLayout)
{
    struct Case {
        const char *data;
        const char *text;
    };
    for (const Case &c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}}) {
        // Texts shorter than a full line get no line end at all.
        EXPECT_EQ(Base64Encode(QByteArray(c.data)), QByteArray(c.text));
        EXPECT_EQ(Base64Decode(QByteArray(c.text)), QByteArray(c.data));
    }
    // 57 bytes give exactly one full line, which still ends with CR LF.
    const QByteArray full = Base64Encode(QByteArray(57, 'x'));
    // 57 bytes are 19 groups of three, which make 76 characters, plus two for CR LF.
    EXPECT_EQ(full.size(), 78);
    EXPECT_TRUE(full.endsWith("\r\n"));
    const QByteArray more = Base64Encode(QByteArray(58, 'x'));
    EXPECT_EQ(more.indexOf("\r\n"), 76);
    // The 58th byte starts a second line of four characters, and that partial line has no CR LF.
    EXPECT_EQ(more.size(), 76 + 2 + 4);
}

TEST(XMLValues, Base64DecodingIsLenient)
{
    EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), QByteArray("foobar"));
    EXPECT_EQ(Base64Decode(" Z m9v!*YmE="), QByteArray("fooba"));
    EXPECT_EQ(Base64Decode("Zm9vYg"), QByteArray("foob"));    // final group without fill
    // The fifth character carries six bits, too few for a byte, so it is dropped without an error.
    EXPECT_EQ(Base64Decode("Zm9vY"), QByteArray("foo"));      // a lone final character
    // Fill closes a group but not the text, so encoded pieces that were joined together still
    // decode in full.
    EXPECT_EQ(Base64Decode("Zg==Zg=="), QByteArray("ff"));
    EXPECT_EQ(Base64Decode("=Zg="), QByteArray());             // fill in the first place
    std::mt19937 random(7);
    // Sizes up to 599 cover each remainder modulo three and up to ten full lines of 57 bytes.
    for (int size = 0; size < 600; ++size) {
        QByteArray data(size, Qt::Uninitialized);
        for (char &b : data)
            b = char(random());
        ASSERT_EQ(Base64Decode(Base64Encode(data)), data) << size;
    }
}

namespace {

QByteArray BmpOf(const QImage &image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    kx::TBitmap bitmap;
    bitmap.SetImage(image);
    kx::SaveBitmapToStream(bitmap, buffer);
    return buffer.data();
}

// Reads BMP bytes into a bitmap that holds a 1 x 1 image; false when they are refused (the
// bitmap must then hold that image still).
bool ReadBmp(const QByteArray &bytes, QImage *read = nullptr)
{
    QImage mark(1, 1, QImage::Format_RGB32);
    mark.fill(Qt::green);
    kx::TBitmap bitmap;
    bitmap.SetImage(mark);
    // QBuffer wants a pointer to a non-const array, hence the copy.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    try {
        kx::LoadBitmapFromStream(bitmap, buffer);
    } catch (const kx::EInvalidGraphic &) {
        // A loader that changed the bitmap before it had checked the whole file would fail here.
        EXPECT_EQ(bitmap.Image(), mark);
        return false;
    }
    if (read)
        *read = bitmap.Image();
    return true;
}

} // namespace

// Every pixel of a bitmap comes from its bytes: one whose pixel data is cut short is refused, not
// filled from whatever the memory held. So is a compressed one, whose runs may leave pixels out.
TEST(XMLValues, BitmapsWithoutDataForEveryPixelAreRefused)
{
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_Indexed8,
                                        QImage::Format_Mono, QImage::Format_RGB16}) {
        // At 1, 8 or 16 bits per pixel, a row of 13 pixels does not fill a multiple of four bytes,
        // so the row padding is tested too.
        QImage image(13, 5, format);
        if (format == QImage::Format_Indexed8)
            image.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)});
        if (format == QImage::Format_Mono)
            image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        // Images with a colour table take an index, the others a colour. setPixel() may round a
        // colour to fit RGB16, so the result is compared with the image and not with this formula.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, image.colorCount() ? uint((x + y) % image.colorCount()) : qRgb(x * 20, y * 50, 9));
        const QByteArray bmp = BmpOf(image);
        QImage read;
        ASSERT_TRUE(ReadBmp(bmp, &read)) << format;
        // The loaded image may have another pixel format, so both sides are converted before they
        // are compared.
        EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32)) << format;
        // The cuts go from a single missing byte down to 20 bytes, which ends inside the headers
        // that follow the 14-byte file header.
        for (const qsizetype size : {bmp.size() - 1, bmp.size() / 2, qsizetype(60), qsizetype(20)})
            EXPECT_FALSE(ReadBmp(bmp.left(size))) << format << " cut to " << size;
    }

    // An 8-bit bitmap of 64 x 64 pixels with two colours, run-length encoded: one run of four
    // pixels, then the end of the bitmap.
    QByteArray rle(14 + 40 + 8, '\0');
    rle[0] = 'B';
    rle[1] = 'M';
    // The offset of the pixel data is taken before the runs are appended, while the size is still
    // 14 + 40 + 8 = 62.
    qToLittleEndian<quint32>(quint32(rle.size()), rle.data() + 10);
    qToLittleEndian<quint32>(40, rle.data() + 14);
    qToLittleEndian<qint32>(64, rle.data() + 18);
    qToLittleEndian<qint32>(64, rle.data() + 22);
    qToLittleEndian<quint16>(1, rle.data() + 26);
    qToLittleEndian<quint16>(8, rle.data() + 28);
    qToLittleEndian<quint32>(1, rle.data() + 30);  // BI_RLE8
    // Two colours used, which matches the 8 bytes reserved for the palette.
    qToLittleEndian<quint32>(2, rle.data() + 46);
    // 04 01 is four pixels of colour 1, and 00 01 ends the bitmap, leaving 4092 of the 4096 pixels
    // without data. The length is given because the bytes contain a zero.
    rle.append(QByteArray("\x04\x01\x00\x01", 4));
    // The file size, 66, can be filled in once the runs are there.
    qToLittleEndian<quint32>(quint32(rle.size()), rle.data() + 2);
    EXPECT_FALSE(ReadBmp(rle));
}
