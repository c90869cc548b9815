/*
 * Enters or removes the packages of a plugin host in the registry of the Delphi IDEs under
 * HKEY_CURRENT_USER, and its CMake package in the user's package registry. ParseCommandLine turns
 * the arguments into settings, and Run passes each selected row of the version table to ProcessRow
 * and the CMake part to EditCMakePackageRegistry. Both directions expand the same table cells, so
 * unregistering finds the IDE entries only when given the folders used for registering.
 * CommandLineProblem checks the raw arguments independently, since parsing reports nothing. The
 * CMake step comes last and throws EOSError on failure, leaving rows already edited as they are.
 */
#include "kxLibPathSetup.h"

#include "kxFileIO.h"
#include "kxRegistry.h"
#include "kxSysUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace kx::libpathsetup {

namespace {

// Builds one row with "%s" left in place of the folder. designPackage already ends in "dcl", while
// commonPackage is given without it because it names two files: "kxCommonD7" yields
// "kxCommonD7.bpl" and "kxCommonD7dcl.bpl".
TVersionRow MakeRow(const char *versionSwitch, const char *rowFolder, const char *designPackage,
                    const char *commonPackage, const char *registryBase)
{
    const QString folder = QLatin1String(rowFolder);
    const QString base = QLatin1String(registryBase);
    TVersionRow row;
    row[cSwitch] = QLatin1String(versionSwitch);
    row[cLibFolder] = QStringLiteral("%s/VCL/KX Plugin Host/Lib/") + folder;
    row[cSourceFolder] = QStringLiteral("%s/VCL/KX Plugin Host/Source");
    row[cDesignDescription] = QStringLiteral("Kex Moor Plugin Host - DesignTime Package");
    row[cDesignPackage] = QStringLiteral("%s/VCL/KX Plugin Host/Lib/") + folder + QLatin1Char('/') +
                          QLatin1String(designPackage) + QStringLiteral(".bpl");
    // Without a common package these cells stay empty, and empty is what later code tests for to
    // skip them.
    if (commonPackage) {
        const QString common = QLatin1String(commonPackage);
        row[cCommonLibFolder] = QStringLiteral("%s/VCL/Common Files/Lib/") + folder;
        row[cCommonSourceFolder] = QStringLiteral("%s/VCL/Common Files/Source");
        // Here "%s" stands for the system folder, unlike in the other cells, where it is the
        // install folder.
        row[cCommonPackage] = QStringLiteral("%s/") + common + QStringLiteral(".bpl");
        row[cCommonDescription] = QStringLiteral("Kex Moor Common Library");
        row[cCommonDesignPackage] = QStringLiteral("%s/VCL/Common Files/Lib/") + folder + QLatin1Char('/') + common +
                                    QStringLiteral("dcl.bpl");
        row[cCommonDesignDescription] = QStringLiteral("Kex Moor Common Library - DesignTime Package");
    }
    row[cLibraryKey] = base + QStringLiteral("\\Library");
    row[cKnownPackagesKey] = base + QStringLiteral("\\Known Packages");
    return row;
}

// An empty cell has to stay empty, as that is how callers recognise something the row does not
// have.
QString Expand(const QString &cell, const QString &folder)
{
    return cell.isEmpty() ? QString() : Format(cell, {folder});
}

// Edits one path value when it exists; writes only a changed text.
void EditValue(TRegistry &reg, const QString &name, const QStringList &entries, bool add)
{
    if (!reg.ValueExists(name))
        return;
    const QString old = reg.ReadString(name);
    QString list = old;
    // Each entry is applied to the result of the one before. Empty entries are left out because
    // they would match the empty items of a list such as "A;;B" and remove them.
    for (const QString &entry : entries)
        if (!entry.isEmpty())
            list = EditPathList(list, entry, add);
    // EditPathList also trims an outer ";", so ";A;" is written back as "A" even when the entry to
    // remove was not in it.
    if (list != old)
        reg.WriteString(name, list);
}

// CMake looks for the entries of a package in a folder of the package's name, so this must match
// the name given to find_package().
const QString kCMakePackageName = QStringLiteral("kxPluginHost");

} // namespace

// The table is built on the first call and shared from then on. A row's position is its identity:
// the bits in TSettings::Rows and the argument of ProcessRow are indexes into it.
const std::array<TVersionRow, kRowCount> &VersionTable()
{
    // Fewer rows than kRowCount would still compile and leave rows of empty cells at the end.
    // Switch, folder and package suffix do not follow from one another: "/D9" goes with
    // "Delphi2005", "D05" and BDS 3.0.
    static const std::array<TVersionRow, kRowCount> table = {
        MakeRow("/D5", "Delphi5", "kxPluginHostD5dcl", nullptr, "Software\\Borland\\Delphi\\5.0"),
        MakeRow("/D6", "Delphi6", "kxPluginHostD6dcl", "kxCommonD6", "Software\\Borland\\Delphi\\6.0"),
        MakeRow("/D7", "Delphi7", "kxPluginHostD7dcl", "kxCommonD7", "Software\\Borland\\Delphi\\7.0"),
        MakeRow("/D9", "Delphi2005", "kxPluginHostD05dcl", "kxCommonD05", "Software\\Borland\\BDS\\3.0"),
        MakeRow("/D10", "Delphi2006", "kxPluginHostD06dcl", "kxCommonD06", "Software\\Borland\\BDS\\4.0"),
        MakeRow("/D11", "Delphi2007", "kxPluginHostD11dcl", "kxCommonD11", "Software\\Borland\\BDS\\5.0"),
        MakeRow("/D12", "Delphi2009", "kxPluginHostD12dcl", "kxCommonD12", "Software\\Borland\\BDS\\6.0"),
        MakeRow("/D13", "Delphi2010", "kxPluginHostD13dcl", "kxCommonD13", "Software\\CodeGear\\BDS\\7.0"),
    };
    return table;
}

// The settings passed in are the defaults, and only what the arguments mention is replaced.
// Unknown arguments match no row and are dropped without a word.
TSettings ParseCommandLine(const QStringList &arguments, TSettings settings)
{
    if (arguments.size() >= 2) {
        for (const QString &arg : arguments) {
            if (arg.compare(QLatin1String("/REGISTER"), Qt::CaseInsensitive) == 0) {
                settings.ActionPresent = true;
                settings.Register = true;
            } else if (arg.compare(QLatin1String("/UNREGISTER"), Qt::CaseInsensitive) == 0) {
                settings.ActionPresent = true;
                settings.Register = false;
            } else if (arg.startsWith(QLatin1String("/PATH:"), Qt::CaseInsensitive)) {
                settings.InstallFolder = QString(arg.mid(6)).remove(QLatin1Char('"'));
            } else if (arg.compare(QLatin1String("/CMAKE"), Qt::CaseInsensitive) == 0) {
                // Without a folder the switch only selects the package and keeps the folder from
                // the defaults.
                settings.CMakePackage = true;
            } else if (arg.startsWith(QLatin1String("/CMAKE:"), Qt::CaseInsensitive)) {
                settings.CMakePackage = true;
                settings.CMakePackageFolder = QString(arg.mid(7)).remove(QLatin1Char('"'));
            } else {
                for (int row = 0; row < kRowCount; ++row)
                    if (arg.compare(VersionTable()[row][cSwitch], Qt::CaseInsensitive) == 0)
                        settings.Rows.set(row);
            }
        }
    }
    // Also applies to a default folder. The cells continue with "/" after "%s", so a separator
    // left here would double it and the entry would no longer equal one registered without it.
    if (settings.InstallFolder.endsWith(QLatin1Char('/')) || settings.InstallFolder.endsWith(QLatin1Char('\\')))
        settings.InstallFolder.chop(1);
    return settings;
}

// Returns the first problem found, or an empty text when there is none. Unknown switches are
// caught while looping, so they are reported ahead of a missing action or selection.
QString CommandLineProblem(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return QStringLiteral("nothing to do: give /REGISTER or /UNREGISTER and what to register");
    bool action = false;
    bool selected = false;
    for (const QString &arg : arguments) {
        const auto is = [&arg](const char *name) { return arg.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
        if (is("/REGISTER") || is("/UNREGISTER")) {
            action = true;
        } else if (arg.startsWith(QLatin1String("/PATH:"), Qt::CaseInsensitive)) {
            // Tested after removing the quotes, so /PATH:"" is refused too. A folder alone selects
            // nothing: "/REGISTER" with only a path ends in "nothing selected".
            if (QString(arg.mid(6)).remove(QLatin1Char('"')).isEmpty())
                return QStringLiteral("%1 names no folder").arg(arg);
        } else if (is("/CMAKE") || arg.startsWith(QLatin1String("/CMAKE:"), Qt::CaseInsensitive)) {
            selected = true;
        } else if (std::any_of(VersionTable().cbegin(), VersionTable().cend(),
                               [&arg](const TVersionRow &row) { return arg.compare(row[cSwitch], Qt::CaseInsensitive) == 0; })) {
            selected = true;
        } else {
            return QStringLiteral("unknown switch %1").arg(arg);
        }
    }
    if (!action)
        return QStringLiteral("give /REGISTER or /UNREGISTER");
    if (!selected)
        return QStringLiteral("nothing selected: give an IDE version (/D5 ... /D13) or /CMAKE");
    return {};
}

// Adds or removes one entry of a list separated by ";", comparing whole items without regard to
// case. An entry already present is not moved or respelled: "A;b;C" plus "B" stays "A;b;C".
QString EditPathList(const QString &list, const QString &entry, bool add)
{
    QStringList items = list.split(QLatin1Char(';'));
    const auto same = [&entry](const QString &item) { return item.compare(entry, Qt::CaseInsensitive) == 0; };
    const bool present = std::any_of(items.cbegin(), items.cend(), same);
    QString result = list;
    if (present && !add) {
        // Takes out every matching item, so duplicates go as well.
        items.removeIf(same);
        result = items.join(QLatin1Char(';')).replace(QLatin1String(";;"), QLatin1String(";"));
    } else if (!present && add) {
        // A list that already ends in ";" would get two in a row, which the replacement turns back
        // into one.
        result = QString(list + QLatin1Char(';') + entry).replace(QLatin1String(";;"), QLatin1String(";"));
    }
    // Runs even when nothing was added or removed. It drops the ";" put before the first entry of
    // an empty list, and at most one at either end of an existing list.
    if (result.startsWith(QLatin1Char(';')))
        result.remove(0, 1);
    if (result.endsWith(QLatin1Char(';')))
        result.chop(1);
    return result;
}

// Edits one IDE version; row must be a valid index into the table. The path lists and the known
// packages are handled separately, so one missing key does not keep the other from being edited.
void ProcessRow(int row, const TSettings &settings)
{
    const TVersionRow &cells = VersionTable()[row];
    const QString &install = settings.InstallFolder;
    TRegistry reg(HKEY_CURRENT_USER);
    // False means the key is not created, so a version that is not installed gains no keys.
    if (reg.OpenKey(cells[cLibraryKey], false)) {
        // Row 0 has no common library: its cells are empty and EditValue skips them.
        EditValue(reg, QStringLiteral("Search Path"),
                  {Expand(cells[cLibFolder], install), Expand(cells[cCommonLibFolder], install)}, settings.Register);
        EditValue(reg, QStringLiteral("Browsing Path"),
                  {Expand(cells[cSourceFolder], install), Expand(cells[cCommonSourceFolder], install)},
                  settings.Register);
        reg.CloseKey();
    }
    if (!reg.OpenKey(cells[cKnownPackagesKey], false))
        return;
    // The package file's path is the name of the value and the description its data, so a changed
    // folder makes a different value.
    const std::pair<QString, QString> packages[] = {
        {Expand(cells[cDesignPackage], install), cells[cDesignDescription]},
        {Expand(cells[cCommonPackage], settings.SystemFolder), cells[cCommonDescription]},
        {Expand(cells[cCommonDesignPackage], install), cells[cCommonDesignDescription]},
    };
    for (const auto &[name, description] : packages) {
        if (name.isEmpty() || description.isEmpty())
            continue;
        // An existing value keeps its description when registering. Unregistering goes by the name
        // alone and deletes the value whatever its description.
        if (settings.Register && !reg.ValueExists(name))
            reg.WriteString(name, description);
        else if (!settings.Register && reg.ValueExists(name))
            reg.DeleteValue(name);
    }
    reg.CloseKey();
}

// Returns true when an entry was written or removed and false when there was nothing to do.
// Failing to create the folder or to write or remove an entry throws EOSError.
bool EditCMakePackageRegistry(const QString &packageFolder, const QString &homeFolder, bool add)
{
    if (packageFolder.isEmpty() || homeFolder.isEmpty())
        return false;
    // Made absolute and cleaned so that different spellings such as "pkg" and "pkg/" give one
    // text, and with it one hash and one entry.
    const QString folder = QDir::cleanPath(QDir(packageFolder).absolutePath());
    const QDir registry(QDir::cleanPath(homeFolder + QStringLiteral("/.cmake/packages/") + kCMakePackageName));
    // The hash serves only as a file name. The same folder gives the same name each time, so
    // registering again meets its own entry instead of adding another.
    const QString entryName =
        QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Md5).toHex());
    // Tells whether an entry file points to the given folder. A file that cannot be read counts as
    // not pointing there and is left alone when removing.
    const auto names = [](const QString &f, const QString &file) {
        // A registry entry is one short line; anything large, or not a regular file, is not ours.
        QByteArray bytes;
        return ReadFileContents(file, 65536, bytes).isEmpty() &&
               QDir::cleanPath(QString::fromUtf8(bytes).trimmed()) == f;
    };
    if (add) {
        if (!QFile::exists(folder + QStringLiteral("/kxPluginHostConfig.cmake")))
            return false;
        const QString entry = registry.filePath(entryName);
        // The content is checked as well as the name, so an entry of this name with other text in
        // it is written anew.
        if (QFile::exists(entry) && names(folder, entry))
            return false;
        if (!QDir().mkpath(registry.path()))
            throw EOSError(QStringLiteral("Cannot create the CMake package registry folder %1").arg(registry.path()));
        const QString problem = ReplaceFileContents(entry, folder.toUtf8() + '\n');
        if (!problem.isEmpty())
            throw EOSError(QStringLiteral("Cannot write the CMake package registry entry %1: %2").arg(entry, problem));
        return true;
    }
    bool changed = false;
    if (!registry.exists())
        return false;
    // Entries are recognised by their content rather than by the hash, so one for this folder is
    // also removed when it was filed under another name.
    for (const QString &name : registry.entryList(QDir::Files | QDir::Hidden)) {
        const QString entry = registry.filePath(name);
        if (!names(folder, entry))
            continue;
        QFile file(entry);
        if (!file.remove())
            throw EOSError(QStringLiteral("Cannot remove the CMake package registry entry %1: %2")
                               .arg(entry, file.errorString()));
        changed = true;
    }
    // Leave no empty folder of ours behind.
    if (changed && registry.isEmpty())
        QDir().rmdir(registry.path());
    return changed;
}

// Does the selected work and returns 0 whenever it returns at all; failures leave as exceptions.
int Run(const TSettings &settings, const QString &homeFolder)
{
    if (!settings.ActionPresent)
        return 0;
    // With an empty folder the cells would expand to paths starting at "/VCL", so the IDE part is
    // skipped. The CMake part has its own folder and still runs.
    if (!settings.InstallFolder.isEmpty())
        for (int row = 0; row < kRowCount; ++row)
            if (settings.Rows.test(row))
                ProcessRow(row, settings);
    if (settings.CMakePackage) {
        // Without the package's config file there is nothing CMake could find: registering it
        // would succeed silently and leave find_package() failing.
        if (settings.Register &&
            !QFile::exists(QDir(settings.CMakePackageFolder).filePath(QStringLiteral("kxPluginHostConfig.cmake"))))
            throw EOSError(QStringLiteral("Cannot register the CMake package: no kxPluginHostConfig.cmake in %1")
                               .arg(QDir::toNativeSeparators(settings.CMakePackageFolder)));
        // The result is not needed, since an entry that is already right or already gone is a
        // success too. Removal needs no config file, so a package deleted from disk can still be
        // unregistered.
        EditCMakePackageRegistry(settings.CMakePackageFolder, homeFolder, settings.Register);
    }
    return 0;
}

} // namespace kx::libpathsetup
