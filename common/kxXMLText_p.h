#pragma once
// Document text: writing a pugixml document in the encoding its declaration names, and reading
// document bytes or text into a document with size and depth caps.

#include "kxCommonExport.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <functional>
#include <string>

namespace kx {

/// Location of a node, "/classes/class[@name='Form1']/properties/property[@name='Caption']".
KXCOMMON_EXPORT QString ElementPath(pugi::xml_node node);

/// The encoding the document's declaration names, "ISO-8859-1" when it names none.
KXCOMMON_EXPORT QString DeclaredEncoding(const pugi::xml_document &doc);

/// Receives written document bytes piece by piece; may raise to stop the writing.
using XMLSink = std::function<void(const char *data, size_t size)>;

/// Writes the document through `sink` in the encoding its declaration names (see WriteXMLBytes).
/// The encoding is checked before anything is written; other errors can stop the writing after
/// part of the document went to the sink.
KXCOMMON_EXPORT void WriteXML(const pugi::xml_document &doc, bool indent, const XMLSink &sink);
/// The document as bytes in the encoding its declaration names (UTF-16 with a byte-order mark).
/// Characters that encoding cannot hold are written as character references. Raises
/// EXSSerializationException, naming the element, for an encoding that is not supported, for
/// characters XML 1.0 forbids (control characters other than tab, line feed and carriage return,
/// U+FFFE, U+FFFF, lone surrogates), for text that is not valid UTF-8, for comments or
/// processing instructions that cannot be written as they are, and for a document of more than
/// `maxSize` bytes (0: no limit; the writing stops there).
KXCOMMON_EXPORT QByteArray WriteXMLBytes(const pugi::xml_document &doc, bool indent, qint64 maxSize = 0);
/// The same document as text: the characters of WriteXMLBytes without the byte-order mark;
/// `maxSize` limits the text's UTF-8 bytes, which is what ParseXMLText measures.
KXCOMMON_EXPORT QString WriteXMLText(const pugi::xml_document &doc, bool indent, qint64 maxSize = 0);

/// Caps on a document that is read; 0 leaves a cap off.
struct TXMLReadLimits {
    qint64 MaxSize = 0;  ///< bytes of the document (UTF-8 bytes for text)
    int MaxDepth = 0;    ///< nesting depth of elements (the root element is depth 1)
};

/// Parses document bytes (a file's or stream's content): the encoding comes from a byte-order
/// mark, else from the declaration, else UTF-8. On any error `doc` is left as it was and
/// EXSSerializationException names the problem, its line and column and the element where it was
/// found: a document over the size or depth cap, one with a DOCTYPE, an unsupported encoding,
/// bytes the encoding does not allow, characters XML forbids, and malformed or truncated XML.
KXCOMMON_EXPORT void ParseXMLBytes(const QByteArray &bytes, const TXMLReadLimits &limits, pugi::xml_document &doc);
/// Parses document text (already characters: an encoding declaration in it is not applied),
/// with the same checks.
KXCOMMON_EXPORT void ParseXMLText(const QString &text, const TXMLReadLimits &limits, pugi::xml_document &doc);

/// Removes `node` and everything below it from its parent, taking no stack in proportion to its
/// depth (pugixml's own removal recurses once per level).
KXCOMMON_EXPORT void RemoveNode(pugi::xml_node node);
/// Removes every child of `node` the same way.
KXCOMMON_EXPORT void RemoveChildren(pugi::xml_node node);

/// UTF-8 of a value to be stored in a document; EXSSerializationException naming `where` when the
/// value holds characters XML 1.0 forbids.
KXCOMMON_EXPORT QByteArray XMLValueUtf8(const QString &value, pugi::xml_node where);

} // namespace kx
