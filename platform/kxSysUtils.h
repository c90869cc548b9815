#pragma once
/// \file
/// Basic services of the platform layer: the exception root and the platform's exception classes,
/// `"%s"`-style formatting, file-name helpers, GUID text and the date-time representation.

#include "kxPlatformExport.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <variant>

/// Everything of the library: the platform layer (object model, stores, menus), the plugin runtime
/// and the common components.
namespace kx {

using TObject = QObject;  ///< "object" in the library's signatures.

/// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

/// Root of every exception the platform and the library raise: a message text plus a class name.
/// Handlers that catch "the platform's exception class" catch std::exception, so foreign
/// exceptions take the same paths; ExceptionMessage() gives the text of either kind.
class KXPLATFORM_EXPORT Exception : public std::exception {
public:
    /// An exception with `message` as its text.
    explicit Exception(const QString &message = QString());
    ~Exception() override;

    /// The message text.
    const QString &Message() const noexcept { return m_message; }
    /// Replaces the message text (a handler may add context before raising the exception again).
    void SetMessage(const QString &message);
    /// The exception's class name without namespace, as the library names it ("EConvertError").
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    /// UTF-8 copy of Message().
    const char *what() const noexcept override;

private:
    QString m_message;
    QByteArray m_utf8;
};

/// Declares an exception class `Name` derived from `Base` that inherits the base constructors and
/// reports its own class name.
#define KX_DECLARE_EXCEPTION(EXPORT, Name, Base)                                  \
    class EXPORT Name : public Base {                                             \
    public:                                                                       \
        using Base::Base;                                                         \
        QString ClassName() const override { return QStringLiteral(#Name); }     \
    };

KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EConvertError, Exception)      ///< conversion or format failure
KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EListError, Exception)         ///< list index out of bounds and similar
KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EComponentError, Exception)    ///< component name errors
KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EPropertyError, Exception)     ///< unknown or unwritable property
KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EVariantError, Exception)      ///< invalid variant operation
KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EResNotFound, Exception)       ///< resource missing in a module
KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EPackageError, Exception)      ///< a package module failed to load
KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EReadError, Exception)         ///< malformed streamed data
KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EOSError, Exception)           ///< an operating-system call failed
KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EInvalidCast, Exception)        ///< an object is not of the class asked for

/// Raises EListError `"List index out of bounds (%d)"` for `index`.
[[noreturn]] KXPLATFORM_EXPORT void ListIndexError(int index);

/// Message text of any exception: Message() for kx::Exception, what() decoded as UTF-8 otherwise.
KXPLATFORM_EXPORT QString ExceptionMessage(const std::exception &e);
/// Class name of any exception: ClassName() for kx::Exception, the C++ type name otherwise.
KXPLATFORM_EXPORT QString ExceptionClassName(const std::exception &e);

/// A copy of `text` in memory of its own. Text a module hands out may be its static data (a
/// QStringLiteral), which ordinary copies share and which goes away with the module.
inline QString DetachedCopy(const QString &text)
{
    return QString(text.constData(), text.size());
}

// ---- formatting -------------------------------------------------------------------------------

/// One argument of Format(): text, a signed or unsigned integer, a floating-point number or a
/// pointer.
class KXPLATFORM_EXPORT FormatArg {
public:
    /// @{
    /// Wraps one argument; integers keep their signedness so that `%d` and `%u` print them as given.
    FormatArg(const QString &s) : m_value(s) {}
    FormatArg(const char *s) : m_value(QString::fromUtf8(s)) {}
    FormatArg(int v) : m_value(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : m_value(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : m_value(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : m_value(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long v) : m_value(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long long v) : m_value(static_cast<std::uint64_t>(v)) {}
    FormatArg(double v) : m_value(v) {}
    FormatArg(const void *p) : m_value(reinterpret_cast<std::uintptr_t>(p)) {}
    /// @}

    /// The wrapped value.
    const std::variant<QString, std::int64_t, std::uint64_t, double> &value() const { return m_value; }

private:
    std::variant<QString, std::int64_t, std::uint64_t, double> m_value;
};

/// printf-like formatting with the platform's directives: `%s`, `%d`, `%u`, `%x`, `%X`, `%f`, `%e`,
/// `%g`, `%n`, `%p` and `%%`, each with optional "-" flag, width and precision (`"%.8X"`). A
/// directive that does not fit its argument, or too few arguments, raises EConvertError
/// `"Format '%s' invalid or incompatible with argument"`.
/// @{
KXPLATFORM_EXPORT QString Format(const QString &fmt, std::initializer_list<FormatArg> args);
KXPLATFORM_EXPORT QString Format(const QString &fmt, const QList<FormatArg> &args);
/// @}

// ---- file names -------------------------------------------------------------------------------

/// The path delimiter of this platform ("/").
inline constexpr QChar PathDelim = QLatin1Char('/');

/// Folder part of a file name including the trailing delimiter ("/p/" for "/p/Tool.bpl").
KXPLATFORM_EXPORT QString ExtractFilePath(const QString &fileName);
/// Folder part without the trailing delimiter, except for the root ("/p" for "/p/Tool.bpl").
KXPLATFORM_EXPORT QString ExtractFileDir(const QString &fileName);
/// Name part without folder ("Tool.bpl").
KXPLATFORM_EXPORT QString ExtractFileName(const QString &fileName);
/// Extension including its dot (".bpl"); empty when the name part has none.
KXPLATFORM_EXPORT QString ExtractFileExt(const QString &fileName);
/// The file name with its extension replaced by `ext` (which includes the dot, or is empty).
KXPLATFORM_EXPORT QString ChangeFileExt(const QString &fileName, const QString &ext);
/// `path` with a trailing delimiter added when missing (an empty path stays empty).
KXPLATFORM_EXPORT QString IncludeTrailingPathDelimiter(const QString &path);
/// True when a regular file (not a directory) of that name exists.
KXPLATFORM_EXPORT bool FileExists(const QString &fileName);
/// True when a directory of that name exists.
KXPLATFORM_EXPORT bool DirectoryExists(const QString &dirName);
/// Whether two file names denote the same name without folder, compared ignoring case.
KXPLATFORM_EXPORT bool SameFileName(const QString &a, const QString &b);

// ---- text -------------------------------------------------------------------------------------

/// Case-insensitive comparison that follows the user's locale (used for names and identifiers).
KXPLATFORM_EXPORT bool AnsiSameText(const QString &a, const QString &b);
/// Whether `text` begins with `prefix`, ignoring case.
KXPLATFORM_EXPORT bool StartsText(const QString &prefix, const QString &text);
/// Trims blanks and control characters at both ends, as the platform's Trim does (all
/// characters up to and including U+0020).
KXPLATFORM_EXPORT QString Trim(const QString &s);
/// Whether `s` is a valid identifier (letter or underscore, then letters, digits, underscores).
KXPLATFORM_EXPORT bool IsValidIdent(const QString &s);

// ---- GUIDs and time ---------------------------------------------------------------------------

/// A new GUID in registry form with braces and upper-case digits.
KXPLATFORM_EXPORT QString CreateGUIDString();
/// The current local date and time.
KXPLATFORM_EXPORT TDateTime Now();
/// The calendar a TDateTime covers: from 0100-01-01 (MinDateTime) up to, not including,
/// 10000-01-01 (MaxDateTime). Text converted to a date must lie in this range.
/// @{
inline constexpr TDateTime MinDateTime = -657434.0;
inline constexpr TDateTime MaxDateTime = 2958466.0;
/// @}
/// Converts between TDateTime and QDateTime (local time). A value that is not finite or lies
/// more than a billion days from the epoch gives an invalid QDateTime.
/// @{
KXPLATFORM_EXPORT TDateTime DateTimeFromQt(const QDateTime &dt);
KXPLATFORM_EXPORT QDateTime DateTimeToQt(TDateTime dt);
/// @}

} // namespace kx
