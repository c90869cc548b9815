// Document text: files other XML tools accept, in the encoding they declare, and documents from
// outside refused before anything is applied.

#include "xsFixtures.h"

#include "kxTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace kx;
using xstest::TSample;

namespace {

QByteArray SaveBytes(TXMLSerializer &s)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    s.SaveToStream(buffer);
    return buffer.data();
}

void LoadBytes(TXMLSerializer &s, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    s.LoadFromStream(buffer);
}

// Writes a sample whose caption is `caption` in `encoding` and reads it back into a new sample.
QString RoundTrip(const QString &caption, const QString &encoding, bool indent, QByteArray *bytes = nullptr)
{
    TSample out;
    out.SetName(QStringLiteral("S"));
    out.SetCaption(caption);
    TXMLSerializer writer;
    writer.XMLSettings()->SetEncoding(encoding);
    writer.XMLSettings()->SetWellFormated(indent);
    writer.SaveObject(&out);
    const QByteArray written = SaveBytes(writer);
    if (bytes)
        *bytes = written;
    TSample in;
    in.SetName(QStringLiteral("S"));
    TXMLSerializer reader;
    LoadBytes(reader, written);
    EXPECT_TRUE(reader.LoadObject(&in));
    return in.Caption();
}

const QString kEverything = QStringLiteral("Grüße € 😀 ü");

} // namespace

TEST(XMLText, EveryEncodingReadsBackExactly)
{
    for (const char *encoding : {"ISO-8859-1", "UTF-8", "UTF-16", "US-ASCII", "ISO-8859-15", "windows-1252", "latin1"}) {
        QByteArray bytes;
        EXPECT_EQ(RoundTrip(kEverything, QLatin1String(encoding), false, &bytes), kEverything) << encoding;
        EXPECT_EQ(bytes.count('?'), 2) << encoding;  // only the declaration's: nothing became "?"
    }
}

TEST(XMLText, Latin1FilesHoldOtherCharactersAsReferences)
{
    QByteArray bytes;
    ASSERT_EQ(RoundTrip(kEverything, QStringLiteral("ISO-8859-1"), false, &bytes), kEverything);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<classes>"));
    EXPECT_TRUE(bytes.contains("Gr\xFC\xDF" "e &#8364; &#128512; \xFC")) << bytes.constData();
    RoundTrip(kEverything, QStringLiteral("UTF-16"), false, &bytes);
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE<\0?\0x\0m\0l\0"));
}

TEST(XMLText, CarriageReturnsAndBlankTextSurvive)
{
    for (bool indent : {false, true})
        for (const QString &caption : {QStringLiteral("one\r\ntwo\r"), QStringLiteral("   "), QStringLiteral("\t"),
                                       QStringLiteral(" lead and trail "), QStringLiteral("a\n\nb"),
                                       QStringLiteral("<&>\"']]>")})
            EXPECT_EQ(RoundTrip(caption, QStringLiteral("ISO-8859-1"), indent), caption) << indent;
}

TEST(XMLText, CharactersXMLForbidsAreRefusedWithTheirElement)
{
    for (const QString &bad : {QStringLiteral("a\x01z"), QString(QChar(0xFFFE)), QString(QChar(0xD800)) + QLatin1Char('x')}) {
        TSample sample;
        sample.SetName(QStringLiteral("S"));
        sample.SetCaption(bad);
        TXMLSerializer s;
        try {
            s.SaveObject(&sample);
            ADD_FAILURE() << "no error";
        } catch (const EXSSerializationException &e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String("Character U+"))) << e.what();
            EXPECT_EQ(e.ElementPath(), QStringLiteral("/classes/class[@name='S']/properties/property[@name='Caption']"));
        }
    }
}

TEST(XMLText, UnsupportedEncodingFailsTheWriteNotTheFile)
{
    TSample sample;
    sample.SetName(QStringLiteral("S"));
    TXMLSerializer s;
    s.XMLSettings()->SetEncoding(QStringLiteral("EBCDIC-US"));
    s.SaveObject(&sample);
    EXPECT_EQ(kxtest::MessageOf<EXSSerializationException>([&] { SaveBytes(s); }),
              QStringLiteral("Encoding 'EBCDIC-US' is not supported at /classes"));
}

TEST(XMLText, HostileDocumentsAreRefusedAndLeaveTheDocumentAlone)
{
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep = "<a>" + deep + "</a>";
    struct Case {
        QByteArray document;
        const char *message;
    };
    const QList<Case> cases = {
        {"<?xml version=\"1.0\"?><classes><class classname=\"TSample\" name=\"S\"><properties><property name=\"Count\" "
         "type=\"Integer\">7</property>",
         "The XML document is not well-formed: Start-end tags mismatch (line 1, column 128) at "
         "/classes/class[@name='S']/properties/property[@name='Count']"},
        {"<!DOCTYPE classes [<!ENTITY a \"aaaaaaaaaa\">]><classes>&a;</classes>",
         "Documents with a DOCTYPE declaration are not accepted (line 1, column 1)"},
        {"<?xml version=\"1.0\"?>\n<!-- note -->\n<!DOCTYPE classes SYSTEM \"file:///etc/passwd\"><classes/>",
         "Documents with a DOCTYPE declaration are not accepted (line 3, column 1)"},
        {"<classes>" + deep + "</classes>", "The XML document nests elements deeper than the limit of 256 at "},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><classes>\xC3\x28</classes>",
         "The document is not valid UTF-8 (line 1, column 48)"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><classes>\x81</classes>",
         "Byte 0x81 is not a character of the declared encoding (line 1, column 55)"},
        {"<classes>\x02</classes>", "Character U+0002 is not allowed in an XML document (line 1, column 10)"},
        {"<classes>&#0;</classes>", "The character reference &#0; names a character XML does not allow (line 1, column 10)"},
        {"<classes>&#xD800;</classes>",
         "The character reference &#xD800; names a character XML does not allow (line 1, column 10)"},
        {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><classes/>", "Encoding 'KOI8-R' is not supported"},
        {"", "The XML document is not well-formed: No document element found (line 1, column 1)"},
    };
    for (const Case &c : cases) {
        TXMLSerializer s;
        const QString before = s.XMLString();
        const QString message = kxtest::MessageOf<EXSSerializationException>([&] { LoadBytes(s, c.document); });
        EXPECT_TRUE(message.startsWith(QLatin1String(c.message))) << message.toStdString();
        EXPECT_EQ(s.XMLString(), before);
    }
}

TEST(XMLText, SizeCapRefusesBeforeReadingEverything)
{
    TXMLSerializer s;
    s.XMLSettings()->SetMaxDocumentSize(1000);
    const QByteArray big = "<classes>" + QByteArray(2000, ' ') + "</classes>";
    EXPECT_EQ(kxtest::MessageOf<EXSSerializationException>([&] { LoadBytes(s, big); }),
              QStringLiteral("The XML document has 1001 bytes, more than the limit of 1000"));
    s.XMLSettings()->SetMaxDocumentSize(0);
    EXPECT_NO_THROW(LoadBytes(s, big));
}

TEST(XMLText, TruncatedDocumentChangesNoProperty)
{
    TSample sample;
    sample.SetName(QStringLiteral("S"));
    const QString xml = QStringLiteral("<classes><class classname=\"TSample\" name=\"S\"><properties>"
                                       "<property name=\"Caption\" type=\"UString\">new</property>"
                                       "<property name=\"Count\" type=\"Integer\">9</property></properties>");
    EXPECT_THROW(DeSerilializeObjectFromXML(&sample, xml), EXSSerializationException);
    EXPECT_EQ(sample.Caption(), QString());
    EXPECT_EQ(sample.Count(), 3);
}

TEST(XMLText, OtherToolsAcceptTheFiles)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint (libxml2-utils) is part of the test set-up";
    kxtest::TempFolder folder;
    for (const char *encoding : {"ISO-8859-1", "UTF-16", "windows-1252", "US-ASCII"}) {
        TSample sample;
        sample.SetName(QStringLiteral("S"));
        sample.SetCaption(kEverything + QStringLiteral("\r\n<&>\""));
        sample.Lines()->Add(QStringLiteral("ä line"));
        sample.Picture()->Bitmap()->SetImage(QImage(3, 2, QImage::Format_RGB32));
        TXMLSerializer s;
        s.SetSpecialClasses({scTStrings, scTBitmap});
        s.XMLSettings()->SetEncoding(QLatin1String(encoding));
        s.XMLSettings()->SetStandalone(TxsStandaloneType::Yes);
        s.XMLSettings()->SetWellFormated(true);
        s.SaveObject(&sample);
        const QString file = folder.File(QStringLiteral("doc.xml"));
        ASSERT_TRUE(s.SaveToFile(file));
        QProcess lint;
        lint.start(xmllint, {QStringLiteral("--noout"), file});
        ASSERT_TRUE(lint.waitForFinished(30000));
        EXPECT_EQ(lint.exitCode(), 0) << encoding << lint.readAllStandardError().constData();
    }
}
