#pragma once
/// \file
/// The .plg settings file that lies beside a plugin module: an XML document
///
/// \verbatim
/// <?xml version="1.0"?>
/// <configuration>
///   <plugin>
///     <filetype>Package</filetype>  <file>Tool.bpl</file>  <classname>…</classname>
///     <description>…</description>  <plugin_id>…</plugin_id>  <subsystem_id>…</subsystem_id>
///     <enabled>-1</enabled>  <mandatory>0</mandatory>  <author>…</author>  <version>1.0</version>
///     <sha256>…</sha256>  (only in a file that pins its module)
///   </plugin>
/// </configuration>
/// \endverbatim

#include "kxPluginHostExport.h"
#include "kxPluginManagerType.h"

#include <QString>

namespace kx {

/// The settings a .plg file holds.
struct TkxPluginSettings {
    TkxPluginType PluginType = ptPackage;     ///< `<filetype>`: Package or Library
    QString ClassName;                        ///< `<classname>`: the plugin's class name
    QString Description;                      ///< `<description>`
    QString PluginID;                         ///< `<plugin_id>`
    QString SubSystemID;                      ///< `<subsystem_id>`
    QString Author;                           ///< `<author>`
    QString Version = QStringLiteral("1.0");  ///< `<version>`
    bool Enabled = true;                      ///< `<enabled>`, written as -1 (true) or 0
    bool Mandatory = false;                   ///< `<mandatory>`, written as -1 (true) or 0
    QString Sha256;                           ///< `<sha256>`: the module's pinned SHA-256, or empty
};

/// Writes aFolder (prefixed as it stands) + the module name without extension + ".plg",
/// replacing an existing file. A name without extension gets ".bpl" (package) or ".dll"
/// (library); ptAutoDetect means library for ".dll", else package; "=" in the description becomes
/// a blank. A non-empty `aSha256` pins the module: it is written as the last element, `<sha256>`.
/// Raises EOSError naming the file and the system's reason when it cannot be written (a full or
/// read-only disk); an existing file then stays as it was.
KXPLUGINHOST_EXPORT void kxSavePluginSettings(TkxPluginType aPluginType, const QString &aFolder,
                                              const QString &aFileName, const QString &aClassName,
                                              const QString &aDescription, const QString &aPluginID,
                                              const QString &aSubSystemID, const QString &aAuthor,
                                              const QString &aVersion, bool aEnabled, bool aMandatory,
                                              const QString &aSha256 = QString());
/// Reads aFolder + aFileName with its extension changed to ".plg". Missing elements, and
/// everything when the file does not exist, keep the defaults (description: aFileName).
/// Malformed XML raises EReadError; an enabled/mandatory text that is neither True/False nor a
/// number raises EConvertError; a file that cannot be read, or is larger than 1 MiB, EOSError.
KXPLUGINHOST_EXPORT void kxLoadPluginSettings(const QString &aFolder, const QString &aFileName, TkxPluginType &aPluginType,
                                              QString &aClassName, QString &aDescription, QString &aPluginID,
                                              QString &aSubSystemID, QString &aAuthor, QString &aVersion,
                                              bool &aEnabled, bool &aMandatory);
/// The same as one value.
KXPLUGINHOST_EXPORT TkxPluginSettings kxLoadPluginSettings(const QString &aFolder, const QString &aFileName);

} // namespace kx
