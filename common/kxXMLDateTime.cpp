// XML date-times: "yyyy-mm-ddThh:nn:ss.zzz" with a zone offset, read and written in local time.

#include "kxXMLValues.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace kx {

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
constexpr qint64 kUnixEpochDays = 25569;  // 1970-01-01 counted from 1899-12-30

// A point on a linear millisecond scale counted from 1899-12-30 00:00: TDateTime counts days
// before that date backwards while the time of day still counts forwards, so offsets are applied
// on this scale and converted back only at the end.
qint64 ToLinear(TDateTime value)
{
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    return qint64(whole) * kMsPerDay + qint64(std::llround(fraction * double(kMsPerDay)));
}

TDateTime FromLinear(qint64 linear)
{
    qint64 days = linear / kMsPerDay;
    qint64 ms = linear % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    const double fraction = double(ms) / double(kMsPerDay);
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDate DateOf(qint64 linear)
{
    qint64 days = linear / kMsPerDay;
    if (linear % kMsPerDay < 0)
        --days;
    return kEpoch.addDays(days);
}

int MsOfDay(qint64 linear)
{
    const qint64 ms = linear % kMsPerDay;
    return int(ms < 0 ? ms + kMsPerDay : ms);
}

// Offset of local time from UTC, in whole minutes, at a local date and time (east positive).
int LocalOffsetMinutes(const QDate &date, int msOfDay)
{
    const QTime time = QTime::fromMSecsSinceStartOfDay(msOfDay);
    QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid())  // a time skipped by a daylight-saving change: the offset an hour before
        local = QDateTime(msOfDay < 3600000 ? date.addDays(-1) : date, time.addSecs(-3600), Qt::LocalTime);
    if (!local.isValid())
        return 0;
    return int(std::lround(local.offsetFromUtc() / 60.0));
}

QString Message(const QString &pattern, const QString &text)
{
    return Format(pattern, {text});
}

// The decimal number of `len` characters at `pos`, or -1 when they are not all digits.
int Number(const QString &s, int pos, int len)
{
    if (pos < 0 || pos + len > s.size())
        return -1;
    int value = 0;
    for (int i = pos; i < pos + len; ++i) {
        const QChar c = s[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

bool IsDigit(const QString &s, int pos)
{
    return pos < s.size() && s[pos] >= QLatin1Char('0') && s[pos] <= QLatin1Char('9');
}

} // namespace

QString DateTimeToXMLTime(TDateTime aValue, bool aLocalOffset)
{
    const qint64 linear = ToLinear(aValue);
    const QDate date = DateOf(linear);
    const int ms = MsOfDay(linear);
    const QTime time = QTime::fromMSecsSinceStartOfDay(ms);
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(date.year(), 4, 10, QLatin1Char('0'))
                       .arg(date.month(), 2, 10, QLatin1Char('0'))
                       .arg(date.day(), 2, 10, QLatin1Char('0'))
                       .arg(time.hour(), 2, 10, QLatin1Char('0'))
                       .arg(time.minute(), 2, 10, QLatin1Char('0'))
                       .arg(time.second(), 2, 10, QLatin1Char('0'))
                       .arg(time.msec(), 3, 10, QLatin1Char('0'));
    // The offset in effect at the date itself, so that a summer date written in winter still
    // names the offset its local time had.
    const int offset = aLocalOffset ? LocalOffsetMinutes(date, ms) : 0;
    if (offset == 0)
        return text + QLatin1Char('Z');
    const int magnitude = std::abs(offset);
    return text + (offset > 0 ? QLatin1Char('+') : QLatin1Char('-')) +
           QStringLiteral("%1:%2").arg(magnitude / 60, 2, 10, QLatin1Char('0')).arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

TDateTime XMLTimeToDateTime(const QString &aText, bool aUTC)
{
    using namespace XSMessages;
    QString datePart;
    QString timePart;
    const int t = aText.indexOf(QLatin1Char('T'));
    if (t >= 0) {
        datePart = aText.left(t);
        timePart = aText.mid(t + 1);
    } else {
        datePart = aText;
        timePart = QStringLiteral("00:00:00");
    }

    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1, msec = -1;
    double fractionRest = 0;  // the part of the fraction below one millisecond
    bool hasZone = false;
    int zoneMinutes = 0;

    if (!datePart.isEmpty()) {
        if (datePart.startsWith(QLatin1Char('-')))
            datePart.remove(0, 1);  // the sign of the year is not kept
        // Years of more than four digits keep their last four.
        if (!(datePart.size() >= 5 && datePart[4] == QLatin1Char('-'))) {
            const int p = datePart.indexOf(QLatin1Char('-'));
            if (p > 4) {
                if (Number(datePart, 0, p - 4) < 0)
                    throw EXSDateTimeException(Message(SInvalidDate, datePart));
                datePart = datePart.mid(p - 4, 12);
            }
        }
        year = Number(datePart, 0, 4);
        month = Number(datePart, 5, 2);
        day = Number(datePart, 8, 2);
    }

    if (!timePart.isEmpty()) {
        if (timePart.size() < 8)
            throw EXSDateTimeException(Message(SInvalidTime, timePart));
        hour = Number(timePart, 0, 2);
        minute = Number(timePart, 3, 2);
        second = Number(timePart, 6, 2);
        int pos = 8;
        if (timePart.size() > 8 && timePart[8] == QLatin1Char('.')) {
            if (!IsDigit(timePart, 9))
                throw EXSDateTimeException(Message(SInvalidTime, timePart));
            // A decimal fraction of a second: ".5" is 500 ms, ".1234" rounds to 123 ms.
            pos = 9;
            msec = 0;
            int digits = 0;
            double scale = 0.1;
            for (; IsDigit(timePart, pos); ++pos, ++digits) {
                const int d = timePart[pos].unicode() - '0';
                if (digits < 3)
                    msec = msec * 10 + d;
                else if (digits < 12) {
                    fractionRest += d * scale;
                    scale /= 10;
                }
            }
            for (int k = digits; k < 3; ++k)
                msec *= 10;
        } else {
            msec = 0;
        }
        // A zone offset "+hh:mm" or "-hh:mm" after the seconds or the fraction; "Z" and anything
        // else are not read (the time stands as written).
        if (pos < timePart.size() && (timePart[pos] == QLatin1Char('+') || timePart[pos] == QLatin1Char('-'))) {
            const int zh = Number(timePart, pos + 1, 2);
            const int zm = Number(timePart, pos + 4, 2);
            if (zh < 0 || zm < 0 || zh > 14 || zm > 59)
                throw EXSDateTimeException(Message(SInvalidTime, timePart));
            hasZone = true;
            zoneMinutes = (zh * 60 + zm) * (timePart[pos] == QLatin1Char('-') ? -1 : 1);
        }
    }

    if (year < 0 || month < 0 || day < 0) {
        if (minute >= 0 && second >= 0 && msec >= 0)
            throw EXSDateTimeException(Message(SInvalidDate, datePart));
        throw EXSDateTimeException(Message(SInvalidDateTime, datePart + QLatin1Char(' ') + timePart));
    }
    if (minute < 0 || second < 0 || msec < 0)
        throw EXSDateTimeException(Message(SInvalidTime, timePart));

    const QDate date(year, month, day);
    if (year < 1 || !date.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    if (hour < 0 || hour > 23 || minute > 59 || second > 59 || msec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));

    const int fieldsMs = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    const qint64 local = kEpoch.daysTo(date) * kMsPerDay + fieldsMs + (fractionRest >= 0.5 ? 1 : 0);
    if (!hasZone)
        return FromLinear(local);
    const qint64 utc = local - qint64(zoneMinutes) * 60000;
    if (aUTC)
        return FromLinear(utc);
    // Our own texts carry the local offset of the time they name: the fields are the local time.
    if (zoneMinutes == LocalOffsetMinutes(date, fieldsMs))
        return FromLinear(local);
    const QDateTime there = QDateTime::fromMSecsSinceEpoch(utc - kUnixEpochDays * kMsPerDay, QTimeZone::utc()).toLocalTime();
    return FromLinear(kEpoch.daysTo(there.date()) * kMsPerDay + there.time().msecsSinceStartOfDay());
}

} // namespace kx
