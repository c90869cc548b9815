#include "kxSysUtils.h"

#include "kxCaseFold_p.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QUuid>

#include <cmath>
#include <typeinfo>

#include <sys/stat.h>

namespace kx {

// The text is copied into memory of its own: a module's static text (a QStringLiteral) would go
// with the module, and an exception can outlive the module that raised it.
Exception::Exception(const QString &message) : m_message(DetachedCopy(message)) {}

Exception::~Exception() = default;

void Exception::SetMessage(const QString &message)
{
    m_message = DetachedCopy(message);
    m_utf8.clear();
}

const char *Exception::what() const noexcept
{
    try {
        if (m_utf8.isEmpty() && !m_message.isEmpty())
            const_cast<Exception *>(this)->m_utf8 = m_message.toUtf8();
        return m_utf8.constData();
    } catch (...) {
        return "kx::Exception";
    }
}

void ListIndexError(int index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

QString ExceptionMessage(const std::exception &e)
{
    if (const auto *kxe = dynamic_cast<const Exception *>(&e))
        return kxe->Message();
    return QString::fromUtf8(e.what());
}

QString ExceptionClassName(const std::exception &e)
{
    if (const auto *kxe = dynamic_cast<const Exception *>(&e))
        return kxe->ClassName();
    return QString::fromLatin1(typeid(e).name());
}

// ---- file names -------------------------------------------------------------------------------

QString ExtractFilePath(const QString &fileName)
{
    const qsizetype pos = fileName.lastIndexOf(PathDelim);
    return pos < 0 ? QString() : fileName.left(pos + 1);
}

QString ExtractFileDir(const QString &fileName)
{
    const qsizetype pos = fileName.lastIndexOf(PathDelim);
    if (pos < 0)
        return QString();
    return pos == 0 ? fileName.left(1) : fileName.left(pos);
}

QString ExtractFileName(const QString &fileName)
{
    return fileName.mid(fileName.lastIndexOf(PathDelim) + 1);
}

QString ExtractFileExt(const QString &fileName)
{
    const qsizetype slash = fileName.lastIndexOf(PathDelim);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? fileName.mid(dot) : QString();
}

QString ChangeFileExt(const QString &fileName, const QString &ext)
{
    const qsizetype slash = fileName.lastIndexOf(PathDelim);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? fileName.left(dot) : fileName) + ext;
}

QString IncludeTrailingPathDelimiter(const QString &path)
{
    if (path.isEmpty() || path.endsWith(PathDelim))
        return path;
    return path + PathDelim;
}

bool FileExists(const QString &fileName)
{
    if (fileName.isEmpty() || fileName.contains(QChar(0)))
        return false;
    // Resource paths (":/...") exist only for Qt's file classes.
    if (fileName.startsWith(QLatin1Char(':'))) {
        const QFileInfo info(fileName);
        return info.exists() && !info.isDir();
    }
    // One stat() (QFileInfo spends two calls): store readers ask once per entry.
    struct stat st {};
    return ::stat(QFile::encodeName(fileName).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString &dirName)
{
    return !dirName.isEmpty() && QFileInfo(dirName).isDir();
}

bool SameFileName(const QString &a, const QString &b)
{
    return AnsiSameText(ExtractFileName(a), ExtractFileName(b));
}

// ---- text -------------------------------------------------------------------------------------

bool AnsiSameText(const QString &a, const QString &b)
{
    // Case-insensitive by Unicode simple case folding, character by character, without copies;
    // ASCII texts without Qt's per-character table lookups (folding them is "A".."Z" to "a".."z").
    if (a.size() != b.size())
        return false;
    const int ascii = SameAsciiFolded(a, b);
    return ascii >= 0 ? ascii == 1 : a.compare(b, Qt::CaseInsensitive) == 0;
}

bool StartsText(const QString &prefix, const QString &text)
{
    // Qt's answer for a null text (false, except for a null prefix) is left to Qt.
    if (!text.isNull() && prefix.size() <= text.size()) {
        const int ascii = SameAsciiFolded(prefix, QStringView(text).left(prefix.size()));
        if (ascii >= 0)
            return ascii == 1;
    }
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

QString Trim(const QString &s)
{
    qsizetype first = 0;
    qsizetype last = s.size() - 1;
    while (first <= last && s.at(first).unicode() <= ' ')
        ++first;
    while (last >= first && s.at(last).unicode() <= ' ')
        --last;
    return s.mid(first, last - first + 1);
}

bool IsValidIdent(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const bool letter = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!(letter || (i > 0 && digit)))
            return false;
    }
    return true;
}

// ---- GUIDs and time ---------------------------------------------------------------------------

QString CreateGUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
} // namespace

TDateTime DateTimeFromQt(const QDateTime &dt)
{
    const QDateTime local = dt.toLocalTime();
    const double days = double(kEpoch.daysTo(local.date()));
    const double fraction = double(local.time().msecsSinceStartOfDay()) / kMsPerDay;
    // Days before the epoch count backwards while the time of day still counts forwards.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DateTimeToQt(TDateTime dt)
{
    if (!(std::fabs(dt) < 1e9))  // also NaN: no day count to convert
        return QDateTime();
    const double whole = std::trunc(dt);
    const double fraction = std::fabs(dt - whole);
    const QDate date = kEpoch.addDays(static_cast<qint64>(whole));
    const QTime time = QTime::fromMSecsSinceStartOfDay(
        static_cast<int>(std::min(std::round(fraction * kMsPerDay), kMsPerDay - 1)));
    return QDateTime(date, time);
}

TDateTime Now()
{
    return DateTimeFromQt(QDateTime::currentDateTime());
}

} // namespace kx
