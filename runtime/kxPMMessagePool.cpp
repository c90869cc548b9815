#include "kxPMMessagePool.h"

#include "kxPluginManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QThread>

namespace kx {

namespace {

// The end-of-thread notification of a delivery, queued to the main thread.
class ThreadDoneEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(WM_PMPOOL_RUNNEXT + 1);
    explicit ThreadDoneEvent(TkxProcessMessageThread *thread) : QEvent(kType), Thread(thread) {}
    TkxProcessMessageThread *Thread;
};

bool OnMainThread(const QObject *obj)
{
    return QThread::currentThread() == obj->thread();
}

} // namespace

// ---- TkxPMMessage -----------------------------------------------------------------------------

TkxPMMessage::TkxPMMessage()
    : PluginID(PLUGINID_NONE), MessageID(PLUGINID_NONE), FMessageUniqueID(CreateGUIDString()),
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

// ---- TkxPMMessagePool -------------------------------------------------------------------------

// ---- TkxProcessMessageThread ------------------------------------------------------------------

TkxProcessMessageThread *TkxProcessMessageThread::Create(TkxPluginManager *Owner, IkxPlugin *aPlugin,
                                                         const QString &aMessageUID, const QString &aSenderPluginID,
                                                         const QString &aMessageID, const QString &aMessageText,
                                                         TObject *aMessageData)
{
    TkxPMMessagePool *pool = Owner ? Owner->MessagePool() : nullptr;
    if (!pool)
        throw EkxPluginException(LoadResString(KXPLG_ERR_PLGMGRNOTSPEC));
    std::lock_guard guard(pool->FLock);
    return pool->StartDelivery(Owner, aPlugin, aMessageUID, aSenderPluginID, aMessageID, aMessageText, aMessageData);
}

TkxProcessMessageThread::TkxProcessMessageThread(TkxPMMessagePool *aPool, TkxPluginManager *aOwner, IkxPlugin *aPlugin,
                                                 const QString &aMessageUID, const QString &aSenderPluginID,
                                                 const QString &aMessageID, const QString &aMessageText,
                                                 TObject *aMessageData)
    : FPool(aPool), FOwner(aOwner), FPlugin(aPlugin), FMessageUID(aMessageUID), FSenderPluginID(aSenderPluginID),
      FMessageID(aMessageID), FMessageText(aMessageText), FMessageData(aMessageData)
{
}

TkxProcessMessageThread::~TkxProcessMessageThread()
{
    if (FThread.joinable())
        FThread.join();
}

bool TkxProcessMessageThread::IsCurrentThread() const
{
    return FThread.get_id() == std::this_thread::get_id();
}

void TkxProcessMessageThread::Execute()
{
    try {
        if (FPlugin) {
            FPlugin->ProcessMessage(FSenderPluginID, FMessageID, FMessageText, FMessageData);
            FDone = true;
        }
    } catch (...) {
        // A failed delivery is retried in a later round.
    }
    QCoreApplication::postEvent(FPool, new ThreadDoneEvent(this));
}

// ---- TkxPMMessagePool -------------------------------------------------------------------------

TkxPMMessagePool::TkxPMMessagePool(TkxPluginManager *aOwner) : FOwner(aOwner)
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
    FPauseTimer.stop();
    // No worker may outlive the pool: wait for each, letting the main thread serve them meanwhile.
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
    std::list<TkxPMMessage> remaining;
    {
        std::lock_guard guard(FLock);
        remaining.swap(FItems);
    }
    for (const TkxPMMessage &m : remaining)
        Report(m, TkxPMMessageFate::Discarded);
}

void TkxPMMessagePool::Report(const TkxPMMessage &m, TkxPMMessageFate fate)
{
    if (OnMessageDone)
        OnMessageDone(m, fate);
}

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
        FItems.push_back(std::move(m));
        ++m_queuedTotal;
    } catch (...) {
        return;  // a message that cannot be queued is dropped
    }
    ProcessNext();
}

void TkxPMMessagePool::Delete(const QString &aMessageUID)
{
    std::lock_guard guard(FLock);
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (it->FMessageUniqueID.compare(aMessageUID, Qt::CaseInsensitive) == 0) {
            FItems.erase(it);
            return;
        }
    }
}

int TkxPMMessagePool::FindByMessageID(const QString &aMessageUID) const
{
    std::lock_guard guard(FLock);
    int index = 0;
    for (const TkxPMMessage &m : FItems) {
        if (m.FMessageUniqueID.compare(aMessageUID, Qt::CaseInsensitive) == 0)
            return index;
        ++index;
    }
    return -1;
}

int TkxPMMessagePool::Count() const
{
    std::lock_guard guard(FLock);
    return int(FItems.size());
}

std::list<TkxPMMessage>::iterator TkxPMMessagePool::At(int Index)
{
    if (Index < 0 || Index >= int(FItems.size()))
        ListIndexError(Index);
    return std::next(FItems.begin(), Index);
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
        *it = Value;
        // The identifier stays unique, so that no delivery in progress acts on the new message.
        const QString &uid = it->FMessageUniqueID;
        auto usedElsewhere = [&](const TkxPMMessage &m) { return &m != &*it && m.FMessageUniqueID == uid; };
        auto delivering = [&](const auto &d) { return d->MessageUID() == uid; };
        if (std::any_of(FItems.begin(), FItems.end(), usedElsewhere) ||
            std::any_of(FDeliveries.begin(), FDeliveries.end(), delivering))
            it->FMessageUniqueID = CreateGUIDString();
        it->FInProgress = false;
        it->FFailedAttempts = 0;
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
    if (e->type() == ThreadDoneEvent::kType) {
        ThreadDone(static_cast<ThreadDoneEvent *>(e)->Thread);
        return true;
    }
    return QObject::event(e);
}

bool TkxPMMessagePool::CheckMessageExpired(std::list<TkxPMMessage>::iterator it)
{
    if (it->FInProgress)
        return false;
    if (it->WaitedSeconds() > FMessageExpiredInterval) {
        const TkxPMMessage gone = *it;
        FItems.erase(it);
        // Reported by the caller after the lock is released.
        m_expired.push_back(gone);
        return true;
    }
    return false;
}

void TkxPMMessagePool::HandleManagerMessage(std::unique_lock<std::mutex> &lock, std::list<TkxPMMessage>::iterator it)
{
    it->FInProgress = true;
    const TkxPMMessage m = *it;
    lock.unlock();  // the handler may post again
    bool handled = false;
    QString failure;
    try {
        FOwner->ProcessMessage(m.SenderPluginID, m.MessageID, m.MessageText, m.MessageData);
        handled = true;
    } catch (const std::exception &e) {
        failure = ExceptionMessage(e);
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    lock.lock();
    // Found again by identifier: the list may have changed while the handler ran.
    auto jt = std::find_if(FItems.begin(), FItems.end(),
                           [&](const TkxPMMessage &q) { return q.FMessageUniqueID == m.FMessageUniqueID; });
    if (jt == FItems.end())
        return;
    if (handled) {
        FItems.erase(jt);
        lock.unlock();
        Report(m, TkxPMMessageFate::Delivered);
        lock.lock();
        return;
    }
    jt->FInProgress = false;
    if (++jt->FFailedAttempts < PM_MANAGER_MESSAGE_ATTEMPTS)
        return;
    const TkxPMMessage failed = *jt;
    FItems.erase(jt);
    lock.unlock();
    FOwner->GetPluginEventLog()->Add(
        PLUGINID_MANAGER, QStringLiteral("Message \"%1\" from %2 dropped after %3 failed attempts: %4")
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
    std::unique_ptr<TkxProcessMessageThread> thread(new TkxProcessMessageThread(
        this, aOwner, aPlugin, aMessageUID, aSenderPluginID, aMessageID, aMessageText, aMessageData));
    TkxProcessMessageThread *t = thread.get();
    FDeliveries.push_back(std::move(thread));
    try {
        t->FThread = std::thread([t] { t->Execute(); });
    } catch (...) {
        FDeliveries.pop_back();
        throw;
    }
    return t;
}

void TkxPMMessagePool::RunNext()
{
    bool idle = false;  // every queued message is being delivered: the next round waits for one to end
    std::unique_lock lock(FLock, std::try_to_lock);
    if (lock.owns_lock()) {
        auto it = std::find_if(FItems.begin(), FItems.end(), [](const TkxPMMessage &m) { return !m.FInProgress; });
        idle = it == FItems.end();
        if (it != FItems.end()) {
            if (it->PluginID == PLUGINID_MANAGER) {
                HandleManagerMessage(lock, it);
            } else {
                TkxPluginRegistration *reg = FOwner->RegisteredPlugins()->RegistrationByID(it->PluginID);
                IkxPlugin *target = reg && reg->GetPluginLoaded() ? reg->PluginIntf() : nullptr;
                if (target && reg->GetPluginState() == psRunning) {
                    it->FInProgress = true;
                    try {
                        StartDelivery(FOwner, target, it->FMessageUniqueID, it->SenderPluginID, it->MessageID,
                                      it->MessageText, it->MessageData);
                    } catch (...) {
                        it->FInProgress = false;
                    }
                } else {
                    CheckMessageExpired(it);
                }
            }
        }
        lock.unlock();
    }
    std::vector<TkxPMMessage> expired;
    {
        std::lock_guard guard(FLock);
        expired.swap(m_expired);
    }
    for (const TkxPMMessage &m : expired)
        Report(m, TkxPMMessageFate::Expired);
    const int pause = RoundPause();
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

void TkxPMMessagePool::ThreadDone(TkxProcessMessageThread *thread)
{
    std::unique_ptr<TkxProcessMessageThread> finished;
    std::optional<TkxPMMessage> delivered;
    {
        std::lock_guard guard(FLock);
        auto d = std::find_if(FDeliveries.begin(), FDeliveries.end(),
                              [thread](const auto &p) { return p.get() == thread; });
        if (d == FDeliveries.end())
            return;
        finished = std::move(*d);
        FDeliveries.erase(d);
        for (auto it = FItems.begin(); it != FItems.end(); ++it) {
            if (it->FMessageUniqueID == finished->MessageUID()) {
                if (finished->Done()) {
                    delivered = *it;
                    FItems.erase(it);
                } else {
                    it->FInProgress = false;
                }
                break;
            }
        }
    }
    finished.reset();  // joins the worker, which has posted this notification as its last act
    FDeliveriesChanged.notify_all();
    if (delivered)
        Report(*delivered, TkxPMMessageFate::Delivered);
    ProcessNext();
}

void TkxPMMessagePool::WaitForDeliveries(IkxPlugin *aPlugin)
{
    auto busy = [&] {
        return std::any_of(FDeliveries.begin(), FDeliveries.end(), [&](const auto &d) {
            return d->Plugin() == aPlugin && !d->IsCurrentThread();
        });
    };
    for (;;) {
        {
            std::lock_guard guard(FLock);
            if (!busy())
                return;
        }
        if (OnMainThread(this) && QCoreApplication::instance()) {
            // The worker's end-of-thread notification wakes this loop; a handler that waits for
            // the main thread is served meanwhile.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else {
            std::unique_lock lock(FLock);
            FDeliveriesChanged.wait(lock, [&] { return !busy(); });
        }
    }
}

} // namespace kx
