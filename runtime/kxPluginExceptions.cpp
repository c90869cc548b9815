#include "kxPluginExceptions.h"

namespace kx {

namespace {
// A host may replace the texts; a replacement that is not a valid format must not turn an error
// report into a different error, so the text is then used as it stands.
QString SafeFormat(const QString &fmt, const QList<FormatArg> &args)
{
    try {
        return Format(fmt, args);
    } catch (const EConvertError &) {
        return fmt;
    }
}
} // namespace

QString EkxPluginException::Frame(const QString &msg)
{
    return SafeFormat(LoadResString(KXPLG_ERR_PREF), {msg});
}

EkxPluginException::EkxPluginException(const QString &msg) : Exception(Frame(msg)) {}

EkxPluginException::EkxPluginException(const QString &fmt, std::initializer_list<FormatArg> args)
    : Exception(Frame(SafeFormat(fmt, QList<FormatArg>(args))))
{
}

} // namespace kx
