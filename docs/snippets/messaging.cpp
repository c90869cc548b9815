// Messages: sent (at once, on this thread) and posted (queued in the pool, delivered on worker
// threads), the pool's settings, and the fate of each posted message.
#include <kxPMMessagePool.h>
#include <kxPluginManager.h>

#include <QDebug>

void TalkToPlugins(kx::TkxPluginManager &manager, const QString &aPluginID)
{
    // Sent: the plugin's handler runs now; its aConfirmed is the answer (false when the plugin is
    // unknown or not loaded).
    const bool answered = manager.SendMessage(kx::PLUGINID_MANAGER, aPluginID, "ping", "are you there?", nullptr);
    qInfo() << "answer" << answered;

    // Posted: queued and delivered later on a worker thread. A data object is never owned by the
    // pool: it must live until the message has left it.
    manager.PostMessage(kx::PLUGINID_MANAGER, aPluginID, "refresh", "", nullptr);
    manager.PostMessage("tick", "to every loaded plugin", nullptr);

    // Messages for the manager itself (from plugins or the host) reach OnProcessMessage.
    manager.OnProcessMessage = [](const QString &aSenderPluginID, const QString &aMessageID, const QString &,
                                  kx::TObject *, bool &aConfirmed) {
        qInfo().noquote() << aMessageID << "from" << aSenderPluginID;
        aConfirmed = true;
    };
}

void TunePool(kx::TkxPluginManager &manager)
{
    kx::TkxPMMessagePool *pool = manager.MessagePool();
    pool->SetRoundPause(0);            // rounds back to back instead of one every 100 ms
    pool->SetWorkerExpiry(5000);       // idle worker threads end after 5 s instead of 30 s
    manager.SetMessageExpiredInterval(10);  // a message for a plugin that does not run waits 10 s at most
    pool->OnMessageDone = [](const kx::TkxPMMessage &message, kx::TkxPMMessageFate fate) {
        if (fate != kx::TkxPMMessageFate::Delivered)
            qWarning().noquote() << message.MessageID << "for" << message.PluginID << "was not delivered";
    };

    pool->Suspend();  // hold deliveries, e.g. while the host reconfigures
    // ...
    pool->Resume();   // and deliver what queued meanwhile
}
