#pragma once
/// \file
/// Event types of the manager and the plugins. An event is a std::function that may be empty; an
/// empty event is simply not raised. A "bool &" argument is initialised by the raiser and read back
/// after the call.

#include "kxComponent.h"
#include "kxSysUtils.h"

#include <QString>

#include <exception>
#include <functional>

namespace kx {

class TkxPlugin;
class TkxPluginRegistration;
class TkxPluginParameters;



/// Before a plugin is created; clearing aAllowLoadPlugin prevents the creation.
using TkxBeforeLoadPluginEvent =
    std::function<void(TObject *Sender, const QString &aPluginID, const QString &aSubSystemID,
                       const QString &aName, const QString &aFileName, bool &aAllowLoadPlugin)>;
/// After a plugin was created (and started when asked).
using TkxAfterLoadPluginEvent =
    std::function<void(TObject *Sender, const QString &aPluginID, TkxPluginRegistration *aPluginReg)>;
/// Before a module is unloaded; clearing aAllowUnLoadPlugin keeps plugin and module.
using TkxBeforeUnLoadPluginEvent =
    std::function<void(TObject *Sender, TkxPluginRegistration *aPluginReg, bool &aAllowUnLoadPlugin)>;
/// After a module was unloaded.
using TkxAfterUnLoadPluginEvent = std::function<void(TObject *Sender, const QString &aPluginID)>;
/// The library's error hook: the caught exception and its text; leaving aRaise true re-raises it,
/// clearing it makes the operation report failure through its result.
using TkxErrorEvent = std::function<void(TObject *Sender, const std::exception &aException,
                                         const QString &aErrorText, bool &aRaise)>;
/// A plugin's event-log message handed to the host instead of being kept.
using TkxPluginEventLogMessage =
    std::function<void(TObject *Sender, const QString &aPluginID, const QString &aMessage)>;
/// Before a message leaves; clearing aAllow stops it. aPluginID is the target.
using TkxSendMessageEvent = std::function<void(const QString &aPluginID, const QString &aMessageID,
                                               const QString &aMessageText, TObject *aData, bool &aAllow)>;
/// A message arrives; aConfirmed (entering true) is the answer.
using TkxProcessMessageEvent =
    std::function<void(const QString &aSenderPluginID, const QString &aMessageID,
                       const QString &aMessageText, TObject *aData, bool &aConfirmed)>;
/// A plugin's state transition; aAllow false refuses it.
using TkxPluginChangeStateEvent = std::function<void(TkxPlugin *Sender, bool &aAllow)>;
/// Executes a command with its parameters; aCompleted is the result of Execute.
using TkxCommandExecuteEvent =
    std::function<void(TObject *Sender, TkxPluginParameters *aParams, bool &aCompleted)>;
/// At start-up, the crash guard found that the process ended while a plugin's module was being
/// loaded (aStep "loading"), its plugin created ("creating") or started ("starting"). aSkip
/// enters true: the plugin is then left out of this start-up; clear it to load it all the same.
using TkxPluginCrashedEvent =
    std::function<void(TObject *Sender, const QString &aFileName, const QString &aStep, bool &aSkip)>;
/// Reading a registration store went wrong (aMessage says how; the event log gets the same text):
/// its location does not exist, an entry names a module file that does not exist, or a module
/// of a folder store was left out because its settings file cannot be read.
using TkxStoreProblemEvent = std::function<void(TObject *Sender, const QString &aMessage)>;
/// A plugin menu item's copy was placed in the host menu.
using TkxMenuItemCreateEvent = std::function<void(TObject *Sender, TObject *aNewMenuItem)>;

} // namespace kx
