#include "kxPluginExceptions.h"

#include "kxHostBoundary_p.h"

#include "kxClassRegistry.h"
#include "kxIniFile.h"
#include "kxModule.h"
#include "kxRegistry.h"
#include "kxVariant.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <stdexcept>
#include <typeinfo>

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

namespace {

// A copy that belongs to this runtime of an exception of library class Base (or of a class the
// module derived from it): the message and the class name are the original's, held in memory of
// their own.
template <typename Base>
class TOwnedCopy final : public Base {
public:
    TOwnedCopy(const QString &message, const QString &className) : Base(QString()), m_className(className)
    {
        this->SetMessage(message);
    }
    QString ClassName() const override { return m_className; }

private:
    QString m_className;
};

// Raises a copy of `e` as the first of the classes it is an instance of (the list runs from
// derived to base), or as Exception.
template <typename Class, typename... Rest>
[[noreturn]] void RaiseAsNearest(const Exception &e, const QString &message, const QString &className)
{
    if (dynamic_cast<const Class *>(&e))
        throw TOwnedCopy<Class>(message, className);
    if constexpr (sizeof...(Rest) > 0)
        RaiseAsNearest<Rest...>(e, message, className);
    else
        throw TOwnedCopy<Exception>(message, className);
}

} // namespace

namespace detail {

void RaiseOwnedCopy(const std::exception &e)
{
    // The library's classes compare by name across runtime copies, so a library module's own
    // copies of them are recognised here too.
    if (const auto *kxe = dynamic_cast<const Exception *>(&e))
        RaiseAsNearest<EkxCommandSerializationError, EkxCommandException, EkxLoadPluginException,
                       EkxPluginRegistrationException, EkxMultipleManagerException, EkxPluginException,
                       EVariantTypeCastError, EVariantOverflowError, EVariantError, EClassNotFound,
                       EIniFileException, ERegistryException, EConvertError, EListError, EComponentError,
                       EPropertyError, EResNotFound, EPackageError, EReadError, EOSError>(
            *kxe, DetachedCopy(kxe->Message()), DetachedCopy(kxe->ClassName()));
    if (ModuleOfAddress(&typeid(e)) == ModuleOfAddress(&typeid(std::exception)))
        throw;  // the standard library's own class: nothing of it is in the module
    const std::string text = e.what();
    if (dynamic_cast<const std::runtime_error *>(&e))
        throw std::runtime_error(text);
    if (dynamic_cast<const std::logic_error *>(&e))
        throw std::logic_error(text);
    throw TOwnedCopy<Exception>(QString::fromUtf8(text.data(), qsizetype(text.size())),
                                QString::fromLatin1(typeid(e).name()));
}

#ifndef KX_STATIC_RUNTIME
void RaiseCopyOfModuleClass(const std::exception &e)
{
    if (IsPluginModule(ModuleOfAddress(&typeid(e))))
        RaiseOwnedCopy(e);
}
#else
void RaiseInHost()
{
    // The host's runtime hands out its conversion under a plain C name (see kx_RaiseOwnedCopy).
    using HostRaise = void (*)(const std::exception *);
    static const auto hostRaise = reinterpret_cast<HostRaise>(dlsym(RTLD_DEFAULT, "kx_RaiseOwnedCopy"));
    try {
        throw;
    } catch (const std::exception &e) {
        if (hostRaise)
            hostRaise(&e);
        if (ModuleOfAddress(&typeid(e)) == ModuleOfAddress(&typeid(std::exception)))
            throw;
        throw std::runtime_error(e.what());
    } catch (...) {
        // Not an exception class at all (an int, a text): its type is the standard library's,
        // unless the module defined it.
        const std::type_info *type = abi::__cxa_current_exception_type();
        if (!type || ModuleOfAddress(type) != ModuleOfAddress(reinterpret_cast<const void *>(&RaiseInHost)))
            throw;
        throw std::runtime_error(std::string("an exception of class ") + type->name());
    }
}
#endif

} // namespace detail

} // namespace kx

#ifndef KX_STATIC_RUNTIME
/// Raises a copy of `e`, which a library module's code raised and is handling, that this runtime
/// owns (detail::RaiseOwnedCopy); called by the modules' runtime copies, found by its plain name.
extern "C" KXPLUGINHOST_EXPORT void kx_RaiseOwnedCopy(const std::exception *e)
{
    kx::detail::RaiseOwnedCopy(*e);
}
#endif
