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

// Exceptions from SaveToStream pass straight through, which the tests on unsupported encodings and
// size limits rely on. The bytes are returned by value, so they outlive the local buffer.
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
    // The data must be set before the buffer is opened, because QBuffer ignores setData on an open
    // device.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    s.LoadFromStream(buffer);
}

// A pipe-like source: `head`, then `text` `times` times (endlessly when negative), then `tail`,
// handed out at most `piece` bytes a read.
class Trickle : public QIODevice {
public:
    Trickle(QByteArray head, QByteArray text, qint64 times, QByteArray tail, qint64 piece)
        : m_pending(std::move(head)), m_text(std::move(text)), m_tail(std::move(tail)), m_left(times), m_piece(piece)
    {
        // Unbuffered matters for served(): with its own buffer QIODevice would read ahead, and the
        // count would include bytes the consumer never asked for.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // A sequential device cannot announce its total size, so a size cap can only be enforced by
    // counting what is read.
    bool isSequential() const override { return true; }
    qint64 served() const { return m_served; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The text is refilled only once the pending bytes are used up, so a read may stop short
        // at a seam between two repeats. A negative m_left is not counted down and therefore never
        // reaches 0, which makes the source endless.
        if (m_pending.isEmpty() && m_left != 0) {
            m_pending = m_text;
            if (m_left > 0)
                --m_left;
        }
        // Reached with nothing pending only when the repeats are spent. The exchange empties
        // m_tail, so the tail goes out once; after that n is 0 and reads return 0 bytes, which
        // marks the end.
        if (m_pending.isEmpty())
            m_pending = std::exchange(m_tail, QByteArray());
        const qint64 n = std::min({maxSize, m_piece, qint64(m_pending.size())});
        std::memcpy(data, m_pending.constData(), size_t(n));
        m_pending.remove(0, qsizetype(n));
        m_served += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_pending, m_text, m_tail;
    qint64 m_left, m_piece, m_served = 0;
};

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
    // The new sample carries the same name as the written one, since the class element is
    // identified by it (class[@name='S']). Its caption starts empty, so a load that skipped the
    // property would show up in the comparison.
    TSample in;
    in.SetName(QStringLiteral("S"));
    TXMLSerializer reader;
    LoadBytes(reader, written);
    EXPECT_TRUE(reader.LoadObject(&in));
    return in.Caption();
}

// The characters differ in reach: ü and ß exist in ISO-8859-1, € only in ISO-8859-15 and
// windows-1252 among the single-byte sets used here, and the emoji lies beyond U+FFFF, so it takes
// two QChars.
const QString kEverything = QStringLiteral("Grüße € 😀 ü");

} // namespace

TEST(XMLText, EveryEncodingReadsBackExactly)
{
    for (const char *encoding : {"ISO-8859-1", "UTF-8", "UTF-16", "US-ASCII", "ISO-8859-15", "windows-1252", "latin1"}) {
        QByteArray bytes;
        EXPECT_EQ(RoundTrip(kEverything, QLatin1String(encoding), false, &bytes), kEverything) << encoding;
        // The two are those of "<?xml" and "?>". The count also holds for UTF-16, because no other
        // character written here has a byte 0x3F in either half.
        EXPECT_EQ(bytes.count('?'), 2) << encoding;  // only the declaration's: nothing became "?"
    }
}

TEST(XMLText, Latin1FilesHoldOtherCharactersAsReferences)
{
    QByteArray bytes;
    ASSERT_EQ(RoundTrip(kEverything, QStringLiteral("ISO-8859-1"), false, &bytes), kEverything);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<classes>"));
    // The literal is split after \xDF because a hex escape takes as many hex digits as follow, and
    // the "e" would be one of them. The emoji must come out as one reference, 128512 (0x1F600),
    // not as two for its surrogate halves.
    EXPECT_TRUE(bytes.contains("Gr\xFC\xDF" "e &#8364; &#128512; \xFC")) << bytes.constData();
    // UTF-16 output opens with the little-endian byte order mark FF FE.
    RoundTrip(kEverything, QStringLiteral("UTF-16"), false, &bytes);
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE<\0?\0x\0m\0l\0"));
}

TEST(XMLText, CarriageReturnsAndBlankTextSurvive)
{
    // XML parsers turn a literal CR LF or lone CR into LF, so a carriage return survives only if
    // it is written as a character reference. Text of nothing but blanks is at risk from parsers
    // that drop it and from indentation that adds to it, hence both settings of indent.
    for (bool indent : {false, true})
        for (const QString &caption : {QStringLiteral("one\r\ntwo\r"), QStringLiteral("   "), QStringLiteral("\t"),
                                       QStringLiteral(" lead and trail "), QStringLiteral("a\n\nb"),
                                       QStringLiteral("<&>\"']]>")})
            EXPECT_EQ(RoundTrip(caption, QStringLiteral("ISO-8859-1"), indent), caption) << indent;
}

TEST(XMLText, CharactersXMLForbidsAreRefusedWithTheirElement)
{
    // Three kinds of forbidden character: a control character, the noncharacter U+FFFE, and a high
    // surrogate followed by an ordinary letter instead of its low half. The "z" ends the hex
    // escape, as it is no hex digit.
    for (const QString &bad : {QStringLiteral("a\x01z"), QString(QChar(0xFFFE)), QString(QChar(0xD800)) + QLatin1Char('x')}) {
        TSample sample;
        sample.SetName(QStringLiteral("S"));
        sample.SetCaption(bad);
        TXMLSerializer s;
        try {
            // The refusal is expected here, while the element is being built. That is why the
            // exception can name the property by its path and no output step is needed.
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
    // Building the document succeeds, since the encoding name only matters when bytes are
    // produced. The error is therefore expected from SaveBytes below.
    s.SaveObject(&sample);
    // Set in the document itself: the settings refuse such a name.
    s.XMLData().first_child().attribute("encoding").set_value("EBCDIC-US");
    EXPECT_EQ(kxtest::MessageOf<EXSSerializationException>([&] { SaveBytes(s); }),
              QStringLiteral("Encoding 'EBCDIC-US' is not supported (supported: UTF-8, UTF-16, UTF-16LE, UTF-16BE, "
                             "US-ASCII, ISO-8859-1, ISO-8859-15, windows-1252) at /classes"));
}

TEST(XMLText, HostileDocumentsAreRefusedAndLeaveTheDocumentAlone)
{
    // 300 nested elements inside the root go past the default limit of 256 and so trigger the
    // depth error.
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep = "<a>" + deep + "</a>";
    struct Case {
        QByteArray document;
        const char *message;
    };
    // Messages are compared as prefixes, so a case may leave off a long tail such as the element
    // path or the list of supported encodings. Columns count bytes, not characters: in the U+0001
    // case 47 bytes of declaration and root tag, 6 up to the ä, 2 for the ä and 12 after it make
    // 67, so the bad byte stands in column 68.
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
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><classes>\xE4\xF6\xFC\x7F\xFF abcdefghijk\x1F</classes>",
         "Character U+001F is not allowed in an XML document (line 1, column 70)"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><classes>\x7F abc \xC3\xA4 abcdefghijk\x01</classes>",
         "Character U+0001 is not allowed in an XML document (line 1, column 68)"},
        {"<classes>&#0;</classes>", "The character reference &#0; names a character XML does not allow (line 1, column 10)"},
        {"<classes>&#xD800;</classes>",
         "The character reference &#xD800; names a character XML does not allow (line 1, column 10)"},
        {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><classes/>", "Encoding 'KOI8-R' is not supported"},
        {"", "The XML document is not well-formed: No document element found (line 1, column 1)"},
    };
    for (const Case &c : cases) {
        // A new serializer for each case keeps one refused document from influencing the next.
        TXMLSerializer s;
        // Taken before the load, to prove that a failed load leaves the existing document as it
        // was instead of emptied or half replaced.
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
    // This is 9 + 2000 + 10 = 2019 bytes, yet the message below speaks of 1001: reading stops one
    // byte past the cap, so the full size is not known.
    const QByteArray big = "<classes>" + QByteArray(2000, ' ') + "</classes>";
    EXPECT_EQ(kxtest::MessageOf<EXSSerializationException>([&] { LoadBytes(s, big); }),
              QStringLiteral("The XML document has 1001 bytes, more than the limit of 1000"));
    // A limit of 0 switches the cap off, and the same document then loads.
    s.XMLSettings()->SetMaxDocumentSize(0);
    EXPECT_NO_THROW(LoadBytes(s, big));

    // A source that never ends is read one byte past the cap; one that ends below the cap is
    // read whole, however small its pieces.
    s.XMLSettings()->SetMaxDocumentSize(300000);
    Trickle endless("<classes>", QByteArray(1000, ' '), -1, QByteArray(), 777);
    EXPECT_EQ(kxtest::MessageOf<EXSSerializationException>([&] { s.LoadFromStream(endless); }),
              QStringLiteral("The XML document has 300001 bytes, more than the limit of 300000"));
    // The exact count shows that the last request was cut to what was still missing up to cap + 1;
    // asking for whole blocks would overshoot.
    EXPECT_EQ(endless.served(), 300001);
    Trickle pipe("<classes>", "<class classname=\"TSample\" name=\"S\"/>", 5000, "</classes>", 777);
    s.LoadFromStream(pipe);
    // The class element is 37 bytes long, so the total is 185019, well below the cap. The reader
    // has to go on after short reads and take only an empty one as the end.
    EXPECT_EQ(pipe.served(), 9 + 5000 * 37 + 10);
    EXPECT_EQ(std::distance(s.XMLData().document_element().begin(), s.XMLData().document_element().end()), 5000);
}

TEST(XMLText, TruncatedDocumentChangesNoProperty)
{
    TSample sample;
    sample.SetName(QStringLiteral("S"));
    // The closing tags of class and root are missing, but both property elements are complete. A
    // reader that applied values while parsing would already have set them.
    const QString xml = QStringLiteral("<classes><class classname=\"TSample\" name=\"S\"><properties>"
                                       "<property name=\"Caption\" type=\"UString\">new</property>"
                                       "<property name=\"Count\" type=\"Integer\">9</property></properties>");
    EXPECT_THROW(DeSerilializeObjectFromXML(&sample, xml), EXSSerializationException);
    EXPECT_EQ(sample.Caption(), QString());
    // 3 is the initial Count of a sample, so neither property was touched.
    EXPECT_EQ(sample.Count(), 3);
}

TEST(XMLText, OtherToolsAcceptTheFiles)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // A missing tool fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint (libxml2-utils) is part of the test set-up";
    kxtest::TempFolder folder;
    for (const char *encoding : {"ISO-8859-1", "UTF-16", "windows-1252", "US-ASCII"}) {
        TSample sample;
        sample.SetName(QStringLiteral("S"));
        // Adds a carriage return and markup characters to text that the narrower encodings can
        // only hold as references, so escaping and encoding are checked together by a foreign
        // parser.
        sample.SetCaption(kEverything + QStringLiteral("\r\n<&>\""));
        sample.Lines()->Add(QStringLiteral("ä line"));
        sample.Picture()->Bitmap()->SetImage(QImage(3, 2, QImage::Format_RGB32));
        TXMLSerializer s;
        s.SetSpecialClasses({scTStrings, scTBitmap});
        s.XMLSettings()->SetEncoding(QLatin1String(encoding));
        s.XMLSettings()->SetStandalone(TxsStandaloneType::Yes);
        s.XMLSettings()->SetWellFormated(true);
        s.SaveObject(&sample);
        // The same name is used in each round, so SaveToFile also has to replace the file left by
        // the previous encoding.
        const QString file = folder.File(QStringLiteral("doc.xml"));
        ASSERT_TRUE(s.SaveToFile(file));
        QProcess lint;
        // --noout suppresses the echoed document; the exit code alone tells whether xmllint could
        // parse the file.
        lint.start(xmllint, {QStringLiteral("--noout"), file});
        ASSERT_TRUE(lint.waitForFinished(30000));
        EXPECT_EQ(lint.exitCode(), 0) << encoding << lint.readAllStandardError().constData();
    }
}

// Without a depth limit a document may nest as deep as memory allows: reading, finding, writing,
// replacing and removing it must not take stack in proportion to its depth.
TEST(XMLText, DeepDocumentsNeedNoDeepStack)
{
    constexpr int kDepth = 100000;
    const QByteArray deep = "<classes><class classname=\"TSample\" name=\"S\">" + QByteArray("<x>").repeated(kDepth) +
                            QByteArray("</x>").repeated(kDepth) + "</class></classes>";
    // One MiB of stack for 100000 levels leaves about 10 bytes a level, too little for any
    // function call, so a step that recursed once per level would overflow.
    kxtest::RunOnSmallStack(1 << 20, [&] {
        TSample sample;
        sample.SetName(QStringLiteral("S"));
        sample.SetCount(5);
        TXMLSerializer s;
        // 0 lifts the depth limit, which would otherwise refuse this document at 256 levels.
        s.XMLSettings()->SetMaxDepth(0);
        LoadBytes(s, deep);
        // The innermost element is empty and is written as <x/>, which leaves kDepth - 1 closing
        // tags.
        EXPECT_TRUE(SaveBytes(s).endsWith("<x/>" + QByteArray("</x>").repeated(kDepth - 1) + "</class></classes>\n"));
        EXPECT_TRUE(s.LoadObject(&sample));
        EXPECT_TRUE(s.SaveObject(&sample));  // replaces the deep element
        EXPECT_EQ(SaveBytes(s).count("<x>"), 0);

        // Loaded again because the save above has replaced the nested elements, and removal needs
        // a deep document to work on.
        LoadBytes(s, deep);
        s.SaveObject(&sample, QString(), TXMLNode(), true);  // removes everything below the root
        EXPECT_EQ(SaveBytes(s).count("<x>"), 0);

        // Covers the text route too, with the whole document passed as a single line.
        s.SetXMLText({QString::fromLatin1(deep)});
        LoadBytes(s, deep);  // the deep document replaced, then freed with the serializer
    });
}

namespace {

// Writes a sample whose caption has `length` characters into a document in `encoding`, as bytes
// (SaveToStream) and as text (XMLString), with a size limit of `limit`; reads back whatever was
// written with the same limit. Returns whether the bytes and the text were written.
std::pair<bool, bool> WriteWithLimit(int length, int limit, const char *encoding)
{
    TSample out;
    out.SetName(QStringLiteral("S"));
    out.SetCaption(QString(length, QChar(0xE4)));
    TXMLSerializer writer;
    writer.XMLSettings()->SetEncoding(QLatin1String(encoding));
    writer.XMLSettings()->SetMaxDocumentSize(limit);
    writer.SaveObject(&out);
    TXMLSerializer reader;
    reader.XMLSettings()->SetMaxDocumentSize(limit);
    TSample in;
    in.SetName(QStringLiteral("S"));
    // Tells the two failures apart: an exception while this is false means the writer refused,
    // which is allowed; once it is true, the reader has refused what the writer let through.
    bool bytesWritten = false;
    try {
        const QByteArray bytes = SaveBytes(writer);
        bytesWritten = true;
        EXPECT_LE(bytes.size(), limit);
        LoadBytes(reader, bytes);
        EXPECT_TRUE(reader.LoadObject(&in));
        EXPECT_EQ(in.Caption(), out.Caption());
    } catch (const EXSSerializationException &e) {
        EXPECT_FALSE(bytesWritten) << e.what();
        EXPECT_EQ(e.Message(), QStringLiteral("The XML document is larger than the limit of %1 bytes").arg(limit));
    }
    bool textWritten = false;
    try {
        const QStringList text = writer.XMLText();
        textWritten = true;
        // Cleared so that the comparison below cannot pass on the caption left from the byte round
        // trip.
        in.SetCaption(QString());
        reader.SetXMLText(text);
        EXPECT_TRUE(reader.LoadObject(&in));
        EXPECT_EQ(in.Caption(), out.Caption());
    } catch (const EXSSerializationException &e) {
        EXPECT_FALSE(textWritten) << e.what();
    }
    return {bytesWritten, textWritten};
}

} // namespace

// What the writer writes under a size limit the reader reads under the same limit: a document
// that would be larger is refused when it is written, not when it is read back.
TEST(XMLText, WhatIsWrittenReadsBackUnderTheSameLimit)
{
    // 120 bytes of markup and declaration around the caption in ISO-8859-1.
    TSample probe;
    probe.SetName(QStringLiteral("S"));
    TXMLSerializer measure;
    measure.SaveObject(&probe);
    // The probe's caption is empty and its element is left out of the output, so the 51 characters
    // of that element are added by hand. The result is the exact size of a document without its
    // caption text.
    const int frame = int(SaveBytes(measure).size()) + int(strlen("<property name=\"Caption\" type=\"UString\"></property>"));
    for (const int length : {10, 100, 1000}) {
        // ISO-8859-1 holds each character in one byte; UTF-8 in two, UTF-16 every byte in two.
        EXPECT_EQ(WriteWithLimit(length, frame + length, "ISO-8859-1"), std::make_pair(true, false)) << length;
        // One byte below the exact size must be refused. For a length of 100, frame + 100 passes
        // and frame + 99 does not.
        EXPECT_EQ(WriteWithLimit(length, frame + length - 1, "ISO-8859-1"), std::make_pair(false, false)) << length;
        // The 100 extra bytes are slack: this line and the next check that both forms pass with
        // room to spare, while the exact edge is tested in ISO-8859-1 only.
        EXPECT_EQ(WriteWithLimit(length, frame + 2 * length + 100, "UTF-8"), std::make_pair(true, true)) << length;
        // The 2 stands for the byte order mark.
        EXPECT_EQ(WriteWithLimit(length, 2 * (frame + length) + 2 + 100, "UTF-16"), std::make_pair(true, true)) << length;
    }

    // With the default limit: a picture of 12 MiB takes more than 16 MiB in Base64.
    TSample big;
    big.SetName(QStringLiteral("S"));
    // 2048 * 2048 * 3 is 12582912 bytes, and Base64 turns 3 bytes into 4, giving 16777216. The
    // pixels alone fill the limit, so any markup around them exceeds it.
    QImage image(2048, 2048, QImage::Format_RGB888);
    image.fill(Qt::blue);
    big.Picture()->Bitmap()->SetImage(image);
    EXPECT_EQ(kxtest::MessageOf<EXSSerializationException>([&] { SerilializeObjectToXML(&big, {scTBitmap}); }),
              QStringLiteral("The XML document is larger than the limit of 16777216 bytes"));
    TXMLSerializer file;
    file.SetSpecialClasses({scTBitmap});
    file.SaveObject(&big);
    kxtest::TempFolder folder;
    // Unlike the stream and text routes, SaveToFile does not throw here; it returns false and
    // keeps the message in LastSaveError.
    EXPECT_FALSE(file.SaveToFile(folder.File(QStringLiteral("big.xml"))));
    EXPECT_EQ(file.LastSaveError(), QStringLiteral("The XML document is larger than the limit of 16777216 bytes"));
    // A refused save must not leave an empty or partial file behind.
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("big.xml"))));
}
