#include "kxTestSupport.h"

#include "kxRegistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace kxtest
