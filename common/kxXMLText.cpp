/*
 * Turns a pugixml document into bytes or text and back, refusing characters that XML 1.0 forbids
 * in both directions. For writing, a Writer walks the tree without recursion, encodes it and hands
 * chunks to a sink. For reading, the size is checked, Prepare settles the encoding and validates
 * the bytes, and Parse screens the text before pugixml sees it and checks the nesting afterwards.
 * The caller's document is replaced only after these steps have succeeded. The declared encoding
 * links both directions: it decides which characters can be written as they are and which need a
 * reference. Errors are thrown as EXSSerializationException, with an element path where one is
 * known.
 */
#include "kxXMLText_p.h"

#include "kxXMLCharsets_p.h"
#include "kxXMLValues.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace kx {

namespace {

// The path goes into the message and also into the exception on its own, so a caller need not take
// the message apart. Without a node the path is empty and the message stands alone.
[[noreturn]] void Fail(const QString &what, pugi::xml_node where)
{
    const QString path = where ? ElementPath(where) : QString();
    throw EXSSerializationException(path.isEmpty() ? what : QStringLiteral("%1 at %2").arg(what, path), path);
}

QString CodePoint(char32_t cp)
{
    // Padded to at least four digits: 0x1 becomes U+0001, while 0x1F600 keeps its five digits as
    // U+1F600.
    return QStringLiteral("U+") + QString::number(uint(cp), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// Characters XML 1.0 allows: tab, line feed, carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD,
// U+10000 to U+10FFFF.
bool IsXmlChar(char32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Decodes one UTF-8 sequence of two to four bytes at `p`; returns its length, or 0 when the bytes
// are not valid UTF-8. Encoded surrogates (which some writers produce for lone surrogates) are
// decoded so that the caller reports them as characters XML forbids.
int DecodeUtf8(const unsigned char *p, const unsigned char *end, char32_t &cp)
{
    const unsigned char c = p[0];
    // The bound is tested before the byte is read. Callers ask for the bytes in order and stop at
    // the first failure, so a sequence that is cut short is not read beyond that point.
    auto cont = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    // 0xC0 and 0xC1 are missing because they would spell ASCII in two bytes. The tests on p[1]
    // after 0xE0 and 0xF0 refuse such overlong forms as well, and the one after 0xF4 ends the
    // range at U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        if (!cont(1))
            return 0;
        cp = char32_t(c & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2) || (c == 0xE0 && p[1] < 0xA0))
            return 0;
        // For the bytes E2 82 AC this joins 0x2, 0x02 and 0x2C to 0x20AC, the euro sign.
        cp = char32_t(c & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3) || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F))
            return 0;
        cp = char32_t(c & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

QString LineColumn(const char *buffer, size_t offset)
{
    int line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (buffer[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(qulonglong(offset - lineStart + 1));
}

// ---- writing ----------------------------------------------------------------------------------------

enum class Ctx { Text, Attr, CData, Comment, Name, PI };

// Bytes that pass unchanged in each context: printable ASCII except the characters that context
// escapes or checks.
struct PlainTables {
    // Indexed by byte value. Zero stays false in all three tables, and that is what stops the copy
    // loops in Value at the end of the string. Bytes of 0x80 and above stay false too, since they
    // must be decoded.
    std::array<bool, 256> text{}, attr{}, other{};
    PlainTables()
    {
        for (int c = 0x20; c < 0x7F; ++c)
            text[c] = attr[c] = other[c] = true;
        for (unsigned char c : {'&', '<', '>'})
            text[c] = attr[c] = false;
        attr['"'] = false;
        // Tab and line feed may stand in text but are not plain in attributes, where a parser
        // would turn them into spaces. Special writes them there as &#9; and &#10;.
        text['\t'] = text['\n'] = true;
        other['\t'] = other['\n'] = other['\r'] = true;
        // These may begin "]]>", "--" or "?>", so they go to Special, which looks at the bytes
        // that follow.
        other[']'] = other['-'] = other['?'] = false;
    }
};
const PlainTables kPlain;

// Writes a document through a sink in chunks, so that no copy of the whole text is needed.
class Writer {
public:
    // `out` is the encoding of the bytes produced, `declared` the one the document names. They
    // differ in WriteXMLText, which produces UTF-8 but treats characters as the declared encoding
    // requires.
    Writer(TXMLCharset out, TXMLCharset declared, bool indent, const XMLSink &sink)
        : m_out(out), m_declared(declared), m_indent(indent), m_sink(sink), m_data(new char[kChunk])
    {
        m_asciiCompatible = out != TXMLCharset::Utf16 && out != TXMLCharset::Utf16LE && out != TXMLCharset::Utf16BE;
    }

    void Document(const pugi::xml_document &doc, const QString &encodingName)
    {
        m_encodingName = encodingName;
        // UTF-16 without a stated byte order starts with the little-endian mark, which has to
        // precede everything else. The variants that name their byte order go out without a mark.
        if (m_out == TXMLCharset::Utf16)
            Put("\xFF\xFE", 2);
        Declaration(doc);
        for (pugi::xml_node top = doc.first_child(); top; top = top.next_sibling()) {
            if (top.type() == pugi::node_declaration)
                continue;
            if (top.type() == pugi::node_pcdata || top.type() == pugi::node_cdata)
                continue;  // only whitespace can stand outside the root element
            Tree(top);
            Markup("\n");
        }
        Flush();
    }

private:
    static constexpr size_t kChunk = 64 * 1024;

    void Flush()
    {
        if (m_size) {
            m_sink(m_data.get(), m_size);
            m_size = 0;
        }
    }

    void Put(const char *p, size_t n)
    {
        // Flushing first keeps the output in order and m_size within the chunk. A piece larger
        // than a whole chunk then goes straight to the sink instead of being split.
        if (m_size + n > kChunk) {
            Flush();
            if (n > kChunk) {
                m_sink(p, n);
                return;
            }
        }
        std::memcpy(m_data.get() + m_size, p, n);
        m_size += n;
    }

    void PutEncoded(char32_t cp)
    {
        m_encoded.clear();
        AppendEncoded(m_encoded, m_out, cp);
        Put(m_encoded.data(), m_encoded.size());
    }

    // Markup is ASCII: copied as it is unless the output is UTF-16. Literals are copied with
    // their size known, which keeps the many small pieces cheap.
    template <size_t N>
    void Markup(const char (&s)[N])
    {
        // N counts the literal's terminating zero, hence N - 1. When the chunk is full or the
        // output is UTF-16, the slower overload takes over.
        if (m_asciiCompatible && m_size + (N - 1) <= kChunk) {
            std::memcpy(m_data.get() + m_size, s, N - 1);
            m_size += N - 1;
            return;
        }
        Markup(s, N - 1);
    }
    void MarkupChar(char c)
    {
        if (m_asciiCompatible && m_size < kChunk) {
            m_data[m_size++] = c;
            return;
        }
        Markup(&c, 1);
    }
    void Markup(const char *s, size_t n)
    {
        if (m_asciiCompatible) {
            Put(s, n);
            return;
        }
        for (size_t i = 0; i < n; ++i)
            PutEncoded(char32_t(static_cast<unsigned char>(s[i])));
    }

    void NewLine(int depth)
    {
        Markup("\n");
        for (int i = 0; i < depth; ++i)
            Markup("  ");
    }

    void Reference(char32_t cp, Ctx ctx, pugi::xml_node where)
    {
        char ref[24];
        const int n = std::snprintf(ref, sizeof ref, "&#%u;", unsigned(cp));
        switch (ctx) {
        case Ctx::Text: case Ctx::Attr:
            Markup(ref, size_t(n));
            return;
        // A reference is not recognized inside a CDATA section, so the section is closed around
        // it. A euro sign in an ISO-8859-1 document becomes ]]>&#8364;<![CDATA[ and is read back
        // as text between two sections.
        case Ctx::CData:
            Markup("]]>");
            Markup(ref, size_t(n));
            Markup("<![CDATA[");
            return;
        // Names, comments and processing instructions have no way to hold a character reference,
        // so what the encoding lacks is an error there.
        default:
            Fail(QStringLiteral("Character %1 cannot be written in %2 in a name, comment or processing instruction")
                     .arg(CodePoint(cp), m_encodingName),
                 where);
        }
    }

    // Handles the ASCII byte at p[0] that is not plain in its context; returns the bytes consumed.
    int Special(const unsigned char *p, Ctx ctx, pugi::xml_node where)
    {
        const unsigned char c = *p;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            Fail(QStringLiteral("Character %1 is not allowed in an XML document").arg(CodePoint(c)), where);
        // XML allows this character, but the plain tables end at 0x7E, so it is passed through
        // here, whatever the context.
        if (c == 0x7F) {
            MarkupChar(char(c));
            return 1;
        }
        switch (ctx) {
        case Ctx::Text: case Ctx::Attr:
            switch (c) {
            case '&': Markup("&amp;"); break;
            case '<': Markup("&lt;"); break;
            case '>': Markup("&gt;"); break;
            case '"': Markup("&quot;"); break;
            case '\t': Markup("&#9;"); break;
            case '\n': Markup("&#10;"); break;
            // A literal carriage return would be read back as a line feed.
            case '\r': Markup("&#13;"); break;
            }
            return 1;
        case Ctx::CData:
            // The sequence is split over two sections: the first ends after "]]", the second
            // begins with ">". Each comparison needs the one before it to match, so the lookahead
            // stops at the terminating zero.
            if (c == ']' && p[1] == ']' && p[2] == '>') {
                Markup("]]]]><![CDATA[>");
                return 3;
            }
            break;
        case Ctx::Comment:
            // A hyphen at the very end is refused as well, because together with the closing mark
            // it would read "--->".
            if (c == '-' && (p[1] == '-' || p[1] == 0))
                Fail(QStringLiteral("A comment cannot hold \"--\" or end with \"-\""), where);
            break;
        case Ctx::PI:
            if (c == '?' && p[1] == '>')
                Fail(QStringLiteral("A processing instruction cannot hold \"?>\""), where);
            break;
        case Ctx::Name:
            break;
        }
        MarkupChar(char(c));
        return 1;
    }

    // Writes a value in its context: escapes, character references for what the encoding cannot
    // hold, and errors for what XML cannot hold. Plain ASCII is copied straight into the chunk.
    void Value(const char *s, Ctx ctx, pugi::xml_node where)
    {
        const bool *plain = (ctx == Ctx::Text ? kPlain.text : ctx == Ctx::Attr ? kPlain.attr : kPlain.other).data();
        const auto *p = reinterpret_cast<const unsigned char *>(s);
        for (;;) {
            if (m_asciiCompatible) {
                char *out = m_data.get() + m_size;
                char *const limit = m_data.get() + kChunk;
                // The loop ends at a byte that needs attention or at the end of the chunk. If the
                // byte is still plain afterwards, the chunk was full: it is flushed and copying
                // goes on from the same byte.
                while (plain[*p] && out < limit)
                    *out++ = char(*p++);
                m_size = size_t(out - m_data.get());
                if (plain[*p]) {
                    Flush();
                    continue;
                }
            } else {
                while (plain[*p])
                    PutEncoded(*p++);
            }
            if (*p == 0)
                return;
            if (*p < 0x80) {
                p += Special(p, ctx, where);
                continue;
            }
            // The text ends with a zero byte, which no continuation byte matches.
            char32_t cp = 0;
            const int len = DecodeUtf8(p, p + 4, cp);
            if (len == 0)
                Fail(QStringLiteral("Text that is not valid UTF-8 cannot be written"), where);
            if (!IsXmlChar(cp))
                Fail(QStringLiteral("Character %1 is not allowed in an XML document").arg(CodePoint(cp)), where);
            // The question is put to the declared encoding even when the output is UTF-8. Text
            // from WriteXMLText can then be stored in the encoding it names without losing
            // characters.
            if (!CanEncode(m_declared, cp))
                Reference(cp, ctx, where);
            else if (m_out == TXMLCharset::Utf8)
                Put(reinterpret_cast<const char *>(p), size_t(len));
            else
                PutEncoded(cp);
            p += len;
        }
    }

    void Declaration(const pugi::xml_document &doc)
    {
        Markup("<?xml");
        pugi::xml_node decl = doc.first_child();
        bool hasVersion = false;
        bool hasEncoding = false;
        if (decl.type() == pugi::node_declaration) {
            for (pugi::xml_attribute a : decl.attributes()) {
                // A declaration without an encoding would make readers take UTF-8: the encoding
                // the bytes are in goes right after the version.
                if (!hasEncoding && hasVersion && std::strcmp(a.name(), "encoding") != 0) {
                    Attribute("encoding", m_encodingName.toUtf8().constData(), decl);
                    hasEncoding = true;
                }
                Attribute(a.name(), a.value(), decl);
                hasVersion |= std::strcmp(a.name(), "version") == 0;
                hasEncoding |= std::strcmp(a.name(), "encoding") == 0;
            }
        }
        // A document without a declaration gets both attributes here, in the order XML prescribes:
        // version 1.0, then the encoding name DocumentCharset found.
        if (!hasVersion)
            Attribute("version", "1.0", decl);
        if (!hasEncoding)
            Attribute("encoding", m_encodingName.toUtf8().constData(), decl);
        Markup("?>\n");
    }

    void Attribute(const char *name, const char *value, pugi::xml_node where)
    {
        Markup(" ");
        Value(name, Ctx::Name, where);
        Markup("=\"");
        Value(value, Ctx::Attr, where);
        Markup("\"");
    }

    // One text or CDATA child is enough to turn off indentation for the children of this element,
    // since line breaks added between them would become part of its content.
    static bool HasText(pugi::xml_node node)
    {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                return true;
        return false;
    }

    // Writes `top` and everything below it without recursion (documents may nest deeply).
    void Tree(pugi::xml_node top)
    {
        // An entry is pushed with each start tag and popped with the end tag, in step with
        // `depth`, so the last entry tells how the children of the current node's parent are laid
        // out.
        std::vector<bool> indentChildren;  // one entry per open element
        int depth = 0;
        pugi::xml_node node = top;
        for (;;) {
            const bool indentHere = m_indent && !indentChildren.empty() && indentChildren.back();
            bool descended = false;
            switch (node.type()) {
            case pugi::node_element:
                if (indentHere)
                    NewLine(depth);
                Markup("<");
                Value(node.name(), Ctx::Name, node);
                for (pugi::xml_attribute a : node.attributes())
                    Attribute(a.name(), a.value(), node);
                // An element without children is complete at this point. No entry is pushed for
                // it, and the code below moves on to its sibling.
                if (!node.first_child()) {
                    Markup("/>");
                    break;
                }
                Markup(">");
                indentChildren.push_back(m_indent && !HasText(node));
                ++depth;
                node = node.first_child();
                descended = true;
                break;
            case pugi::node_pcdata:
                Value(node.value(), Ctx::Text, node.parent());
                break;
            case pugi::node_cdata:
                Markup("<![CDATA[");
                Value(node.value(), Ctx::CData, node.parent());
                Markup("]]>");
                break;
            case pugi::node_comment:
                if (indentHere)
                    NewLine(depth);
                Markup("<!--");
                Value(node.value(), Ctx::Comment, node.parent());
                Markup("-->");
                break;
            case pugi::node_pi:
                if (indentHere)
                    NewLine(depth);
                Markup("<?");
                Value(node.name(), Ctx::Name, node.parent());
                if (*node.value()) {
                    Markup(" ");
                    Value(node.value(), Ctx::PI, node.parent());
                }
                Markup("?>");
                break;
            case pugi::node_doctype:
                // kParseFlags does not ask pugixml for DOCTYPE nodes, so one can only come from a
                // tree that was built in another way.
                Fail(QStringLiteral("A DOCTYPE declaration is not written"), node.parent());
            default:
                break;
            }
            if (descended)
                continue;
            // After the last of several siblings, this closes the parent and repeats for as long
            // as that parent is a last child too. With c inside b inside a, finishing c writes the
            // end tags of b and a. `top` is tested first, so its own siblings are left to
            // Document.
            while (node != top && !node.next_sibling()) {
                node = node.parent();
                --depth;
                const bool indentEnd = indentChildren.back();
                indentChildren.pop_back();
                // An end tag gets its own line only if the children did. The depth is already
                // lowered, so it lines up with its start tag.
                if (indentEnd)
                    NewLine(depth);
                Markup("</");
                Value(node.name(), Ctx::Name, node);
                Markup(">");
            }
            if (node == top)
                return;
            node = node.next_sibling();
        }
    }

    TXMLCharset m_out;
    TXMLCharset m_declared;
    bool m_indent;
    // Held by reference, so the sink must outlive the Writer. WriteXMLText passes a temporary,
    // which lives until the end of the statement in which Document runs.
    const XMLSink &m_sink;
    bool m_asciiCompatible = true;
    QString m_encodingName;
    std::unique_ptr<char[]> m_data;  // the chunk being filled
    size_t m_size = 0;
    std::string m_encoded;
};

// An unknown encoding name throws instead of falling back to another encoding, since the
// declaration would then not match the bytes.
TXMLCharset DocumentCharset(const pugi::xml_document &doc, QString &name)
{
    name = DeclaredEncoding(doc);
    TXMLCharset charset;
    if (!XMLCharsetFromName(name, charset))
        Fail(UnsupportedEncodingMessage(name), doc.document_element());
    return charset;
}

// ---- reading ----------------------------------------------------------------------------------------

[[noreturn]] void ReadError(const QString &what, const char *buffer = nullptr, size_t offset = 0,
                            pugi::xml_node where = pugi::xml_node())
{
    QString message = what;
    if (buffer)
        message += QStringLiteral(" (%1)").arg(LineColumn(buffer, offset));
    Fail(message, where);
}

void CheckSize(qint64 size, const TXMLReadLimits &limits)
{
    // A limit of zero or less means no limit, and a document of exactly MaxSize bytes still
    // passes.
    if (limits.MaxSize > 0 && size > limits.MaxSize)
        ReadError(QStringLiteral("The XML document has %1 bytes, more than the limit of %2").arg(size).arg(limits.MaxSize));
}

// Length of the leading run of bytes of at least 0x20 (with `asciiOnly`, also below 0x80): the
// common bytes of a document, which need no further look. Eight bytes are tested at once.
size_t PlainRun(const unsigned char *p, size_t n, bool asciiOnly)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        // A byte below 0x20 sets its high bit in the first term (a byte of 0x80 or more clears
        // it through ~word).
        std::uint64_t outside = (word - kOnes * 0x20) & ~word & kHigh;
        if (asciiOnly)
            outside |= word & kHigh;
        // A tab, 0x09, less 0x20 gives 0xE9 with its high bit set, while "A", 0x41, gives 0x21
        // without it. A borrow can disturb the next byte, but only in a word that already holds a
        // hit, and the byte loop below finds the exact place.
        if (outside)
            break;
    }
    while (i < n && p[i] >= 0x20 && (!asciiOnly || p[i] < 0x80))
        ++i;
    return i;
}

// Document bytes as the parser takes them: the original bytes (UTF-8, or ISO-8859-1, which the
// parser converts itself) or a UTF-8 copy.
struct ParserInput {
    std::string converted;
    // A view that owns nothing. It may point into the bytes handed to Prepare, so these must stay
    // alive and unchanged until Parse has returned.
    std::string_view text;
    pugi::xml_encoding encoding = pugi::encoding_utf8;
};

// Prepares document bytes for the parser by their byte-order mark or declared encoding, refusing
// bytes the encoding does not allow and raw characters XML forbids.
ParserInput Prepare(const QByteArray &bytes, bool isText = false)
{
    ParserInput input;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const size_t n = size_t(bytes.size());
    size_t start = 0;
    TXMLCharset charset = TXMLCharset::Utf8;
    bool known = false;
    // The bytes were made from characters by ParseXMLText and are UTF-8, whatever a declaration
    // inside them says, so neither marks nor declaration are consulted.
    if (isText) {
        known = true;
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        start = 3;
        known = true;
    } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        charset = TXMLCharset::Utf16LE;
        start = 2;
        known = true;
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        charset = TXMLCharset::Utf16BE;
        start = 2;
        known = true;
    } else if (n >= 4 && b[0] == '<' && b[1] == 0 && b[2] == '?' && b[3] == 0) {
        // There is no byte-order mark, but "<?" with zero bytes between shows UTF-16, and the
        // place of the zeros tells the byte order.
        charset = TXMLCharset::Utf16LE;
        known = true;
    } else if (n >= 4 && b[0] == 0 && b[1] == '<' && b[2] == 0 && b[3] == '?') {
        charset = TXMLCharset::Utf16BE;
        known = true;
    }
    // The declaration is looked for in the first 1024 bytes and must end there. If it does not, or
    // if it names no encoding, the bytes are taken as UTF-8.
    if (!known && n >= 5 && std::memcmp(b, "<?xml", 5) == 0) {
        const QByteArray head = bytes.left(1024);
        const qsizetype close = head.indexOf("?>");
        const QByteArray decl = close > 0 ? head.left(close) : QByteArray();
        const qsizetype at = decl.indexOf("encoding");
        if (at >= 0) {
            qsizetype q = at + 8;
            while (q < decl.size() && (decl[q] == ' ' || decl[q] == '=' || decl[q] == '\t'))
                ++q;
            if (q < decl.size() && (decl[q] == '"' || decl[q] == '\'')) {
                const qsizetype e = decl.indexOf(decl[q], q + 1);
                const QString name = QString::fromLatin1(decl.mid(q + 1, e > q ? e - q - 1 : 0));
                if (!XMLCharsetFromName(name, charset))
                    ReadError(UnsupportedEncodingMessage(name));
                // The start of the document was just read as single bytes, so it cannot be in
                // UTF-16, whatever it declares.
                if (charset == TXMLCharset::Utf16 || charset == TXMLCharset::Utf16LE || charset == TXMLCharset::Utf16BE)
                    ReadError(QStringLiteral("The document declares %1 but is not written in it").arg(name));
            }
        }
    }

    auto forbidden = [&](char32_t cp, size_t at) {
        ReadError(QStringLiteral("Character %1 is not allowed in an XML document").arg(CodePoint(cp)), bytes.constData(), at);
    };
    switch (charset) {
    case TXMLCharset::Utf8: {
        // Valid UTF-8 is its own result: it is only checked.
        const unsigned char *p = b + start;
        const unsigned char *end = b + n;
        while (p < end) {
            // What ends the run is either a control character, of which only tab, line feed and
            // carriage return pass, or the first byte of a longer sequence.
            p += PlainRun(p, size_t(end - p), true);
            if (p == end)
                break;
            const unsigned char c = *p;
            if (c < 0x80) {
                if (c != '\t' && c != '\n' && c != '\r')
                    forbidden(c, size_t(p - b));
                ++p;
                continue;
            }
            char32_t cp = 0;
            const int len = DecodeUtf8(p, end, cp);
            if (len == 0)
                ReadError(QStringLiteral("The document is not valid UTF-8"), bytes.constData(), size_t(p - b));
            if (!IsXmlChar(cp))
                forbidden(cp, size_t(p - b));
            p += len;
        }
        input.text = std::string_view(bytes.constData() + start, n - start);
        return input;
    }
    case TXMLCharset::Utf16LE: case TXMLCharset::Utf16BE: {
        const bool big = charset == TXMLCharset::Utf16BE;
        // The even length is what lets the loop below read b[i + 1] without testing the bound.
        if ((n - start) % 2)
            ReadError(QStringLiteral("The UTF-16 document ends in the middle of a character"));
        std::string out;
        // Two bytes of input give at most three of UTF-8, and a surrogate pair of four gives four,
        // so the string does not have to grow.
        out.reserve((n - start) / 2 * 3);
        for (size_t i = start; i < n; i += 2) {
            char32_t u = big ? (char32_t(b[i]) << 8 | b[i + 1]) : (char32_t(b[i + 1]) << 8 | b[i]);
            if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
                const char32_t low = big ? (char32_t(b[i + 2]) << 8 | b[i + 3]) : (char32_t(b[i + 3]) << 8 | b[i + 2]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // For the pair D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
                    // surrogate without a partner is left unchanged, and IsXmlChar then refuses
                    // it.
                    u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            if (!IsXmlChar(u))
                forbidden(u, i);
            AppendEncoded(out, TXMLCharset::Utf8, u);
        }
        input.converted = std::move(out);
        input.text = input.converted;
        return input;
    }
    case TXMLCharset::Latin1: {
        // Every byte is a character; the parser converts them itself.
        for (size_t i = start; i < n; ++i) {
            // Bytes from 0x80 up are characters here, so the run passes over them. `i` stops at a
            // control character, and the loop's own step moves past it if it is allowed.
            i += PlainRun(b + i, n - i, false);
            if (i < n && b[i] != '\t' && b[i] != '\n' && b[i] != '\r')
                forbidden(b[i], i);
        }
        input.text = std::string_view(bytes.constData() + start, n - start);
        input.encoding = pugi::encoding_latin1;
        return input;
    }
    default: {
        // Each byte of a single-byte encoding stands for one character: a table of their UTF-8.
        struct Utf8Char {
            // A single-byte encoding used here has to stay within U+FFFF, whose characters take at
            // most three bytes in UTF-8.
            char bytes[3];
            unsigned char size;  // 0: not a character of the encoding, or one XML forbids
        };
        Utf8Char table[256];
        for (int i = 0; i < 256; ++i) {
            const char32_t cp = DecodeByte(charset, static_cast<unsigned char>(i));
            table[i].size = 0;
            if (cp == 0xFFFFFFFF || !IsXmlChar(cp))
                continue;
            std::string utf8;
            AppendEncoded(utf8, TXMLCharset::Utf8, cp);
            std::memcpy(table[i].bytes, utf8.data(), utf8.size());
            table[i].size = static_cast<unsigned char>(utf8.size());
        }
        // Sized for three bytes of output per byte of input, so writing through `w` needs no test.
        // The string is cut to the used length afterwards.
        std::string out(3 * (n - start), '\0');
        char *w = out.data();
        for (size_t i = start; i < n; ++i) {
            const unsigned char c = b[i];
            // These bytes skip the table and are copied as ASCII, so the branch holds for
            // encodings that agree with ASCII in this range.
            if (c >= 0x20 && c < 0x80) {
                *w++ = char(c);
                continue;
            }
            const Utf8Char &u = table[c];
            if (u.size == 0) {
                // The byte is decoded again to tell two errors apart: it stands for no character
                // of the encoding, or for one that XML forbids.
                const char32_t cp = DecodeByte(charset, c);
                if (cp == 0xFFFFFFFF)
                    ReadError(QStringLiteral("Byte 0x%1 is not a character of the declared encoding")
                                  .arg(uint(c), 2, 16, QLatin1Char('0')),
                              bytes.constData(), i);
                forbidden(cp, i);
            }
            for (int k = 0; k < u.size; ++k)
                *w++ = u.bytes[k];
        }
        out.resize(size_t(w - out.data()));
        input.converted = std::move(out);
        input.text = input.converted;
        return input;
    }
    }
}

// Refuses a DOCTYPE in the prolog: declarations of entities are a way to make a small document
// expand without bound, and no document of ours needs one.
void CheckProlog(std::string_view text)
{
    // Steps over whitespace, comments and processing instructions, the XML declaration among them,
    // and stops at the first other content, normally the root element. An unterminated comment or
    // instruction ends the scan too, and the parser then reports it.
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        if (text.compare(i, 2, "<?") == 0) {
            const size_t e = text.find("?>", i + 2);
            if (e == std::string::npos)
                return;
            i = e + 2;
        } else if (text.compare(i, 4, "<!--") == 0) {
            const size_t e = text.find("-->", i + 4);
            if (e == std::string::npos)
                return;
            i = e + 3;
        } else if (text.compare(i, 9, "<!DOCTYPE") == 0) {
            ReadError(QStringLiteral("Documents with a DOCTYPE declaration are not accepted"), text.data(), i);
        } else {
            return;
        }
    }
}

// Refuses character references to characters XML forbids (&#0; would even cut the text short).
void CheckReferences(std::string_view text)
{
    size_t i = 0;
    while ((i = text.find("&#", i)) != std::string::npos) {
        size_t j = i + 2;
        const bool hex = j < text.size() && text[j] == 'x';
        if (hex)
            ++j;
        std::uint64_t cp = 0;
        size_t digits = 0;
        for (; j < text.size(); ++j, ++digits) {
            const char c = text[j];
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0)
                break;
            // The value stops growing once it is past 0x10FFFF, so a long run of digits cannot
            // overflow and wrap round to an allowed character. The digits are still consumed up to
            // the semicolon.
            if (cp <= 0x10FFFF)
                cp = cp * (hex ? 16 : 10) + std::uint64_t(d);
        }
        // "&#65;" gives 6, then 65, and passes; "&#0;" gives 0 and is refused. Without digits or a
        // semicolon it is no character reference, and the parser decides what to make of it.
        if (digits > 0 && j < text.size() && text[j] == ';' && (cp > 0x10FFFF || !IsXmlChar(char32_t(cp))))
            ReadError(QStringLiteral("The character reference %1 names a character XML does not allow")
                          .arg(QString::fromLatin1(text.data() + i, qsizetype(j + 1 - i))),
                      text.data(), i);
        i = j;
    }
}

// For a tree that was cut short by an error, the last element child on each level leads to the
// place where parsing stopped. The result is null if no root element was opened.
pugi::xml_node DeepestLastElement(const pugi::xml_document &doc)
{
    pugi::xml_node node = doc.document_element();
    for (;;) {
        pugi::xml_node last;
        for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling())
            if (c.type() == pugi::node_element) {
                last = c;
                break;
            }
        if (!last)
            return node;
        node = last;
    }
}

void CheckDepth(const pugi::xml_document &doc, int maxDepth)
{
    if (maxDepth <= 0)
        return;
    // pugixml's own traversal knows each node's depth (children of the document at 0): one call
    // per node, stopping at the first element below the limit.
    struct Walker : pugi::xml_tree_walker {
        int limit = 0;
        pugi::xml_node tooDeep;
        bool for_each(pugi::xml_node &node) override
        {
            // The root element has depth 0, so a limit of 2 admits the root and its children and
            // stops at the first grandchild.
            if (depth() >= limit && node.type() == pugi::node_element) {
                tooDeep = node;
                return false;
            }
            return true;
        }
    } walker;
    walker.limit = maxDepth;
    // traverse() is not a const member, but the walker only looks at nodes and leaves the tree
    // unchanged.
    const_cast<pugi::xml_document &>(doc).traverse(walker);
    if (walker.tooDeep)
        ReadError(QStringLiteral("The XML document nests elements deeper than the limit of %1").arg(maxDepth), nullptr,
                  0, walker.tooDeep);
}

// Text made of whitespace alone is kept only where it is the sole content of its element.
// Indentation between elements thus adds no nodes, while a value consisting of blanks survives.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single |
                                 pugi::parse_comments | pugi::parse_pi;

void Parse(const ParserInput &input, const TXMLReadLimits &limits, pugi::xml_document &doc)
{
    CheckProlog(input.text);
    CheckReferences(input.text);
    // Parsing goes into a local document that is moved out at the very end, so a failure in
    // between leaves the caller's document as it was.
    pugi::xml_document parsed;
    const pugi::xml_parse_result result =
        parsed.load_buffer(input.text.data(), input.text.size(), kParseFlags, input.encoding);
    // The parser's offset counts its own UTF-8 form, which is longer than ISO-8859-1 input with
    // characters from 0x80 up. Limiting it to the input size keeps LineColumn inside the buffer.
    if (!result) {
        // The partial tree shows where the parser was: the last element it opened.
        ReadError(QStringLiteral("The XML document is not well-formed: %1").arg(QString::fromUtf8(result.description())),
                  input.text.data(), std::min(size_t(result.offset), input.text.size()), DeepestLastElement(parsed));
    }
    CheckDepth(parsed, limits.MaxDepth);
    // Text read as characters is written in the encoding it declares: that one must be known too.
    TXMLCharset charset;
    const QString encoding = DeclaredEncoding(parsed);
    if (!XMLCharsetFromName(encoding, charset))
        ReadError(UnsupportedEncodingMessage(encoding));
    doc = std::move(parsed);
}

} // namespace

// Built from the node upwards, so parts are put in front: a `properties` element may give
// /classes/class[@name='Form1']/properties. For a node that is not an element, the path is that of
// the element around it.
QString ElementPath(pugi::xml_node node)
{
    QStringList parts;
    for (; node && node.type() != pugi::node_document; node = node.parent()) {
        if (node.type() != pugi::node_element)
            continue;
        QString part = QString::fromUtf8(node.name());
        const pugi::xml_attribute name = node.attribute("name");
        if (name)
            part += QStringLiteral("[@name='%1']").arg(QString::fromUtf8(name.value()));
        parts.prepend(part);
    }
    return parts.isEmpty() ? QString() : QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// Looks at the first node only, as XML allows a declaration nowhere else. A document without one
// is therefore written as ISO-8859-1, although Prepare reads it as UTF-8 unless its first bytes
// show UTF-16.
QString DeclaredEncoding(const pugi::xml_document &doc)
{
    const pugi::xml_node decl = doc.first_child();
    if (decl.type() == pugi::node_declaration) {
        const char *encoding = decl.attribute("encoding").value();
        if (*encoding)
            return QString::fromUtf8(encoding);
    }
    return QStringLiteral("ISO-8859-1");
}

void WriteXML(const pugi::xml_document &doc, bool indent, const XMLSink &sink)
{
    QString name;
    const TXMLCharset charset = DocumentCharset(doc, name);
    Writer(charset, charset, indent, sink).Document(doc, name);
}

namespace {

// A sink that collects the bytes, refusing more than `maxSize` of them (0: any number): what is
// written larger than the reader's limit could not be read back.
XMLSink Collect(QByteArray &bytes, qint64 maxSize)
{
    return [&bytes, maxSize](const char *p, size_t n) {
        // The test precedes the append, so the array does not grow past the limit. The size
        // reached so far is taken from the array itself, which should therefore be empty at the
        // start.
        if (maxSize > 0 && qint64(bytes.size()) + qint64(n) > maxSize)
            throw EXSSerializationException(
                QStringLiteral("The XML document is larger than the limit of %1 bytes").arg(maxSize));
        bytes.append(p, qsizetype(n));
    };
}

} // namespace

QByteArray WriteXMLBytes(const pugi::xml_document &doc, bool indent, qint64 maxSize)
{
    QByteArray bytes;
    WriteXML(doc, indent, Collect(bytes, maxSize));
    return bytes;
}

// The limit counts bytes of UTF-8, the same measure ParseXMLText applies, so text written under a
// limit is not refused for its size when read under the same one.
QString WriteXMLText(const pugi::xml_document &doc, bool indent, qint64 maxSize)
{
    QString name;
    const TXMLCharset charset = DocumentCharset(doc, name);
    QByteArray utf8;
    Writer(TXMLCharset::Utf8, charset, indent, Collect(utf8, maxSize)).Document(doc, name);
    return QString::fromUtf8(utf8);
}

void RemoveNode(pugi::xml_node node)
{
    // A document node has no parent and is left alone, like a null node.
    if (!node || !node.parent())
        return;
    // The deepest last descendants first: a node without children is removed without recursion.
    const pugi::xml_node top = node;
    // The walk goes down to a node without children, removes it and returns to its parent, which
    // may then have become childless itself. pugixml frees a subtree recursively, so removing
    // `top` in one call would use stack in proportion to its depth.
    pugi::xml_node current = top;
    for (;;) {
        if (const pugi::xml_node last = current.last_child()) {
            current = last;
            continue;
        }
        pugi::xml_node parent = current.parent();
        parent.remove_child(current);
        // This compares handles and reads nothing from the removed node.
        if (current == top)
            return;
        current = parent;
    }
}

void RemoveChildren(pugi::xml_node node)
{
    // Takes the last child until none is left. The node itself and its attributes stay.
    while (const pugi::xml_node child = node.last_child())
        RemoveNode(child);
}

void ParseXMLBytes(const QByteArray &bytes, const TXMLReadLimits &limits, pugi::xml_document &doc)
{
    // The size is checked before Prepare, which may build a converted copy up to three times as
    // large.
    CheckSize(bytes.size(), limits);
    Parse(Prepare(bytes), limits, doc);
}

void ParseXMLText(const QString &text, const TXMLReadLimits &limits, pugi::xml_document &doc)
{
    // The limit is applied to the UTF-8 form, so text outside ASCII reaches it with fewer
    // characters.
    const QByteArray utf8 = text.toUtf8();
    CheckSize(utf8.size(), limits);
    // Characters already: an encoding the declaration names does not apply.
    Parse(Prepare(utf8, true), limits, doc);
}

// The check runs while the value is still UTF-16, so that the error can name the character and the
// element it was meant for, instead of surfacing when the document is written.
QByteArray XMLValueUtf8(const QString &value, pugi::xml_node where)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(value.utf16());
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u >= 0x20 && u < 0xD800)
            continue;
        // A complete surrogate pair stands for a character from U+10000 to U+10FFFF, a range XML
        // allows in full, so it is skipped without being decoded.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        // What arrives here is a control character, a lone surrogate or a character from U+E000
        // up. Tab, line feed and carriage return pass; a lone surrogate fails, as do U+FFFE and
        // U+FFFF.
        if (!IsXmlChar(u))
            Fail(QStringLiteral("Character %1 is not allowed in an XML document").arg(CodePoint(u)), where);
    }
    return value.toUtf8();
}

} // namespace kx
