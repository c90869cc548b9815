#pragma once
// Copies of the listener fixture module registered with a manager, and the data object the
// listeners report every message to.

#include "kxPMMessagePool.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"
#include "kxTestSupport.h"

#include <QFile>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <set>

namespace kxtest {

inline QString ListenerFixtures()
{
    return QStringLiteral(KX_FIXTURE_DIR "/");
}

/// The plugin identifier of the listener copy named `stem`.
inline QString IdOf(const QString &stem)
{
    return QStringLiteral("{LISTENER-%1}").arg(stem);
}

/// The data object the listeners report to. Thread-safe: workers call it.
class Recorder : public QObject {
    Q_OBJECT
public:
    /// "receiver<-sender:id:text" per message; answers 0 (confirm), 1 (false) or 2 (raise).
    Q_INVOKABLE int Record(const QString &receiver, const QString &sender, const QString &id, const QString &text)
    {
        std::unique_lock guard(lock);
        seen.append(QStringLiteral("%1<-%2:%3:%4").arg(receiver, sender, id, text));
        threads.insert(QThread::currentThreadId());
        if (raiseFirst > 0) {
            --raiseFirst;
            return 2;
        }
        if (block) {
            inHandler = true;
            ++inside;
            released.wait(guard, [this] { return !block; });
            --inside;
            inHandler = inside > 0;
        }
        return answer;
    }
    QStringList Seen() const
    {
        std::lock_guard guard(lock);
        return seen;
    }
    int Count() const
    {
        std::lock_guard guard(lock);
        return int(seen.size());
    }
    bool InHandler() const
    {
        std::lock_guard guard(lock);
        return inHandler;
    }
    /// Handlers waiting in Record now.
    int Inside() const
    {
        std::lock_guard guard(lock);
        return inside;
    }
    void Release()
    {
        std::lock_guard guard(lock);
        block = false;
        released.notify_all();
    }
    /// The threads the messages arrived on.
    std::set<Qt::HANDLE> Threads() const
    {
        std::lock_guard guard(lock);
        return threads;
    }
    mutable std::mutex lock;
    std::condition_variable released;
    QStringList seen;
    std::set<Qt::HANDLE> threads;
    int answer = 0;
    int raiseFirst = 0;
    bool block = false;
    bool inHandler = false;
    int inside = 0;
};

/// Copies of the listener modules under the given names ("A.bpl" a package, "C.dll" a library),
/// registered with a manager whose pool runs rounds back to back.
class Listeners {
public:
    explicit Listeners(const QStringList &names)
    {
        manager.SetUnregisterDelay(0);
        manager.MessagePool()->SetRoundPause(0);
        for (const QString &name : names) {
            const bool library = name.endsWith(QLatin1String(".dll"));
            const QString file = dir.File(name);
            QFile::copy(ListenerFixtures() + (library ? "ListenerLib.dll" : "Listener.bpl"), file);
            manager.RegisteredPlugins()->Add()->SetFileName(file);
        }
        manager.MessagePool()->OnMessageDone = [this](const kx::TkxPMMessage &m, kx::TkxPMMessageFate fate) {
            fates.append({m.PluginID, fate});
        };
    }
    /// The start-up sequence with pimRegisterAndLoad.
    void Load()
    {
        manager.PluginInitSettings()->SetPluginInitMode(kx::pimRegisterAndLoad);
        manager.Loaded();
    }
    kx::TkxPlugin *Plugin(const QString &stem) const { return manager.PluginByID(IdOf(stem)); }
    int CountFate(kx::TkxPMMessageFate fate) const
    {
        return int(std::count_if(fates.begin(), fates.end(), [fate](const auto &f) { return f.second == fate; }));
    }
    TempFolder dir;
    // Declared before the manager: the manager's destruction still reports messages into it.
    QList<std::pair<QString, kx::TkxPMMessageFate>> fates;
    kx::TkxPluginManager manager;
};

} // namespace kxtest
