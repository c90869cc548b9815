/*
 * Prepares files and registry values for tests, runs code on a small stack and waits for
 * conditions while events are processed. The functions share no state. A failed ASSERT leaves only
 * the helper it stands in: the test is marked failed, but the calling code goes on.
 */
#include "kxTestSupport.h"

#include "kxRegistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pthread.h>

namespace kxtest {

void WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(content), content.size());
}

void WriteRegistryValues(const QString &keyPath, const QList<std::pair<QString, QVariant>> &values)
{
    kx::TRegistry reg(kx::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(keyPath, true)) << keyPath.toStdString();
    for (const auto &[name, value] : values) {
        if (value.typeId() == QMetaType::Int)
            reg.WriteInteger(name, value.toInt());
        else
            reg.WriteString(name, value.toString());
    }
}

TempFolder::TempFolder()
{
    EXPECT_TRUE(m_dir.isValid());
}

void RunOnSmallStack(size_t bytes, const std::function<void()> &f)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    const auto run = [](void *arg) -> void * {
        (*static_cast<const std::function<void()> *>(arg))();
        return nullptr;
    };
    // The thread gets the address of the caller's `f`, not a copy, which holds because the join
    // below finishes before this function returns.
    const int created = pthread_create(&thread, &attr, run, const_cast<std::function<void()> *>(&f));
    pthread_attr_destroy(&attr);
    ASSERT_EQ(created, 0);
    pthread_join(thread, nullptr);
}

bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace kxtest
