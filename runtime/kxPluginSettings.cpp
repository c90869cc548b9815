/*
 * Converts plugin settings to and from a small XML document kept beside the module. Saving settles
 * the module kind and file name, builds the whole document in memory and then hands the finished
 * bytes to ReplaceFileContents. Loading starts from default values and overwrites a field only
 * when its element is present, so shorter files still load. The loader that fills reference
 * parameters delegates to the one that returns a struct. File and parse problems leave both
 * directions as exceptions.
 */
#include "kxPluginSettings.h"

#include "kxFileIO.h"
#include "kxSysUtils.h"
#include "kxVariant.h"

#include <pugixml.hpp>

#include <sstream>

namespace kx {

namespace {

constexpr qint64 kMaxSettingsFileSize = 1 << 20;  // bytes; a settings file holds ten short texts

// An element without text gives an empty string, so callers test the node itself to tell an empty
// element from a missing one.
QString Text(const pugi::xml_node &node)
{
    return QString::fromUtf8(node.child_value());
}

std::string Utf8(const QString &s)
{
    return s.toUtf8().toStdString();
}

// The temporary string from Utf8 lives until the end of the statement, and pugixml copies the text
// into the document, so no pointer outlives it.
void AddElement(pugi::xml_node parent, const char *name, const QString &value)
{
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(Utf8(value).c_str());
}

} // namespace

void kxSavePluginSettings(TkxPluginType aPluginType, const QString &aFolder, const QString &aFileName,
                          const QString &aClassName, const QString &aDescription, const QString &aPluginID,
                          const QString &aSubSystemID, const QString &aAuthor, const QString &aVersion,
                          bool aEnabled, bool aMandatory, const QString &aSha256)
{
    const QString nameWithExt = ExtractFileName(aFileName);
    QString ext = ExtractFileExt(nameWithExt);
    const QString name = ChangeFileExt(nameWithExt, QString());
    bool library = aPluginType == ptLibrary;
    // The kind is settled before a missing extension is filled in. With ptAutoDetect, "Tool.DLL"
    // is a library and keeps its extension as written, while "Tool" is a package and becomes
    // "Tool.bpl".
    if (aPluginType == ptAutoDetect)
        library = ext.compare(QLatin1String(".dll"), Qt::CaseInsensitive) == 0;
    if (ext.isEmpty())
        ext = library ? QStringLiteral(".dll") : QStringLiteral(".bpl");
    QString description = aDescription;
    description.replace(QLatin1Char('='), QLatin1Char(' '));

    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    pugi::xml_node plugin = doc.append_child("configuration").append_child("plugin");
    AddElement(plugin, "filetype", library ? QStringLiteral("Library") : QStringLiteral("Package"));
    AddElement(plugin, "file", name + ext);
    AddElement(plugin, "classname", aClassName);
    AddElement(plugin, "description", description);
    AddElement(plugin, "plugin_id", aPluginID);
    AddElement(plugin, "subsystem_id", aSubSystemID);
    AddElement(plugin, "enabled", aEnabled ? QStringLiteral("-1") : QStringLiteral("0"));
    AddElement(plugin, "mandatory", aMandatory ? QStringLiteral("-1") : QStringLiteral("0"));
    AddElement(plugin, "author", aAuthor);
    AddElement(plugin, "version", aVersion);
    // Without a pin the element is left out entirely, and loading then leaves Sha256 empty.
    if (!aSha256.isEmpty())
        AddElement(plugin, "sha256", aSha256);
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);

    // No separator is inserted: "plugins/" and "Tool.dll" give "plugins/Tool.plg", but "plugins"
    // would give "pluginsTool.plg".
    const QString target = aFolder + name + QStringLiteral(".plg");
    const std::string text = out.str();
    const QString problem = ReplaceFileContents(target, QByteArray(text.data(), qsizetype(text.size())));
    if (!problem.isEmpty())
        throw EOSError(QStringLiteral("Cannot write %1: %2").arg(target, problem));
}

TkxPluginSettings kxLoadPluginSettings(const QString &aFolder, const QString &aFileName)
{
    TkxPluginSettings s;
    // Set before the early returns, so a missing file or plugin element still yields a
    // description.
    s.Description = aFileName;
    // Unlike saving, this keeps any folder part of aFileName, which then follows aFolder in the
    // path.
    const QString path = aFolder + ChangeFileExt(aFileName, QStringLiteral(".plg"));
    if (!FileExists(path))
        return s;
    QByteArray bytes;
    const QString problem = ReadFileContents(path, kMaxSettingsFileSize, bytes);
    if (!problem.isEmpty())
        throw EOSError(QStringLiteral("Cannot read %1: %2").arg(path, problem));
    pugi::xml_document doc;
    // Whitespace-only text is kept, so a blank description reads back as written.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!parsed)
        throw EReadError(QStringLiteral("%1: %2 at offset %3")
                             .arg(path, QString::fromUtf8(parsed.description()))
                             .arg(qint64(parsed.offset)));
    // pugixml returns a null node when looking up a child of a null node, so a missing
    // configuration element needs no separate check.
    const pugi::xml_node plugin = doc.child("configuration").child("plugin");
    if (!plugin)
        return s;
    // Any text other than "Library" means a package, so ptAutoDetect never comes back from a file.
    if (const auto n = plugin.child("filetype"))
        s.PluginType = Trim(Text(n)).compare(QLatin1String("Library"), Qt::CaseInsensitive) == 0 ? ptLibrary : ptPackage;
    if (const auto n = plugin.child("classname"))
        s.ClassName = Text(n);
    // A present but empty element replaces the file name default with an empty description.
    if (const auto n = plugin.child("description"))
        s.Description = Text(n);
    if (const auto n = plugin.child("plugin_id"))
        s.PluginID = Text(n);
    if (const auto n = plugin.child("subsystem_id"))
        s.SubSystemID = Text(n);
    if (const auto n = plugin.child("enabled"))
        s.Enabled = StrToBool(Text(n));
    if (const auto n = plugin.child("mandatory"))
        s.Mandatory = StrToBool(Text(n));
    if (const auto n = plugin.child("author"))
        s.Author = Text(n);
    if (const auto n = plugin.child("version"))
        s.Version = Text(n);
    if (const auto n = plugin.child("sha256"))
        s.Sha256 = Trim(Text(n));
    return s;
}

void kxLoadPluginSettings(const QString &aFolder, const QString &aFileName, TkxPluginType &aPluginType,
                          QString &aClassName, QString &aDescription, QString &aPluginID, QString &aSubSystemID,
                          QString &aAuthor, QString &aVersion, bool &aEnabled, bool &aMandatory)
{
    // Loading finishes before the first assignment, so an exception leaves the caller's variables
    // unchanged. The pin has no output parameter here; callers that need it use the struct form.
    const TkxPluginSettings s = kxLoadPluginSettings(aFolder, aFileName);
    aPluginType = s.PluginType;
    aClassName = s.ClassName;
    aDescription = s.Description;
    aPluginID = s.PluginID;
    aSubSystemID = s.SubSystemID;
    aAuthor = s.Author;
    aVersion = s.Version;
    aEnabled = s.Enabled;
    aMandatory = s.Mandatory;
}

} // namespace kx
