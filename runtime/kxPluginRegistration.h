#pragma once
/// \file
/// Registrations of plugin modules and the plugins' declared requirements.

#include "kxCollection.h"
#include "kxModule.h"
#include "kxModuleChecks.h"
#include "kxPluginHostExport.h"
#include "kxPluginManagerIntf.h"
#include "kxStringList.h"

#include <QHash>

#include <memory>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace kx {

class TkxPlugin;
class TkxPluginManager;
class TkxPluginRegistrations;

/// What the last attempts at loading a registration's module, creating and starting its plugin
/// cost, and why the last of them failed. Times are in nanoseconds, -1 until the step first ran;
/// a step that failed counts up to its failure.
struct TkxPluginDiagnostics {
    /// The text of the error that the last load, create or start step raised (or, for a library
    /// module the system could not load, the loader's reason); empty once such a step succeeds.
    QString LastError;
    /// Loading the module, reading its description and its list of required modules.
    qint64 LoadModuleNs = -1;
    /// Creating the plugin (the module's kx_CreatePlugin, with the plugin's constructor).
    qint64 CreateNs = -1;
    /// Starting the plugin (its start handlers).
    qint64 StartNs = -1;
    /// Why the last load was refused before any code of the module ran (then LastError says
    /// it in words); TkxModuleRefusal::None when it was not.
    TkxModuleRefusal Refusal = TkxModuleRefusal::None;
};

/// The manager's record of one plugin module: where the file is, its kind, whether it is to be
/// used, what the loaded module reported about itself, which modules its plugin requires, the
/// module handle and the plugin created from it.
///
/// A package plugin is owned as an object; a library plugin is held through its IkxPlugin
/// interface and destroyed with IkxPlugin::Free. Destroying a registration frees its plugin but
/// leaves the module loaded.
class KXPLUGINHOST_EXPORT TkxPluginRegistration : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(bool AutoLoadPlugin READ AutoLoadPlugin WRITE SetAutoLoadPlugin)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(bool Mandatory READ Mandatory WRITE SetMandatory)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(kx::kxPluginManagerType::TkxPluginType PluginType READ PluginType WRITE SetPluginType)
    Q_PROPERTY(QString PluginVersion READ PluginVersion WRITE SetPluginVersion)
    Q_PROPERTY(QString PluginAuthor READ PluginAuthor WRITE SetPluginAuthor)
    Q_PROPERTY(QString ModuleSha256 READ ModuleSha256 WRITE SetModuleSha256)
    Q_CLASSINFO("kx:default:AutoLoadPlugin", "true")
    Q_CLASSINFO("kx:default:Enabled", "true")
    Q_CLASSINFO("kx:default:Mandatory", "true")
    Q_CLASSINFO("kx:stored:Name", "IsNameStored")
    Q_CLASSINFO("kx:default:PluginType", "ptPackage")
    Q_CLASSINFO("kx:stored:PluginVersion", "IsPluginVersionStored")
    Q_CLASSINFO("kx:stored:PluginAuthor", "IsPluginAuthorStored")
    Q_CLASSINFO("kx:stored:ModuleSha256", "IsModuleSha256Stored")
public:
    /// A registration at the end of `collection`, with the defaults: enabled, auto-loading,
    /// mandatory, design-time, kind ptPackage, version "1.0".
    explicit TkxPluginRegistration(TCollection *collection);
    /// Stops and frees the plugin (UnLoadPlugin); the module stays loaded.
    ~TkxPluginRegistration() override;

    // ---- published settings ----
    /// @{
    /// Whether the manager creates the plugin when it loads its modules at start-up; true by default.
    bool AutoLoadPlugin() const { return fAutoLoadPlugin; }
    void SetAutoLoadPlugin(bool value) { fAutoLoadPlugin = value; }
    /// @}
    /// @{
    /// Whether the registration is used at all: a disabled one's module is neither loaded nor its
    /// plugin created. True by default; the configuration panel's check box.
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool value) { fEnabled = value; }
    /// @}
    /// The file name as registered.
    const QString &FileName() const { return FFileName; }
    /// Stores the trimmed folder and name; ".dll" (ignoring case) makes the kind ptLibrary,
    /// anything else ptPackage. A folder part "{DEFAULT}/" stands for the default plugin folder.
    void SetFileName(const QString &value);
    /// Whether the registration is mandatory: the configuration panel marks it with a lock and does
    /// not let the end user remove it. True by default.
    bool Mandatory() const { return fMandatory; }
    /// In design mode clearing the flag raises EkxPluginRegistrationException "All plugins
    /// registered at design time are Mandatory."; otherwise the flag takes the value.
    void SetMandatory(bool value);
    /// The developer's name, or the file name without extension (folder kept) when none is set.
    QString Name() const;
    /// Sets the developer's name (empty: the file name is shown).
    void SetName(const QString &value) { FName = value; }
    /// @{
    /// The module kind: ptPackage (shares the host's runtime) or ptLibrary (self-contained, reached
    /// through interfaces). SetFileName chooses it from the extension.
    TkxPluginType PluginType() const { return FPluginType; }
    void SetPluginType(TkxPluginType value) { FPluginType = value; }
    /// @}
    /// The plugin's own version when it is created and not empty, else the stored value.
    QString PluginVersion() const;
    /// Sets the stored version (what the store keeps; "1.0" is not written).
    void SetPluginVersion(const QString &value) { fPluginVersion = value; }
    /// The plugin's own author when it is created and not empty, else the stored value.
    QString PluginAuthor() const;
    /// Sets the stored author.
    void SetPluginAuthor(const QString &value) { fPluginAuthor = value; }
    /// @{
    /// The SHA-256 the module file must have (64 hexadecimal digits, see kxModuleSha256), or
    /// empty. With a pin the module is opened once, hashed, and loaded through that same open
    /// file, so that it cannot be swapped in between; a file with another hash is refused. The
    /// system's loader then knows the module by the name "/proc/self/fd/N" (see kx::LoadPackage).
    const QString &ModuleSha256() const { return fModuleSha256; }
    void SetModuleSha256(const QString &value) { fModuleSha256 = value; }
    /// @}

    // ---- what the module reported ----
    /// The plugin identifier the module reported (empty until its module was loaded).
    const QString &PluginID() const { return FPluginID; }
    /// The subsystem identifier the module reported.
    const QString &SubSystemID() const { return FSubSystemID; }
    /// The description the module reported.
    const QString &Description() const { return FDescription; }
    /// Class name of the plugin, as the module reports it.
    const QString &PluginClassName() const { return FClassName; }
    /// Records the module's self-description; LoadPackage fills it from kx_GetPluginInfo.
    void SetModuleInfo(const QString &aPluginID, const QString &aSubSystemID, const QString &aDescription,
                       const QString &aClassName);
    /// Required module file names (names without folder), joined by ";".
    const QString &PluginDependency() const { return fPluginDependency; }
    /// Replaces the required-module list; BuildDependency fills it from the loaded module.
    void SetPluginDependency(const QString &value) { fPluginDependency = Trim(value); }
    /// The required module file names in declaration order.
    QStringList PluginDependencies() const;
    /// True for registrations made at design time, false for those made with rmRunTime.
    bool DesignTimePlugin() const { return fDesignTimePlugin; }
    /// Marks the registration mandatory and design-time without the Mandatory checks (the
    /// manager's Loaded does this for every registration present at that moment).
    void MarkDesignTime();
    /// Sets whether the registration counts as made at design time (stores use it when reading).
    void SetDesignTimePlugin(bool value) { fDesignTimePlugin = value; }

    // ---- state and lookups ----
    /// The handle of the loaded module, 0 while it is not loaded.
    TModuleHandle ModuleHandle() const { return fHMODULE; }
    /// Whether the module is loaded.
    bool GetPackageLoaded() const { return fHMODULE != 0; }
    /// A ptPackage registration with its plugin object, or a ptLibrary one with its interface.
    bool GetPluginLoaded() const;
    /// psUnknown when the plugin is not created.
    TkxPluginState GetPluginState() const;
    /// The manager of the owning collection, or null.
    TkxPluginManager *GetPluginManager() const;
    /// The plugin object of a ptPackage registration (null when not created). Other kinds raise
    /// EkxPluginException "Operation is not supported for this plugin type.".
    TkxPlugin *GetPluginEx() const;
    /// The plugin interface of a ptLibrary registration. Other kinds raise the same exception.
    void iGetPluginEx(IkxPlugin *&aPlugin) const;
    /// The plugin as an interface, whatever the module kind; null when not created.
    IkxPlugin *PluginIntf() const;
    /// The file name with a folder: as registered when it has one, else in the default plugin
    /// folder, else in the executable's folder; empty when no file name is set.
    QString GetFullFileName() const;
    /// Whether every required module has a registration whose plugin is created. When one does
    /// not, the result is false and aMissing names the first such module.
    bool CheckPluginDependency(QString &aMissing) const;
    QString GetDisplayName() const override;

    // ---- loading (see kxPluginLoading.cpp) ----
    /// Loads the module and reads its description; errors go to the manager's OnError (once:
    /// when a loading operation of the manager runs this, that operation reports them).
    virtual bool LoadPackage();
    /// Creates the plugin and starts it when asked.
    virtual bool LoadPlugin(bool aStartWhenLoaded);
    /// Stops and frees the plugin; the module stays loaded.
    virtual bool UnLoadPlugin();
    /// Frees the plugin and unloads the module. A plugin that refuses to stop keeps its module
    /// loaded and the result is false.
    virtual bool UnLoadPackage();
    /// Starts the created plugin (see IkxPlugin::StartPlugin); false when it is not created or stays
    /// stopped, the reason in Diagnostics().LastError. Errors go to the manager's OnError.
    bool StartPlugin();
    /// Stops the plugin; true when it is stopped afterwards or was never created.
    bool StopPlugin();
    /// Reads the required module names from the loaded module's designed contents.
    void BuildDependency();
    /// The last load, create and start times and the last error of these steps (for a host's
    /// status display; the configuration panel shows them).
    const TkxPluginDiagnostics &Diagnostics() const { return fDiagnostics; }

    /// @{
    /// Stored rules of Name, PluginVersion, PluginAuthor and ModuleSha256: only values set on
    /// purpose are written.
    Q_INVOKABLE bool IsNameStored() const { return !FName.isEmpty(); }
    Q_INVOKABLE bool IsPluginVersionStored() const { return fPluginVersion != QLatin1String("1.0"); }
    Q_INVOKABLE bool IsPluginAuthorStored() const { return !fPluginAuthor.isEmpty(); }
    Q_INVOKABLE bool IsModuleSha256Stored() const { return !fModuleSha256.isEmpty(); }
    /// @}

protected:
    /// Into another registration: the published settings (not the module, plugin or what the
    /// module reported), so that copying a manager or a registration collection works.
    void AssignTo(TPersistent *dest) override;

private:
    friend class TkxPluginManager;
    /// Forgets the plugin without releasing anything (the plugin is being destroyed elsewhere).
    void ForgetPlugin();
    /// Tells the manager that the identifier or the plugin changed.
    void Changed();
    template <typename Body>
    bool GuardedByPlugin(Body &&body);
    /// Runs one load, create or start step: times it into `elapsedNs` and keeps what it raises
    /// as the last error (raised again); a step that returns clears the last error.
    template <typename Step>
    decltype(auto) Diagnosed(qint64 &elapsedNs, Step &&step);
    /// LoadPackage's work, without the error hook.
    bool LoadModule(TkxPluginManager *manager);
    /// Loads the module file and reads its description (the timed part of LoadModule). A library
    /// module the system refuses gives false and the reason in `refused`.
    bool LoadModuleFile(TkxPluginManager *manager, const QString &fullName, QString &refused);
    /// Checks the module file before any of its code runs (see kxModuleChecks.cpp): its location,
    /// its pin and the runtime it was built for. Raises EkxLoadPluginException when it is refused;
    /// true when it is to be loaded through the descriptor that was checked (it is pinned).
    bool CheckModuleFile(TkxPluginManager *manager, TModuleFile &file);
    /// Records why the module is refused and raises EkxLoadPluginException with `aText`.
    [[noreturn]] void RefuseModule(TkxModuleRefusal aWhy, const QString &aText);
    /// LoadPlugin's work once the module is loaded, without the error hook.
    bool CreateAndStart(bool aStartWhenLoaded);
    /// Why the last LoadPackage failed with an error (empty when it did not), also when a hook
    /// chose to ignore the error.
    const QString &LoadError() const { return fLoadError; }

    QString FClassName;
    QString FDescription;
    TModuleHandle fHMODULE = 0;
    QString FFileName;
    QString FName;
    TkxPlugin *FPlugin = nullptr;              // Owned.
    IkxPlugin *FPluginAsInterface = nullptr;   // Owned; destroyed through Free().
    QString fPluginDependency;
    QString FPluginID;
    TkxPluginType FPluginType = ptPackage;
    QString FSubSystemID;
    bool fAutoLoadPlugin = true;
    bool fEnabled = true;
    bool fMandatory = true;
    QString fPluginVersion = QStringLiteral("1.0");
    QString fPluginAuthor;
    QString fModuleSha256;
    bool fDesignTimePlugin = true;
    QString fLoadError;
    TkxPluginDiagnostics fDiagnostics;
};

/// The manager's registrations.
class KXPLUGINHOST_EXPORT TkxPluginRegistrations : public TCollection {
    Q_OBJECT
public:
    /// Registrations of `aPluginManager` (not owned; also the collection's owner for naming).
    explicit TkxPluginRegistrations(TkxPluginManager *aPluginManager);
    /// Removes and destroys every registration (each stops and frees its plugin).
    ~TkxPluginRegistrations() override;

    /// A new registration at the end.
    TkxPluginRegistration *Add();
    /// The registration at `Index`, or null outside 0..Count()-1.
    TkxPluginRegistration *Items(int Index) const;
    /// Copies `Value` into the registration at `Index`.
    void SetItems(int Index, TkxPluginRegistration *Value) { TCollection::SetItems(Index, Value); }
    /// The registration with that collection identifier (not position), or null.
    TkxPluginRegistration *FindItemID(int ID) const;
    /// A new list (owned by the caller): "plugin id=description" per registration, in order.
    std::unique_ptr<TStringList> GetList() const;
    /// The first registration whose file name without folder equals aFileName's, ignoring case.
    TkxPluginRegistration *RegistrationByFileName(const QString &aFileName) const;
    /// Whether a registration of that file name (without folder, ignoring case) exists.
    bool PluginRegistered(const QString &aFileName) const { return RegistrationByFileName(aFileName); }
    /// The first registration whose plugin identifier equals aPluginID ignoring case. Modules that
    /// never described themselves have an empty identifier, so "" finds the first of those.
    TkxPluginRegistration *RegistrationByID(const QString &aPluginID) const;
    /// The manager the registrations belong to.
    TkxPluginManager *PluginManager() const { return FPluginManager; }
    TPersistent *GetOwner() const override;

    /// Forgets the identifier index (a registration's identifier changed).
    void InvalidateIndex() const;

protected:
    void Update(TCollectionItem *item) override;
    void ItemRemoved(TCollectionItem *) override { InvalidateIndex(); }
    void ItemAdded(TCollectionItem *) override { InvalidateIndex(); }

private:
    TkxPluginRegistration *LookUpID(const QString &aPluginID) const;

    TkxPluginManager *FPluginManager;  // Not owned.
    // The first registration of each identifier (case-folded), rebuilt after changes: lookups by
    // identifier happen once per plugin while loading, which would be quadratic otherwise.
    mutable QHash<QString, TkxPluginRegistration *> m_byId;
    // The same winners under their exact spelling, so the usual lookup copies nothing.
    mutable QHash<QString, TkxPluginRegistration *> m_byExactId;
    mutable bool m_byIdValid = false;
    // Lookups also come from worker threads (a handler that sends): the index is built and read
    // under this lock.
    mutable std::mutex m_byIdLock;
    // Names the index's current state, unique across all collections and changes, so that a
    // thread's memo of its last lookup (see RegistrationByID) is valid exactly while it matches.
    mutable std::atomic<std::uint64_t> m_byIdGeneration;
};

/// One module a plugin requires: its file name without folder.
class KXPLUGINHOST_EXPORT TkxRequiredPlugin : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(QString PluginFileName READ PluginFileName WRITE SetPluginFileName)
    Q_PROPERTY(QString PluginID READ PluginID WRITE SetPluginID)
    Q_PROPERTY(QString SubSystemID READ SubSystemID WRITE SetSubSystemID)
    Q_CLASSINFO("kx:stored:Name", "false")
public:
    /// A requirement appended to `collection` (a plugin's TkxRequiredPlugins).
    explicit TkxRequiredPlugin(TCollection *collection) : TCollectionItem(collection) {}

    /// The description.
    QString Name() const { return FDescription; }
    /// @{
    /// A description of the required plugin, for people.
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &value) { FDescription = value; }
    /// @}
    /// File name (without folder) of the required module; the manager loads its registration first.
    QString PluginFileName() const { return FPluginFileName; }
    /// Stores only the name part of the given file name.
    void SetPluginFileName(const QString &value) { FPluginFileName = ExtractFileName(value); }
    /// Identifier of the required plugin, informational.
    const QString &PluginID() const { return FPluginID; }
    /// Sets PluginID.
    void SetPluginID(const QString &value) { FPluginID = value; }
    /// Subsystem of the required plugin, informational.
    const QString &SubSystemID() const { return FSubSystemID; }
    /// Sets SubSystemID.
    void SetSubSystemID(const QString &value) { FSubSystemID = value; }
    /// The description, else the file name, else the class name.
    QString GetDisplayName() const override;

protected:
    void AssignTo(TPersistent *dest) override;

private:
    QString FDescription;
    QString FPluginFileName;
    QString FPluginID;
    QString FSubSystemID;
};

/// The modules a plugin requires, owned by the plugin.
class KXPLUGINHOST_EXPORT TkxRequiredPlugins : public TCollection {
    Q_OBJECT
public:
    /// The requirements of `aPlugin`, which owns them.
    explicit TkxRequiredPlugins(TkxPlugin *aPlugin);
    ~TkxRequiredPlugins() override;

    /// A new requirement at the end.
    TkxRequiredPlugin *Add() { return static_cast<TkxRequiredPlugin *>(TCollection::Add()); }
    /// The item at `Index`; EListError outside the collection.
    TkxRequiredPlugin *Items(int Index) const { return static_cast<TkxRequiredPlugin *>(TCollection::Items(Index)); }
    /// The item with that collection identifier (not position), or null.
    TkxRequiredPlugin *FindItemID(int ID) const { return static_cast<TkxRequiredPlugin *>(TCollection::FindItemID(ID)); }
    /// The plugin whose requirements these are.
    TkxPlugin *Plugin() const { return FPlugin; }
    TPersistent *GetOwner() const override;

private:
    TkxPlugin *FPlugin;  // Not owned.
};

} // namespace kx
