#pragma once
/// \file
/// TXMLSerializer: writes the published properties of objects and components into an XML document
/// and reads them back into existing objects, with no cooperation from their classes.
///
/// Document layout:
/// \verbatim
/// <classes>                                         root
///   <class classname="TForm1" name="Form1">         one object
///     <properties>
///       <property name="Caption" type="UString">Main</property>
///       <property name="Font" type="Object" class="TFont"><class ...>...</class></property>
///       <property name="Popup" type="ObjectLink" class="TPopupMenu">PopupMenu1</property>
///     </properties>
///     <customdata>...</customdata>                  collection items, string list, picture
///     <components><class ...>...</class></components>   named owned components
/// \endverbatim
///
/// Besides our components, any QObject with Qt properties can be written and read: widgets and
/// other Qt objects count as components named by objectName and owning their named children, and
/// widgets as controls whose parent is their parent widget. Of a Qt class, the designable, stored
/// and writable properties are published.

#include "kxCommonExport.h"
#include "kxPicture.h"
#include "kxXMLValues.h"

#include "kxComponent.h"
#include "kxSet.h"
#include "kxTypInfo.h"

#include <pugixml.hpp>

#include <functional>
#include <memory>

class QIODevice;

namespace kx {

/// The XML serializer's enumerations, in a namespace of their own so that Qt can describe them
/// (member names for property access); namespace kx takes them in.
namespace kxXMLSerializerTypes {
Q_NAMESPACE_EXPORT(KXCOMMON_EXPORT)

/// Classes whose contents the serializer writes beyond their properties.
enum TxsSpecialClassTypes : std::uint8_t {
    scTStrings,     ///< string lists: their text
    scTCollection,  ///< collections: their items as Item_0, Item_1, ...
    scTBitmap,      ///< pictures: their bitmap in Base64
};
Q_ENUM_NS(TxsSpecialClassTypes)

/// Storage options.
enum TxsStorageOptionTypes : std::uint8_t {
    soIncludeObjectLinks,      ///< write references to components owned elsewhere as links
    soSortProperties,          ///< write properties sorted by name
    soIgnoreSetPropertyError,  ///< skip stored values that cannot be set
    soStoreParentInfo,         ///< write a control's parent first
    soResetDefaultValues,      ///< after loading, reset ordinal properties that were not stored
};
Q_ENUM_NS(TxsStorageOptionTypes)

/// The document's standalone declaration.
enum class TxsStandaloneType : std::uint8_t { No, Yes };
Q_ENUM_NS(TxsStandaloneType)
} // namespace kxXMLSerializerTypes
using namespace kxXMLSerializerTypes;

/// A set of TxsSpecialClassTypes.
using TxsSpecialClassType = TSet<TxsSpecialClassTypes>;
/// A set of TxsStorageOptionTypes.
using TxsStorageOptionType = TSet<TxsStorageOptionTypes>;
/// A node of the serializer's document (null when absent).
using TXMLNode = pugi::xml_node;

class TXMLSerializer;

/// Raised before an object is written; `aNode` is null (the element does not exist yet).
using TxsOnStartObjectSave = std::function<void(QObject *aSender, QObject *aObject, const QString &aObjectName,
                                                TXMLNode aNode, bool &aSkipObject)>;
/// Raised after an object was written, with its `class` element.
using TxsOnEndObjectSave =
    std::function<void(QObject *aSender, QObject *aObject, const QString &aObjectName, TXMLNode aNode)>;
/// Raised before an object is loaded from its `class` element.
using TxsOnStartObjectLoad = std::function<void(QObject *aSender, QObject *aObject, const QString &aObjectName,
                                                TXMLNode aNode, bool &aSkipObject)>;
/// Raised after an object was loaded.
using TxsOnEndObjectLoad =
    std::function<void(QObject *aSender, QObject *aObject, const QString &aObjectName, TXMLNode aNode)>;
/// Raised before a property is written; `aProperty` is the object that owns the property.
using TxsOnStartPropertySave = std::function<void(QObject *aSender, QObject *aProperty, const QString &aObjectName,
                                                  const QString &aPropertyName, bool &aSkipProperty)>;
/// Raised before a stored property is applied; `aProperty` is the object that owns the property.
using TxsOnStartPropertyLoad = std::function<void(QObject *aSender, QObject *aProperty, const QString &aObjectName,
                                                  const QString &aPropertyName, TXMLNode aNode, bool &aSkipProperty)>;
/// Raised when a stored value cannot be set; setting `aHandled` goes on with the next value.
using TxsOnSetPropertyError = std::function<void(QObject *aSender, const QString &aPropertyName, TXMLNode aNode,
                                                 const std::exception &aE, bool &aHandled)>;

/// The document settings of a serializer. Encoding, Standalone and WellFormated live in the
/// serializer's document (reading or writing one creates the document); the others here.
class KXCOMMON_EXPORT TxsXMLSettings : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Encoding READ Encoding WRITE SetEncoding)
    Q_PROPERTY(kx::kxXMLSerializerTypes::TxsStandaloneType Standalone READ Standalone WRITE SetStandalone)
    Q_PROPERTY(bool XSNormalization READ XSNormalization WRITE SetXSNormalization)
    Q_PROPERTY(bool WellFormated READ WellFormated WRITE SetWellFormated)
    Q_PROPERTY(int MaxDepth READ MaxDepth WRITE SetMaxDepth)
    Q_PROPERTY(int MaxDocumentSize READ MaxDocumentSize WRITE SetMaxDocumentSize)
    Q_CLASSINFO("kx:stored:Encoding", "IsEncodingStored")
    Q_CLASSINFO("kx:default:Standalone", "No")
    Q_CLASSINFO("kx:default:XSNormalization", "true")
    Q_CLASSINFO("kx:default:WellFormated", "false")
    Q_CLASSINFO("kx:default:MaxDepth", "256")
    Q_CLASSINFO("kx:default:MaxDocumentSize", "16777216")
public:
    /// The encoding a document without an encoding declaration has.
    static inline const QString DefaultEncoding = QStringLiteral("ISO-8859-1");
    /// The MaxDepth a new settings object has.
    static constexpr int DefaultMaxDepth = 256;
    /// The MaxDocumentSize a new settings object has (16 MiB).
    static constexpr int DefaultMaxDocumentSize = 16 * 1024 * 1024;

    /// Settings of `owner`'s document (not owned by it through this constructor); without an
    /// owner the settings keep their values themselves.
    explicit TxsXMLSettings(TXMLSerializer *owner = nullptr);
    ~TxsXMLSettings() override;

    /// The document's declared encoding, DefaultEncoding when it declares none. Files are written
    /// in it: UTF-8, UTF-16 (UTF-16LE, UTF-16BE), US-ASCII, ISO-8859-1, ISO-8859-15 and
    /// windows-1252 are supported, by these names and common aliases ("latin1", "cp1252");
    /// characters the encoding cannot hold are written as character references.
    QString Encoding() const;
    /// Sets the trimmed value as the document's encoding; an empty or blank value sets
    /// DefaultEncoding. Raises EXSSerializationException, naming the supported encodings, for a
    /// name that is not supported; the encoding then stays as it was.
    void SetEncoding(const QString &value);
    /// Stored rule of Encoding: only an encoding other than DefaultEncoding is written.
    Q_INVOKABLE bool IsEncodingStored() const;
    /// Yes when the document declares standalone="yes" (ignoring case), else No. A new document
    /// declares nothing and reads No.
    TxsStandaloneType Standalone() const;
    /// Declares standalone="yes" or "no".
    void SetStandalone(TxsStandaloneType value);
    /// Whether floats, currencies and dates are written and read in their locale-free XML forms
    /// (true) or in the forms of the user's locale (false).
    /// @{
    bool XSNormalization() const { return fXSNormalization; }
    void SetXSNormalization(bool value) { fXSNormalization = value; }
    /// @}
    /// Whether the document's text is indented (one element per line, two blanks per level).
    /// @{
    bool WellFormated() const;
    void SetWellFormated(bool value);
    /// @}
    /// Deepest element nesting a document that is read may have; 0 for no limit.
    /// @{
    int MaxDepth() const { return fMaxDepth; }
    void SetMaxDepth(int value) { fMaxDepth = value; }
    /// @}
    /// Largest document (bytes) that is read or written, so that whatever is written with a limit
    /// reads back with it; 0 for no limit. Files and streams count their bytes, text its UTF-8
    /// bytes.
    /// @{
    int MaxDocumentSize() const { return fMaxDocumentSize; }
    void SetMaxDocumentSize(int value) { fMaxDocumentSize = value; }
    /// @}

protected:
    /// Into another TxsXMLSettings: Encoding, Standalone, XSNormalization, WellFormated, then the
    /// two limits.
    void AssignTo(TPersistent *dest) override;

private:
    TXMLSerializer *fOwner;  // Not owned.
    bool fXSNormalization = true;
    int fMaxDepth = DefaultMaxDepth;
    int fMaxDocumentSize = DefaultMaxDocumentSize;
    // Used only without an owner.
    QString fEncoding = DefaultEncoding;
    TxsStandaloneType fStandalone = TxsStandaloneType::No;
    bool fWellFormated = false;
};

/// Writes the published properties of objects into an XML document and reads them back.
///
/// Saving adds to the document (or replaces what is under a parent element); the document's text
/// comes out through XMLText, SaveToFile or SaveToStream. Loading finds an object's `class`
/// element by class name and name and applies the stored values to the existing object; it never
/// creates objects. A document that is read is checked before anything is applied: it must be
/// well-formed, within MaxDocumentSize and MaxDepth, and carry no DOCTYPE.
///
/// While a save or load runs, its event handlers (and the objects' property accessors) may read
/// the document and load objects from it, and add to the nodes they are given, but not change it
/// through the serializer: a new document (XMLText, LoadFromFile, LoadFromStream) or a save
/// raises EXSSerializationException until the running call returns. Nor may they remove or move
/// nodes through XMLData or the nodes they are given: the running call still uses them.
///
/// Not thread-safe: use one serializer per thread.
class KXCOMMON_EXPORT TXMLSerializer : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int SpecialClasses READ SpecialClassesValue WRITE SetSpecialClassesValue)
    Q_PROPERTY(int StorageOptions READ StorageOptionsValue WRITE SetStorageOptionsValue)
    Q_PROPERTY(kx::TxsXMLSettings *XMLSettings READ XMLSettings WRITE SetXMLSettings)
    Q_CLASSINFO("kx:set:SpecialClasses", "kx::kxXMLSerializerTypes::TxsSpecialClassTypes")
    Q_CLASSINFO("kx:default:SpecialClasses", "[]")
    Q_CLASSINFO("kx:set:StorageOptions", "kx::kxXMLSerializerTypes::TxsStorageOptionTypes")
    Q_CLASSINFO("kx:default:StorageOptions", "[soSortProperties,soStoreParentInfo,soResetDefaultValues]")
public:
    /// The storage options a new serializer has.
    static constexpr TxsStorageOptionType DefaultStorageOptions{soSortProperties, soStoreParentInfo,
                                                                soResetDefaultValues};

    /// Creates the serializer and its settings; the document is created on first use.
    explicit TXMLSerializer(TComponent *AOwner = nullptr);
    ~TXMLSerializer() override;

    /// @{
    /// The classes whose contents are written beyond their properties; none by default.
    TxsSpecialClassType SpecialClasses() const { return fSpecialClasses; }
    void SetSpecialClasses(TxsSpecialClassType value) { fSpecialClasses = value; }
    /// @}
    /// @{
    /// How objects are written and read; DefaultStorageOptions for a new serializer.
    TxsStorageOptionType StorageOptions() const { return fStorageOptions; }
    void SetStorageOptions(TxsStorageOptionType value) { fStorageOptions = value; }
    /// @}
    /// The owned settings (never null).
    TxsXMLSettings *XMLSettings() const { return fXMLSettings; }
    /// Copies `value` into the owned settings.
    void SetXMLSettings(TxsXMLSettings *value);
    /// The sets as their stored values (for property access).
    /// @{
    int SpecialClassesValue() const { return fSpecialClasses.Value(); }
    void SetSpecialClassesValue(int value) { fSpecialClasses = TxsSpecialClassType::FromValue(std::uint8_t(value)); }
    int StorageOptionsValue() const { return fStorageOptions.Value(); }
    void SetStorageOptionsValue(int value) { fStorageOptions = TxsStorageOptionType::FromValue(std::uint8_t(value)); }
    /// @}

    /// The document, created on first access (owned by the serializer).
    pugi::xml_document &XMLData();
    /// The document's text as lines; joined with `"\n"` they give the text.
    QStringList XMLText();
    /// Replaces the document by the text of `lines` (joined with `"\n"`). The text is checked and
    /// parsed first: on error (EXSSerializationException) the document stays as it was. It must
    /// declare a supported encoding (or none), in which the document is then written.
    void SetXMLText(const QStringList &lines);
    /// The document's text as one string, each line followed by `"\n"`. Raises
    /// EXSSerializationException when it cannot be written (see SaveToStream), also when its UTF-8
    /// form is larger than MaxDocumentSize.
    QString XMLString();

    /// Writes one object under `aParentNode` (the root element when null) and returns its `class`
    /// element. The object's name is `aNodeName`, else its Name when it is a named component;
    /// without a name nothing is written and a null node returns. The element carries that name,
    /// which LoadObject finds it by. `aResetXML` first removes every child of the parent (also
    /// when nothing is written); otherwise the element of the same class name and name there is
    /// replaced. Raises EXSSerializationException, naming the element, for values XML cannot hold
    /// and for objects that contain themselves, and when called while a save or load runs.
    TXMLNode SaveObject(QObject *aInstance, const QString &aNodeName = QString(), TXMLNode aParentNode = TXMLNode(),
                        bool aResetXML = false);
    /// SaveObject, then every named component the component owns, recursively, under a
    /// `components` element.
    TXMLNode SaveComponent(QObject *aComponent, const QString &aNodeName = QString(),
                           TXMLNode aParentNode = TXMLNode(), bool aResetXML = false);
    /// Writes the document's text to the file in the document's encoding through a new file that
    /// replaces it once everything was written and synced; raises OnXMLSave and returns true. On
    /// any failure returns false with the file unchanged, and LastSaveError() says why: the text
    /// cannot be produced (see SaveToStream), the disk is full or read-only, or the name is not a
    /// regular file (a device, a FIFO, a folder, or a link to one of them or to nothing), which is
    /// never replaced. A link to a regular file has that file replaced.
    bool SaveToFile(const QString &aFileName);
    /// Why the last SaveToFile failed ("Cannot write <file>: <reason>", or the document's error);
    /// empty after one that succeeded.
    QString LastSaveError() const { return fLastSaveError; }
    /// Writes the document's text to the stream and raises OnXMLSave. Raises
    /// EXSSerializationException when the stream does not take it, or the text cannot be
    /// produced: an unsupported encoding and a document larger than MaxDocumentSize are found
    /// before anything is written; text that was put into XMLData unchecked can stop the writing
    /// part-way. Without a size limit the text goes to the stream piece by piece.
    void SaveToStream(QIODevice &aStream);

    /// Loads one object from its `class` element below `aParentNode` (found in the whole document
    /// when null) and returns that element, or a null node when the object has no name or no
    /// element matches its class name and name.
    TXMLNode LoadObject(QObject *aInstance, const QString &aNodeName = QString(), TXMLNode aParentNode = TXMLNode());
    /// LoadObject, then every component the component owns, recursively.
    TXMLNode LoadComponent(QObject *aComponent, const QString &aNodeName = QString(),
                           TXMLNode aParentNode = TXMLNode());
    /// Replaces the document by a file's content and raises OnXMLLoad. Returns false when the
    /// file does not exist; raises EXSSerializationException when it cannot be read, is not a
    /// regular file (a FIFO or a device is refused without waiting for it), or is not an
    /// acceptable document (the document then stays as it was).
    bool LoadFromFile(const QString &aFileName);
    /// Replaces the document by the stream's content (to its end) and raises OnXMLLoad; errors as
    /// LoadFromFile.
    void LoadFromStream(QIODevice &aStream);
    /// Sets the integer, char, enumeration and set properties that declare a default back to it,
    /// except those named in `aIgnoreProperties` (ignoring case).
    void RestoreDefaultValues(QObject *aPropertyInstance, const QStringList &aIgnoreProperties = QStringList());

    /// Text of a value as the document stores it (locale-free forms with XSNormalization).
    QString VarToString(const Variant &aValue) const;
    /// Value of a stored text for a type code.
    Variant StringToVar(const QString &aText, std::uint16_t aType) const;

    /// Raised after a document was read (LoadFromFile, LoadFromStream).
    TNotifyEvent OnXMLLoad;
    /// Raised after a document was written (SaveToFile, SaveToStream).
    TNotifyEvent OnXMLSave;
    /// Raised before each object is written; setting aSkipObject leaves it out.
    TxsOnStartObjectSave OnStartObjectSave;
    /// Raised before each object is loaded; setting aSkipObject leaves it as it is.
    TxsOnStartObjectLoad OnStartObjectLoad;
    /// Raised before each stored property is applied; setting aSkipProperty leaves it out.
    TxsOnStartPropertyLoad OnStartPropertyLoad;
    /// Raised before each property is written; setting aSkipProperty leaves it out.
    TxsOnStartPropertySave OnStartPropertySave;
    /// Raised after each object was loaded.
    TxsOnEndObjectLoad OnEndObjectLoad;
    /// Raised after each object was written.
    TxsOnEndObjectSave OnEndObjectSave;
    /// Raised when a stored value cannot be set (see TxsOnSetPropertyError).
    TxsOnSetPropertyError OnSetPropertyError;

    /// Moves a control to another parent control. The library does not link Qt Widgets; a
    /// program that does gets a handler installed when it includes this header (unless it
    /// defines KX_XMLSERIALIZER_NO_WIDGETS).
    using TControlParentHandler = void (*)(QObject *aControl, QObject *aParent);
    /// @{
    /// The reparenting handler used for stored parent entries (null: parents are not restored).
    static void SetControlParentHandler(TControlParentHandler aHandler);
    static TControlParentHandler ControlParentHandler();
    /// @}

protected:
    /// Into another TXMLSerializer: SpecialClasses, StorageOptions, the settings and every event.
    void AssignTo(TPersistent *dest) override;

private:
    friend class TxsXMLSettings;
    friend class XSWriter;
    friend class XSReader;
    friend class XSPass;
    void EnsureDocument();
    /// The document's XML declaration, created when missing.
    pugi::xml_node Declaration();
    void ReplaceDocument(pugi::xml_document &&parsed);
    /// Raises EXSSerializationException while a save or load runs: the document cannot change.
    void CheckNoPass() const;
    /// The document's bytes, within MaxDocumentSize.
    QByteArray DocumentBytes();

    std::unique_ptr<pugi::xml_document> fXMLDoc;
    int fPasses = 0;  // saves and loads running (nested ones from event handlers too)
    QString fLastSaveError;
    TxsSpecialClassType fSpecialClasses;
    TxsStorageOptionType fStorageOptions = DefaultStorageOptions;
    TxsXMLSettings *fXMLSettings;  // Owned (QObject child).
    bool fIndent = false;
};

/// Writes an object (named by its Name) into a new document and returns the document's text.
/// Raises EXSSerializationException "Object is not specified. Operation canceled" for a null
/// object, and for a document larger than the default MaxDocumentSize (which
/// DeSerilializeObjectFromXML would refuse). An object without a name gives a document with an
/// empty `classes` element.
KXCOMMON_EXPORT QString SerilializeObjectToXML(QObject *aObject, TxsSpecialClassType aSpecialClasses = {},
                                               TxsStorageOptionType aStorageOptions = TXMLSerializer::DefaultStorageOptions);
/// The same with SaveComponent (owned components included).
KXCOMMON_EXPORT QString SerilializeComponentToXML(QObject *aComponent, TxsSpecialClassType aSpecialClasses = {},
                                                  TxsStorageOptionType aStorageOptions = TXMLSerializer::DefaultStorageOptions);
/// Loads an object from a document's text. Raises EXSSerializationException "Object is not
/// specified. Operation canceled" for a null object and "No XML Data Provided. Operation
/// canceled" for an empty text; `aIgnoreErrors` skips values that cannot be set.
KXCOMMON_EXPORT void DeSerilializeObjectFromXML(QObject *aObject, const QString &aXML,
                                                TxsSpecialClassType aSpecialClasses = {}, bool aIgnoreErrors = false);
/// The same with LoadComponent.
KXCOMMON_EXPORT void DeSerilializeComponentFromXML(QObject *aComponent, const QString &aXML,
                                                   TxsSpecialClassType aSpecialClasses = {}, bool aIgnoreErrors = false);

} // namespace kx

// A program that links Qt Widgets gets widget reparenting for stored parent entries: this runs
// once in any translation unit that includes this header and is built with Qt Widgets.
#if defined(QT_WIDGETS_LIB) && !defined(KX_XMLSERIALIZER_NO_WIDGETS)
#include <QWidget>
namespace kx::xs_widgets {
inline const bool ParentHandlerInstalled = [] {
    TXMLSerializer::SetControlParentHandler([](QObject *control, QObject *parent) {
        auto *widget = static_cast<QWidget *>(control);
        const bool hidden = widget->isHidden();
        widget->setParent(static_cast<QWidget *>(parent), widget->windowFlags());
        if (!hidden)
            widget->show();
    });
    return true;
}();
} // namespace kx::xs_widgets
#endif
