#include "kxPMMessagePool.h"

#include "kxDeliveryWorkers_p.h"
#include "kxPluginManagerType.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>

namespace kx {

namespace {

// Posted to the pool when deliveries have ended: one event tells about every delivery that ended
// before the main thread got to it.
constexpr QEvent::Type kDeliveriesDone = QEvent::Type(WM_PMPOOL_RUNNEXT + 1);

// Without a pause between rounds, one round event runs rounds back to back up to these limits and
// then yields to the event loop, so the host stays responsive while a burst is handed out.
constexpr int kRoundsPerEvent = 16;
constexpr auto kTimePerEvent = std::chrono::milliseconds(2);

constexpr auto kDefaultWorkerExpiry = std::chrono::seconds(30);

bool OnMainThread(const QObject *obj)
{
    return QThread::currentThread() == obj->thread();
}

// Message identifiers are GUIDs compared ignoring case; the index keys them in upper case.
QString Key(const QString &uid)
{
    // The pool's own identifiers are upper case already: they are shared as they are.
    for (QChar c : uid)
        if (c.unicode() >= 0x80 || (c.unicode() >= u'a' && c.unicode() <= u'z'))
            return uid.toUpper();
    return uid;
}

// A new message identifier: a random (version 4) GUID in registry form. Its 122 random bits are
// a random key fixed per process plus a counter, mixed so that consecutive identifiers share no
// visible digits. The system's random source is asked once per process rather than once per
// message: where it is served by the CPU's random-number instruction it costs microseconds, more
// than everything else a post does.
QString NewMessageUID()
{
    struct Key128 {
        quint64 hi, lo;
    };
    static const Key128 key = [] {
        quint64 k[2];
        QRandomGenerator::system()->fillRange(k);
        return Key128{k[0], k[1]};
    }();
    static std::atomic<quint64> counter{0};
    // splitmix64 is a bijection, so distinct counters give distinct low halves.
    auto mix = [](quint64 z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    const quint64 n = counter.fetch_add(1, std::memory_order_relaxed);
    quint64 lo = mix(n ^ key.lo);
    quint64 hi = key.hi ^ mix(lo + key.hi);
    hi = (hi & ~0xF000ull) | 0x4000ull;                         // version 4
    lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // variant 10xx
    // Setting the version and variant bits drops 6 of the 128; two identifiers could then only
    // repeat when both mixed halves agree in every other bit, as unlikely as for random GUIDs.
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    char16_t out[38];
    int i = 0;
    out[i++] = u'{';
    auto put = [&](quint64 v, int nibbles) {
        for (int shift = (nibbles - 1) * 4; shift >= 0; shift -= 4)
            out[i++] = digits[(v >> shift) & 0xF];
    };
    put(hi >> 32, 8);
    out[i++] = u'-';
    put(hi >> 16, 4);
    out[i++] = u'-';
    put(hi, 4);
    out[i++] = u'-';
    put(lo >> 48, 4);
    out[i++] = u'-';
    put(lo, 12);
    out[i++] = u'}';
    return QString(reinterpret_cast<const QChar *>(out), i);
}

} // namespace

// ---- TkxPMMessage -----------------------------------------------------------------------------

TkxPMMessage::TkxPMMessage()
    : PluginID(PLUGINID_NONE), MessageID(PLUGINID_NONE), FMessageUniqueID(NewMessageUID()),
      FCreatedMs(QDateTime::currentMSecsSinceEpoch()), FQueued(std::chrono::steady_clock::now())
{
}

TDateTime TkxPMMessage::TimeStamp() const
{
    return DateTimeFromQt(QDateTime::fromMSecsSinceEpoch(FCreatedMs));
}

std::int64_t TkxPMMessage::WaitedSeconds() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - FQueued).count();
}

// ---- TkxProcessMessageThread ------------------------------------------------------------------

TkxProcessMessageThread::TkxProcessMessageThread(TkxPluginManager *aOwner, IkxPlugin *aPlugin,
                                                 const QString &aMessageUID, const QString &aSenderPluginID,
                                                 const QString &aMessageID, const QString &aMessageText,
                                                 TObject *aMessageData)
    : FOwner(aOwner), FPlugin(aPlugin), FMessageUID(aMessageUID), FSenderPluginID(aSenderPluginID),
      FMessageID(aMessageID), FMessageText(aMessageText), FMessageData(aMessageData)
{
}

bool TkxProcessMessageThread::IsCurrentThread() const
{
    return FWorker.load() == std::this_thread::get_id();
}

void TkxProcessMessageThread::Execute()
{
    FWorker.store(std::this_thread::get_id());
    try {
        if (FPlugin) {
            FPlugin->ProcessMessage(FSenderPluginID, FMessageID, FMessageText, FMessageData);
            FDone = true;
        }
    } catch (...) {
        // A failed delivery is retried in a later round.
    }
}

// ---- TkxPMMessagePool -------------------------------------------------------------------------

TkxPMMessagePool::TkxPMMessagePool(IkxMessagePoolHost *aHost, TkxPluginManager *aOwner)
    : FHost(aHost), FOwner(aOwner),
      FWorkers(std::make_unique<detail::DeliveryWorkers>(
          std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultWorkerExpiry)))
{
    FPauseTimer.setSingleShot(true);
    connect(&FPauseTimer, &QTimer::timeout, this, [this] {
        {
            std::lock_guard guard(FLock);
            FRoundPending = false;
        }
        ProcessNext();
    });
}

TkxPMMessagePool::~TkxPMMessagePool()
{
    {
        std::lock_guard guard(FLock);
        FSuspended = true;  // no round starts while the pool goes
    }
    FPauseTimer.stop();
    // No delivery may outlive the pool: wait for each, letting the main thread serve them meanwhile.
    for (;;) {
        {
            std::lock_guard guard(FLock);
            if (FDeliveries.empty())
                break;
        }
        if (OnMainThread(this) && QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else {
            std::unique_lock lock(FLock);
            FDeliveriesChanged.wait(lock, [this] { return FDeliveries.empty(); });
        }
    }
    FWorkers.reset();  // ends and joins the idle workers
    Queue remaining;
    {
        std::lock_guard guard(FLock);
        remaining.swap(FItems);
        FWaiting.clear();
        FByUID.clear();
    }
    for (const TkxPMMessage &m : remaining)
        Report(m, TkxPMMessageFate::Discarded);
}

void TkxPMMessagePool::Report(const TkxPMMessage &m, TkxPMMessageFate fate)
{
    if (OnMessageDone)
        OnMessageDone(m, fate);
}

// ---- queue bookkeeping (lock held) ---------------------------------------------------------------

TkxPMMessagePool::Queue::iterator TkxPMMessagePool::Append(TkxPMMessage &&m)
{
    m.FOrder = ++FNextOrder;
    FItems.push_back(std::move(m));
    auto it = std::prev(FItems.end());
    try {
        FByUID.insert(Key(it->FMessageUniqueID), it);
        if (!it->FInProgress)
            FWaiting.emplace(it->FOrder, it);
    } catch (...) {
        FByUID.remove(Key(it->FMessageUniqueID));
        FItems.erase(it);
        throw;
    }
    return it;
}

void TkxPMMessagePool::Erase(Queue::iterator it)
{
    FByUID.remove(Key(it->FMessageUniqueID));
    if (!it->FInProgress)
        FWaiting.erase(it->FOrder);
    FItems.erase(it);
}

void TkxPMMessagePool::SetInProgress(Queue::iterator it, bool inProgress)
{
    if (it->FInProgress == inProgress)
        return;
    if (inProgress)
        FWaiting.erase(it->FOrder);
    else
        FWaiting.emplace(it->FOrder, it);
    it->FInProgress = inProgress;
}

TkxPMMessagePool::Queue::iterator TkxPMMessagePool::Find(const QString &aMessageUID)
{
    return FByUID.value(Key(aMessageUID), FItems.end());
}

TkxPMMessagePool::Queue::iterator TkxPMMessagePool::At(int Index)
{
    if (Index < 0 || Index >= int(FItems.size()))
        ListIndexError(Index);
    return std::next(FItems.begin(), Index);
}

// ---- the public list ----------------------------------------------------------------------------

void TkxPMMessagePool::AddMessage(const QString &aSenderPluginID, const QString &aPluginID, const QString &aMessageID,
                                  const QString &aMessageText, TObject *aData)
{
    try {
        TkxPMMessage m;
        m.SenderPluginID = aSenderPluginID;
        m.PluginID = aPluginID;
        m.MessageID = aMessageID;
        m.MessageText = aMessageText;
        m.MessageData = aData;
        std::lock_guard guard(FLock);
        Append(std::move(m));
        ++m_queuedTotal;
    } catch (...) {
        return;  // a message that cannot be queued is dropped
    }
    ProcessNext();
}

void TkxPMMessagePool::Delete(const QString &aMessageUID)
{
    std::lock_guard guard(FLock);
    auto it = Find(aMessageUID);
    if (it != FItems.end())
        Erase(it);
}

int TkxPMMessagePool::FindByMessageID(const QString &aMessageUID) const
{
    std::lock_guard guard(FLock);
    const auto it = const_cast<TkxPMMessagePool *>(this)->Find(aMessageUID);
    if (it == FItems.end())
        return -1;
    return int(std::distance(FItems.begin(), Queue::const_iterator(it)));
}

int TkxPMMessagePool::Count() const
{
    std::lock_guard guard(FLock);
    return int(FItems.size());
}

TkxPMMessage TkxPMMessagePool::Items(int Index) const
{
    std::lock_guard guard(FLock);
    return *const_cast<TkxPMMessagePool *>(this)->At(Index);
}

void TkxPMMessagePool::SetItems(int Index, const TkxPMMessage &Value)
{
    TkxPMMessage replaced;
    {
        std::lock_guard guard(FLock);
        auto it = At(Index);
        replaced = *it;
        FByUID.remove(Key(it->FMessageUniqueID));
        if (!it->FInProgress)
            FWaiting.erase(it->FOrder);
        *it = Value;
        it->FOrder = replaced.FOrder;
        it->FInProgress = false;
        it->FFailedAttempts = 0;
        // The identifier stays unique, so that no delivery in progress acts on the new message.
        const QString &uid = it->FMessageUniqueID;
        auto delivering = [&](const auto &d) { return d.second->MessageUID() == uid; };
        if (FByUID.contains(Key(uid)) || std::any_of(FDeliveries.begin(), FDeliveries.end(), delivering))
            it->FMessageUniqueID = NewMessageUID();
        FByUID.insert(Key(it->FMessageUniqueID), it);
        FWaiting.emplace(it->FOrder, it);
        ++m_queuedTotal;
    }
    Report(replaced, TkxPMMessageFate::Discarded);
    ProcessNext();
}

std::vector<TkxPMMessage> TkxPMMessagePool::Snapshot() const
{
    std::lock_guard guard(FLock);
    return {FItems.begin(), FItems.end()};
}

void TkxPMMessagePool::Suspend()
{
    std::lock_guard guard(FLock);
    FSuspended = true;
}

void TkxPMMessagePool::Resume()
{
    {
        std::lock_guard guard(FLock);
        if (!FSuspended)
            return;
        FSuspended = false;
    }
    ProcessNext();
}

bool TkxPMMessagePool::Suspended() const
{
    std::lock_guard guard(FLock);
    return FSuspended;
}

void TkxPMMessagePool::ProcessNext()
{
    {
        std::lock_guard guard(FLock);
        // One round at a time: a round already scheduled, running or pausing picks up new work.
        if (FSuspended || FItems.empty() || FRoundPending)
            return;
        FRoundPending = true;
    }
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WM_PMPOOL_RUNNEXT)));
}

int TkxPMMessagePool::MessageExpiredInterval() const
{
    std::lock_guard guard(FLock);
    return FMessageExpiredInterval;
}

void TkxPMMessagePool::SetMessageExpiredInterval(int seconds)
{
    std::lock_guard guard(FLock);
    FMessageExpiredInterval = seconds;
}

int TkxPMMessagePool::RoundPause() const
{
    std::lock_guard guard(FLock);
    return FRoundPause;
}

void TkxPMMessagePool::SetRoundPause(int ms)
{
    std::lock_guard guard(FLock);
    FRoundPause = ms < 0 ? 0 : ms;
}

int TkxPMMessagePool::WorkerExpiry() const
{
    return int(FWorkers->Expiry().count());
}

void TkxPMMessagePool::SetWorkerExpiry(int ms)
{
    FWorkers->SetExpiry(std::chrono::milliseconds(ms < 0 ? 0 : ms));
}

int TkxPMMessagePool::WorkerThreads() const
{
    return FWorkers->Threads();
}

int TkxPMMessagePool::DeliveriesInProgress() const
{
    std::lock_guard guard(FLock);
    return int(FDeliveries.size());
}

bool TkxPMMessagePool::event(QEvent *e)
{
    if (e->type() == QEvent::Type(WM_PMPOOL_RUNNEXT)) {
        RunNext();
        return true;
    }
    if (e->type() == kDeliveriesDone) {
        DeliveriesFinished();
        return true;
    }
    return QObject::event(e);
}

// ---- rounds -------------------------------------------------------------------------------------

bool TkxPMMessagePool::CheckMessageExpired(Queue::iterator it)
{
    if (it->FInProgress)
        return false;
    if (it->WaitedSeconds() > FMessageExpiredInterval) {
        // Reported by the caller after the lock is released.
        m_expired.push_back(*it);
        Erase(it);
        return true;
    }
    return false;
}

void TkxPMMessagePool::HandleManagerMessage(std::unique_lock<std::mutex> &lock, Queue::iterator it)
{
    SetInProgress(it, true);
    const TkxPMMessage m = *it;
    lock.unlock();  // the handler may post again
    bool handled = false;
    QString failure;
    try {
        if (FHost)
            FHost->ProcessOwnMessage(m.SenderPluginID, m.MessageID, m.MessageText, m.MessageData);
        handled = true;
    } catch (const std::exception &e) {
        failure = ExceptionMessage(e);
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    lock.lock();
    // Found again by identifier: the list may have changed while the handler ran.
    auto jt = Find(m.FMessageUniqueID);
    if (jt == FItems.end())
        return;
    if (handled) {
        Erase(jt);
        lock.unlock();
        Report(m, TkxPMMessageFate::Delivered);
        lock.lock();
        return;
    }
    SetInProgress(jt, false);
    if (++jt->FFailedAttempts < PM_MANAGER_MESSAGE_ATTEMPTS)
        return;
    const TkxPMMessage failed = *jt;
    Erase(jt);
    lock.unlock();
    if (FHost)
        FHost->LogPoolEvent(QStringLiteral("Message \"%1\" from %2 dropped after %3 failed attempts: %4")
                                .arg(failed.MessageID, failed.SenderPluginID)
                                .arg(PM_MANAGER_MESSAGE_ATTEMPTS)
                                .arg(failure));
    Report(failed, TkxPMMessageFate::Failed);
    lock.lock();
}

TkxProcessMessageThread *TkxPMMessagePool::StartDelivery(TkxPluginManager *aOwner, IkxPlugin *aPlugin,
                                                         const QString &aMessageUID, const QString &aSenderPluginID,
                                                         const QString &aMessageID, const QString &aMessageText,
                                                         TObject *aMessageData)
{
    std::unique_ptr<TkxProcessMessageThread> delivery(new TkxProcessMessageThread(
        aOwner, aPlugin, aMessageUID, aSenderPluginID, aMessageID, aMessageText, aMessageData));
    TkxProcessMessageThread *t = delivery.get();
    FDeliveries.emplace(t, std::move(delivery));
    try {
        FWorkers->Run([t] { t->Execute(); }, [this, t] {
            bool first;
            {
                std::lock_guard guard(FFinishedLock);
                first = FFinished.empty();
                FFinished.push_back(t);
            }
            // The main thread frees the delivery only after this event (or one posted before it
            // for an earlier delivery) has been handled, and the pool waits for that.
            if (first)
                QCoreApplication::postEvent(this, new QEvent(kDeliveriesDone));
        });
    } catch (...) {
        FDeliveries.erase(t);
        throw;
    }
    return t;
}

TkxPMMessagePool::Round TkxPMMessagePool::RunRound()
{
    std::unique_lock lock(FLock, std::try_to_lock);
    if (!lock.owns_lock())
        return Round::Busy;
    if (FWaiting.empty())
        return Round::Empty;  // every queued message is being delivered, or none is queued
    const auto it = FWaiting.begin()->second;
    if (it->PluginID == PLUGINID_MANAGER) {
        HandleManagerMessage(lock, it);
        return Round::HandedOut;
    }
    IkxPlugin *target = FHost ? FHost->RunningPlugin(it->PluginID) : nullptr;
    if (!target) {
        CheckMessageExpired(it);
        return Round::Waiting;
    }
    SetInProgress(it, true);
    try {
        StartDelivery(FOwner, target, it->FMessageUniqueID, it->SenderPluginID, it->MessageID, it->MessageText,
                      it->MessageData);
    } catch (...) {
        SetInProgress(it, false);
        return Round::Waiting;
    }
    return Round::HandedOut;
}

void TkxPMMessagePool::RunNext()
{
    const int pause = RoundPause();
    const auto start = std::chrono::steady_clock::now();
    Round round = RunRound();
    for (int rounds = 1; pause == 0 && round == Round::HandedOut && rounds < kRoundsPerEvent; ++rounds) {
        if (std::chrono::steady_clock::now() - start >= kTimePerEvent)
            break;
        round = RunRound();
    }
    std::vector<TkxPMMessage> expired;
    {
        std::lock_guard guard(FLock);
        expired.swap(m_expired);
    }
    for (const TkxPMMessage &m : expired)
        Report(m, TkxPMMessageFate::Expired);
    const bool idle = round == Round::Empty;
    if (idle || pause == 0) {
        // Without a pause the next round is posted at once (ProcessNext); when every queued
        // message is being delivered, the end of a delivery starts the next round instead.
        {
            std::lock_guard guard(FLock);
            FRoundPending = false;
        }
        if (!idle)
            ProcessNext();
        return;
    }
    FPauseTimer.start(pause);
}

// ---- the end of deliveries ----------------------------------------------------------------------

void TkxPMMessagePool::ThreadDone(TkxProcessMessageThread *thread,
                                  std::vector<std::pair<TkxPMMessage, TkxPMMessageFate>> &left)
{
    auto it = Find(thread->MessageUID());
    if (it == FItems.end())
        return;  // removed or replaced meanwhile
    if (thread->Done()) {
        FByUID.remove(Key(it->FMessageUniqueID));
        SetInProgress(it, true);  // off the waiting list, if it was on it
        left.emplace_back(std::move(*it), TkxPMMessageFate::Delivered);
        FItems.erase(it);
    } else {
        SetInProgress(it, false);
    }
}

void TkxPMMessagePool::DeliveriesFinished()
{
    std::vector<std::unique_ptr<TkxProcessMessageThread>> ended;
    std::vector<std::pair<TkxPMMessage, TkxPMMessageFate>> left;
    std::vector<TkxProcessMessageThread *> finished;
    {
        std::lock_guard guard(FFinishedLock);
        finished.swap(FFinished);
    }
    {
        std::lock_guard guard(FLock);
        ended.reserve(finished.size());
        for (TkxProcessMessageThread *t : finished) {
            auto node = FDeliveries.extract(t);
            if (node.empty())
                continue;
            ended.push_back(std::move(node.mapped()));
            ThreadDone(t, left);
        }
    }
    FDeliveriesChanged.notify_all();
    ended.clear();
    for (const auto &[m, fate] : left)
        Report(m, fate);
    ProcessNext();
}

void TkxPMMessagePool::WaitForDeliveries(IkxPlugin *aPlugin)
{
    auto busy = [&] {
        return std::any_of(FDeliveries.begin(), FDeliveries.end(), [&](const auto &d) {
            return d.second->Plugin() == aPlugin && !d.second->IsCurrentThread();
        });
    };
    for (;;) {
        {
            std::lock_guard guard(FLock);
            if (!busy())
                return;
        }
        if (OnMainThread(this) && QCoreApplication::instance()) {
            // The end-of-delivery notification wakes this loop; a handler that waits for the
            // main thread is served meanwhile.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else {
            std::unique_lock lock(FLock);
            FDeliveriesChanged.wait(lock, [&] { return !busy(); });
        }
    }
}

} // namespace kx
