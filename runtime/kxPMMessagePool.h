#pragma once
// The manager's pool of posted messages and the worker threads that deliver them.

#include "kxPluginHostExport.h"
#include "kxPluginManagerIntf.h"
#include "kxSysUtils.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kx {

class TkxPluginManager;

/// The window-message number of the pool's rounds (posted as a QEvent of this type).
inline constexpr int WM_PMPOOL_RUNNEXT = 38467;

/// One queued message. The data object is never owned: destroying a message forgets it.
class KXPLUGINHOST_EXPORT TkxPMMessage {
public:
    TkxPMMessage();

    /// A new GUID in registry form, unique to this message.
    const QString &MessageUniqueID() const { return FMessageUniqueID; }
    bool InProgress() const { return FInProgress; }
    QString PluginID;        ///< the target; PLUGINID_NONE initially
    QString SenderPluginID;
    QString MessageID;       ///< PLUGINID_NONE initially
    QString MessageText;
    TObject *MessageData = nullptr;  // Not owned.
    /// Local date and time when the message was created.
    TDateTime TimeStamp() const;
    /// Whole seconds the message has waited (measured on a steady clock).
    std::int64_t WaitedSeconds() const;

private:
    friend class TkxPMMessagePool;
    QString FMessageUniqueID;
    bool FInProgress = false;
    qint64 FCreatedMs;  // milliseconds since the epoch; made local only when asked for
    std::chrono::steady_clock::time_point FQueued;
};

/// What became of a message when it left the pool.
enum class TkxPMMessageFate { Delivered, Expired, Discarded };

/// The queue of posted messages. Rounds run on the main thread, one message per round, with a
/// pause between rounds (100 ms by default, a timer, never a sleep): a message for the manager is
/// handled in place; a message for a running plugin is delivered on a new worker thread; a message
/// whose target is not loaded or not running waits and is dropped once it has waited more than
/// MessageExpiredInterval whole seconds. A delivery that raises is retried in a later round.
///
/// AddMessage may be called from any thread. The pool never lets a worker outlive the plugin it
/// delivers to: WaitForDeliveries blocks (processing main-thread events) until deliveries in
/// progress to a plugin have finished, and destroying the pool waits for every worker.
class KXPLUGINHOST_EXPORT TkxPMMessagePool : public QObject {
    Q_OBJECT
public:
    explicit TkxPMMessagePool(TkxPluginManager *aOwner);
    /// Waits for running deliveries, then frees every queued message (data objects untouched).
    ~TkxPMMessagePool() override;

    /// Queues a message and triggers a round.
    void AddMessage(const QString &aSenderPluginID, const QString &aPluginID, const QString &aMessageID,
                    const QString &aMessageText, TObject *aData);
    /// Removes the message with that unique identifier; an unknown identifier changes nothing.
    void Delete(const QString &aMessageUID);
    /// Position of the message with that unique identifier (ignoring case), -1 when none.
    int FindByMessageID(const QString &aMessageUID) const;
    int Count() const;
    /// A copy of the queued messages (for inspection).
    std::vector<TkxPMMessage> Snapshot() const;

    void Suspend();
    /// Clears the suspended flag and triggers a round.
    void Resume();
    bool Suspended() const;
    /// Triggers a round when not suspended and not empty.
    void ProcessNext();

    int MessageExpiredInterval() const;
    void SetMessageExpiredInterval(int seconds);
    /// Milliseconds between rounds (default 100); 0 runs rounds back to back.
    int RoundPause() const;
    void SetRoundPause(int ms);

    /// Blocks until no delivery to `aPlugin` is in progress, processing main-thread events.
    void WaitForDeliveries(IkxPlugin *aPlugin);
    /// Number of deliveries in progress.
    int DeliveriesInProgress() const;
    /// Number of messages queued since the pool was made (each leaves it exactly once).
    std::uint64_t QueuedTotal() const { return m_queuedTotal.load(); }

    /// Told, on the main thread, whenever a message leaves the pool (for diagnostics and tests).
    std::function<void(const TkxPMMessage &message, TkxPMMessageFate fate)> OnMessageDone;

protected:
    bool event(QEvent *e) override;

private:
    struct Delivery;
    void RunNext();
    void ThreadDone(const QString &aMessageUID, bool done);
    void ScheduleRound();
    bool CheckMessageExpired(std::list<TkxPMMessage>::iterator it);
    void Report(const TkxPMMessage &m, TkxPMMessageFate fate);

    TkxPluginManager *FOwner;  // Not owned.
    mutable std::mutex FLock;
    std::condition_variable FDeliveriesChanged;
    std::list<TkxPMMessage> FItems;
    std::unordered_map<std::string, std::unique_ptr<Delivery>> FDeliveries;  // by message uid
    bool FSuspended = true;
    int FMessageExpiredInterval = 30;
    int FRoundPause = 100;
    bool FRoundPending = false;
    QTimer FPauseTimer;
    std::vector<TkxPMMessage> m_expired;
    std::atomic<std::uint64_t> m_queuedTotal{0};  // removed in a round, reported after the lock is left
};

} // namespace kx
