// Documents do not depend on the locale: this suite runs under the C locale and under a German
// one (decimal comma), and both runs must write the same bytes and read them back.

#include "xsFixtures.h"

#include "kxTestSupport.h"

#include <QBuffer>
#include <QLocale>

using namespace kx;
using xstest::TSample;

namespace {

const char *const kExpected =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<classes><class classname=\"TSample\" name=\"S\"><properties>"
    "<property name=\"Area\" type=\"UString\">0,0,0,0</property>"
    "<property name=\"Big\" type=\"Int64\">-1234567</property>"
    "<property name=\"Font\" type=\"Object\" class=\"TFont\"><class classname=\"TFont\" name=\"Font\"><properties/></class></property>"
    "<property name=\"Items\" type=\"Object\" class=\"TItems\"><class classname=\"TItems\" name=\"Items\"/></property>"
    "<property name=\"Letter\" type=\"Integer\">97</property>"
    "<property name=\"Lines\" type=\"Object\" class=\"TStringList\"><class classname=\"TStringList\" name=\"Lines\"/></property>"
    "<property name=\"Picture\" type=\"Object\" class=\"TPicture\"><class classname=\"TPicture\" name=\"Picture\"/></property>"
    "<property name=\"Ratio\" type=\"Double\">1234.5</property>"
    "<property name=\"Tags\" type=\"UString\">[]</property>"
    "<property name=\"Value\" type=\"Date\">2024-03-05T14:07:09.123Z</property>"
    "<property name=\"Visible\" type=\"Enumeration\">False</property>"
    "</properties></class></classes>\n";

} // namespace

TEST(XMLLocale, SameBytesWhateverTheLocale)
{
    // The run under the German locale must really have one (the test set-up installs it).
    const QByteArray decimal = qgetenv("KX_EXPECT_DECIMAL");
    if (!decimal.isEmpty()) {
        ASSERT_EQ(QLocale::system().decimalPoint(), QString::fromLatin1(decimal)) << "locale " << qgetenv("LC_ALL").constData();
    }

    TSample out;
    out.SetName(QStringLiteral("S"));
    out.SetRatio(1234.5);
    out.SetBig(-1234567);
    out.SetArea(QRect(0, 0, 0, 0));
    out.SetValue(Variant::FromDateTime(DateTimeFromQt(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)))));
    TXMLSerializer writer;
    writer.SaveObject(&out);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writer.SaveToStream(buffer);
    EXPECT_EQ(buffer.data(), QByteArray(kExpected));

    TSample in;
    in.SetName(QStringLiteral("S"));
    DeSerilializeObjectFromXML(&in, QString::fromLatin1(kExpected));
    EXPECT_EQ(in.Ratio(), 1234.5);
    EXPECT_EQ(in.Value().ToDateTime(), out.Value().ToDateTime());
    EXPECT_EQ(SoapStrToFloat(QStringLiteral("1234.5")), 1234.5);
}
