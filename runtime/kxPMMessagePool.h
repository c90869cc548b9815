#pragma once
/// \file
/// The manager's pool of posted messages and the worker threads that deliver them.

#include "kxMessagePoolHost.h"
#include "kxPluginHostExport.h"
#include "kxPluginManagerIntf.h"
#include "kxSysUtils.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kx {

class TkxPluginManager;
namespace detail {
class DeliveryWorkers;
}

/// The window-message number of the pool's rounds (posted as a QEvent of this type).
inline constexpr int WM_PMPOOL_RUNNEXT = 38467;
/// How often a message for the manager is handled before the pool gives up on it: a handler that
/// raises every time would otherwise hold the head of the queue, and every message behind it,
/// for good. After the last failed attempt the message is dropped and the manager's event log
/// says why.
inline constexpr int PM_MANAGER_MESSAGE_ATTEMPTS = 3;

class TkxPMMessagePool;

/// One queued message. The data object is never owned: destroying a message forgets it.
class KXPLUGINHOST_EXPORT TkxPMMessage {
public:
    /// A message with a new unique identifier, addressed to nobody yet (PLUGINID_NONE).
    TkxPMMessage();

    /// A new GUID in registry form, unique to this message.
    const QString &MessageUniqueID() const { return FMessageUniqueID; }
    /// Whether a delivery of the message is running now.
    bool InProgress() const { return FInProgress; }
    QString PluginID;        ///< the target; PLUGINID_NONE initially
    /// The sender's plugin identifier (PLUGINID_MANAGER for the manager).
    QString SenderPluginID;
    QString MessageID;       ///< PLUGINID_NONE initially
    /// The message text.
    QString MessageText;
    TObject *MessageData = nullptr;  ///< data object handed to the receiver (not owned)
    /// Local date and time when the message was created.
    TDateTime TimeStamp() const;
    /// Whole seconds the message has waited (measured on a steady clock).
    std::int64_t WaitedSeconds() const;

private:
    friend class TkxPMMessagePool;
    QString FMessageUniqueID;
    bool FInProgress = false;
    int FFailedAttempts = 0;  // handlings of a manager message that raised
    std::uint64_t FOrder = 0;  // place in the queue: grows with every message queued
    qint64 FCreatedMs;  // milliseconds since the epoch; made local only when asked for
    std::chrono::steady_clock::time_point FQueued;
};

/// What became of a message when it left the pool: delivered, expired while its target was
/// unavailable, discarded (removed, replaced or still queued when the pool went), or given up
/// after PM_MANAGER_MESSAGE_ATTEMPTS failed handlings by the manager.
enum class TkxPMMessageFate { Delivered, Expired, Discarded, Failed };

/// One delivery of a posted message to a plugin, run by one of the pool's worker threads: the
/// worker calls the plugin's ProcessMessage through IkxPlugin and then sets the done flag (an
/// exception leaves it clear; the plugin's answer is not used). The end-of-delivery notification
/// (ThreadDone) runs on the main thread: the owner's pool then removes the message (done) or makes
/// it eligible again (the delivery raised), and frees this object. The plugin reference does not
/// keep the plugin alive; freeing a plugin waits for the deliveries in progress to it.
class KXPLUGINHOST_EXPORT TkxProcessMessageThread {
public:
    /// Starts delivering message `aMessageUID` of `Owner`'s pool to `aPlugin` on a worker thread;
    /// the pool owns the delivery from now on. Raises when the manager has no pool or the system
    /// cannot start a thread.
    static TkxProcessMessageThread *Create(TkxPluginManager *Owner, IkxPlugin *aPlugin, const QString &aMessageUID,
                                           const QString &aSenderPluginID, const QString &aMessageID,
                                           const QString &aMessageText, TObject *aMessageData);
    /// The pool frees a delivery only after its worker is done with it.
    ~TkxProcessMessageThread() = default;
    TkxProcessMessageThread(const TkxProcessMessageThread &) = delete;
    TkxProcessMessageThread &operator=(const TkxProcessMessageThread &) = delete;

    /// The manager the delivery was started for.
    TkxPluginManager *Owner() const { return FOwner; }
    /// The receiving plugin (not kept alive by the delivery).
    IkxPlugin *Plugin() const { return FPlugin; }
    /// Unique identifier of the message delivered.
    const QString &MessageUID() const { return FMessageUID; }
    /// @{
    /// The message as it is delivered.
    const QString &SenderPluginID() const { return FSenderPluginID; }
    const QString &MessageID() const { return FMessageID; }
    const QString &MessageText() const { return FMessageText; }
    TObject *MessageData() const { return FMessageData; }
    /// @}
    /// Whether the plugin's ProcessMessage returned normally.
    bool Done() const { return FDone.load(); }
    /// Whether the calling thread is the worker running this delivery.
    bool IsCurrentThread() const;

private:
    friend class TkxPMMessagePool;
    TkxProcessMessageThread(TkxPluginManager *aOwner, IkxPlugin *aPlugin, const QString &aMessageUID,
                            const QString &aSenderPluginID, const QString &aMessageID, const QString &aMessageText,
                            TObject *aMessageData);
    /// The delivery itself, on the worker.
    void Execute();

    TkxPluginManager *FOwner;  // Not owned.
    IkxPlugin *FPlugin;        // Not owned.
    QString FMessageUID;
    QString FSenderPluginID;
    QString FMessageID;
    QString FMessageText;
    TObject *FMessageData;     // Not owned.
    std::atomic<bool> FDone{false};
    std::atomic<std::thread::id> FWorker{};  // set when the worker starts the delivery
};

/// The queue of posted messages. Rounds run on the main thread, one message per round, with a
/// pause between rounds (100 ms by default, a timer, never a sleep): a message for the manager is
/// handled in place; a message for a running plugin is handed to a worker thread; a message whose
/// target is not loaded or not running waits and is dropped once it has waited more than
/// MessageExpiredInterval whole seconds. A delivery that raises is retried in a later round.
///
/// Worker threads are kept and reused: a delivery goes to an idle worker, or waits for a busy one
/// to finish; when no worker has finished a delivery for 50 microseconds, another worker (a new
/// thread if need be) takes the next. So a burst of deliveries is run by the workers already
/// awake, and a handler that blocks holds up a delivery to anyone else for that moment and no
/// more. A worker left idle for WorkerExpiry milliseconds (30 s by default) ends.
///
/// A message for the manager whose handling raises is retried in later rounds, at most
/// PM_MANAGER_MESSAGE_ATTEMPTS times in all.
///
/// Finding the next message for a round takes the same time however many messages are being
/// delivered or queued. AddMessage may be called from any thread. The pool never lets a worker
/// outlive the plugin it delivers to: WaitForDeliveries blocks (processing main-thread events)
/// until deliveries in progress to a plugin have finished, and destroying the pool waits for every
/// worker.
class KXPLUGINHOST_EXPORT TkxPMMessagePool : public QObject {
    Q_OBJECT
public:
    /// A pool that reaches its owner through `aHost` (not owned; it must outlive the pool).
    /// `aOwner` is only handed on to the deliveries (TkxProcessMessageThread::Owner).
    explicit TkxPMMessagePool(IkxMessagePoolHost *aHost, TkxPluginManager *aOwner = nullptr);
    /// Waits for running deliveries, then frees every queued message (data objects untouched).
    ~TkxPMMessagePool() override;

    /// Queues a message and triggers a round.
    void AddMessage(const QString &aSenderPluginID, const QString &aPluginID, const QString &aMessageID,
                    const QString &aMessageText, TObject *aData);
    /// Removes the message with that unique identifier (ignoring case); an unknown identifier
    /// changes nothing.
    void Delete(const QString &aMessageUID);
    /// Position of the message with that unique identifier (ignoring case), -1 when none.
    int FindByMessageID(const QString &aMessageUID) const;
    /// Number of queued messages, in progress or waiting.
    int Count() const;
    /// A copy of the message at `Index` (0 is the head of the queue); EListError
    /// `"List index out of bounds (%d)"` outside 0..Count()-1.
    TkxPMMessage Items(int Index) const;
    /// Replaces the message at `Index` by a copy of `Value`, which waits for its own delivery (not
    /// in progress). It keeps Value's unique identifier unless another queued message or a
    /// delivery in progress uses it, and then gets a new one: a delivery of the replaced message
    /// still running no longer changes the queue. EListError outside 0..Count()-1.
    void SetItems(int Index, const TkxPMMessage &Value);
    /// A copy of the queued messages (for inspection).
    std::vector<TkxPMMessage> Snapshot() const;

    /// Stops rounds: queued and newly posted messages wait until Resume. A new pool is suspended;
    /// the manager's Loaded resumes it.
    void Suspend();
    /// Clears the suspended flag and triggers a round.
    void Resume();
    /// Whether rounds are stopped (see Suspend).
    bool Suspended() const;
    /// Triggers a round when not suspended and not empty.
    void ProcessNext();

    /// @{
    /// Seconds a message may wait for a target that is not loaded or not running before it is
    /// dropped (default 30; the manager's MessageExpiredInterval sets it).
    int MessageExpiredInterval() const;
    void SetMessageExpiredInterval(int seconds);
    /// @}
    /// Milliseconds between rounds (default 100); 0 runs rounds back to back.
    int RoundPause() const;
    /// Sets RoundPause.
    void SetRoundPause(int ms);
    /// Milliseconds an idle worker thread is kept for reuse before it ends (default 30,000).
    int WorkerExpiry() const;
    /// Sets WorkerExpiry.
    void SetWorkerExpiry(int ms);
    /// Worker threads alive now, busy or idle.
    int WorkerThreads() const;

    /// Blocks until no delivery to `aPlugin` is in progress, processing main-thread events. A
    /// delivery running on the calling thread (a handler that frees its own plugin) is not
    /// waited for.
    void WaitForDeliveries(IkxPlugin *aPlugin);
    /// Number of deliveries in progress.
    int DeliveriesInProgress() const;
    /// Number of messages queued since the pool was made (each leaves it exactly once).
    std::uint64_t QueuedTotal() const { return m_queuedTotal.load(); }

    /// Told, on the main thread, whenever a message leaves the pool (for diagnostics and tests).
    std::function<void(const TkxPMMessage &message, TkxPMMessageFate fate)> OnMessageDone;

protected:
    /// Runs a round when the pool's round event (WM_PMPOOL_RUNNEXT) arrives.
    bool event(QEvent *e) override;

private:
    friend class TkxProcessMessageThread;
    using Queue = std::list<TkxPMMessage>;
    enum class Round { HandedOut, Waiting, Empty, Busy };
    void RunNext();
    /// One round: hands out or handles the first message not in progress, or checks its expiry.
    Round RunRound();
    /// Handles the manager's message at the head of a round (the lock is held on entry and on
    /// return; it is released while the manager's handler runs).
    void HandleManagerMessage(std::unique_lock<std::mutex> &lock, Queue::iterator it);
    /// Starts a delivery on a worker; the lock is held by the caller.
    TkxProcessMessageThread *StartDelivery(TkxPluginManager *aOwner, IkxPlugin *aPlugin, const QString &aMessageUID,
                                           const QString &aSenderPluginID, const QString &aMessageID,
                                           const QString &aMessageText, TObject *aMessageData);
    /// The end of every delivery whose worker has finished since the last call (main thread).
    void DeliveriesFinished();
    void ThreadDone(TkxProcessMessageThread *thread, std::vector<std::pair<TkxPMMessage, TkxPMMessageFate>> &left);
    // Queue bookkeeping; the lock is held by the caller.
    Queue::iterator At(int Index);
    Queue::iterator Find(const QString &aMessageUID);
    Queue::iterator Append(TkxPMMessage &&m);
    void Erase(Queue::iterator it);
    void SetInProgress(Queue::iterator it, bool inProgress);
    bool CheckMessageExpired(Queue::iterator it);
    void Report(const TkxPMMessage &m, TkxPMMessageFate fate);

    IkxMessagePoolHost *FHost;  // Not owned.
    TkxPluginManager *FOwner;   // Not owned.
    mutable std::mutex FLock;
    std::condition_variable FDeliveriesChanged;
    Queue FItems;
    // The messages not in progress, in queue order: the first is the next round's.
    std::map<std::uint64_t, Queue::iterator> FWaiting;
    QHash<QString, Queue::iterator> FByUID;  // keyed by the identifier in upper case
    std::uint64_t FNextOrder = 0;
    std::unordered_map<const TkxProcessMessageThread *, std::unique_ptr<TkxProcessMessageThread>> FDeliveries;
    // Deliveries whose worker is done and the main thread not yet told; a lock of their own, so
    // that a worker ending a delivery never waits for a round in progress.
    std::mutex FFinishedLock;
    std::vector<TkxProcessMessageThread *> FFinished;
    std::unique_ptr<detail::DeliveryWorkers> FWorkers;
    bool FSuspended = true;
    int FMessageExpiredInterval = 30;
    int FRoundPause = 100;
    bool FRoundPending = false;
    QTimer FPauseTimer;
    std::vector<TkxPMMessage> m_expired;  // removed in a round, reported after the lock is left
    std::atomic<std::uint64_t> m_queuedTotal{0};
};

} // namespace kx
