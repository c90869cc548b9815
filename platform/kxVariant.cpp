/*
 * Converts tagged values between number, date, boolean and text forms, and compares them. The
 * conversion methods switch on the type code, which alone tells which union member holds the
 * payload, and text payloads are handed to the Try parsers further down. Those parsers report
 * failure by returning false, and the throwing StrTo functions are thin wrappers that turn that
 * into EConvertError. Parsers and formatters share one cached set of locale settings, so a number
 * written by FloatToStr uses the same decimal separator that TryStrToFloat looks for.
 */
#include "kxVariant.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>

namespace kx {

// ---- Currency ---------------------------------------------------------------------------------

Currency Currency::FromDouble(double value)
{
    // Scaling comes before rounding, so the fourth decimal is the one rounded: 12.34567 becomes
    // 123456.7, then 123457, which prints as 12.3457.
    const double scaled = std::round(value * 10000.0);
    // The literal is 2^63. The largest 64-bit integer has no exact double, so the upper test must
    // be >=, while -2^63 is exact and still allowed. Without this check, which also stops NaN and
    // infinities, the cast below would be undefined behaviour.
    if (!std::isfinite(scaled) || scaled >= 9.2233720368547758e18 || scaled < -9.2233720368547758e18)
        throw EVariantOverflowError(QStringLiteral("Arithmetic overflow converting %1 to Currency").arg(value));
    return FromRaw(static_cast<std::int64_t>(scaled));
}

QString Currency::ToString() const
{
    const bool negative = m_raw < 0;
    // Negating in unsigned arithmetic keeps the smallest 64-bit value correct; its magnitude does
    // not fit the signed type.
    const std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(m_raw) : static_cast<std::uint64_t>(m_raw);
    QString text = QString::number(mag / 10000);
    std::uint64_t frac = mag % 10000;
    if (frac != 0) {
        // The fraction needs its leading zeros back before trailing ones are cut: raw 10050 gives
        // whole part 1 and fraction 50, padded to "0050", cut to "005", so the text is "1.005".
        QString digits = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    // The sign comes from the raw value because the whole part can be 0: raw -5000 would otherwise
    // lose its minus and print as "0.5".
    return negative ? QLatin1Char('-') + text : text;
}

// ---- Variant ----------------------------------------------------------------------------------

namespace {

// Banker's rounding, as the platform's Round.
std::int64_t RoundToInt64(double d, TVarType from, TVarType to)
{
    // 2.5 gives 2 and 3.5 gives 4. The result depends on the thread's floating-point rounding
    // mode, so code that changes that mode must restore it before converting.
    const double r = std::nearbyint(d);  // default rounding mode: to nearest, ties to even
    if (!std::isfinite(r) || r >= 9.2233720368547758e18 || r < -9.2233720368547758e18)
        throw EVariantOverflowError(QStringLiteral("Overflow while converting variant of type (%1) into type (%2)")
                                        .arg(Variant::TypeName(from), Variant::TypeName(to)));
    return static_cast<std::int64_t>(r);
}

} // namespace

Variant Variant::FromDateTime(TDateTime v)
{
    Variant r;
    r.m_type = varDate;
    r.m_d = v;
    return r;
}

Variant Variant::FromSingle(float v)
{
    Variant r;
    r.m_type = varSingle;
    r.m_d = double(v);
    return r;
}

// The casts wrap instead of raising: 300 as varByte is stored as 44, and 200 as varShortInt as
// -56. A boolean is stored as 0 or 1, the same form the bool constructor uses; the -1 appears only
// on conversion. Float, date and text codes are refused because an integer payload would fill the
// wrong member for them.
Variant Variant::Typed(TVarType type, std::int64_t value)
{
    Variant r;
    r.m_type = type;
    switch (type) {
    case varSmallint: r.m_i = static_cast<std::int16_t>(value); break;
    case varShortInt: r.m_i = static_cast<std::int8_t>(value); break;
    case varByte: r.m_i = static_cast<std::uint8_t>(value); break;
    case varWord: r.m_i = static_cast<std::uint16_t>(value); break;
    case varLongWord: r.m_i = static_cast<std::uint32_t>(value); break;
    case varInteger: r.m_i = static_cast<std::int32_t>(value); break;
    case varInt64: r.m_i = value; break;
    case varUInt64: r.m_u = static_cast<std::uint64_t>(value); break;
    case varBoolean: r.m_i = value != 0; break;
    case varEmpty:
    case varNull: r.m_i = 0; break;
    default:
        throw EVariantError(QStringLiteral("Invalid variant type (%1) for an integer value").arg(int(type)));
    }
    return r;
}

// varUInt64 counts as ordinal although its payload is in m_u, so a caller that goes on to read m_i
// has to exclude it first, as ToCurrency and operator== do.
bool Variant::IsOrdinal() const noexcept
{
    switch (m_type) {
    case varSmallint: case varInteger: case varBoolean: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64: case varUInt64:
        return true;
    default:
        return false;
    }
}

// Currency counts as a float here but keeps its scaled integer in m_i, so a true result does not
// mean that m_d may be read. Dates are left out although they do use m_d.
bool Variant::IsFloat() const noexcept
{
    return m_type == varSingle || m_type == varDouble || m_type == varCurrency;
}

bool Variant::IsNumeric() const noexcept
{
    return IsOrdinal() || IsFloat() || m_type == varDate;
}

bool Variant::IsStr() const noexcept
{
    return m_type == varOleStr || m_type == varString || m_type == varUString;
}

QString Variant::TypeName(TVarType t)
{
    switch (t) {
    case varEmpty: return QStringLiteral("Empty");
    case varNull: return QStringLiteral("Null");
    case varSmallint: return QStringLiteral("Smallint");
    case varInteger: return QStringLiteral("Integer");
    case varSingle: return QStringLiteral("Single");
    case varDouble: return QStringLiteral("Double");
    case varCurrency: return QStringLiteral("Currency");
    case varDate: return QStringLiteral("Date");
    case varOleStr: return QStringLiteral("OleStr");
    case varBoolean: return QStringLiteral("Boolean");
    case varShortInt: return QStringLiteral("ShortInt");
    case varByte: return QStringLiteral("Byte");
    case varWord: return QStringLiteral("Word");
    case varLongWord: return QStringLiteral("LongWord");
    case varInt64: return QStringLiteral("Int64");
    case varUInt64: return QStringLiteral("UInt64");
    case varString: return QStringLiteral("String");
    case varUString: return QStringLiteral("UnicodeString");
    }
    // The switch has no default, so a compiler can warn when a new type code is left out; a number
    // outside the enumeration ends up here.
    return QStringLiteral("Unknown");
}

// The conversion methods rely on this never returning: their varNull cases have no break, and a
// return would let null run on into the next case.
void Variant::CastError(TVarType target) const
{
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(TypeName(m_type), TypeName(target)));
}

bool Variant::ToBool() const
{
    switch (m_type) {
    case varEmpty: return false;
    case varNull: CastError(varBoolean);
    case varSingle: case varDouble: case varDate: return m_d != 0.0;
    // The scaled integer is zero exactly when the amount is zero, so no division is needed.
    case varCurrency: return m_i != 0;
    case varUInt64: return m_u != 0;
    case varOleStr: case varString: case varUString: {
        bool b = false;
        if (!TryStrToBool(m_s, b))
            CastError(varBoolean);
        return b;
    }
    default: return m_i != 0;
    }
}

std::int64_t Variant::ToInt64() const
{
    switch (m_type) {
    case varEmpty: return 0;
    case varNull: CastError(varInt64);
    // True is stored as 1 but has to leave as -1, so the payload cannot be returned directly.
    case varBoolean: return m_i ? -1 : 0;
    case varSingle: case varDouble: case varDate: return RoundToInt64(m_d, m_type, varInt64);
    // Raw 25000 is 2.5 and converts to 2, by the same ties-to-even rule as doubles.
    case varCurrency: return RoundToInt64(double(m_i) / 10000.0, m_type, varInt64);
    case varUInt64:
        if (m_u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            throw EVariantOverflowError(QStringLiteral("Overflow while converting variant of type (UInt64) into type (Int64)"));
        return static_cast<std::int64_t>(m_u);
    case varOleStr: case varString: case varUString: {
        std::int64_t v = 0;
        // The order matters. The integer parse goes first so that long whole numbers keep all
        // their digits, which a double could not hold. "2.5" then passes as a float and gives 2,
        // and "True" reaches the boolean parse and gives -1. Whole numbers beyond 64 bits fail the
        // first parse, succeed as a float and raise the overflow error in RoundToInt64.
        if (TryStrToInt64(m_s, v))
            return v;
        double d = 0;
        if (TryStrToFloat(m_s, d))
            return RoundToInt64(d, m_type, varInt64);
        bool b = false;
        if (TryStrToBool(m_s, b))
            return b ? -1 : 0;
        CastError(varInt64);
    }
    default: return m_i;
    }
}

std::int32_t Variant::ToInt() const
{
    // Null is caught here so that the message names Integer; ToInt64 would name Int64 as the
    // target.
    if (m_type == varNull)
        CastError(varInteger);
    const std::int64_t v = ToInt64();
    // ToInt64 has already applied the type rules, so only the narrower range is left to check:
    // 3000000000 passes there and is refused here.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw EVariantOverflowError(QStringLiteral("Overflow while converting variant of type (%1) into type (Integer)")
                                        .arg(TypeName(m_type)));
    return static_cast<std::int32_t>(v);
}

double Variant::ToDouble() const
{
    switch (m_type) {
    case varEmpty: return 0.0;
    case varNull: CastError(varDouble);
    case varBoolean: return m_i ? -1.0 : 0.0;
    case varSingle: case varDouble: case varDate: return m_d;
    case varCurrency: return double(m_i) / 10000.0;
    case varUInt64: return double(m_u);
    case varOleStr: case varString: case varUString: {
        double d = 0;
        if (TryStrToFloat(m_s, d))
            return d;
        // The words are tried only after the number parse, so "1" stays 1.0 while "True" becomes
        // -1.0.
        bool b = false;
        if (TryStrToBool(m_s, b))
            return b ? -1.0 : 0.0;
        CastError(varDouble);
    }
    default: return double(m_i);
    }
}

Currency Variant::ToCurrency() const
{
    switch (m_type) {
    case varNull: CastError(varCurrency);
    case varCurrency: return Currency::FromRaw(m_i);
    case varOleStr: case varString: case varUString: {
        double d = 0;
        if (TryStrToFloat(m_s, d))
            return Currency::FromDouble(d);
        CastError(varCurrency);
    }
    default: {
        if (IsOrdinal() && m_type != varUInt64 && m_type != varBoolean) {
            // This is the range FromInt expects its caller to keep: 922337203685477 * 10000 still
            // fits 64 bits, while one more would overflow.
            if (m_i > 922337203685477 || m_i < -922337203685477)
                throw EVariantOverflowError(QStringLiteral("Overflow while converting variant of type (%1) into type (Currency)")
                                                .arg(TypeName(m_type)));
            return Currency::FromInt(m_i);
        }
        return Currency::FromDouble(ToDouble());
    }
    }
}

TDateTime Variant::ToDateTime() const
{
    switch (m_type) {
    case varNull: CastError(varDate);
    case varOleStr: case varString: case varUString: {
        TDateTime dt = 0;
        // Date text is tried before a plain number, which is then read as a day count and must lie
        // from MinDateTime up to, but not including, MaxDateTime.
        if (TryStrToDateTime(m_s, dt))
            return dt;
        double d = 0;
        if (TryStrToFloat(m_s, d) && d >= MinDateTime && d < MaxDateTime)
            return d;
        CastError(varDate);
    }
    default: return ToDouble();
    }
}

// Text made here follows the user's locale for numbers and dates, so it suits display and the
// parsers below, not a fixed file format. A date value that has no valid calendar form raises
// EConvertError from DateTimeToStr.
QString Variant::ToString() const
{
    switch (m_type) {
    case varEmpty: case varNull: return QString();
    case varBoolean: return BoolToStr(m_i != 0);
    // The payload is a float widened to double, so its own rounding shows: 0.1 stored as a single
    // prints the digits 0.100000001490116.
    case varSingle: return FloatToStr(double(float(m_d)));
    case varDouble: return FloatToStr(m_d);
    case varCurrency: return CurrToStr(Currency::FromRaw(m_i));
    case varDate: return DateTimeToStr(m_d);
    case varUInt64: return QString::number(m_u);
    case varOleStr: case varString: case varUString: return m_s;
    default: return QString::number(m_i);
    }
}

bool Variant::operator==(const Variant &o) const
{
    // Unassigned and null are settled first, since the later steps would turn both into empty text
    // or raise on null. The two are not equal to each other.
    if (IsEmpty() || o.IsEmpty())
        return IsEmpty() && o.IsEmpty();
    if (IsNull() || o.IsNull())
        return IsNull() && o.IsNull();
    if (IsStr() && o.IsStr())
        return m_s == o.m_s;
    if (IsStr() || o.IsStr()) {
        // Mixed text and number: compare as numbers when the text parses, else as text.
        double a = 0, b = 0;
        // The number goes through its text form and back, so it is compared at the precision
        // FloatToStr keeps: a double of 1.0/3 equals the text "0.333333333333333". A boolean's
        // text is no number, so it is compared as text, case included.
        if (TryStrToFloat(ToString(), a) && TryStrToFloat(o.ToString(), b))
            return a == b;
        return ToString() == o.ToString();
    }
    // Comparing as 64-bit integers keeps values above 2^53 apart, such as 9007199254740992 and
    // 9007199254740993, which become the same double. Booleans are mapped to their integer value
    // first, so true equals -1 and not 1.
    if (IsOrdinal() && o.IsOrdinal() && m_type != varUInt64 && o.m_type != varUInt64) {
        const std::int64_t a = m_type == varBoolean ? (m_i ? -1 : 0) : m_i;
        const std::int64_t b = o.m_type == varBoolean ? (o.m_i ? -1 : 0) : o.m_i;
        return a == b;
    }
    return ToDouble() == o.ToDouble();
}

// ---- locale-aware text conversions --------------------------------------------------------------

const TFormatSettings &FormatSettings()
{
    // A function-local static is set up once, even when several threads call first. A locale
    // change while the process runs is therefore not picked up here.
    static const TFormatSettings settings = [] {
        const QLocale locale = QLocale::system();
        TFormatSettings s;
        s.DecimalSeparator = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
        s.ShortDateFormat = locale.dateFormat(QLocale::ShortFormat);
        s.LongTimeFormat = locale.timeFormat(QLocale::LongFormat);
        // The long time format of some locales carries a time-zone name; dates here are local.
        s.LongTimeFormat.remove(QLatin1Char('t'));
        // Removing the zone letter can leave a blank at the end, as "HH:mm:ss t" becomes "HH:mm:ss
        // "; untrimmed, it would be printed by DateTimeToStr and be part of the parse patterns.
        s.LongTimeFormat = s.LongTimeFormat.trimmed();
        return s;
    }();
    return settings;
}

// The base is passed explicitly, so "010" is ten and not octal, and "$FF" is 255. Hexadecimal text
// is read as a signed number, so "$FFFFFFFFFFFFFFFF" is out of range and fails instead of giving
// -1.
bool TryStrToInt64(const QString &s, std::int64_t &value)
{
    const QString t = Trim(s);
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

// The range is tested on the 64-bit result before anything is written, so "$FFFFFFFF", which is
// 4294967295, returns false and leaves the caller's value alone.
bool TryStrToInt(const QString &s, std::int32_t &value)
{
    std::int64_t v = 0;
    if (!TryStrToInt64(s, v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

std::int32_t StrToInt(const QString &s)
{
    std::int32_t v = 0;
    if (!TryStrToInt(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

std::int64_t StrToInt64(const QString &s)
{
    std::int64_t v = 0;
    if (!TryStrToInt64(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

bool TryStrToFloat(const QString &s, double &value)
{
    QString t = Trim(s);
    if (t.isEmpty())
        return false;
    const QChar sep = FormatSettings().DecimalSeparator;
    // The separator is replaced, not required, so with a decimal comma both "12,5" and "12.5" give
    // 12.5. The point does not group thousands: "1.234" is just over one, and "1.234,5" becomes
    // "1.234.5" and fails.
    if (sep != QLatin1Char('.'))
        t.replace(sep, QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // Qt's parser also accepts "inf" and "nan"; refusing them here means callers get only finite
    // numbers.
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double StrToFloat(const QString &s)
{
    double v = 0;
    if (!TryStrToFloat(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return v;
}

Currency StrToCurr(const QString &s)
{
    double v = 0;
    if (!TryStrToFloat(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    // Numeric text can still fail here: "1e15" scales to 1e19, beyond 64 bits, and raises
    // EVariantOverflowError, not EConvertError.
    return Currency::FromDouble(v);
}

bool TryStrToBool(const QString &s, bool &value)
{
    const QString t = Trim(s);
    // Short whole numbers ("-1", "0", as settings files write them) are decided here, as the
    // number parse below decides them: true when any digit is not zero.
    if (!t.isEmpty() && t.size() <= 15) {
        const qsizetype first = t.startsWith(QLatin1Char('-')) ? 1 : 0;
        // A lone "-" leaves no characters after the sign, so it is not taken for a number.
        bool digits = first < t.size();
        bool nonZero = false;
        // The loop stops at the first character that is no digit, and nonZero counts only if it
        // got to the end: "-0" and "000" give false, "010" gives true.
        for (qsizetype i = first; digits && i < t.size(); ++i) {
            const char16_t c = t.at(i).unicode();
            digits = c >= u'0' && c <= u'9';
            nonZero = nonZero || c != u'0';
        }
        if (digits) {
            value = nonZero;
            return true;
        }
    }
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    double d = 0;
    // Left for this parse are signed, fractional, exponent or longer numbers, such as "0.5", which
    // is true.
    if (TryStrToFloat(t, d)) {
        value = d != 0.0;
        return true;
    }
    return false;
}

bool StrToBool(const QString &s)
{
    bool v = false;
    if (!TryStrToBool(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    return v;
}

bool TryStrToDateTime(const QString &s, TDateTime &value)
{
    const QString t = Trim(s);
    if (t.isEmpty())
        return false;
    const TFormatSettings &fs = FormatSettings();
    const QLocale locale = QLocale::system();
    // The patterns run from the fullest to the shortest, and each has to match the whole text.
    // Dates without a time, times without a date and ISO text are tried after them, in that order.
    const QString patterns[] = {
        fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat,
        fs.ShortDateFormat + QLatin1String(" HH:mm:ss"),
        fs.ShortDateFormat + QLatin1String(" HH:mm"),
    };
    for (const QString &p : patterns) {
        const QDateTime dt = locale.toDateTime(t, p);
        if (dt.isValid()) {
            value = DateTimeFromQt(dt);
            return true;
        }
    }
    const QDate date = locale.toDate(t, fs.ShortDateFormat);
    if (date.isValid()) {
        value = DateTimeFromQt(QDateTime(date, QTime(0, 0)));
        return true;
    }
    for (const QString &p : {fs.LongTimeFormat, QStringLiteral("HH:mm:ss"), QStringLiteral("HH:mm")}) {
        const QTime time = locale.toTime(t, p);
        if (time.isValid()) {
            // A time alone is its share of the 86400000 milliseconds in a day, so 18:00 gives
            // 64800000 / 86400000 = 0.75, with a day part of zero.
            value = double(time.msecsSinceStartOfDay()) / 86400000.0;
            return true;
        }
    }
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (iso.isValid()) {
        value = DateTimeFromQt(iso);
        return true;
    }
    return false;
}

TDateTime StrToDateTime(const QString &s)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(s));
    return v;
}

QString IntToStr(std::int64_t v)
{
    return QString::number(v);
}

QString FloatToStr(double v)
{
    // Fifteen digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3. Very large or small
    // values switch to exponent form, which is put in upper case: 1e20 prints as 1E+20.
    QString text = QString::number(v, 'g', 15);
    if (text.contains(QLatin1Char('e'))) {
        text = text.toUpper();
    }
    const QChar sep = FormatSettings().DecimalSeparator;
    if (sep != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), sep);
    return text;
}

QString CurrToStr(Currency v)
{
    QString text = v.ToString();
    const QChar sep = FormatSettings().DecimalSeparator;
    if (sep != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), sep);
    return text;
}

QString DateTimeToStr(TDateTime v)
{
    const QDateTime dt = DateTimeToQt(v);
    if (!dt.isValid())
        throw EConvertError(QStringLiteral("%1 is not a valid date and time").arg(v));
    const QLocale locale = QLocale::system();
    const TFormatSettings &fs = FormatSettings();
    // Midnight is written as the date alone, which TryStrToDateTime reads back through its
    // date-only step as the same midnight.
    if (dt.time().msecsSinceStartOfDay() == 0)
        return locale.toString(dt.date(), fs.ShortDateFormat);
    return locale.toString(dt, fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat);
}

// The words are fixed and not translated; TryStrToBool accepts exactly these two, in any case, so
// the text can be read back under another locale.
QString BoolToStr(bool v)
{
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace kx
