/*
 * Times plugin loading and logs load errors by wrapping three of the manager's event handlers. The
 * before-load wrapper notes the module and the clock, the after-load wrapper turns that into a
 * duration, and the error wrapper writes to the manager's event log. All three share m_loading,
 * which is empty whenever no load is being watched. The wrappers keep copies of the handlers found
 * at construction and call them, so the host's handlers must be assigned first.
 */
#include "kxPluginLoadMonitor.h"

namespace kx {

namespace {
// Storing and looking up both go through this key, so "/opt/x/A.bpl" and "a.bpl" meet in one
// entry.
QString Key(const QString &fileName) { return ExtractFileName(fileName).toCaseFolded(); }
} // namespace

TkxPluginLoadMonitor *TkxPluginLoadMonitor::Attach(TkxPluginManager *aManager)
{
    if (!aManager)
        return nullptr;
    // A second monitor would wrap the first one's handlers and log errors twice.
    if (TkxPluginLoadMonitor *existing = Of(aManager))
        return existing;
    return new TkxPluginLoadMonitor(aManager);
}

TkxPluginLoadMonitor *TkxPluginLoadMonitor::Of(const TkxPluginManager *aManager)
{
    // The constructor makes the manager the monitor's parent, so the child list serves as the
    // registry and nothing else has to be kept in step.
    return aManager ? aManager->findChild<TkxPluginLoadMonitor *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TkxPluginLoadMonitor::TkxPluginLoadMonitor(TkxPluginManager *aManager) : QObject(aManager), m_manager(aManager)
{
    m_clock.start();
    const TkxBeforeLoadPluginEvent before = aManager->OnBeforePluginLoad;
    aManager->OnBeforePluginLoad = [this, before](TObject *Sender, const QString &aPluginID,
                                                  const QString &aSubSystemID, const QString &aName,
                                                  const QString &aFileName, bool &aAllowLoadPlugin) {
        if (before)
            before(Sender, aPluginID, aSubSystemID, aName, aFileName, aAllowLoadPlugin);
        // The clock starts once the host's handler has decided.
        m_loading = aAllowLoadPlugin ? aFileName : QString();
        m_loadingSince = m_clock.nsecsElapsed();
    };
    const TkxAfterLoadPluginEvent after = aManager->OnAfterPluginLoad;
    aManager->OnAfterPluginLoad = [this, after](TObject *Sender, const QString &aPluginID,
                                                TkxPluginRegistration *aPluginReg) {
        // Recorded only if the finished module is the one whose start was noted. A start at
        // 2,000,000 ns and an end at 14,500,000 ns give 12.5 ms.
        if (aPluginReg && !m_loading.isEmpty() && SameFileName(aPluginReg->FileName(), m_loading))
            m_times.insert(Key(m_loading), (m_clock.nsecsElapsed() - m_loadingSince) / 1e6);
        // Cleared before the host's handler runs, so that an error raised there is not blamed on
        // this module.
        m_loading.clear();
        if (after)
            after(Sender, aPluginID, aPluginReg);
    };
    const TkxErrorEvent onError = aManager->OnError;
    aManager->OnError = [this, onError](TObject *Sender, const std::exception &aException,
                                        const QString &aErrorText, bool &aRaise) {
        // Logged first, so the entry exists even if the host's handler throws.
        LogError(Sender, aErrorText);
        if (onError)
            onError(Sender, aException, aErrorText, aRaise);
    };
}

void TkxPluginLoadMonitor::LogError(TObject *Sender, const QString &aErrorText)
{
    // A registration reports its module's errors itself; errors while a plugin is created and
    // started reach the manager's hook and belong to the module being loaded. An error raised
    // again passes the hook once more, with neither: it is logged once.
    QString file = m_loading;
    if (const auto *reg = qobject_cast<const TkxPluginRegistration *>(Sender))
        file = reg->FileName();
    m_loading.clear();
    if (file.isEmpty())
        return;
    const TkxPluginRegistration *reg = m_manager->RegisteredPlugins()->RegistrationByFileName(file);
    m_manager->GetPluginEventLog()->Add(reg ? reg->PluginID() : QString(),
                                        ExtractFileName(file) + QStringLiteral(": ") + aErrorText);
}

double TkxPluginLoadMonitor::LoadMilliseconds(const QString &aFileName) const
{
    return m_times.value(Key(aFileName), -1);
}

} // namespace kx
