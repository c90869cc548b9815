#pragma once
/// \file
/// TkxPluginLoadMonitor: watches a manager's plugin loading for the configuration panel's status
/// column.

#include "kxPluginHostWidgetsExport.h"
#include "kxPluginManager.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

namespace kx {

/// Records, for each plugin the manager creates, how long it took from the start of its creation
/// until it had started, and adds the errors raised while a module or plugin was being loaded to
/// the manager's event log as "<module file name>: <error text>", where the panel's status column
/// finds them.
///
/// Attach it after the host has assigned its own OnBeforePluginLoad, OnAfterPluginLoad and
/// OnError handlers and before the manager loads: it wraps those handlers (they still run, and
/// decide as before). A handler assigned later replaces the wrapper and ends the watching of that
/// event. The monitor lives as long as the manager.
class KXPLUGINHOSTWIDGETS_EXPORT TkxPluginLoadMonitor : public QObject {
    Q_OBJECT
public:
    /// The monitor of `aManager`, created on the first call.
    static TkxPluginLoadMonitor *Attach(TkxPluginManager *aManager);
    /// The monitor of `aManager`, or null when none is attached.
    static TkxPluginLoadMonitor *Of(const TkxPluginManager *aManager);

    /// Milliseconds the plugin of module `aFileName` (compared by name without folder, ignoring
    /// case) took to be created and started the last time; negative when unknown.
    double LoadMilliseconds(const QString &aFileName) const;

private:
    explicit TkxPluginLoadMonitor(TkxPluginManager *aManager);
    void LogError(TObject *Sender, const QString &aErrorText);

    TkxPluginManager *m_manager;        // Not owned; owns this monitor.
    QElapsedTimer m_clock;
    QString m_loading;                  // module whose plugin is being created, or empty
    qint64 m_loadingSince = 0;          // m_clock's nanoseconds when that began
    QHash<QString, double> m_times;     // case-folded module name -> milliseconds
};

} // namespace kx
