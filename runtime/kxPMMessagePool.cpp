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
    ThreadDoneEvent(QString uid, bool done) : QEvent(kType), Uid(std::move(uid)), Done(done) {}
    QString Uid;
    bool Done;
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

struct TkxPMMessagePool::Delivery {
    std::thread Thread;
    IkxPlugin *Target = nullptr;  // Not owned; kept alive by WaitForDeliveries.
};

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
        auto *done = static_cast<ThreadDoneEvent *>(e);
        ThreadDone(done->Uid, done->Done);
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

void TkxPMMessagePool::RunNext()
{
    bool idle = false;  // every queued message is being delivered: the next round waits for one to end
    std::unique_lock lock(FLock, std::try_to_lock);
    if (lock.owns_lock()) {
        auto it = std::find_if(FItems.begin(), FItems.end(), [](const TkxPMMessage &m) { return !m.FInProgress; });
        idle = it == FItems.end();
        if (it != FItems.end()) {
            if (it->PluginID == PLUGINID_MANAGER) {
                it->FInProgress = true;
                const TkxPMMessage m = *it;
                lock.unlock();  // the handler may post again
                bool handled = false;
                try {
                    FOwner->ProcessMessage(m.SenderPluginID, m.MessageID, m.MessageText, m.MessageData);
                    handled = true;
                } catch (...) {
                }
                lock.lock();
                for (auto jt = FItems.begin(); jt != FItems.end(); ++jt) {
                    if (jt->FMessageUniqueID == m.FMessageUniqueID) {
                        if (handled)
                            FItems.erase(jt);
                        else
                            jt->FInProgress = false;
                        break;
                    }
                }
                if (handled) {
                    lock.unlock();
                    Report(m, TkxPMMessageFate::Delivered);
                }
            } else {
                TkxPluginRegistration *reg = FOwner->RegisteredPlugins()->RegistrationByID(it->PluginID);
                IkxPlugin *target = reg && reg->GetPluginLoaded() ? reg->PluginIntf() : nullptr;
                if (target && reg->GetPluginState() == psRunning) {
                    it->FInProgress = true;
                    const TkxPMMessage m = *it;
                    try {
                        auto delivery = std::make_unique<Delivery>();
                        delivery->Target = target;
                        Delivery *d = delivery.get();
                        FDeliveries.emplace(m.FMessageUniqueID.toStdString(), std::move(delivery));
                        d->Thread = std::thread([this, m, target] {
                            bool done = false;
                            try {
                                target->ProcessMessage(m.SenderPluginID, m.MessageID, m.MessageText, m.MessageData);
                                done = true;
                            } catch (...) {
                                // A failed delivery is retried in a later round.
                            }
                            QCoreApplication::postEvent(this, new ThreadDoneEvent(m.FMessageUniqueID, done));
                        });
                    } catch (...) {
                        FDeliveries.erase(m.FMessageUniqueID.toStdString());
                        it->FInProgress = false;
                    }
                } else {
                    CheckMessageExpired(it);
                }
            }
        }
        if (lock.owns_lock())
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

void TkxPMMessagePool::ThreadDone(const QString &aMessageUID, bool done)
{
    std::unique_ptr<Delivery> delivery;
    std::optional<TkxPMMessage> delivered;
    {
        std::lock_guard guard(FLock);
        auto d = FDeliveries.find(aMessageUID.toStdString());
        if (d != FDeliveries.end()) {
            delivery = std::move(d->second);
            FDeliveries.erase(d);
        }
        for (auto it = FItems.begin(); it != FItems.end(); ++it) {
            if (it->FMessageUniqueID == aMessageUID) {
                if (done) {
                    delivered = *it;
                    FItems.erase(it);
                } else {
                    it->FInProgress = false;
                }
                break;
            }
        }
    }
    if (delivery && delivery->Thread.joinable())
        delivery->Thread.join();
    FDeliveriesChanged.notify_all();
    if (delivered)
        Report(*delivered, TkxPMMessageFate::Delivered);
    ProcessNext();
}

void TkxPMMessagePool::WaitForDeliveries(IkxPlugin *aPlugin)
{
    auto busy = [&] {
        for (const auto &entry : FDeliveries)
            if (entry.second->Target == aPlugin)
                return true;
        return false;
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
