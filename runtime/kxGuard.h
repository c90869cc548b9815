#pragma once
/// \file
/// The error-hook protocol shared by the manager, the registrations and the plugins: run a body,
/// and when it raises an exception, report it to an OnError handler that decides whether it is
/// raised again or turned into a failure result.

#include "kxPluginEvents.h"

namespace kx {

/// Runs `body` (returning bool). An exception of any std::exception class is reported to the hook
/// `findHook()` gives at that moment (a TkxErrorEvent pointer, null or empty for none) with
/// `sender`, the exception, its text and aRaise = `raiseStart`; it is raised again when aRaise
/// stays true, else the result is false. `errorMsg`, when given, receives the text before the hook
/// runs. Looking the hook up late lets a body create or free the object whose hook applies.
template <typename FindHook, typename Body>
bool RunGuardedWith(TObject *sender, FindHook &&findHook, bool raiseStart, Body &&body, QString *errorMsg = nullptr)
{
    try {
        return body();
    } catch (const std::exception &e) {
        const QString text = ExceptionMessage(e);
        if (errorMsg)
            *errorMsg = text;
        bool raise = raiseStart;
        if (const TkxErrorEvent *onError = findHook(); onError && *onError) {
            const TkxErrorEvent hook = *onError;  // the handler may reassign the event
            hook(sender, e, text, raise);
        }
        if (raise)
            throw;
        return false;
    }
}

/// RunGuardedWith for a hook known beforehand.
template <typename Body>
bool RunGuarded(TObject *sender, const TkxErrorEvent &onError, bool raiseStart, Body &&body,
                QString *errorMsg = nullptr)
{
    return RunGuardedWith(sender, [&onError] { return &onError; }, raiseStart, std::forward<Body>(body), errorMsg);
}

} // namespace kx
