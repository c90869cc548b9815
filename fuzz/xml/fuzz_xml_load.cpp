// Documents read into objects: the input is a document (any bytes), read with the default depth
// and size limits and loaded into a form with a component of every property kind, strictly and
// then skipping values that cannot be set. A refused document must leave the serializer's
// document as it was; a loaded form must write a document that reads back (within the size
// limit).

#include "kxFuzzSupport.h"
#include "xsFixtures.h"

#include <QBuffer>

namespace {

using kx::TXMLSerializer;

using Form = xstest::SampleForm;

void Configure(TXMLSerializer &s, bool ignoreErrors)
{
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
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Form form;
    for (const bool ignoreErrors : {false, true}) {
        TXMLSerializer s;
        Configure(s, ignoreErrors);
        if (!Read(s, bytes))
            return 0;
        try {
            s.LoadComponent(&form.form);
            // Also by the name of an element anywhere in the document.
            s.LoadObject(form.b);
        } catch (const kx::Exception &) {
            // Values that cannot be set are reported (the strict pass) and leave the rest as is.
        }
    }
    // Whatever was loaded is written as a document that reads back.
    TXMLSerializer writer;
    Configure(writer, false);
    writer.SaveComponent(&form.form);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    writer.SaveToStream(out);
    // (A small bitmap file can hold a large image, written back in full: such a document may be
    // larger than the reader's default size limit, which then refuses it, as it should.)
    TXMLSerializer reader;
    Configure(reader, false);
    if (out.data().size() > reader.XMLSettings()->MaxDocumentSize())
        return 0;
    KX_FUZZ_CHECK(Read(reader, out.data()));
    Form again;
    reader.LoadComponent(&again.form);
    return 0;
}
