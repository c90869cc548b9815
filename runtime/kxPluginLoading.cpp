// Loading and unloading: modules, plugins, and the manager's operations over all registrations.

#include "kxPluginManager.h"

#include "kxDependencyOrder.h"
#include "kxFormReader.h"
#include "kxGuard.h"
#include "kxModule.h"
#include "kxPlugin.h"
#include "kxPluginModule.h"

#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <optional>
#include <utility>

namespace kx {

namespace {

// A module may say which kind it was built as; a registration of the other kind would
// misread the pointer kx_CreatePlugin returns, so the mismatch is refused with a clear error.
constexpr const char *kModuleKindExport = "kx_ModuleKind";

QString KindName(TkxPluginType kind)
{
    return kind == ptLibrary ? QStringLiteral("library") : QStringLiteral("package");
}

TkxPluginType KindFromExtension(const QString &fileName)
{
    return ExtractFileExt(fileName).compare(QLatin1String(".dll"), Qt::CaseInsensitive) == 0 ? ptLibrary
                                                                                           : ptPackage;
}

void LogToManager(TkxPluginManager *manager, const QString &id, const QString &message)
{
    if (manager)
        manager->GetPluginEventLog()->Add(id, message);
}

// Runs code of a module. What it raises is raised again as an exception that owns everything it
// needs: the module may be unloaded before the exception is looked at (a manager destroyed while
// it unwinds unloads its modules).
template <typename Call>
decltype(auto) InModule(Call &&call)
{
    try {
        return call();
    } catch (const std::exception &e) {
        detail::RaiseOwnedCopy(e);
    }
}

// Unloads a module that is being refused; the refusal is the error to report, not a failure to
// unload.
void DropModule(TModuleHandle handle, TkxPluginType kind)
{
    try {
        if (kind == ptPackage)
            kx::UnloadPackage(handle);
        else
            kx::FreeLibrary(handle);
    } catch (const std::exception &) {
    }
}

} // namespace

// ---- TkxPluginRegistration --------------------------------------------------------------------

// The plugin's hook applies only while a plugin object exists, so it is looked up when an error
// happens (the body may have created or freed the plugin meanwhile).
template <typename Body>
bool TkxPluginRegistration::GuardedByPlugin(Body &&body)
{
    return RunGuardedWith(this, [this] { return FPlugin ? &FPlugin->OnError : nullptr; }, true,
                          std::forward<Body>(body));
}

template <typename Step>
decltype(auto) TkxPluginRegistration::Diagnosed(qint64 &elapsedNs, Step &&step)
{
    QElapsedTimer timer;
    timer.start();
    try {
        decltype(auto) result = step();
        elapsedNs = timer.nsecsElapsed();
        fDiagnostics.LastError.clear();
        return result;
    } catch (const std::exception &e) {
        elapsedNs = timer.nsecsElapsed();
        fDiagnostics.LastError = ExceptionMessage(e);
        throw;
    }
}

bool TkxPluginRegistration::LoadPackage()
{
    TkxPluginManager *manager = GetPluginManager();
    fLoadError.clear();
    const auto load = [&]() -> bool {
        try {
            return LoadModule(manager);
        } catch (const std::exception &e) {
            // With load errors ignored the event log keeps the only trace of the failure.
            fLoadError = ExceptionMessage(e);
            fDiagnostics.LastError = fLoadError;
            LogToManager(manager, FPluginID,
                         QStringLiteral("Module %1 could not be loaded: %2").arg(GetFullFileName(), fLoadError));
            throw;
        }
    };
    // A loading operation of the manager that runs this reports the failure itself, once.
    if (manager && manager->m_loadReportedFor == this)
        return load();
    return RunGuarded(this, manager ? manager->OnError : TkxErrorEvent(), true, load);
}

bool TkxPluginRegistration::LoadModule(TkxPluginManager *manager)
{
    if (!fEnabled)
        return false;
    if (fHMODULE)
        return true;
    std::optional<TSetMemberGuard<TkxPluginManagerState, TkxPluginManagerType>> state;
    if (manager)
        state.emplace(manager->fPluginManagerState, pmsPackageLoading);
    const QString fullName = GetFullFileName();
    fDiagnostics.Refusal = TkxModuleRefusal::None;
    if (!FileExists(fullName))
        throw EkxLoadPluginException(LoadResString(KXPLG_ERR_FILENOTFOUND), {fullName});
    // A kind left to detection is the one the extension gives.
    if (FPluginType == ptAutoDetect)
        FPluginType = KindFromExtension(FFileName);
    fHMODULE = 0;
    QString refused;  // why the system could not load a library module (no error is raised then)
    const bool loaded = Diagnosed(fDiagnostics.LoadModuleNs, [&] {
        TkxPluginManager::CrashNote note(manager, this, "loading");
        return LoadModuleFile(manager, fullName, refused);
    });
    if (!refused.isEmpty())
        fDiagnostics.LastError = refused;
    return loaded;
}

bool TkxPluginRegistration::LoadModuleFile(TkxPluginManager *manager, const QString &fullName, QString &refused)
{
    // Opened once: what is checked (where it lies, what it was built for, its pin) is what is loaded.
    TModuleFile file(fullName);
    const bool throughDescriptor = CheckModuleFile(manager, file);
    const TModuleHandle handle = FPluginType == ptPackage ? kx::LoadPackage(file, throughDescriptor)
                                                          : kx::LoadLibrary(file, throughDescriptor);
    if (!handle) {
        refused = QStringLiteral("Library %1 could not be loaded: %2").arg(fullName, LastModuleError());
        LogToManager(manager, FPluginID, refused);
        return false;
    }
    if (const auto *kind = static_cast<const int *>(GetProcAddress(handle, kModuleKindExport))) {
        const TkxPluginType built = *kind == ptLibrary ? ptLibrary : ptPackage;
        if (built != FPluginType) {
            // Refused modules are not kept: a later LoadPlugin would misread what the module
            // creates (an object taken for an interface, or the reverse).
            DropModule(handle, FPluginType);
            throw EkxLoadPluginException(QStringLiteral("Module \"%s\" is a %s module but is registered as a %s module."),
                                         {fullName, KindName(built), KindName(FPluginType)});
        }
    }
    fHMODULE = handle;
    if (manager && manager->PluginInitSettings()->DLLFormHookup()) {
        if (auto hook = reinterpret_cast<TkxProcFormHookUp>(GetProcAddress(handle, "kx_DLLFormHookUp"))) {
            const QString atomName =
                Format(QStringLiteral("ControlOfs%.8X%.8X"),
                       {std::uint64_t(ModuleOfAddress(reinterpret_cast<const void *>(&LogToManager))),
                        GetCurrentThreadId()});
            InModule([&] { hook(&Application(), nullptr, GlobalFindAtom(atomName)); });
        }
    }
    if (auto info = reinterpret_cast<TkxProcGetPluginInfo>(GetProcAddress(handle, "kx_GetPluginInfo"))) {
        QString id, subsystem, description, className;
        InModule([&] { info(id, subsystem, description, className); });
        // Kept after the module is unloaded, so never the module's own static text.
        SetModuleInfo(DetachedCopy(id), DetachedCopy(subsystem), DetachedCopy(description), DetachedCopy(className));
        BuildDependency();
    }
    return fHMODULE != 0;
}

void TkxPluginRegistration::BuildDependency()
{
    fPluginDependency.clear();
    if (!fHMODULE || FClassName.isEmpty())
        return;
    const QByteArray data = LoadResource(fHMODULE, RT_RCDATA, FClassName.toUpper());
    const QString text = QString::fromUtf8(data);
    const QString head = Trim(text).left(9);
    if (!StartsText(QStringLiteral("object"), head) && !StartsText(QStringLiteral("inherited"), head))
        return;  // not designed contents in text form: no requirements to read
    // Most plugins require none: their text is not parsed here at all. A package module has
    // registered the same text for its class, whose parse its plugin's creation then reuses.
    if (!text.contains(QLatin1String("RequiredPlugins"), Qt::CaseInsensitive))
        return;
    const std::shared_ptr<const TFormObject> form = ParsedFormText(FClassName, data);
    const TFormProperty *required = form->Property(QStringLiteral("RequiredPlugins"));
    if (!required || required->value.kind != TFormValue::Collection)
        return;
    QStringList names;
    for (const TFormItem &item : required->value.items) {
        for (const TFormProperty &p : item.properties) {
            if (p.name.compare(QLatin1String("PluginFileName"), Qt::CaseInsensitive) == 0 &&
                p.value.kind == TFormValue::String) {
                const QString name = Trim(ExtractFileName(p.value.text));
                if (!name.isEmpty())
                    names.append(name);
            }
        }
    }
    fPluginDependency = Trim(names.join(QLatin1Char(';')));
}

bool TkxPluginRegistration::LoadPlugin(bool aStartWhenLoaded)
{
    return GuardedByPlugin([&]() -> bool {
        if (!fEnabled || !fHMODULE)
            return GetPluginLoaded();
        try {
            return CreateAndStart(aStartWhenLoaded);
        } catch (const std::exception &e) {
            fDiagnostics.LastError = ExceptionMessage(e);
            throw;
        }
    });
}

bool TkxPluginRegistration::CreateAndStart(bool aStartWhenLoaded)
{
    if (GetPluginLoaded())
        throw EkxLoadPluginException(LoadResString(KXPLG_ERR_PLGINITIALIZED));
    TkxPluginManager *manager = GetPluginManager();
    std::optional<TSetMemberGuard<TkxPluginManagerState, TkxPluginManagerType>> state;
    if (manager)
        state.emplace(manager->fPluginManagerState, pmsPluginLoading);
    bool allow = true;
    if (manager && manager->OnBeforePluginLoad)
        manager->OnBeforePluginLoad(manager, FPluginID, FSubSystemID, Name(), FFileName, allow);
    if (!allow)
        return false;
    QString missing;
    if (!CheckPluginDependency(missing))
        throw EkxPluginException(LoadResString(KXPLG_ERR_DEPEND_REQ), {missing, FClassName});
    if (auto create = reinterpret_cast<TkxProcCreatePlugin>(GetProcAddress(fHMODULE, "kx_CreatePlugin"))) {
        void *created = Diagnosed(fDiagnostics.CreateNs, [&] {
            TkxPluginManager::CrashNote note(manager, this, "creating");
            return InModule([&] { return create(manager); });
        });
        if (FPluginType != ptLibrary) {
            FPlugin = static_cast<TkxPlugin *>(created);
            if (FPlugin)
                FPlugin->SetPluginLocation(FFileName);
        } else {
            FPluginAsInterface = static_cast<IkxPlugin *>(created);
            if (FPluginAsInterface)
                FPluginAsInterface->SetPluginLocation(FFileName);
        }
    }
    Changed();
    if (aStartWhenLoaded)
        StartPlugin();
    if (manager && manager->OnAfterPluginLoad)
        manager->OnAfterPluginLoad(manager, FPluginID, this);
    return GetPluginLoaded();
}

bool TkxPluginRegistration::StartPlugin()
{
    return GuardedByPlugin([&]() -> bool {
        if (!GetPluginLoaded())
            return false;
        const bool wasStopped = GetPluginState() == psStopped;
        const bool started = Diagnosed(fDiagnostics.StartNs, [&] {
            TkxPluginManager::CrashNote note(GetPluginManager(), this, "starting");
            return FPluginType == ptPackage ? FPlugin->StartPlugin() : FPluginAsInterface->StartPlugin();
        });
        // A plugin discards what its start handlers raise and stays stopped; the host still
        // learns why, as far as the plugin can tell.
        if (!started && wasStopped) {
            const QString why = FPlugin ? FPlugin->LastTransitionError() : QString();
            fDiagnostics.LastError = why.isEmpty() ? QStringLiteral("Plugin did not start.")
                                                   : QStringLiteral("Plugin did not start: %1").arg(why);
        }
        return started;
    });
}

bool TkxPluginRegistration::StopPlugin()
{
    return GuardedByPlugin([&]() -> bool {
        if (!GetPluginLoaded())
            return true;
        return FPluginType == ptPackage ? FPlugin->StopPlugin() : FPluginAsInterface->StopPlugin();
    });
}

bool TkxPluginRegistration::UnLoadPlugin()
{
    return GuardedByPlugin([&]() -> bool {
        if (StopPlugin()) {
            TkxPluginManager *manager = GetPluginManager();
            if (TkxPlugin *plugin = FPlugin) {
                if (manager)
                    manager->BeforePluginFreed(plugin);
                FPlugin = nullptr;
                plugin->Free();
            }
            if (IkxPlugin *plugin = FPluginAsInterface) {
                if (manager)
                    manager->BeforePluginFreed(plugin);
                FPluginAsInterface = nullptr;
                try {
                    plugin->Free();
                } catch (...) {
                    // A library plugin's failure while freeing itself is not the host's to handle.
                }
            }
            Changed();
        }
        return !FPlugin && !FPluginAsInterface;
    });
}

bool TkxPluginRegistration::UnLoadPackage()
{
    if (!fHMODULE)
        return true;
    TkxPluginManager *manager = GetPluginManager();
    bool allow = true;
    if (manager && manager->OnBeforePluginUnLoad)
        manager->OnBeforePluginUnLoad(manager, this, allow);
    if (!allow)
        return false;
    if (FPlugin || FPluginAsInterface)
        UnLoadPlugin();
    // A module is never unloaded under a live plugin: its code would vanish beneath it.
    if (FPlugin || FPluginAsInterface)
        return false;
    GuardedByPlugin([&]() -> bool {
        const TModuleHandle handle = fHMODULE;
        const TkxPluginType kind = FPluginType;
        fHMODULE = 0;
        if (kind == ptPackage)
            kx::UnloadPackage(handle);
        else if (!kx::FreeLibrary(handle))
            LogToManager(manager, FPluginID, QStringLiteral("Library %1 could not be unloaded: %2")
                                                 .arg(FFileName, LastModuleError()));
        if (manager && manager->OnAfterPluginUnLoad)
            manager->OnAfterPluginUnLoad(manager, FPluginID);
        return true;
    });
    return fHMODULE == 0;
}

// ---- TkxPluginManager -------------------------------------------------------------------------

bool TkxPluginManager::LoadModuleOf(TkxPluginRegistration *reg, QString *errorMsg)
{
    if (FailedInLoadRun(reg))
        return false;
    const bool loaded = Guarded(LoadRaiseStart(), [&] {
        const TkxPluginRegistration *outer = std::exchange(m_loadReportedFor, reg);
        const auto restore = qScopeGuard([&] { m_loadReportedFor = outer; });
        return reg->LoadPackage();
    }, errorMsg);
    if (!loaded && m_loadRuns > 0 && reg->Enabled())
        m_failedLoads.append(reg);
    return loaded;
}

bool TkxPluginManager::FailedInLoadRun(const TkxPluginRegistration *reg) const
{
    return m_loadRuns > 0 && std::any_of(m_failedLoads.cbegin(), m_failedLoads.cend(),
                                         [reg](const QPointer<TkxPluginRegistration> &p) { return p == reg; });
}

bool TkxPluginManager::LoadPackages(QString &aErrorMsg)
{
    DirectoryBatch batch(*this);
    LoadRun run(*this);
    aErrorMsg.clear();
    auto state = StateGuard(pmsPackagesLoading);
    // Each module is loaded under its own guard. A failure the host chose to ignore (by the
    // setting, or by a hook that cleared aRaise) does not keep the other modules from loading and
    // their plugins from being created; the result still reports it.
    bool result = true;
    bool goOn = true;
    for (int i = 0; i < FRegisteredPlugins->Count() && goOn; ++i) {
        TkxPluginRegistration *reg = FRegisteredPlugins->Items(i);
        if (!reg->Enabled() || CrashSkipped(reg))
            continue;
        const bool loaded = LoadModuleOf(reg, &aErrorMsg);
        FlushPluginDirectory();  // worker threads that post see each module as it arrives
        if (loaded)
            continue;
        result = false;
        // Here an error was raised and ignored (by a hook of either report, or by the setting);
        // a module that did not load without raising stops the run unless errors are ignored.
        const QString error = reg->LoadError();
        if (!error.isEmpty())
            aErrorMsg = error;
        goOn = !error.isEmpty() || fPluginInitSettings->IgnorePluginLoadError();
    }
    if (goOn)
        result = LoadPlugins() && result;
    return result;
}

bool TkxPluginManager::LoadPlugins()
{
    DirectoryBatch batch(*this);
    return Guarded(LoadRaiseStart(), [&]() -> bool {
        auto state = StateGuard(pmsPluginsLoading);
        bool result = true;
        std::vector<TkxDependencyEntry> entries;
        std::vector<TkxPluginRegistration *> pending;
        for (int i = 0; i < FRegisteredPlugins->Count(); ++i) {
            TkxPluginRegistration *reg = FRegisteredPlugins->Items(i);
            if (!reg->Enabled())
                continue;
            entries.push_back({reg->FileName(), reg->PluginDependencies()});
            pending.push_back(reg);
        }
        const TkxDependencyOrder order = OrderByDependencies(entries);
        if (!order.Complete()) {
            fPluginEventLog->Add(PLUGINID_MANAGER, QStringLiteral("Load order: ") + order.Problem);
            throw EkxPluginException(LoadResString(KXPLG_ERR_CIRCREF));
        }
        if (OnBeforeLoading)
            OnBeforeLoading(this);
        // The first registration of each file name answers for that name.
        QHash<QString, TkxPluginRegistration *> byName;
        for (int i = FRegisteredPlugins->Count() - 1; i >= 0; --i) {
            TkxPluginRegistration *reg = FRegisteredPlugins->Items(i);
            byName.insert(ExtractFileName(reg->FileName()).toCaseFolded(), reg);
        }
        bool anyLoaded = false;
        for (int index : order.Order) {
            TkxPluginRegistration *reg = byName.value(ExtractFileName(entries[index].FileName).toCaseFolded());
            if (!reg)
                continue;
            if (!fPluginManagerState.Contains(pmsPackageLoading) || (reg->Enabled() && reg->AutoLoadPlugin())) {
                // Registrations share an identifier when their modules did not describe
                // themselves (or describe the same plugin): the identifier would always find the
                // first of them, so the others are loaded as themselves.
                const bool byID = FRegisteredPlugins->RegistrationByID(reg->PluginID()) == reg;
                if (byID ? LoadPlugin(reg->PluginID()) : LoadRegistration(reg))
                    anyLoaded = true;
                else
                    result = false;
                FlushPluginDirectory();
            }
        }
        if (anyLoaded && fMenuLinkSettings->AutoMerge() && fMenuLinkSettings->MainMenu())
            fMenuLinkSettings->RelinkMenuItems();
        if (OnAfterLoading)
            OnAfterLoading(this);
        return result;
    });
}

bool TkxPluginManager::LoadPlugin(const QString &aPluginID)
{
    return LoadRegistration(FRegisteredPlugins->RegistrationByID(aPluginID));
}

bool TkxPluginManager::LoadRegistration(TkxPluginRegistration *reg)
{
    if (!reg || !reg->Enabled() || CrashSkipped(reg))
        return false;
    if (reg->GetPluginLoaded())
        return true;
    if (!reg->GetPackageLoaded() && !LoadModuleOf(reg))
        return false;
    return Guarded(LoadRaiseStart(), [&] { return reg->LoadPlugin(true); });
}

bool TkxPluginManager::UnloadPlugin(const QString &aPluginID)
{
    return Guarded(true, [&]() -> bool {
        TkxPluginRegistration *reg = FRegisteredPlugins->RegistrationByID(aPluginID);
        return reg ? reg->UnLoadPlugin() : false;
    });
}

bool TkxPluginManager::UnLoadPlugins()
{
    if (FRegisteredPlugins->Count() == 0)
        return true;
    DirectoryBatch batch(*this);
    bool result = true;
    for (int i = FRegisteredPlugins->Count() - 1; i >= 0; --i) {
        // Handlers run while messages are processed may have removed registrations.
        if (i >= FRegisteredPlugins->Count())
            continue;
        if (!FRegisteredPlugins->Items(i)->UnLoadPlugin())
            result = false;
        FlushPluginDirectory();
        Application().ProcessMessages();
    }
    return result;
}

bool TkxPluginManager::UnLoadPackages(QString &aErrorMsg)
{
    DirectoryBatch batch(*this);
    return Guarded(true, [&]() -> bool {
        if (FRegisteredPlugins->Count() > 0) {
            UnLoadPlugins();
            for (int i = FRegisteredPlugins->Count() - 1; i >= 0; --i)
                if (i < FRegisteredPlugins->Count())
                    FRegisteredPlugins->Items(i)->UnLoadPackage();
        }
        return true;
    }, &aErrorMsg);
}

void TkxPluginManager::StartPlugin(const QString &aPluginID)
{
    if (TkxPluginRegistration *reg = FRegisteredPlugins->RegistrationByID(aPluginID))
        reg->StartPlugin();
}

void TkxPluginManager::StopPlugin(const QString &aPluginID)
{
    if (TkxPluginRegistration *reg = FRegisteredPlugins->RegistrationByID(aPluginID))
        reg->StopPlugin();
}

void TkxPluginManager::RestartPlugin(const QString &aPluginID)
{
    if (TkxPluginRegistration *reg = FRegisteredPlugins->RegistrationByID(aPluginID))
        if (TkxPlugin *plugin = reg->GetPluginEx())
            plugin->Restart();
}

void TkxPluginManager::FreeOrphanPlugins()
{
    // Plugins this manager owns that no registration holds (one made with CreateEx(manager), one
    // that refused to stop and was then unregistered) would otherwise be destroyed by the
    // component destructor after this manager's own part is gone, and report to it from there.
    // They go first and while their modules are still loaded, the last made first.
    for (int i = ComponentCount() - 1; i >= 0; --i) {
        if (i >= ComponentCount())
            continue;  // freeing one may free others
        auto *plugin = qobject_cast<TkxPlugin *>(Components(i));
        if (!plugin)
            continue;
        bool held = false;
        for (int r = 0; r < FRegisteredPlugins->Count() && !held; ++r)
            held = FRegisteredPlugins->Items(r)->FPlugin == plugin;
        if (held)
            continue;
        BeforePluginFreed(plugin);
        plugin->Free();
    }
}

void TkxPluginManager::FreeRemainingPlugins()
{
    // Plugins that refused to stop are still alive; the manager owns them and goes away now.
    for (int i = FRegisteredPlugins->Count() - 1; i >= 0; --i) {
        TkxPluginRegistration *reg = FRegisteredPlugins->Items(i);
        if (TkxPlugin *plugin = reg->FPlugin) {
            BeforePluginFreed(plugin);
            reg->FPlugin = nullptr;
            plugin->Free();
        }
        if (IkxPlugin *plugin = reg->FPluginAsInterface) {
            BeforePluginFreed(plugin);
            reg->FPluginAsInterface = nullptr;
            try {
                plugin->Free();
            } catch (...) {
            }
        }
    }
    RefreshPluginDirectory();  // the plugins were let go of without their registrations' notice
}

} // namespace kx
