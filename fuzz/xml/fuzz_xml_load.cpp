// Documents read into objects: the input is a document (any bytes), read with the default depth
// and size limits and loaded into a form with a component of every property kind, strictly and
// then skipping values that cannot be set; then objects are saved into the document read, which
// replaces and removes its elements. A refused document must leave the serializer's document as
// it was; a loaded form must write a document that reads back, or be refused when written (over
// the size limit).
//
// An input that starts with the byte 0x01 (which no document starts with) is read without a
// depth limit (MaxDepth 0): the rest of it is the document.

#include "kxFuzzSupport.h"
#include "xsFixtures.h"

#include <QBuffer>

namespace {

using kx::TXMLSerializer;

using Form = xstest::SampleForm;

void Configure(TXMLSerializer &s, bool ignoreErrors, bool anyDepth)
{
    if (anyDepth)
        s.XMLSettings()->SetMaxDepth(0);
    s.SetSpecialClasses({kx::scTStrings, kx::scTCollection, kx::scTBitmap});
    kx::TxsStorageOptionType options = TXMLSerializer::DefaultStorageOptions + kx::soIncludeObjectLinks;
    if (ignoreErrors)
        options += kx::soIgnoreSetPropertyError;
    s.SetStorageOptions(options);
}

// Reads the bytes; false when the document is refused (which must leave the document alone).
bool Read(TXMLSerializer &s, QByteArray bytes)
{
    const QString before = s.XMLString();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        s.LoadFromStream(buffer);
        return true;
    } catch (const kx::EXSSerializationException &) {
        KX_FUZZ_CHECK(s.XMLString() == before);
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("TZ", "EST5");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const bool anyDepth = size > 0 && data[0] == 0x01;
    const QByteArray bytes = anyDepth ? QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1))
                                      : QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    Form form;
    for (const bool ignoreErrors : {false, true}) {
        TXMLSerializer s;
        Configure(s, ignoreErrors, anyDepth);
        if (!Read(s, bytes))
            return 0;
        try {
            s.LoadComponent(&form.form);
            // Also by the name of an element anywhere in the document.
            s.LoadObject(form.b);
        } catch (const kx::Exception &) {
            // Values that cannot be set are reported (the strict pass) and leave the rest as is.
        }
        // Saving into the document read replaces an element of the root, then removes them all,
        // however deep they go.
        s.SaveObject(form.b);
        s.SaveObject(form.a, QString(), kx::TXMLNode(), true);
    }
    // Whatever was loaded is written as a document that reads back with the same settings. A
    // small bitmap file can hold a large image, written back in full: a document larger than the
    // size limit is refused when it is written, before anything reaches the stream.
    TXMLSerializer writer;
    Configure(writer, false, anyDepth);
    writer.SaveComponent(&form.form);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    try {
        writer.SaveToStream(out);
    } catch (const kx::EXSSerializationException &e) {
        KX_FUZZ_CHECK(e.Message() == QStringLiteral("The XML document is larger than the limit of %1 bytes")
                                         .arg(writer.XMLSettings()->MaxDocumentSize()));
        KX_FUZZ_CHECK(out.data().isEmpty());
        return 0;
    }
    TXMLSerializer reader;
    Configure(reader, false, anyDepth);
    KX_FUZZ_CHECK(Read(reader, out.data()));
    Form again;
    reader.LoadComponent(&again.form);
    return 0;
}
