// Messages between real plugins: sent at once, posted through the pool and its worker threads.

#include "kxListenerFixture.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <set>
#include <thread>

using namespace kx;

using kxtest::IdOf;
using kxtest::Listeners;
using kxtest::Recorder;

// Either hook can refuse a message: the sending plugin's own hook is asked first, then the
// manager's. A refused send returns false and the receiver's handler does not run.
TEST(SendMessage, VetoesStopMessagesAtEitherLevel)
{
    Listeners l({"A.bpl", "B.bpl"});
    l.Load();
    Recorder rec;
    TkxPlugin *a = l.Plugin("A");
    ASSERT_TRUE(a);
    QStringList managerSaw;
    l.manager.OnSendMessage = [&](const QString &target, const QString &id, const QString &, TObject *, bool &allow) {
        // Recorded before the decision, so the list holds each send the manager was asked about,
        // including those it refuses.
        managerSaw.append(target + QLatin1Char(':') + id);
        allow = id != QLatin1String("blocked");
    };
    a->OnSendMessage = [](const QString &, const QString &id, const QString &, TObject *, bool &allow) {
        allow = id != QLatin1String("vetoed");
    };
    EXPECT_FALSE(a->SendMessage(IdOf("B"), QStringLiteral("vetoed"), QString(), &rec));
    EXPECT_TRUE(managerSaw.isEmpty());  // the plugin's veto comes first
    EXPECT_TRUE(a->SendMessage(IdOf("B"), QStringLiteral("hello"), QStringLiteral("t"), &rec));
    // A recorded entry reads target<-sender:id:text. This single entry for "hello" also shows that
    // "vetoed" never reached B.
    EXPECT_EQ(rec.Seen(), QStringList({IdOf("B") + "<-" + IdOf("A") + ":hello:t"}));
    // The manager's veto stops sends and posts alike, also for the manager itself.
    EXPECT_FALSE(l.manager.SendMessage(PLUGINID_MANAGER, PLUGINID_MANAGER, QStringLiteral("blocked"), QString(), &rec));
    EXPECT_FALSE(a->SendMessage(IdOf("B"), QStringLiteral("blocked"), QString(), &rec));
    // A post gives no result to check, so the pool's count has to show that nothing was queued.
    a->PostMessage(stSendToAll, QStringLiteral("blocked"), QString(), &rec);
    l.manager.PostMessage(stSendToPM, QStringLiteral("blocked"), QString(), &rec);
    EXPECT_EQ(l.manager.MessagePool()->Count(), 0);
    // Still only "hello". If the blocked broadcast had been queued and delivered before the pool
    // was counted, it would show up here.
    EXPECT_EQ(rec.Count(), 1);
}

TEST(SendMessage, BroadcastsReachEveryLoadedPluginTheSenderToo)
{
    Listeners l({"A.bpl", "B.bpl", "C.dll"});
    l.Load();
    Recorder rec;
    rec.answer = 1;  // every receiver answers false
    // Without a target argument the call is a broadcast: "all" is the message id and "x" its text.
    // It returns true although each receiver answers false, so the answers do not decide a
    // broadcast's result.
    EXPECT_TRUE(l.Plugin("A")->SendMessage(QStringLiteral("all"), QStringLiteral("x"), &rec));
    QStringList receivers;
    for (const QString &line : rec.Seen())
        receivers.append(line.section(QStringLiteral("<-"), 0, 0));
    // The part before "<-" is the receiver. List comparison respects order, so this also checks
    // that the plugins are served in the order A, B, C and that the sender A gets its own
    // broadcast.
    EXPECT_EQ(receivers, QStringList({IdOf("A"), IdOf("B"), IdOf("C")}));
    // A direct send returns the receiver's answer.
    EXPECT_FALSE(l.Plugin("A")->SendMessage(IdOf("C"), QStringLiteral("one"), QString(), &rec));
    // The receivers now confirm, so the same direct send to C returns true, which shows that the
    // false above was C's answer and not a failed delivery.
    rec.answer = 0;
    EXPECT_TRUE(l.manager.SendMessage(PLUGINID_MANAGER, IdOf("C"), QStringLiteral("one"), QString(), &rec));
}

TEST(SendMessage, UnknownAndReservedLookingTargets)
{
    Listeners l({"A.bpl", "B.bpl"});
    l.Load();
    Recorder rec;
    TkxPlugin *a = l.Plugin("A");
    EXPECT_FALSE(a->SendMessage(QStringLiteral("{nobody}"), QStringLiteral("m"), QString(), &rec));
    // mid(1, 36) skips the first character of the broadcast id and takes at most 36 after it. The
    // result resembles the id without being equal to it, and must be treated as an unknown target.
    EXPECT_FALSE(a->SendMessage(PLUGINID_ALL.mid(1, 36), QStringLiteral("m"), QString(), &rec));  // not the broadcast
    l.manager.UnloadPlugin(IdOf("B"));
    EXPECT_FALSE(a->SendMessage(IdOf("B"), QStringLiteral("m"), QString(), &rec));  // registered, not loaded
    EXPECT_TRUE(a->SendMessage(stSendToPM, QStringLiteral("m"), QString(), &rec));   // no handler: true
    int managerGot = 0;
    l.manager.OnProcessMessage = [&](const QString &sender, const QString &, const QString &, TObject *, bool &confirmed) {
        EXPECT_EQ(sender, IdOf("A"));
        ++managerGot;
        // What the handler leaves in confirmed becomes the result of SendMessage, so the send
        // below returns false where the one without a handler returned true.
        confirmed = false;
    };
    EXPECT_FALSE(a->SendMessage(stSendToPM, QStringLiteral("m"), QString(), &rec));
    EXPECT_EQ(managerGot, 1);
    EXPECT_EQ(rec.Count(), 0);
}

TEST(SendMessage, ErrorsPassEveryLevelsHook)
{
    Listeners l({"A.bpl", "B.bpl"});
    l.Load();
    Recorder rec;
    // More than the number of handler calls in this test, so each delivery raises.
    rec.raiseFirst = 100;
    TkxPlugin *a = l.Plugin("A");
    TkxPlugin *b = l.Plugin("B");
    QStringList order;
    // This hook leaves its bool argument untouched, so the exception travels on to the next level.
    b->OnError = [&](TObject *sender, const std::exception &, const QString &, bool &) { order.append(sender == b ? "B" : "?"); };
    l.manager.OnError = [&](TObject *sender, const std::exception &, const QString &, bool &) {
        order.append(sender == &l.manager ? "manager" : "?");
    };
    a->OnError = [&](TObject *sender, const std::exception &, const QString &text, bool &raise) {
        order.append(sender == a ? "A" : "?");
        EXPECT_EQ(text, QStringLiteral("the listener refuses this message"));
        // Clearing raise at the last level ends the exception: SendMessage then returns false
        // instead of throwing.
        raise = false;
    };
    EXPECT_FALSE(a->SendMessage(IdOf("B"), QStringLiteral("m"), QString(), &rec));
    // The error passes the receiver first, then the manager, then the sender, and each hook gets
    // its own object as the sender argument.
    EXPECT_EQ(order, QStringList({"B", "manager", "A"}));
    // A broadcast ends at the first exception that a receiver's hook lets through.
    a->OnError = nullptr;
    l.manager.OnError = [](TObject *, const std::exception &, const QString &, bool &raise) { raise = false; };
    // Drops the entry of the direct send, so that the count below covers the broadcast alone.
    rec.seen.clear();
    EXPECT_FALSE(l.manager.SendMessage(PLUGINID_MANAGER, PLUGINID_ALL, QStringLiteral("m"), QString(), &rec));
    // Only the first receiver was called. The manager's hook swallows the exception, but the
    // broadcast does not go on to the other plugin.
    EXPECT_EQ(rec.Count(), 1);
}

TEST(PostMessage, TargetsAreValidatedUnlessAskedNotTo)
{
    Listeners l({"A.bpl"});
    l.Load();
    Recorder rec;
    TkxPlugin *a = l.Plugin("A");
    a->PostMessage(QStringLiteral("{nobody}"), QStringLiteral("m"), QString(), &rec);
    // A post to an unknown target is dropped without an exception, and the pool stays empty.
    EXPECT_EQ(l.manager.MessagePool()->Count(), 0);
    l.manager.SetMessageValidateTarget(false);
    l.manager.SetMessageExpiredInterval(0);
    a->PostMessage(QStringLiteral("{nobody}"), QStringLiteral("m"), QString(), &rec);
    EXPECT_EQ(l.manager.MessagePool()->Count(), 1);
    // Interval 0: dropped in the first round after one whole second.
    ASSERT_TRUE(kxtest::WaitUntil([&] { return l.manager.MessagePool()->Count() == 0; }));
    EXPECT_EQ(l.CountFate(TkxPMMessageFate::Expired), 1);
    EXPECT_EQ(rec.Count(), 0);

    // A plugin without a manager: posting throws, while sending just returns false. It has no
    // owner, so the test has to free it.
    TkxPlugin *orphan = TkxPlugin::Create<TkxPlugin>(nullptr);
    EXPECT_EQ(kxtest::MessageOf<EkxPluginException>([&] { orphan->PostMessage(QStringLiteral("x"), QString(), nullptr); }),
              QStringLiteral("kxPLUGIN ERROR: Plugin Manager Instance not specified."));
    EXPECT_FALSE(orphan->SendMessage(QStringLiteral("x"), QString(), nullptr));
    orphan->Free();
}

TEST(PostMessage, DeliveredOnWorkerThreadsToBothKindsAndTheManager)
{
    Listeners l({"A.bpl", "C.dll"});
    l.Load();
    Recorder rec;
    rec.answer = 1;  // a false answer removes the message all the same
    QList<Qt::HANDLE> managerThreads;
    l.manager.OnProcessMessage = [&](const QString &, const QString &, const QString &, TObject *, bool &) {
        managerThreads.append(QThread::currentThreadId());
    };
    l.Plugin("A")->PostMessage(stSendToAll, QStringLiteral("hi"), QString(), &rec);
    l.Plugin("A")->PostMessage(stSendToPM, QStringLiteral("boss"), QString(), &rec);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return l.manager.MessagePool()->Count() == 0; }));
    EXPECT_EQ(rec.Count(), 2);  // A itself and the library plugin C
    EXPECT_EQ(managerThreads, QList<Qt::HANDLE>{QThread::currentThreadId()});  // in place, on the main thread
    // The broadcast is queued as one message for each plugin, so A, C and the manager make three
    // deliveries.
    EXPECT_EQ(l.CountFate(TkxPMMessageFate::Delivered), 3);
}

TEST(PostMessage, APausedTargetGetsItsMessageOnContinue)
{
    Listeners l({"A.bpl", "B.bpl"});
    l.Load();
    Recorder rec;
    l.Plugin("B")->PausePlugin();
    // The order of the two posts matters: the message for the paused B must be at the head. The
    // other way round, A's message would have nothing to wait for and the zero count below would
    // fail.
    l.Plugin("A")->PostMessage(IdOf("B"), QStringLiteral("wait"), QString(), &rec);
    l.Plugin("A")->PostMessage(IdOf("A"), QStringLiteral("behind"), QString(), &rec);
    // Rounds run; the head message waits and the one behind it waits too.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(rec.Count(), 0);
    l.Plugin("B")->ContinuePlugin();
    // Both arrive; they may be delivered at the same time on two worker threads.
    ASSERT_TRUE(kxtest::WaitUntil([&] { return rec.Count() == 2; }));
}

TEST(PostMessage, ARaisingHandlerIsRetried)
{
    Listeners l({"A.bpl"});
    l.Load();
    Recorder rec;
    rec.raiseFirst = 2;
    l.Plugin("A")->OnError = [](TObject *, const std::exception &, const QString &, bool &) {};  // lets it through
    l.Plugin("A")->PostMessage(IdOf("A"), QStringLiteral("again"), QString(), &rec);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return l.manager.MessagePool()->Count() == 0; }));
    // Two attempts that raise plus the one that succeeds make three handler calls. The message
    // stays in the pool between attempts and reports its fate once, at the end.
    EXPECT_EQ(rec.Count(), 3);
    EXPECT_EQ(l.CountFate(TkxPMMessageFate::Delivered), 1);
}

TEST(PostMessage, AStoppedPluginsBroadcastCopyExpiresWhileTheOthersArrive)
{
    Listeners l({"A.bpl", "B.bpl", "C.bpl"});
    l.Load();
    l.manager.SetMessageExpiredInterval(0);
    Recorder rec;
    // Stopped before the post, so B's copy finds no running target and can only run out of time.
    l.manager.StopPlugin(IdOf("B"));
    l.manager.PostMessage(QStringLiteral("news"), QString(), &rec);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return l.manager.MessagePool()->Count() == 0; }));
    EXPECT_EQ(rec.Count(), 2);
    EXPECT_EQ(l.CountFate(TkxPMMessageFate::Delivered), 2);
    // Three copies were queued: two delivered and one expired. The loop below checks that the
    // expired one is B's and that no other copy expired.
    EXPECT_EQ(l.CountFate(TkxPMMessageFate::Expired), 1);
    for (const auto &[target, fate] : l.fates)
        EXPECT_EQ(fate == TkxPMMessageFate::Expired, target == IdOf("B"));
}

TEST(PostMessage, PostedBeforeStartUpIsDeliveredAfterResume)
{
    Listeners l({"A.bpl"});
    QString error;
    ASSERT_TRUE(l.manager.LoadPackages(error));  // loaded without the start-up: the pool is suspended
    Recorder rec;
    // The suspended pool still accepts the message, which is why it can arrive after the resume.
    l.manager.PostMessage(PLUGINID_MANAGER, IdOf("A"), QStringLiteral("early"), QString(), &rec);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(rec.Count(), 0);
    l.manager.PluginInitSettings()->SetPluginInitMode(pimDisabled);
    l.manager.Loaded();  // resumes the pool
    ASSERT_TRUE(kxtest::WaitUntil([&] { return rec.Count() == 1; }));
}

TEST(PostMessage, UnloadingWaitsForADeliveryInProgress)
{
    Listeners l({"A.bpl"});
    l.Load();
    Recorder rec;
    // Keeps the handler from returning until Release() is called.
    rec.block = true;
    l.Plugin("A")->PostMessage(IdOf("A"), QStringLiteral("long"), QString(), &rec);
    // Unloading must start only once the handler is running; otherwise the plugin could be gone
    // before there is a delivery to wait for.
    ASSERT_TRUE(kxtest::WaitUntil([&] { return rec.InHandler(); }));
    // The handler is running on a worker; it is released from the main thread while unloading
    // waits, which shows the wait keeps serving the main thread.
    QTimer::singleShot(50, [&] { rec.Release(); });
    // Returns only after the handler has finished. If the wait did not process events, the timer
    // could not fire, the handler would stay blocked and the test would hang.
    EXPECT_TRUE(l.manager.UnloadPlugin(IdOf("A")));
    EXPECT_EQ(l.manager.MessagePool()->DeliveriesInProgress(), 0);
    EXPECT_EQ(l.CountFate(TkxPMMessageFate::Delivered), 1);
}

TEST(PostMessage, DestroyingTheManagerFreesQueuedMessagesNotTheirData)
{
    // Held by pointer so that the manager can be destroyed in mid-test, while rec and the counter
    // used by its hook are still alive.
    auto l = std::make_unique<Listeners>(QStringList{"A.bpl"});
    l->Load();
    // With the pool suspended, the five messages are certain to be still queued when the manager
    // goes.
    l->manager.MessagePool()->Suspend();
    Recorder rec;
    for (int i = 0; i < 5; ++i)
        l->manager.PostMessage(PLUGINID_MANAGER, IdOf("A"), QStringLiteral("late"), QString(), &rec);
    int discarded = 0;
    l->manager.MessagePool()->OnMessageDone = [&](const TkxPMMessage &m, TkxPMMessageFate fate) {
        EXPECT_EQ(m.MessageData, &rec);
        discarded += fate == TkxPMMessageFate::Discarded;
    };
    // Destroying the manager calls the hook once for each queued message, with the fate Discarded.
    l.reset();
    EXPECT_EQ(discarded, 5);
    EXPECT_EQ(rec.Count(), 0);  // the data object is still ours and alive
}

TEST(LibraryPlugins, ReachTheHostThroughTheManagerLink)
{
    Listeners l({"A.bpl", "C.dll"});
    l.Load();
    Recorder rec;
    TkxPluginRegistration *c = l.manager.RegisteredPlugins()->RegistrationByID(IdOf("C"));
    ASSERT_TRUE(c && c->GetPluginLoaded());
    // Logging from the library plugin reaches the host's event log.
    l.manager.SendMessage(PLUGINID_MANAGER, IdOf("C"), QStringLiteral("log"), QStringLiteral("from the library"), nullptr);
    const QStringList log = l.manager.GetPluginEventLog()->Snapshot();
    ASSERT_FALSE(log.isEmpty());
    // Log fields are separated by "~", with the plugin's id first and the message text last.
    EXPECT_TRUE(log.last().startsWith(QLatin1Char('~') + IdOf("C") + QLatin1Char('~')));
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("~from the library")));
    // A send from the library plugin to a package plugin.
    EXPECT_TRUE(l.manager.SendMessage(PLUGINID_MANAGER, IdOf("C"), QStringLiteral("forward"), IdOf("A"), &rec));
    // The text of "forward" names the target: C sends "forwarded" on to A, with itself as the
    // sender and an empty text.
    EXPECT_TRUE(rec.Seen().contains(IdOf("A") + "<-" + IdOf("C") + ":forwarded:"));
    // A post from the library plugin's handler, on a worker thread.
    l.manager.PostMessage(IdOf("A"), IdOf("C"), QStringLiteral("postback"), QString(), &rec);
    // The post names A as its sender, and C's handler posts "reply" back to that sender.
    ASSERT_TRUE(kxtest::WaitUntil([&] { return rec.Seen().contains(IdOf("A") + "<-" + IdOf("C") + ":reply:"); }));
    // Freeing the library plugin tells the manager through the link as well.
    EXPECT_TRUE(l.manager.UnloadPlugin(IdOf("C")));
    // The registration outlives the plugin instance, so c can still be asked after the unload.
    EXPECT_FALSE(c->GetPluginLoaded());
}

// Several threads post while plugins stop, restart, unload and load, and finally the manager goes:
// every queued message leaves the pool exactly once (delivered, expired or discarded).
TEST(PostMessageStress, EveryMessageLeavesThePoolExactlyOnce)
{
    auto l = std::make_unique<Listeners>(QStringList{"A.bpl", "B.bpl", "C.dll"});
    l->Load();
    // Messages for a stopped or unloaded target expire after about a second, so all three fates
    // can occur in the run.
    l->manager.SetMessageExpiredInterval(0);
    Recorder rec;
    std::atomic<int> delivered{0}, expired{0}, discarded{0};
    std::set<QString> seenIds;
    l->manager.MessagePool()->OnMessageDone = [&](const TkxPMMessage &m, TkxPMMessageFate fate) {
        // insert().second is false when the id is already in the set, which would mean a second
        // report for the same message.
        EXPECT_TRUE(seenIds.insert(m.MessageUniqueID()).second) << "a message left the pool twice";
        (fate == TkxPMMessageFate::Delivered ? delivered : fate == TkxPMMessageFate::Expired ? expired : discarded)++;
    };
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    const QString targets[] = {IdOf("A"), IdOf("B"), IdOf("C"), PLUGINID_ALL, PLUGINID_MANAGER};
    // Each thread captures its own t by value and uses it to shift its start in the target list:
    // with t = 2 and i = 4, (4 + 2) % 5 = 1 selects B.
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < 1500 && !stop; ++i)
                l->manager.PostMessage(PLUGINID_MANAGER, targets[(i + t) % 5], QStringLiteral("s"), QString(), &rec);
        });
    TkxPluginManager &m = l->manager;
    for (int round = 0; round < 60; ++round) {
        // Sixty rounds run each case ten times. The cases undo one another: 1 starts the B that 0
        // stopped, 4 loads the C that 3 unloaded, and 5 reloads A at once, so each cycle ends with
        // all three plugins back.
        switch (round % 6) {
        case 0: m.StopPlugin(IdOf("B")); break;
        case 1: m.StartPlugin(IdOf("B")); break;
        case 2: m.RestartPlugin(IdOf("A")); break;
        case 3: m.UnloadPlugin(IdOf("C")); break;
        case 4: m.LoadPlugin(IdOf("C")); break;
        case 5: m.UnloadPlugin(IdOf("A")); m.LoadPlugin(IdOf("A")); break;
        }
        // The pool's rounds need the main thread's event loop, so events are processed between the
        // changes to let deliveries mix with them.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The posters use the manager, so they must end before it is destroyed, and before the total
    // is read, or the total could still grow.
    for (auto &t : posters)
        t.join();
    const std::uint64_t queued = m.MessagePool()->QueuedTotal();
    // Guards against an empty success: the balance below would also hold if hardly anything had
    // been queued.
    EXPECT_GT(queued, 1000u);
    l.reset();  // the manager goes with whatever is still queued
    // Compared only after the reset, because the messages still queued are counted as discarded
    // while the manager is destroyed.
    EXPECT_EQ(std::uint64_t(delivered + expired + discarded), queued);
    // As many distinct ids as queued messages: none was lost and none was reported twice.
    EXPECT_EQ(int(seenIds.size()), int(queued));
}

