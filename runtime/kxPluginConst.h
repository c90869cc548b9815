#pragma once
/// \file
/// The user-visible message texts of the runtime, one localisable table. Code fetches the current
/// text of an entry at the moment it raises or shows it, so a host can replace texts for its
/// language at any time (SetResString), also by entry name (for translation files).

#include "kxPluginHostExport.h"

#include <QString>

namespace kx {

/// Identifiers of the message texts. A `"\r"` inside a text breaks it into two lines.
enum TkxTextId : int {
    KXPLG_ERR_PREF,              ///< `"kxPLUGIN ERROR: %s"`
    KXPLG_ERR_PLGINITIALIZED,    ///< "Plugin is already initialized."
    KXPLG_ERR_DEPEND_REQ,        ///< `"Plugin "%s" is required.\rCannot create "%s"."`
    KXPLG_ERR_CIRCREF,           ///< `"Cannot load plugin.\rCircular reference or plugin not found."`
    KXPLG_ERR_OPERNSUP,          ///< "Operation is not supported for this plugin type."
    KXPLG_ERR_FILENOTFOUND,      ///< `"File "%s" not found"`
    KXPLG_ERR_PLGBLANKFILENAME,  ///< "File name is not specified. Cannot register plugin."
    KXPLG_ERR_PLGDSGNMANDATORY,  ///< "All plugins registered at design time are Mandatory."
    KXPLG_ERR_PLGMGRNOTSPEC,     ///< "Plugin Manager Instance not specified."
    KXPLG_ERR_OLDCREATE,         ///< "OldCreateOrder cannot be changed."
    KXPLG_ERR_CMDNOTACTIVE,      ///< "Command is not active. Cannot execute command."
    KXPLG_ERR_SERIALCMD,         ///< "Operation is not allowed for serialized command."
    KXPLG_ERR_CONVERR_BOOL,      ///< `"%s : Cannot access to data as Boolean"`
    KXPLG_ERR_CONVERR_DT,        ///< `"%s : Cannot access to data as DataTime"`
    KXPLG_ERR_CONVERR_CURR,      ///< `"%s : Cannot access to data as Currency"`
    KXPLG_ERR_CONVERR_FLOAT,     ///< `"%s : Cannot access to data as Float"`
    KXPLG_ERR_CONVERR_INT,       ///< `"%s : Cannot access to data as Integer"`
    KXPLG_ERR_CONVERR_STR,       ///< `"%s : Cannot access to data as String"`
    KXPLG_ERR_CONVERR_VAR,       ///< `"%s : Cannot access to data as Variant"`
    KXPLG_ERR_CONVERR_OBJ,       ///< `"%s : Cannot access to data as TObject"`
    KXPLG_ERR_CONVERR_INTF,      ///< `"%s : Cannot access to data as IInterface"`
    KXPLG_ERR_NOCOLLECTIONINTF,      ///< "ICollection interface not implemented by Collection"
    KXPLG_ERR_NOCOLLECTIONITEMINTF,  ///< "ICollectionItem interface not implemented by CollectionItem"
    KXPLG_CFG_PLUGINLIST,        ///< "Plug-in List:"
    KXPLG_CFG_PLUGINNAME,        ///< "Plug-in Name"
    KXPLG_CFG_VERSION,           ///< "Version"
    KXPLG_CFG_AUTHOR,            ///< "Author"
    KXPLG_CFG_ADD,               ///< "Add"
    KXPLG_CFG_ADDHINT,           ///< "Add Plug-in registration"
    KXPLG_CFG_REMOVE,            ///< "Remove"
    KXPLG_CFG_REMOVEHINT,        ///< "Remove Plug-in registration"
    KXPLG_CFG_REMOVECONFIRM,     ///< `"Remove registration for "%s" plugin?"`
    KXPLG_CFG_READONLY,          ///< "(Read Only)"
    KXPLG_CFG_FILEREQUIRED,      ///< "Cannot register plug-in. File name required."
    KXPLG_CFG_ALREADYREGISTERED, ///< "Cannot register plug-in. Already registered."
    KXPLG_CFG_FILENAMEBLANKS,    ///< "Cannot register plug-in. The file name begins or ends with a blank or holds a line break, which the store cannot keep."
    KXPLG_CFG_NOSTORE,           ///< `"Cannot save the plug-in list: "%s" names no registry key or INI file."`
    KXPLG_PRM_BADTEXT,           ///< `"%s takes %s, not "%s"."`
    KXPLG_PRM_NOTEXT,            ///< `"%s takes %s, which cannot be given as text."`
    KXPLG_PRM_MISSING,           ///< `"No value for the required parameter %s (%s)."`
    KXPLG_PRM_KIND_BOOL,         ///< "True or False"
    KXPLG_PRM_KIND_DT,           ///< `"a date and time from the year 100 to 9999, such as %s"`
    KXPLG_PRM_KIND_INT,          ///< "an integer from -2147483648 to 2147483647"
    KXPLG_PRM_KIND_FLOAT,        ///< `"a number, such as %s"`
    KXPLG_PRM_KIND_TEXT,         ///< "text"
    KXPLG_PRM_KIND_DATA,         ///< "an object"
    KXPLG_PRM_KIND_INTF,         ///< "an interface"
    KXPLG_PRM_KIND_UNKNOWN,      ///< "a value of no declared kind"
    kxTextCount
};

/// The current text of an entry. Safe to call from any thread.
KXPLUGINHOST_EXPORT QString LoadResString(TkxTextId id);
/// Replaces the text of an entry (for example with a translation). Safe from any thread.
KXPLUGINHOST_EXPORT void SetResString(TkxTextId id, const QString &text);
/// Restores every entry's built-in text.
KXPLUGINHOST_EXPORT void ResetResStrings();
/// The entry's identifier as text ("KXPLG_ERR_PREF").
KXPLUGINHOST_EXPORT QString ResStringName(TkxTextId id);
/// The entry with that identifier text, or kxTextCount when there is none.
KXPLUGINHOST_EXPORT TkxTextId FindResString(const QString &name);

} // namespace kx
