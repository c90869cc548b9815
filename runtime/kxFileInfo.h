#pragma once
/// \file
/// TkxFileInfo: one registration as a store holds it, independent of any loaded module.

#include "kxPluginManagerType.h"

#include <QList>
#include <QString>

namespace kx {

/// One registration as a store holds it. A plain value: copies are independent.
struct TkxFileInfo {
    QString FileName;                         ///< module file name with folder, as stored
    TkxPluginType PliginType = ptAutoDetect;  ///< module kind (spelled as stores spell it)
    QString Description;                      ///< display text
    bool Enabled = true;                      ///< the registration is to be used
    bool Mandatory = false;                   ///< the end user may not remove it
    bool Registered = false;                  ///< the manager already holds a registration for it
    QString Author;                           ///< the plugin's author, as stored
    QString Version = QStringLiteral("1.0");  ///< the plugin's version, as stored
    bool DesignTimePlugin = false;            ///< copied from the matching registration
    bool Deleted = false;                     ///< removed by the end user; the store writer deletes it
    QString Sha256;                           ///< the SHA-256 the module is pinned to, or empty

    /// Whether every field is equal.
    bool operator==(const TkxFileInfo &) const = default;
};

/// A resizable array of TkxFileInfo values, owned by whoever holds the variable.
using TkxFileInfoList = QList<TkxFileInfo>;

} // namespace kx
