// Object graphs written and read back: the input describes a tree of components (owners, every
// property kind, collection items, string lists, pictures, links between the components) and the
// document settings. The tree is written; a text that XML cannot hold must be refused, anything
// else must read back into a tree of the same shape with equal values and write the same bytes.

#include "kxFuzzSupport.h"
#include "xsFixtures.h"

#include <QBuffer>
#include <QDateTime>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using kx::TXMLSerializer;
using xstest::TSample;

// Takes values from the input; past its end every value is zero.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : m_p(data), m_end(data + size) {}
    std::uint8_t Byte() { return m_p < m_end ? *m_p++ : 0; }
    bool Bool() { return Byte() & 1; }
    int Below(int n) { return Byte() % n; }
    std::uint64_t Bits(int bytes)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | Byte();
        return v;
    }
    std::int32_t Int32() { return std::int32_t(std::uint32_t(Bits(4))); }
    double Double()
    {
        // Mostly plain values; sometimes any bit pattern (infinities, not-a-number, subnormals).
        if (Bool())
            return double(Int32()) / double(1 + Byte());
        const std::uint64_t bits = Bits(8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // A short text of interesting characters: markup, line ends, blanks, characters outside
    // Latin-1, a character beyond the BMP, and characters XML does not allow.
    QString Text(int maxLength = 8, bool lineEnds = true)
    {
        static const char16_t kChars[] = {u'<', u'&', u'"', u'\'', u'>', u' ', u'\t', u'\r', u'\n', u'\x00e4',
                                          u'\x00ff', u'\x20ac', u'\x0152', u'\xfffd', u'\x0001', u'\x001f',
                                          u'\xfffe', u'\xd800', u'\xdc00', u'\0'};
        QString text;
        const int length = Below(maxLength + 1);
        for (int i = 0; i < length; ++i) {
            const std::uint8_t b = Byte();
            if (b < 0x80) {
                text += QChar(char16_t(0x20 + b % 0x5F));
            } else if (b < 0xF0) {
                const char16_t c = kChars[b % std::size(kChars)];
                if (lineEnds || (c != u'\r' && c != u'\n'))
                    text += QChar(c);
            } else if (b < 0xF8) {
                text += QString::fromUcs4(U"\U0001F600");
            } else {
                const char16_t c = char16_t(Bits(2));
                if (lineEnds || (c != u'\r' && c != u'\n'))
                    text += QChar(c);
            }
        }
        return text;
    }

private:
    const std::uint8_t *m_p;
    const std::uint8_t *m_end;
};

// Whether a text holds a character that XML 1.0 does not allow; with `controlsEscaped`, control
// characters and lone surrogates do not count (the text form of a string list escapes them).
bool HasForbidden(const QString &text, bool controlsEscaped = false)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && !controlsEscaped) ||
            (QChar::isSurrogate(c) && !controlsEscaped) || c == 0xFFFE || c == 0xFFFF)
            return true;
    }
    return false;
}

// The shape of the tree: each component's owner (an earlier one) and its number of items.
struct Shape {
    std::vector<int> owners;  // owners[0] unused (the root)
    std::vector<int> items;
};

struct Tree {
    std::vector<TSample *> parts;
    std::unique_ptr<TSample> root;
    explicit Tree(const Shape &shape)
    {
        root = std::make_unique<TSample>();
        root->SetName(QStringLiteral("Form"));
        parts.push_back(root.get());
        for (size_t i = 1; i < shape.owners.size(); ++i) {
            auto *part = new TSample(parts[size_t(shape.owners[i])]);
            part->SetName(QStringLiteral("C%1").arg(i));
            parts.push_back(part);
        }
        for (size_t i = 0; i < parts.size(); ++i)
            for (int k = 0; k < shape.items[i]; ++k)
                parts[i]->Items()->Add();
    }
};

// Fills a component from the input; true when some text holds a character XML cannot hold.
bool Fill(TSample &s, Input &in, const Tree &tree)
{
    bool forbidden = false;
    auto text = [&](int maxLength = 8, bool lineEnds = true, bool controlsEscaped = false) {
        const QString t = in.Text(maxLength, lineEnds);
        forbidden |= HasForbidden(t, controlsEscaped);
        return t;
    };
    s.SetCount(in.Int32());
    s.SetEnabled(in.Bool());
    s.SetVisible(in.Bool());
    s.SetTint(TSample::Shade(in.Below(3)));
    s.SetColors(in.Below(8));
    s.SetCaption(text());
    s.SetRatio(in.Double());
    s.SetBig(std::int64_t(in.Bits(8)));
    // A character is stored as its code: any code, a lone surrogate too.
    s.SetLetter(QChar(char16_t(in.Bits(2))));
    switch (in.Below(8)) {
    case 0: s.SetValue(kx::Variant()); break;
    case 1: s.SetValue(kx::Variant(in.Int32())); break;
    case 2: s.SetValue(kx::Variant(std::int64_t(in.Bits(8)))); break;
    case 3: s.SetValue(kx::Variant(in.Double())); break;
    case 4: s.SetValue(kx::Variant(in.Bool())); break;
    case 5: s.SetValue(kx::Variant(kx::Currency::FromRaw(std::int64_t(in.Bits(6)) - (std::int64_t(1) << 47)))); break;
    case 6: {
        const QDate date(1 + in.Below(9999), 1 + in.Below(12), 1 + in.Below(28));
        const QTime time(in.Below(24), in.Below(60), in.Below(60), int(in.Bits(2) % 1000));
        s.SetValue(kx::Variant::FromDateTime(kx::DateTimeFromQt(QDateTime(date, time))));
        break;
    }
    default: {
        // Text (an empty text is not stored: it reads back as no value).
        const QString t = text();
        s.SetValue(kx::Variant(t.isEmpty() ? QStringLiteral("x") : t));
        break;
    }
    }
    // A rectangle whose far corner is an int too (others are refused when read).
    const std::int32_t x = in.Int32(), y = in.Int32();
    std::int32_t w = in.Int32(), h = in.Int32();
    if (std::int64_t(x) + w - 1 > INT32_MAX || std::int64_t(x) + w - 1 < INT32_MIN)
        w = 1;
    if (std::int64_t(y) + h - 1 > INT32_MAX || std::int64_t(y) + h - 1 < INT32_MIN)
        h = 1;
    s.SetArea(QRect(QPoint(x, y), QPoint(int(std::int64_t(x) + w - 1), int(std::int64_t(y) + h - 1))));
    QStringList tags;
    for (int i = in.Below(4); i > 0; --i)
        tags << text(8, true, true);
    s.SetTags(tags);
    const int link = in.Below(int(tree.parts.size()) + 1);
    s.SetLink(link < int(tree.parts.size()) ? tree.parts[size_t(link)] : nullptr);
    s.Font()->SetSize(in.Int32());
    s.Font()->SetFace(text());
    // A string list is stored as its text: its lines cannot hold line ends.
    for (int i = in.Below(4); i > 0; --i)
        s.Lines()->Add(text(8, false));
    for (int i = 0; i < s.Items()->Count(); ++i) {
        s.Items()->Item(i)->SetText(text());
        s.Items()->Item(i)->SetValue(in.Int32());
    }
    if (in.Below(4) == 0) {
        QImage image(1 + in.Below(4), 1 + in.Below(4), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, 0xFF000000u | std::uint32_t(in.Bits(3)));
        s.Picture()->Bitmap()->SetImage(image);
    }
    return forbidden;
}

QString Text(const kx::Variant &v)
{
    TXMLSerializer s;
    return QString::number(v.VarType()) + QLatin1Char(':') + s.VarToString(v);
}

int IndexOf(const Tree &tree, const kx::TComponent *c)
{
    for (size_t i = 0; i < tree.parts.size(); ++i)
        if (tree.parts[i] == c)
            return int(i);
    return -1;
}

// A link is stored as the bare name of its target, which reading looks up among the components
// the linking component owns and those its owner owns: other targets cannot come back.
const kx::TComponent *StoredLink(const TSample &s)
{
    const kx::TComponent *target = s.Link();
    if (target && (target->Owner() == &s || (s.Owner() && target->Owner() == s.Owner())))
        return target;
    return nullptr;
}

void CheckSame(const Tree &a, const Tree &b)
{
    for (size_t i = 0; i < a.parts.size(); ++i) {
        const TSample &x = *a.parts[i];
        const TSample &y = *b.parts[i];
        KX_FUZZ_CHECK(x.Count() == y.Count());
        KX_FUZZ_CHECK(x.Enabled() == y.Enabled());
        KX_FUZZ_CHECK(x.Visible() == y.Visible());
        KX_FUZZ_CHECK(x.Tint() == y.Tint());
        KX_FUZZ_CHECK(x.Colors() == y.Colors());
        KX_FUZZ_CHECK(x.Caption() == y.Caption());
        KX_FUZZ_CHECK(kx::SoapFloatToStr(x.Ratio()) == kx::SoapFloatToStr(y.Ratio()));
        KX_FUZZ_CHECK(x.Big() == y.Big());
        KX_FUZZ_CHECK(x.Letter() == y.Letter());
        KX_FUZZ_CHECK(Text(x.Value()) == Text(y.Value()));
        KX_FUZZ_CHECK(x.Area() == y.Area());
        KX_FUZZ_CHECK(x.Tags() == y.Tags());
        KX_FUZZ_CHECK(IndexOf(a, StoredLink(x)) == IndexOf(b, y.Link()));
        KX_FUZZ_CHECK(x.Font()->Size() == y.Font()->Size());
        KX_FUZZ_CHECK(x.Font()->Face() == y.Font()->Face());
        KX_FUZZ_CHECK(x.Lines()->Lines() == y.Lines()->Lines());
        for (int k = 0; k < x.Items()->Count(); ++k) {
            KX_FUZZ_CHECK(x.Items()->Item(k)->Text() == y.Items()->Item(k)->Text());
            KX_FUZZ_CHECK(x.Items()->Item(k)->Value() == y.Items()->Item(k)->Value());
        }
        KX_FUZZ_CHECK(x.Picture()->Bitmap()->Image() ==
                      y.Picture()->Bitmap()->Image().convertToFormat(QImage::Format_RGB32));
    }
}

const char *const kEncodings[] = {"UTF-8", "ISO-8859-1", "US-ASCII", "windows-1252", "ISO-8859-15", "UTF-16"};

void Configure(TXMLSerializer &s, std::uint8_t settings)
{
    s.SetSpecialClasses({kx::scTStrings, kx::scTCollection, kx::scTBitmap});
    kx::TxsStorageOptionType options{kx::soIncludeObjectLinks, kx::soResetDefaultValues};
    if (settings & 1)
        options += kx::soSortProperties;
    s.SetStorageOptions(options);
    s.XMLSettings()->SetWellFormated(settings & 2);
    s.XMLSettings()->SetEncoding(QLatin1String(kEncodings[(settings >> 2) % std::size(kEncodings)]));
}

QByteArray Save(const Tree &tree, std::uint8_t settings)
{
    TXMLSerializer s;
    Configure(s, settings);
    s.SaveComponent(tree.root.get());
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    s.SaveToStream(out);
    return out.data();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("TZ", "EST5");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input in(data, size);
    const std::uint8_t settings = in.Byte();
    Shape shape;
    const int parts = 1 + in.Below(5);
    for (int i = 0; i < parts; ++i) {
        shape.owners.push_back(i == 0 ? 0 : in.Below(i));
        shape.items.push_back(in.Below(4));
    }
    Tree source(shape);
    bool forbidden = false;
    for (TSample *part : source.parts)
        forbidden |= Fill(*part, in, source);

    QByteArray bytes;
    try {
        bytes = Save(source, settings);
    } catch (const kx::EXSSerializationException &) {
        KX_FUZZ_CHECK(forbidden);
        return 0;
    }
    KX_FUZZ_CHECK(!forbidden);

    TXMLSerializer reader;
    Configure(reader, settings);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    reader.LoadFromStream(buffer);
    Tree loaded(shape);
    KX_FUZZ_CHECK(reader.LoadComponent(loaded.root.get()));
    CheckSame(source, loaded);
    // With every link back, the loaded tree writes the same document.
    bool linksBack = true;
    for (const TSample *part : source.parts)
        linksBack &= part->Link() == StoredLink(*part);
    if (linksBack)
        KX_FUZZ_CHECK(Save(loaded, settings) == bytes);
    return 0;
}
