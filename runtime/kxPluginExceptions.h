#pragma once
/// \file
/// The exception classes the plugin runtime raises. Every message of EkxPluginException and its
/// descendants is framed by the text KXPLG_ERR_PREF (`"kxPLUGIN ERROR: %s"`).

#include "kxPluginConst.h"
#include "kxPluginHostExport.h"
#include "kxSysUtils.h"

namespace kx {

/// Base of every failure the library itself reports.
class KXPLUGINHOST_EXPORT EkxPluginException : public Exception {
public:
    /// The message is the frame text formatted with `msg`.
    explicit EkxPluginException(const QString &msg);
    /// The message is the frame text around `fmt` formatted with `args` (the frame is applied
    /// once, around the formatted text).
    EkxPluginException(const QString &fmt, std::initializer_list<FormatArg> args);
    QString ClassName() const override { return QStringLiteral("EkxPluginException"); }

    /// The framed form of a message, as the constructors build it.
    static QString Frame(const QString &msg);
};

/// A module or plugin could not be made available (missing file, second instance of a plugin
/// class, plugin already created).
KX_DECLARE_EXCEPTION(KXPLUGINHOST_EXPORT, EkxLoadPluginException, EkxPluginException)
/// An illegal change to a registration.
KX_DECLARE_EXCEPTION(KXPLUGINHOST_EXPORT, EkxPluginRegistrationException, EkxPluginException)
/// A command could not be executed.
KX_DECLARE_EXCEPTION(KXPLUGINHOST_EXPORT, EkxCommandException, EkxPluginException)
/// An operation refused on a serialized command.
KX_DECLARE_EXCEPTION(KXPLUGINHOST_EXPORT, EkxCommandSerializationError, EkxCommandException)
/// Offered to hosts that want to allow only one manager; the library itself never raises it.
KX_DECLARE_EXCEPTION(KXPLUGINHOST_EXPORT, EkxMultipleManagerException, EkxPluginException)

namespace detail {
/// Raises again the exception being handled, `e`, which code of a module raised, as one that owns
/// everything it needs, since the module may be unloaded before anyone looks at it: a library
/// exception becomes a copy of the same class (or of the nearest library class it derives from,
/// keeping its class name) with the same message; another exception whose class lives outside the
/// standard library becomes its standard base class (std::runtime_error, std::logic_error) or an
/// Exception with its text and type name. Exceptions of the standard library's classes pass as
/// they are.
[[noreturn]] KXPLUGINHOST_EXPORT void RaiseOwnedCopy(const std::exception &e);
} // namespace detail

} // namespace kx
