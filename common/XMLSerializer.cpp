// TXMLSerializer and TxsXMLSettings: the component, its settings, the document and its text, the
// value conversions and the global functions. Writing objects is in kxXMLSave.cpp, reading them
// in kxXMLLoad.cpp.

#include "XMLSerializer.h"

#include "kxXMLCharsets_p.h"
#include "kxXMLText_p.h"

#include "kxFileIO.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

// The constexpr constructor makes this constant-initialized, so a static initializer in another
// translation unit, such as the widget handler in XMLSerializer.h, can store into it without
// depending on initialization order.
std::atomic<TXMLSerializer::TControlParentHandler> g_controlParentHandler{nullptr};

TXMLReadLimits LimitsOf(const TxsXMLSettings &settings)
{
    TXMLReadLimits limits;
    limits.MaxSize = settings.MaxDocumentSize();
    limits.MaxDepth = settings.MaxDepth();
    return limits;
}

} // namespace

// ---- TxsXMLSettings -------------------------------------------------------------------------------

TxsXMLSettings::TxsXMLSettings(TXMLSerializer *owner) : TPersistent(owner), fOwner(owner) {}

TxsXMLSettings::~TxsXMLSettings() = default;

QString TxsXMLSettings::Encoding() const
{
    // XMLData creates the document on first use, so a fresh serializer answers with the encoding
    // that EnsureDocument declares, ISO-8859-1.
    if (!fOwner)
        return fEncoding;
    return DeclaredEncoding(fOwner->XMLData());
}

void TxsXMLSettings::SetEncoding(const QString &value)
{
    QString encoding = value.trimmed();
    if (encoding.isEmpty())
        encoding = DefaultEncoding;
    // Only the lookup's success matters here. The name is kept as it was given, so " cp1252 " is
    // stored as "cp1252". Testing it before either branch leaves the old encoding in place when
    // this throws.
    TXMLCharset charset;
    if (!XMLCharsetFromName(encoding, charset))
        throw EXSSerializationException(UnsupportedEncodingMessage(encoding));
    if (!fOwner) {
        fEncoding = encoding;
        return;
    }
    pugi::xml_node decl = fOwner->Declaration();
    pugi::xml_attribute attr = decl.attribute("encoding");
    if (!attr) {
        // XML fixes the order version, encoding, standalone within a declaration. A new encoding
        // attribute therefore goes right behind version, ahead of a standalone that is already
        // there, or to the front when there is no version.
        pugi::xml_attribute version = decl.attribute("version");
        attr = version ? decl.insert_attribute_after("encoding", version) : decl.prepend_attribute("encoding");
    }
    attr.set_value(encoding.toUtf8().constData());
}

bool TxsXMLSettings::IsEncodingStored() const
{
    // Names are compared as text, not as charsets: "iso-8859-1" equals the default, but on
    // settings without an owner the alias "latin1" counts as different and is stored.
    return Encoding().compare(DefaultEncoding, Qt::CaseInsensitive) != 0;
}

TxsStandaloneType TxsXMLSettings::Standalone() const
{
    if (!fOwner)
        return fStandalone;
    fOwner->EnsureDocument();
    // Looks at the first child directly instead of calling Declaration(), which would add a
    // missing declaration: reading the property must not change a loaded document. A missing
    // attribute has an empty value in pugixml and so reads as No.
    const pugi::xml_node decl = fOwner->fXMLDoc->first_child();
    const bool yes = decl.type() == pugi::node_declaration &&
                     QString::fromUtf8(decl.attribute("standalone").value()).compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    return yes ? TxsStandaloneType::Yes : TxsStandaloneType::No;
}

void TxsXMLSettings::SetStandalone(TxsStandaloneType value)
{
    if (!fOwner) {
        fStandalone = value;
        return;
    }
    pugi::xml_node decl = fOwner->Declaration();
    pugi::xml_attribute attr = decl.attribute("standalone");
    if (!attr)
        attr = decl.append_attribute("standalone");
    // The attribute is written for No as well, so setting No on a document that declared nothing
    // leaves an explicit standalone="no".
    attr.set_value(value == TxsStandaloneType::Yes ? "yes" : "no");
}

bool TxsXMLSettings::WellFormated() const
{
    if (!fOwner)
        return fWellFormated;
    fOwner->EnsureDocument();
    // The flag is a member of the serializer, not part of the pugixml tree. ReplaceDocument does
    // not touch it, so it also applies to a document loaded later.
    return fOwner->fIndent;
}

void TxsXMLSettings::SetWellFormated(bool value)
{
    if (!fOwner) {
        fWellFormated = value;
        return;
    }
    fOwner->EnsureDocument();
    fOwner->fIndent = value;
}

void TxsXMLSettings::AssignTo(TPersistent *dest)
{
    if (auto *settings = qobject_cast<TxsXMLSettings *>(dest)) {
        // Going through getters and setters lets either side be bound to a document or stand
        // alone. SetEncoding is the one setter here that rejects a value; as it comes first, a
        // refused encoding leaves the target's other settings untouched.
        settings->SetEncoding(Encoding());
        settings->SetStandalone(Standalone());
        settings->SetXSNormalization(XSNormalization());
        settings->SetWellFormated(WellFormated());
        settings->SetMaxDepth(MaxDepth());
        settings->SetMaxDocumentSize(MaxDocumentSize());
        return;
    }
    TPersistent::AssignTo(dest);
}

// ---- TXMLSerializer: the component and its document -------------------------------------------------

TXMLSerializer::TXMLSerializer(TComponent *AOwner) : TComponent(AOwner), fXMLSettings(new TxsXMLSettings(this))
{
    // The property layer finds the members of the set properties by their enumeration's name.
    static const bool registered = [] {
        qRegisterMetaType<TxsSpecialClassTypes>();
        qRegisterMetaType<TxsStorageOptionTypes>();
        qRegisterMetaType<TxsStandaloneType>();
        return true;
    }();
    Q_UNUSED(registered);
}

// The settings are a QObject child and are deleted by the base class, after fXMLDoc is gone. The
// destructor of TxsXMLSettings must therefore not reach into fOwner's document.
TXMLSerializer::~TXMLSerializer() = default;

void TXMLSerializer::SetXMLSettings(TxsXMLSettings *value)
{
    // Only values are copied and the settings object stays the same, so a pointer obtained from
    // XMLSettings() remains valid across this call.
    fXMLSettings->Assign(value);
}

void TXMLSerializer::AssignTo(TPersistent *dest)
{
    if (auto *other = qobject_cast<TXMLSerializer *>(dest)) {
        other->fSpecialClasses = fSpecialClasses;
        other->fStorageOptions = fStorageOptions;
        // The elements of the document are not copied, but the settings' AssignTo writes encoding
        // and standalone into the declaration of the other serializer's document, creating that
        // document if needed.
        other->fXMLSettings->Assign(fXMLSettings);
        other->OnXMLLoad = OnXMLLoad;
        other->OnXMLSave = OnXMLSave;
        other->OnStartObjectSave = OnStartObjectSave;
        other->OnStartObjectLoad = OnStartObjectLoad;
        other->OnStartPropertyLoad = OnStartPropertyLoad;
        other->OnStartPropertySave = OnStartPropertySave;
        other->OnEndObjectLoad = OnEndObjectLoad;
        other->OnEndObjectSave = OnEndObjectSave;
        other->OnSetPropertyError = OnSetPropertyError;
        return;
    }
    TComponent::AssignTo(dest);
}

void TXMLSerializer::EnsureDocument()
{
    if (fXMLDoc)
        return;
    fXMLDoc = std::make_unique<pugi::xml_document>();
    // The declaration must be the first child: Declaration() and Standalone() look for it nowhere
    // else. The empty "classes" element added last is the root that objects are saved under.
    pugi::xml_node decl = fXMLDoc->append_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value(TxsXMLSettings::DefaultEncoding.toLatin1().constData());
    fXMLDoc->append_child("classes");
}

pugi::xml_node TXMLSerializer::Declaration()
{
    EnsureDocument();
    pugi::xml_node decl = fXMLDoc->first_child();
    // A parsed document may lack a declaration. It is then prepended, since XML allows one only at
    // the very start, and gets the version attribute that XML requires.
    if (decl.type() != pugi::node_declaration) {
        decl = fXMLDoc->prepend_child(pugi::node_declaration);
        decl.append_attribute("version").set_value("1.0");
    }
    return decl;
}

pugi::xml_document &TXMLSerializer::XMLData()
{
    EnsureDocument();
    return *fXMLDoc;
}

void TXMLSerializer::ReplaceDocument(pugi::xml_document &&parsed)
{
    // Callers check before they read or parse, to fail early; this check guards the replacement
    // itself. The parsed tree is then moved into the existing xml_document, so a reference from
    // XMLData() stays valid while node handles into the old tree do not.
    CheckNoPass();
    EnsureDocument();
    *fXMLDoc = std::move(parsed);
}

void TXMLSerializer::CheckNoPass() const
{
    // A count rather than a flag, so that the end of a nested load started by an event handler
    // does not unlock the document while the outer call still uses its nodes.
    if (fPasses > 0)
        throw EXSSerializationException(
            QStringLiteral("The XML document cannot be changed while the serializer reads or writes it"));
}

QString TXMLSerializer::XMLString()
{
    return WriteXMLText(XMLData(), fIndent, fXMLSettings->MaxDocumentSize());
}

QByteArray TXMLSerializer::DocumentBytes()
{
    return WriteXMLBytes(XMLData(), fIndent, fXMLSettings->MaxDocumentSize());
}

QStringList TXMLSerializer::XMLText()
{
    QStringList lines = XMLString().split(QLatin1Char('\n'));
    // The text ends with a line break, so the split leaves one empty string at the end: "a\nb\n"
    // gives "a", "b", "". Only that one is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TXMLSerializer::SetXMLText(const QStringList &lines)
{
    CheckNoPass();
    pugi::xml_document parsed;
    // Parsed into a local document, so a throw here leaves fXMLDoc as it was. Unlike
    // LoadFromStream, this path does not raise OnXMLLoad.
    ParseXMLText(lines.join(QLatin1Char('\n')), LimitsOf(*fXMLSettings), parsed);
    ReplaceDocument(std::move(parsed));
}

// ---- files and streams ------------------------------------------------------------------------------

bool TXMLSerializer::SaveToFile(const QString &aFileName)
{
    fLastSaveError.clear();
    QByteArray bytes;
    try {
        // The whole text is produced in memory before the file is touched. Only exceptions from
        // this step become a false result.
        bytes = DocumentBytes();
    } catch (const std::exception &e) {
        fLastSaveError = ExceptionMessage(e);
        return false;
    }
    // The writer refuses a target that is not a regular file (a device, a FIFO, a link to
    // nothing) before writing anything, and checks every write and the sync, so a full disk keeps
    // the old file.
    const QString reason = ReplaceFileContents(aFileName, bytes);
    if (!reason.isEmpty()) {
        fLastSaveError = QStringLiteral("Cannot write %1: %2").arg(aFileName, reason);
        return false;
    }
    // Runs when the new file is already in place and outside the try block, so an exception from
    // the handler reaches the caller although the file was saved.
    if (OnXMLSave)
        OnXMLSave(this);
    return true;
}

void TXMLSerializer::SaveToStream(QIODevice &aStream)
{
    const auto put = [&](const char *data, qint64 size) {
        // QIODevice::write may take fewer bytes than offered or return -1; both count as failure.
        // In the unlimited branch below, pieces passed on earlier are in the stream by then.
        if (aStream.write(data, size) != size)
            throw EXSSerializationException(QStringLiteral("The XML document cannot be written: %1").arg(aStream.errorString()));
    };
    // With a size limit the whole text is made first, so that a document over it writes nothing.
    if (fXMLSettings->MaxDocumentSize() > 0) {
        const QByteArray bytes = DocumentBytes();
        put(bytes.constData(), bytes.size());
    } else {
        WriteXML(XMLData(), fIndent, [&](const char *data, size_t size) { put(data, qint64(size)); });
    }
    if (OnXMLSave)
        OnXMLSave(this);
}

namespace {

// Reads at most one byte more than the size cap, so an endless or huge source is refused without
// being read whole. A device that knows its size is read into one block of that size; others in
// steps, so a small document never costs a block as large as the cap.
QByteArray ReadCapped(QIODevice &device, qint64 maxSize)
{
    // An in-memory buffer read as it is shares its bytes instead of copying them.
    auto *buffer = qobject_cast<QBuffer *>(&device);
    // Text mode translates line ends and a transaction needs the device's own bookkeeping, so such
    // buffers take the ordinary read path below.
    if (buffer && buffer->isReadable() && !buffer->isTextModeEnabled() && !buffer->isTransactionStarted()) {
        const QByteArray &all = buffer->data();
        const qint64 pos = buffer->pos();
        if (pos >= 0 && pos <= all.size()) {
            // With a cap of 100 and 500 bytes left, n becomes 101: the one byte too many is how
            // the parser can tell that the source is over the limit.
            qint64 n = all.size() - pos;
            if (maxSize > 0)
                n = std::min(n, maxSize + 1);
            QByteArray bytes = all.mid(qsizetype(pos), qsizetype(n));  // the whole array is shared, not copied
            // Taking the bytes directly does not move the device, so the position is advanced by
            // hand to where a read would have left it.
            buffer->seek(pos + n);
            return bytes;
        }
    }
    if (maxSize <= 0)
        return device.readAll();
    QByteArray bytes;
    if (!device.isSequential()) {
        // The size serves only to reserve memory. A file that reports 0 skips the reserve and is
        // still read by the loop.
        const qint64 remaining = device.size() - device.pos();
        if (remaining > 0)
            bytes.reserve(qsizetype(std::min(remaining, maxSize) + 1));
    }
    constexpr qint64 kStep = 64 * 1024;
    for (;;) {
        const qint64 wanted = maxSize + 1 - bytes.size();
        if (wanted <= 0)
            break;
        const qsizetype old = bytes.size();
        // Asks for the reserved room, or 64 KiB if that is more, but never beyond the cap plus
        // one. A file of 1,048,576 bytes under the default cap has at least 1,048,577 reserved, so
        // the first step can take it whole.
        const qint64 step = std::min(wanted, std::max(kStep, qint64(bytes.capacity() - old)));
        bytes.resize(old + qsizetype(step));
        const qint64 got = device.read(bytes.data() + old, step);
        // A read may deliver less than was asked for, or -1. Cutting back to what arrived lets the
        // next round append directly behind it.
        bytes.resize(old + qsizetype(std::max<qint64>(got, 0)));
        if (got <= 0)
            break;
    }
    return bytes;
}

} // namespace

bool TXMLSerializer::LoadFromFile(const QString &aFileName)
{
    CheckNoPass();
    if (!FileExists(aFileName))
        return false;
    // This always throws, so the code after each call to it runs only when that check passed.
    const auto fail = [&](const QString &reason) {
        throw EXSSerializationException(QStringLiteral("Cannot read %1: %2").arg(aFileName, reason));
    };
    // Opened without waiting, so that a FIFO without a writer cannot hold us up; only a regular
    // file is read (a device could deliver bytes without end).
    int fd = -1;
    // A signal can interrupt open with EINTR, which is no verdict on the file, so the call is
    // repeated. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    do
        fd = ::open(QFile::encodeName(aFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail(qt_error_string(errno));
    QFile file;
    // From a successful open on, the QFile owns the descriptor and closes it on every way out,
    // including the throws below. After a failed open it is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(file.errorString());
    }
    struct stat st {};
    // The check is made on the open descriptor rather than the name, so it concerns the very file
    // that is read next, even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        fail(qt_error_string(errno));
    if (!S_ISREG(st.st_mode))
        fail(QStringLiteral("not a regular file"));
    LoadFromStream(file);
    return true;
}

void TXMLSerializer::LoadFromStream(QIODevice &aStream)
{
    CheckNoPass();
    const TXMLReadLimits limits = LimitsOf(*fXMLSettings);
    const QByteArray bytes = ReadCapped(aStream, limits.MaxSize);
    pugi::xml_document parsed;
    ParseXMLBytes(bytes, limits, parsed);
    ReplaceDocument(std::move(parsed));
    // Called after the replacement, so the handler sees the new document. LoadFromFile raises the
    // event through this call too.
    if (OnXMLLoad)
        OnXMLLoad(this);
}

// ---- values -------------------------------------------------------------------------------------------

QString TXMLSerializer::VarToString(const Variant &aValue) const
{
    if (!fXMLSettings->XSNormalization())
        return aValue.ToString();
    switch (aValue.VarType()) {
    case varDouble: return SoapFloatToStr(aValue.ToDouble());
    // Narrowed back to float so that the formatter gets the single the variant held: 0.1 as a
    // single, widened to double, is 0.10000000149011612.
    case varSingle: return SoapSingleToStr(float(aValue.ToDouble()));
    case varCurrency: return SoapCurrToStr(aValue.ToCurrency());
    case varDate: return DateTimeToXMLTime(aValue.ToDateTime(), true);
    case varNull: return QString();
    default: return aValue.ToString();
    }
}

Variant TXMLSerializer::StringToVar(const QString &aText, std::uint16_t aType) const
{
    if (fXMLSettings->XSNormalization()) {
        switch (aType) {
        case varDouble: return Variant(SoapStrToFloat(aText));
        // The parser returns a double; the conversion restores the requested type code, so the
        // result is a single as it was when saved.
        case varSingle: return VarAsType(Variant(SoapStrToFloat(aText)), varSingle);
        case varCurrency: return Variant(SoapStrToCurr(aText));
        case varDate: return Variant::FromDateTime(XMLTimeToDateTime(aText, false));
        default: break;
        }
    }
    // Reached for every type without normalization, and with it for types that have no case above,
    // such as integers and strings.
    return VarAsType(Variant(aText), aType);
}

// ---- control parents ----------------------------------------------------------------------------------

void TXMLSerializer::SetControlParentHandler(TControlParentHandler aHandler)
{
    g_controlParentHandler.store(aHandler);
}

TXMLSerializer::TControlParentHandler TXMLSerializer::ControlParentHandler()
{
    // Another thread may store a different handler between two calls, so a caller should keep the
    // returned pointer, test that for null and call the same one.
    return g_controlParentHandler.load();
}

// ---- global functions ---------------------------------------------------------------------------------

namespace {

void CheckObject(QObject *aObject)
{
    if (!aObject)
        throw EXSSerializationException(XSMessages::SObjectNotSpecified);
}

void Deserialize(QObject *aObject, const QString &aXML, TxsSpecialClassType aSpecialClasses, bool aIgnoreErrors,
                 bool components)
{
    CheckObject(aObject);
    // Only a truly empty text is caught here; one of blanks goes on to the parser.
    if (aXML.isEmpty())
        throw EXSSerializationException(XSMessages::SNoXMLData);
    TXMLSerializer serializer;
    serializer.SetSpecialClasses(aSpecialClasses);
    // Starts from the defaults so that sorting, parent info and default resetting stay on, and
    // settles only the error option by aIgnoreErrors.
    TxsStorageOptionType options = TXMLSerializer::DefaultStorageOptions;
    if (aIgnoreErrors)
        options.Include(soIgnoreSetPropertyError);
    else
        options.Exclude(soIgnoreSetPropertyError);
    serializer.SetStorageOptions(options);
    // The text goes in as a single list entry, and joining one entry adds no line break, so the
    // parser gets it unchanged.
    serializer.SetXMLText({aXML});
    if (components)
        serializer.LoadComponent(aObject);
    else
        serializer.LoadObject(aObject);
}

} // namespace

QString SerilializeObjectToXML(QObject *aObject, TxsSpecialClassType aSpecialClasses, TxsStorageOptionType aStorageOptions)
{
    CheckObject(aObject);
    TXMLSerializer serializer;
    serializer.SetSpecialClasses(aSpecialClasses);
    serializer.SetStorageOptions(aStorageOptions);
    // A null parent means the root element. The reset finds nothing to remove, as the serializer
    // and its document are new for each call.
    serializer.SaveObject(aObject, QString(), TXMLNode(), true);
    return serializer.XMLString();
}

QString SerilializeComponentToXML(QObject *aComponent, TxsSpecialClassType aSpecialClasses,
                                  TxsStorageOptionType aStorageOptions)
{
    CheckObject(aComponent);
    TXMLSerializer serializer;
    serializer.SetSpecialClasses(aSpecialClasses);
    serializer.SetStorageOptions(aStorageOptions);
    serializer.SaveComponent(aComponent, QString(), TXMLNode(), true);
    return serializer.XMLString();
}

void DeSerilializeObjectFromXML(QObject *aObject, const QString &aXML, TxsSpecialClassType aSpecialClasses,
                                bool aIgnoreErrors)
{
    Deserialize(aObject, aXML, aSpecialClasses, aIgnoreErrors, false);
}

void DeSerilializeComponentFromXML(QObject *aComponent, const QString &aXML, TxsSpecialClassType aSpecialClasses,
                                   bool aIgnoreErrors)
{
    // The final true selects LoadComponent, which also visits owned components;
    // DeSerilializeObjectFromXML passes false for LoadObject.
    Deserialize(aComponent, aXML, aSpecialClasses, aIgnoreErrors, true);
}

} // namespace kx
