#pragma once
// Helpers shared by the test suites.

#include "kxSysUtils.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>

namespace kxtest {

/// Runs `f`, expects an exception of type E, and returns its message.
template <typename E, typename F>
QString MessageOf(F &&f)
{
    try {
        f();
    } catch (const E &e) {
        return kx::ExceptionMessage(e);
    } catch (const std::exception &e) {
        ADD_FAILURE() << "unexpected exception type, message: " << e.what();
        return QString();
    }
    ADD_FAILURE() << "no exception";
    return QString();
}

/// Writes `content` to `path`, creating folders; fails the test when that is impossible.
void WriteFile(const QString &path, const QByteArray &content);

/// Writes values into the emulated registry key `keyPath` below HKEY_CURRENT_USER (created when
/// missing): int values as integers, everything else as strings.
void WriteRegistryValues(const QString &keyPath, const QList<std::pair<QString, QVariant>> &values);

/// A temporary folder whose path ends with "/".
class TempFolder {
public:
    TempFolder();
    QString Path() const { return m_dir.path() + QLatin1Char('/'); }
    QString File(const QString &name) const { return Path() + name; }

private:
    QTemporaryDir m_dir;
};

/// Runs `f` on a thread of its own with a stack of `bytes` and waits for it: code that recursed
/// once per level of a deep structure overflows such a stack. `f` must not raise.
void RunOnSmallStack(size_t bytes, const std::function<void()> &f);

/// Processes events until `done` holds or `timeoutMs` passes; returns `done()`.
bool WaitUntil(const std::function<bool()> &done, int timeoutMs = 20000);

} // namespace kxtest

/// Prints QString values in assertion messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
