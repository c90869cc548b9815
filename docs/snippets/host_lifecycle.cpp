// Watching the plugins' life cycle: a manager that hears every notification, and the load events.
#include <kxPluginManager.h>

#include <QDebug>

// Reports plugin activity at three points: the manager subclass logs start and stop notifications,
// the load handlers filter and time plugins as they load, and a final pass prints errors kept in
// the registrations, then the event log.
class TWatchingManager : public kx::TkxPluginManager {
public:
    using kx::TkxPluginManager::TkxPluginManager;

    void Notify(const QString &aPluginID, kx::TkxNotificationType aNotification, kx::IkxPlugin *aSender) override
    {
        kx::TkxPluginManager::Notify(aPluginID, aNotification, aSender);  // keeps the registrations right
        if (aNotification == kx::ntStarted)
            qInfo().noquote() << aPluginID << "started";
        else if (aNotification == kx::ntStopped)
            qInfo().noquote() << aPluginID << "stopped";
    }
};

// Call before manager.Loaded(), or the start-up loads run without these handlers. The lambdas
// capture nothing, so they may outlive this call.
void WatchLoading(kx::TkxPluginManager &manager)
{
    manager.OnBeforePluginLoad = [](kx::TObject *, const QString &, const QString &, const QString &aName,
                                    const QString &, bool &aAllowLoadPlugin) {
        // Overwrites whatever the flag held: the exact, case-sensitive name gives false, any other
        // name true.
        aAllowLoadPlugin = aName != "Experimental";  // skip one plugin at start-up
    };
    manager.OnAfterPluginLoad = [](kx::TObject *, const QString &, kx::TkxPluginRegistration *aPluginReg) {
        const kx::TkxPluginDiagnostics &d = aPluginReg->Diagnostics();
        // Nanoseconds to microseconds: 250000 prints as 250.
        qInfo().noquote() << aPluginReg->FileName() << "created in" << d.CreateNs / 1000 << "us";
    };
}

// What went wrong for each registration, after Loaded().
void PrintFailures(const kx::TkxPluginManager &manager)
{
    // A registration that is not loaded but has an empty LastError is passed over silently.
    kx::TkxPluginRegistrations *regs = manager.RegisteredPlugins();
    for (int i = 0; i < regs->Count(); ++i) {
        kx::TkxPluginRegistration *reg = regs->Items(i);
        if (!reg->GetPluginLoaded() && !reg->Diagnostics().LastError.isEmpty())
            qWarning().noquote() << reg->FileName() << reg->Diagnostics().LastError;
    }
    for (const QString &line : manager.GetPluginEventLog()->Snapshot())
        qInfo().noquote() << line;
}
