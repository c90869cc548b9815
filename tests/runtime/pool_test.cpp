// The message pool's own rules: it always runs after the start-up, gives up on a manager message
// that keeps failing, exposes its messages and delivery threads, keeps its worker threads for
// reuse, and never lets one blocked handler hold up another delivery.

#include "kxListenerFixture.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <stdexcept>

using namespace kx;

using kxtest::IdOf;
using kxtest::Listeners;
using kxtest::Recorder;

TEST(MessagePool, RunsAfterAStartUpThatRaised)
{
    Listeners l({});
    l.manager.RegisteredPlugins()->Add()->SetFileName(l.dir.File("Missing.bpl"));
    l.manager.PluginInitSettings()->SetPluginInitMode(pimRegisterAndLoad);
    EXPECT_THROW(l.manager.Loaded(), EkxLoadPluginException);
    EXPECT_FALSE(l.manager.MessagePool()->Suspended());
    int got = 0;
    l.manager.OnProcessMessage = [&](const QString &, const QString &, const QString &, TObject *, bool &) { ++got; };
    l.manager.PostMessage(stSendToPM, QStringLiteral("after"), QString(), nullptr);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return got == 1; }));
}

// A manager handler that always raises must not hold the messages behind it for good.
TEST(MessagePool, GivesUpOnAManagerMessageThatKeepsFailing)
{
    Listeners l({});
    l.Load();
    QStringList handled;
    l.manager.OnProcessMessage = [&](const QString &, const QString &id, const QString &, TObject *, bool &) {
        handled.append(id);
        if (id == QLatin1String("bad"))
            throw std::runtime_error("cannot handle this");
    };
    l.manager.PostMessage(stSendToPM, QStringLiteral("bad"), QString(), nullptr);
    l.manager.PostMessage(stSendToPM, QStringLiteral("good"), QString(), nullptr);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return l.manager.MessagePool()->Count() == 0; }));
    EXPECT_EQ(handled, QStringList({"bad", "bad", "bad", "good"}));
    EXPECT_EQ(l.CountFate(TkxPMMessageFate::Failed), 1);
    EXPECT_EQ(l.CountFate(TkxPMMessageFate::Delivered), 1);
    const QStringList log = l.manager.GetPluginEventLog()->Snapshot();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(QStringLiteral("\"bad\"")));
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("3 failed attempts: cannot handle this")));
}

// Identifiers are random (version 4) GUIDs in registry form, distinct, and found whatever their
// case.
TEST(MessagePool, MessageIdentifiersAreDistinctGuidsFoundInAnyCase)
{
    Listeners l({});
    TkxPMMessagePool *pool = l.manager.MessagePool();  // suspended: nothing is delivered
    constexpr int kCount = 2000;
    for (int i = 0; i < kCount; ++i)
        pool->AddMessage(PLUGINID_MANAGER, QStringLiteral("{T}"), QStringLiteral("m"), QString(), nullptr);
    const QRegularExpression form(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$"));
    const std::vector<TkxPMMessage> messages = pool->Snapshot();
    QSet<QString> seen;
    for (const TkxPMMessage &m : messages) {
        const QString &id = m.MessageUniqueID();
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        ASSERT_FALSE(QUuid::fromString(id).isNull());
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), kCount);
    EXPECT_EQ(pool->FindByMessageID(messages[1234].MessageUniqueID().toLower()), 1234);
    pool->Delete(messages[7].MessageUniqueID().toLower());
    EXPECT_EQ(pool->FindByMessageID(messages[7].MessageUniqueID()), -1);
    EXPECT_EQ(pool->Count(), kCount - 1);
}

TEST(MessagePool, ItemsReadAndReplaceQueuedMessages)
{
    Listeners l({});
    TkxPMMessagePool *pool = l.manager.MessagePool();  // suspended: nothing is delivered
    pool->AddMessage(PLUGINID_MANAGER, QStringLiteral("{T1}"), QStringLiteral("m1"), QStringLiteral("one"), nullptr);
    pool->AddMessage(PLUGINID_MANAGER, QStringLiteral("{T2}"), QStringLiteral("m2"), QStringLiteral("two"), nullptr);
    const TkxPMMessage second = pool->Items(1);
    EXPECT_EQ(second.PluginID, QStringLiteral("{T2}"));
    EXPECT_EQ(second.MessageText, QStringLiteral("two"));
    EXPECT_EQ(pool->FindByMessageID(second.MessageUniqueID()), 1);
    // An edited copy written back keeps its place and identifier; the old one is discarded.
    TkxPMMessage edited = second;
    edited.MessageText = QStringLiteral("edited");
    pool->SetItems(1, edited);
    EXPECT_EQ(pool->Items(1).MessageText, QStringLiteral("edited"));
    EXPECT_EQ(pool->Items(1).MessageUniqueID(), second.MessageUniqueID());
    EXPECT_EQ(l.CountFate(TkxPMMessageFate::Discarded), 1);
    // A copy of another queued message written elsewhere gets an identifier of its own.
    pool->SetItems(0, edited);
    EXPECT_NE(pool->Items(0).MessageUniqueID(), pool->Items(1).MessageUniqueID());
    for (int index : {-1, 2}) {
        EXPECT_EQ(kxtest::MessageOf<EListError>([&] { pool->Items(index); }),
                  QStringLiteral("List index out of bounds (%1)").arg(index));
        EXPECT_EQ(kxtest::MessageOf<EListError>([&] { pool->SetItems(index, edited); }),
                  QStringLiteral("List index out of bounds (%1)").arg(index));
    }
}

TEST(MessagePool, AProcessMessageThreadDeliversAndReportsToThePool)
{
    Listeners l({"A.bpl"});
    l.Load();
    l.manager.MessagePool()->Suspend();  // the test hands the message to a thread itself
    Recorder rec;
    rec.raiseFirst = 1;
    l.Plugin("A")->OnError = [](TObject *, const std::exception &, const QString &, bool &) {};  // lets it through
    l.manager.PostMessage(QStringLiteral("{S}"), IdOf("A"), QStringLiteral("m"), QStringLiteral("t"), &rec);
    const TkxPMMessage queued = l.manager.MessagePool()->Items(0);
    auto deliver = [&] {
        TkxProcessMessageThread *thread =
            TkxProcessMessageThread::Create(&l.manager, l.Plugin("A"), queued.MessageUniqueID(), queued.SenderPluginID,
                                            queued.MessageID, queued.MessageText, queued.MessageData);
        EXPECT_EQ(thread->Owner(), &l.manager);
        EXPECT_EQ(thread->MessageUID(), queued.MessageUniqueID());
        EXPECT_EQ(l.manager.MessagePool()->DeliveriesInProgress(), 1);
        // The end-of-thread notification runs on the main thread and frees the thread.
        EXPECT_TRUE(kxtest::WaitUntil([&] { return l.manager.MessagePool()->DeliveriesInProgress() == 0; }));
    };
    deliver();  // the handler raised: the message stays queued
    EXPECT_EQ(l.manager.MessagePool()->Count(), 1);
    EXPECT_FALSE(l.manager.MessagePool()->Items(0).InProgress());
    deliver();  // delivered: the message leaves the pool
    EXPECT_EQ(l.manager.MessagePool()->Count(), 0);
    EXPECT_EQ(rec.Seen(), QStringList(2, IdOf("A") + "<-{S}:m:t"));
    EXPECT_EQ(l.CountFate(TkxPMMessageFate::Delivered), 1);
}

// A handler that blocks holds only its own worker: a message to another plugin, and another
// message to the blocked plugin itself, are both delivered while it waits.
TEST(MessagePool, ABlockedHandlerHoldsUpNoOtherDelivery)
{
    Listeners l({"A.bpl", "B.bpl"});
    l.Load();
    Recorder blocked, other, again;
    blocked.block = true;
    l.manager.PostMessage(PLUGINID_MANAGER, IdOf("A"), QStringLiteral("wait"), QString(), &blocked);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return blocked.InHandler(); }));
    l.manager.PostMessage(PLUGINID_MANAGER, IdOf("B"), QStringLiteral("other"), QString(), &other);
    l.manager.PostMessage(PLUGINID_MANAGER, IdOf("A"), QStringLiteral("again"), QString(), &again);
    // Both delivered and gone from the pool while the first handler still waits.
    EXPECT_TRUE(kxtest::WaitUntil([&] {
        return other.Count() == 1 && again.Count() == 1 && l.manager.MessagePool()->Count() == 1;
    }));
    EXPECT_TRUE(blocked.InHandler());
    EXPECT_EQ(l.manager.MessagePool()->DeliveriesInProgress(), 1);
    blocked.Release();
    ASSERT_TRUE(kxtest::WaitUntil([&] { return l.manager.MessagePool()->Count() == 0; }));
    EXPECT_EQ(l.CountFate(TkxPMMessageFate::Delivered), 3);
}

// Messages that arrive while every worker is held up by a blocking handler each get a worker of
// their own in the end, even when they all block too: here every handler waits until all of
// them are waiting, which only happens if none of the messages waits behind another.
TEST(MessagePool, MessagesQueuedBehindBlockedHandlersAllGetWorkers)
{
    Listeners l({"A.bpl", "B.bpl", "C.dll"});
    l.Load();
    Recorder rec;
    rec.block = true;
    constexpr int kMessages = 8;
    const char *targets[] = {"A", "B", "C"};
    for (int i = 0; i < kMessages; ++i)
        l.manager.PostMessage(PLUGINID_MANAGER, IdOf(targets[i % 3]), QStringLiteral("m"), QString(), &rec);
    EXPECT_TRUE(kxtest::WaitUntil([&] { return rec.Inside() == kMessages; }));
    EXPECT_EQ(l.manager.MessagePool()->DeliveriesInProgress(), kMessages);
    rec.Release();
    ASSERT_TRUE(kxtest::WaitUntil([&] { return l.manager.MessagePool()->Count() == 0; }));
    EXPECT_EQ(l.CountFate(TkxPMMessageFate::Delivered), kMessages);
    EXPECT_GE(l.manager.MessagePool()->WorkerThreads(), kMessages);
}

// Deliveries one after another reuse one worker thread (never the main thread); a worker left
// idle for the expiry time ends, and the next delivery starts a new one.
TEST(MessagePool, IdleWorkersAreReusedThenLetGo)
{
    Listeners l({"A.bpl", "C.dll"});
    l.Load();
    TkxPMMessagePool *pool = l.manager.MessagePool();
    EXPECT_EQ(pool->WorkerExpiry(), 30000);
    Recorder rec;
    for (int i = 0; i < 20; ++i) {
        l.manager.PostMessage(PLUGINID_MANAGER, IdOf(i % 2 ? "A" : "C"), QStringLiteral("m"), QString(), &rec);
        ASSERT_TRUE(kxtest::WaitUntil([&] { return pool->Count() == 0; }));
    }
    EXPECT_EQ(rec.Count(), 20);
    EXPECT_EQ(rec.Threads().size(), 1u);
    EXPECT_FALSE(rec.Threads().count(QThread::currentThreadId()));
    EXPECT_EQ(pool->WorkerThreads(), 1);
    pool->SetWorkerExpiry(0);
    // The idle worker still waits out the expiry it started with; the next one it gets is 0.
    l.manager.PostMessage(PLUGINID_MANAGER, IdOf("A"), QStringLiteral("m"), QString(), &rec);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return pool->Count() == 0; }));
    EXPECT_TRUE(kxtest::WaitUntil([&] { return pool->WorkerThreads() == 0; }));
    l.manager.PostMessage(PLUGINID_MANAGER, IdOf("A"), QStringLiteral("m"), QString(), &rec);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return rec.Count() == 22; }));
    EXPECT_FALSE(rec.Threads().count(QThread::currentThreadId()));
}
