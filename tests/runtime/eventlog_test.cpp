/*
 * Checks the plugin manager's event log, whose lines hold fields separated by "~": an empty one,
 * the plugin identifier, a running number, a time stamp and the message. The tests read these
 * fields back by splitting lines, look at the shortened text made from them, divert messages to a
 * host handler, and add lines from several threads at once.
 */
#include "kxPluginManager.h"
#include "kxTestSupport.h"

#include <QDateTime>
#include <QLocale>

#include <thread>

using namespace kx;

TEST(EventLog, KeepsLinesWithNumberAndTimeStamp)
{
    TkxPluginManager manager;
    TkxPluginEventLog *log = manager.GetPluginEventLog();
    log->Add(QStringLiteral("P1"), QStringLiteral("started"));
    log->Add(QStringLiteral("P2"), QStringLiteral("second"));
    ASSERT_EQ(log->Count(), 2);
    // A line looks like "~P1~0~stamp~started"; the leading separator yields the empty first field,
    // five in all.
    const QStringList first = log->Strings(0).split(QLatin1Char('~'));
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first[0], QString());
    EXPECT_EQ(first[1], QStringLiteral("P1"));
    EXPECT_EQ(first[2], QStringLiteral("0"));
    EXPECT_EQ(first[4], QStringLiteral("started"));
    // The stamp must be read with the system locale and the log's own pattern. The minute of
    // tolerance allows for a slow run.
    const QDateTime stamp = QLocale::system().toDateTime(first[3], TkxPluginEventLog::TimeStampPattern());
    ASSERT_TRUE(stamp.isValid()) << first[3].toStdString();
    EXPECT_LT(qAbs(stamp.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_TRUE(TkxPluginEventLog::TimeStampPattern().endsWith(QStringLiteral(" hh:mm:ss:zzz")));
    EXPECT_EQ(log->Strings(1).split(QLatin1Char('~'))[2], QStringLiteral("1"));
}

TEST(EventLog, GetLogTextKeepsStampAndMessageOfNonBlankLines)
{
    TkxPluginManager manager;
    TkxPluginEventLog *log = manager.GetPluginEventLog();
    log->Add(QStringLiteral("P1"), QStringLiteral("hello"));
    log->Add(QStringLiteral("P1"), QStringLiteral("   "));
    // The line becomes "~A~B~2~stamp~shifted". Dropping three fields, which normally removes
    // everything before the stamp, here leaves "2~stamp~shifted".
    log->Add(QStringLiteral("A~B"), QStringLiteral("shifted"));
    const std::unique_ptr<TStringList> text = log->GetLogText();
    ASSERT_TRUE(text);
    ASSERT_EQ(text->Count(), 2);
    EXPECT_EQ(log->Count(), 3);  // the blank message is kept in the log itself
    const QString stamp = log->Strings(0).split(QLatin1Char('~'))[3];
    EXPECT_EQ(text->Strings(0), stamp + QStringLiteral("~hello"));
    // An identifier with "~" shifts the fields: the number becomes part of what is left.
    EXPECT_TRUE(text->Strings(1).startsWith(QStringLiteral("2~"))) << text->Strings(1).toStdString();
}

TEST(EventLog, AHostHandlerReceivesMessagesInsteadOfTheLog)
{
    TkxPluginManager manager;
    QStringList seen;
    manager.OnEventLogMessage = [&](TObject *sender, const QString &id, const QString &message) {
        EXPECT_EQ(sender, &manager);
        seen.append(id + QLatin1Char(':') + message);
    };
    // With a handler set, the message goes there and the count stays at zero.
    manager.GetPluginEventLog()->Add(QStringLiteral("P1"), QStringLiteral("m"));
    EXPECT_EQ(seen, QStringList({"P1:m"}));
    EXPECT_EQ(manager.GetPluginEventLog()->Count(), 0);
}

TEST(EventLog, ThreadsLoggingAtOnceLoseNoLine)
{
    TkxPluginManager manager;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&manager, t] {
            for (int i = 0; i < 250; ++i)
                manager.GetPluginEventLog()->Add(QStringLiteral("T%1").arg(t), QStringLiteral("line"));
        });
    // Join before taking the snapshot, so that all 4 x 250 lines are in.
    for (auto &th : threads)
        th.join();
    const QStringList lines = manager.GetPluginEventLog()->Snapshot();
    ASSERT_EQ(lines.size(), 1000);
    // Each line's number must equal its position, so numbering and appending have to happen as one
    // step; otherwise two threads could store their lines in swapped order.
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].split(QLatin1Char('~'))[2], QString::number(i));
}
