#pragma once
/// \file
/// TkxPluginEventLog: the manager's log of plugin messages.

#include "kxPluginHostExport.h"
#include "kxStringList.h"

#include <QMutex>

#include <memory>

namespace kx {

class TkxPluginManager;

/// The manager's event log. Each kept line reads "~<plugin id>~<number>~<time stamp>~<message>",
/// where the number is the count of lines kept before it and the time stamp is the local time in
/// the user's short date format followed by " hh:mm:ss:zzz". When the manager has an
/// OnEventLogMessage handler, messages go to it instead and nothing is kept.
///
/// Add and GetLogText may be called from any thread (plugins log from the threads that deliver
/// posted messages); read the lines through Snapshot() while other threads may log.
class KXPLUGINHOST_EXPORT TkxPluginEventLog : public TStringList {
    Q_OBJECT
public:
    /// A log of `aPluginManager` (not owned; may be null).
    explicit TkxPluginEventLog(TkxPluginManager *aPluginManager);

    using TStringList::Add;
    /// Hands the message to the manager's OnEventLogMessage, or keeps one line.
    void Add(const QString &aPluginID, const QString &aMessage);
    /// A new list (owned by the caller) with "time stamp~message" for every kept line whose
    /// message is not blank; null when building it failed. A plugin identifier containing "~"
    /// shifts the fields, since the line is cut at the first two "~" after the leading one.
    std::unique_ptr<TStringList> GetLogText() const;
    /// A copy of the kept lines, consistent even while other threads log.
    QStringList Snapshot() const;
    /// The manager whose log this is, or null.
    TkxPluginManager *PluginManager() const { return fPluginManager; }

    /// The time-stamp pattern (Qt notation), fixed when the library was loaded.
    static QString TimeStampPattern();

private:
    TkxPluginManager *fPluginManager;  // Not owned.
    mutable QMutex m_lock;
};

} // namespace kx
