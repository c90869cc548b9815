#pragma once
/// \file
/// What the message pool needs of the manager that owns it, and nothing more: the pool reaches
/// its owner only through this interface.

#include "kxPluginManagerIntf.h"

#include <QString>

namespace kx {

/// The owner of a message pool as the pool sees it. Every call comes from the owner's (main)
/// thread, from inside a round of the pool.
class IkxMessagePoolHost {
public:
    /// The plugin that `aPluginID` names when it is created and running, else nullptr: only then
    /// does the pool hand it a message. Not owned.
    virtual IkxPlugin *RunningPlugin(const QString &aPluginID) = 0;
    /// Handles a message addressed to the owner itself; raises what the owner's handler raises.
    virtual void ProcessOwnMessage(const QString &aSenderPluginID, const QString &aMessageID,
                                   const QString &aMessageText, TObject *aData) = 0;
    /// Adds a line to the owner's event log, under the owner's own identifier.
    virtual void LogPoolEvent(const QString &aText) = 0;

protected:
    ~IkxMessagePoolHost() = default;
};

} // namespace kx
