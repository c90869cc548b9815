#pragma once
// LibPathSetup's work, apart from its main() so tests can drive it: the command line, the table
// of supported IDE versions, editing of ";"-separated path lists, and the registry edits per
// version (Search Path, Browsing Path, Known Packages under HKEY_CURRENT_USER). Beyond the IDE
// settings, "/CMAKE" registers the installed CMake package in CMake's user package registry so
// that find_package(kxPluginHost) works in any project without a prefix.

#include <QString>
#include <QStringList>

#include <array>
#include <bitset>

namespace kx::libpathsetup {

/// Cells of a version row (see VersionTable()).
enum TCell {
    cSwitch,            ///< command-line switch ("/D7")
    cLibFolder,         ///< library folder for "Search Path" (%s = install folder)
    cSourceFolder,      ///< source folder for "Browsing Path" (%s = install folder)
    cDesignDescription, ///< description of the design package
    cDesignPackage,     ///< design package file (%s = install folder)
    cCommonLibFolder,   ///< common library folder for "Search Path" (%s = install folder)
    cCommonSourceFolder,///< common source folder for "Browsing Path" (%s = install folder)
    cCommonPackage,     ///< common runtime package file (%s = system folder)
    cCommonDescription, ///< its description
    cCommonDesignPackage, ///< common design package file (%s = install folder)
    cCommonDesignDescription, ///< its description
    cLibraryKey,        ///< the IDE's library key below HKEY_CURRENT_USER
    cKnownPackagesKey,  ///< the IDE's known-packages key below HKEY_CURRENT_USER
    cCellCount
};

constexpr int kRowCount = 8;
using TVersionRow = std::array<QString, cCellCount>;

/// The supported IDE versions, "/D5" (row 0) to "/D13" (row 7). Folders in the cells use "/",
/// registry keys "\".
const std::array<TVersionRow, kRowCount> &VersionTable();

/// What the command line asks for.
struct TSettings {
    bool ActionPresent = false;
    bool Register = false;
    std::bitset<kRowCount> Rows;
    /// The IDE-side install folder, without trailing delimiter once read.
    QString InstallFolder;
    /// The folder for the common runtime package's known-package name.
    QString SystemFolder;
    /// "/CMAKE" given: register or remove the CMake package.
    bool CMakePackage = false;
    /// The folder holding kxPluginHostConfig.cmake ("/CMAKE:<folder>", else the installed one
    /// next to the tool).
    QString CMakePackageFolder;
};

/// Reads the arguments (without the program name) over `defaults`. Arguments are compared as a
/// whole, ignoring case; "/PATH:<folder>" drops every double quote from the folder; the last of
/// "/REGISTER" and "/UNREGISTER" wins; unknown arguments are ignored; fewer than two arguments
/// are not read at all. One trailing "/" or "\" is removed from the install folder.
TSettings ParseCommandLine(const QStringList &arguments, TSettings defaults);

/// What keeps the arguments (without the program name) from asking for anything, empty when
/// nothing does: no argument at all, an argument that is none of the switches, no "/REGISTER" or
/// "/UNREGISTER", neither a version switch nor "/CMAKE", or "/PATH:" without a folder. The tool
/// reports it as a usage error instead of ending without having done anything.
QString CommandLineProblem(const QStringList &arguments);

/// Adds (`add`) or removes `entry` in a ";"-separated list. Entries are compared as whole items,
/// ignoring case, so a longer folder that begins with `entry` is neither taken for it nor cut.
/// Adding an entry already present, or removing one that is not, leaves the list as it is apart
/// from one leading and one trailing ";", which are always dropped.
QString EditPathList(const QString &list, const QString &entry, bool add);

/// Edits the registry for one row (see the main program): the path values that exist under the
/// row's library key, then the known packages, when that key exists. Keys are never created.
void ProcessRow(int row, const TSettings &settings);

/// Registers (`add`) or removes `packageFolder` in the user package registry of CMake below
/// `homeFolder` (~/.cmake/packages/kxPluginHost/). Registering needs kxPluginHostConfig.cmake in
/// the folder and writes one entry named after the folder's MD5 (as CMake's own export(PACKAGE)
/// does); removing deletes every entry that names the folder. Returns whether anything changed;
/// raises EOSError with the path and the reason when an entry cannot be written or removed (the
/// entry is written atomically: a full or read-only disk leaves no empty entry behind).
bool EditCMakePackageRegistry(const QString &packageFolder, const QString &homeFolder, bool add);

/// The whole program after the command line: the selected rows in table order, then the CMake
/// package. Returns 0; a registry error or a failed CMake registry entry raises, and so does
/// "/REGISTER /CMAKE" on a folder without kxPluginHostConfig.cmake.
int Run(const TSettings &settings, const QString &homeFolder);

} // namespace kx::libpathsetup
