// Writing the configuration panel's working list into the manager's registry or INI store.
//
// Each registration is one registry subkey or INI section named "PLUGIN." plus the module's file
// name without folder and extension, blanks removed ("My Tool.bpl" gives "PLUGIN.MyTool"), with
// the values "FileName", "PluginType" ("dll", "bpl" or "auto"), "Description", "Author",
// "Version" and the integers "Mandatory" (0) and "Enabled" (1 or 0), and "Sha256" for an entry
// that pins its module (a pin is never removed here: an entry read from the store carries it).
//
// The store reader accepts any "PLUGIN." name, so the writer finds an entry's key by the module
// it holds: a key an installer named otherwise is updated, and deleted when the entry is removed,
// instead of leaving the old key behind. A new entry whose name is taken by another module's key
// gets the name with "_2", "_3", ... appended, so that one module never overwrites another.
//
// A key keeps its own "FileName" text while that text still names the entry's module: a bare
// name or a relative folder stays relative to the default plugin folder, so that a store which
// travels with its application keeps working wherever the application goes.

#include "kxPluginCfgPanel.h"

#include "kxIniFile.h"
#include "kxRegistry.h"

#include <QDir>
#include <QHash>

#include <algorithm>

namespace kx {

namespace {

const QString kPrefix = QStringLiteral("PLUGIN.");

QString ModuleKey(const QString &fileName) { return ExtractFileName(fileName).toCaseFolded(); }

// "PLUGIN." + the module's name without folder and extension, blanks removed. Characters that
// would change where the name leads (a registry path delimiter, INI section brackets, line
// breaks) become "_".
QString KeyName(const QString &fileName)
{
    QString name = ChangeFileExt(ExtractFileName(fileName), QString());
    name.remove(QLatin1Char(' '));
    for (QChar &c : name)
        if (c == QLatin1Char('\\') || c == QLatin1Char('[') || c == QLatin1Char(']') || c < QLatin1Char(' '))
            c = QLatin1Char('_');
    return kPrefix + name;
}

QString PluginTypeText(TkxPluginType type)
{
    switch (type) {
    case ptLibrary: return QStringLiteral("dll");
    case ptPackage: return QStringLiteral("bpl");
    default: return QStringLiteral("auto");
    }
}

// One store layout: named keys (registry subkeys or INI sections) holding the values.
class Store {
public:
    virtual ~Store() = default;
    virtual QStringList Names() const = 0;
    /// The "FileName" value of a key; empty when it has none.
    virtual QString FileNameOf(const QString &key) const = 0;
    virtual void Delete(const QString &key) = 0;
    /// Writes the entry's values, with `fileName` as the "FileName" value.
    virtual void Write(const QString &key, const TkxFileInfo &entry, const QString &fileName) = 0;
};

class RegistryStore final : public Store {
public:
    RegistryStore(HKEY root, const QString &path) : m_root(root), m_base(QLatin1Char('\\') + path) {}
    QStringList Names() const override
    {
        TRegistry reg(m_root);
        return reg.OpenKeyReadOnly(m_base) ? reg.GetKeyNames() : QStringList();
    }
    QString FileNameOf(const QString &key) const override
    {
        TRegistry reg(m_root);
        if (!reg.OpenKeyReadOnly(m_base + key) || reg.GetDataType(QStringLiteral("FileName")) != rdString)
            return QString();
        return Trim(reg.ReadString(QStringLiteral("FileName")));
    }
    void Delete(const QString &key) override
    {
        TRegistry reg(m_root);
        if (reg.OpenKey(m_base, false))
            reg.DeleteKey(key);
    }
    void Write(const QString &key, const TkxFileInfo &entry, const QString &fileName) override
    {
        TRegistry reg(m_root);
        if (!reg.OpenKey(m_base + key, true))
            return;  // a key that cannot be opened is skipped
        reg.WriteString(QStringLiteral("FileName"), fileName);
        reg.WriteString(QStringLiteral("PluginType"), PluginTypeText(entry.PliginType));
        reg.WriteString(QStringLiteral("Description"), entry.Description);
        reg.WriteString(QStringLiteral("Author"), entry.Author);
        reg.WriteString(QStringLiteral("Version"), entry.Version);
        reg.WriteInteger(QStringLiteral("Mandatory"), 0);
        reg.WriteInteger(QStringLiteral("Enabled"), entry.Enabled ? 1 : 0);
        if (!entry.Sha256.isEmpty())
            reg.WriteString(QStringLiteral("Sha256"), entry.Sha256);
    }

private:
    HKEY m_root;
    QString m_base;  // "\" + path below the root, ending in "\"
};

class IniStore final : public Store {
public:
    explicit IniStore(const QString &file) : m_ini(file) {}
    QStringList Names() const override { return m_ini.ReadSections(); }
    QString FileNameOf(const QString &key) const override
    {
        return Trim(m_ini.ReadString(key, QStringLiteral("FileName"), QString()));
    }
    void Delete(const QString &key) override { m_ini.EraseSection(key); }
    void Write(const QString &key, const TkxFileInfo &entry, const QString &fileName) override
    {
        m_ini.WriteString(key, QStringLiteral("FileName"), fileName);
        m_ini.WriteString(key, QStringLiteral("PluginType"), PluginTypeText(entry.PliginType));
        m_ini.WriteString(key, QStringLiteral("Description"), entry.Description);
        m_ini.WriteString(key, QStringLiteral("Author"), entry.Author);
        m_ini.WriteString(key, QStringLiteral("Version"), entry.Version);
        m_ini.WriteInteger(key, QStringLiteral("Mandatory"), 0);
        m_ini.WriteInteger(key, QStringLiteral("Enabled"), entry.Enabled ? 1 : 0);
        if (!entry.Sha256.isEmpty())
            m_ini.WriteString(key, QStringLiteral("Sha256"), entry.Sha256);
    }

private:
    TIniFile m_ini;
};

void WriteEntries(Store &store, const TkxFileInfoList &entries, const TkxPluginInitSettings &settings)
{
    // Which module each existing "PLUGIN." key holds (case-folded key name -> module key; empty
    // for a key without a file name), and the keys of each module in store order.
    QHash<QString, QString> holderOf;
    QHash<QString, QStringList> keysOf;
    for (const QString &name : store.Names()) {
        if (!StartsText(kPrefix, name))
            continue;
        const QString file = store.FileNameOf(name);
        const QString module = file.isEmpty() ? QString() : ModuleKey(file);
        holderOf.insert(name.toCaseFolded(), module);
        if (!module.isEmpty())
            keysOf[module].append(name);
    }
    // A name is free for `module` when no key has it, or its key holds no module or this one.
    const auto freeFor = [&](const QString &name, const QString &module) {
        const auto it = holderOf.constFind(name.toCaseFolded());
        return it == holderOf.constEnd() || it->isEmpty() || *it == module;
    };

    for (const TkxFileInfo &entry : entries) {
        if (entry.DesignTimePlugin || entry.Mandatory)
            continue;
        const QString module = ModuleKey(entry.FileName);
        const QString ruleName = KeyName(entry.FileName);
        QStringList &keys = keysOf[module];
        if (entry.Deleted) {
            if (keys.isEmpty() && holderOf.contains(ruleName.toCaseFolded()) && freeFor(ruleName, module))
                keys.append(ruleName);
            for (const QString &key : std::as_const(keys)) {
                store.Delete(key);
                holderOf.remove(key.toCaseFolded());
            }
            keys.clear();
            continue;
        }
        QString key = keys.isEmpty() ? ruleName : keys.constFirst();
        for (int n = 2; keys.isEmpty() && !freeFor(key, module); ++n)
            key = ruleName + QLatin1Char('_') + QString::number(n);
        QString fileName = entry.FileName;
        if (!keys.isEmpty()) {
            const QString stored = store.FileNameOf(key);
            if (QDir::cleanPath(settings.StoreModuleFileName(stored)) == QDir::cleanPath(entry.FileName))
                fileName = stored;
        }
        store.Write(key, entry, fileName);
        holderOf.insert(key.toCaseFolded(), module);
        if (keys.isEmpty())
            keys.append(key);
    }
}

} // namespace

void TkxPSCPanelProperties::SavePluginList()
{
    if (!fPluginManager)
        throw EkxPluginException(LoadResString(KXPLG_ERR_PLGMGRNOTSPEC));
    const TkxPluginInitSettings *settings = fPluginManager->PluginInitSettings();
    switch (settings->ConfigType()) {
    case cfgRegistry: {
        HKEY root = HKEY_CURRENT_USER;
        const QString path = settings->GetRegistryRoot(root);
        // A location the reader would not read is not written either (an empty path would
        // write below the root key itself); the user's changes stay pending.
        if (path.isEmpty())
            throw EkxPluginException(LoadResString(KXPLG_CFG_NOSTORE), {settings->ConfigLocation()});
        RegistryStore store(root, path);
        WriteEntries(store, fFileInfo, *settings);
        break;
    }
    case cfgIniFile: {
        QString file = Trim(settings->ConfigLocation());
        if (file.isEmpty())
            throw EkxPluginException(LoadResString(KXPLG_CFG_NOSTORE), {settings->ConfigLocation()});
        if (ExtractFilePath(file).isEmpty())
            file = fPluginManager->InternalGetPluginLocation() + file;
        // A missing file is created when there is something to write, so that the first
        // registration a user adds is not lost; removals alone need no file.
        const bool anyToWrite = std::any_of(fFileInfo.cbegin(), fFileInfo.cend(), [](const TkxFileInfo &e) {
            return !e.DesignTimePlugin && !e.Mandatory && !e.Deleted;
        });
        if (FileExists(file) || anyToWrite) {
            IniStore store(file);
            WriteEntries(store, fFileInfo, *settings);
        }
        break;
    }
    case cfgFolder:
    case cfgCustom:
        break;
    }
    fListChanged = false;
}

} // namespace kx
