// "%s"-style formatting with the platform's directive set.

#include "kxSysUtils.h"

#include <QLocale>

#include <cmath>
#include <vector>

namespace kx {

namespace {

// Widths and precisions beyond this are refused: no caller needs them, and they would only make
// one directive allocate without bound.
constexpr int kMaxWidth = 100000;

// Never returns, so the code after a check can rely on the pointer or index just tested. The
// message quotes the whole format string, not the directive at fault.
[[noreturn]] void FormatError(const QString &fmt)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt));
}

// Width is a minimum: text that is already as long comes back uncut.
QString Pad(QString text, int width, bool leftAlign)
{
    if (width > text.size()) {
        const QString fill(width - text.size(), QLatin1Char(' '));
        text = leftAlign ? text + fill : fill + text;
    }
    return text;
}

// Digits with a minimum count of `precision`, zero-padded after the sign.
QString MinDigits(QString digits, int precision)
{
    // The sign is taken off first so that it neither counts as a digit nor ends up behind the
    // zeros: -5 with precision 3 gives -005. A precision of -1, meaning none was given, pads
    // nothing.
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    if (precision > digits.size())
        digits.prepend(QString(precision - digits.size(), QLatin1Char('0')));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString GroupThousands(const QString &fixed)
{
    const bool negative = fixed.startsWith(QLatin1Char('-'));
    QString body = negative ? fixed.mid(1) : fixed;
    const int dot = body.indexOf(QLatin1Char('.'));
    QString intPart = dot < 0 ? body : body.left(dot);
    const QString rest = dot < 0 ? QString() : body.mid(dot);
    for (int i = intPart.size() - 3; i > 0; i -= 3)
        intPart.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + intPart + rest;
}

} // namespace

QString Format(const QString &fmt, std::initializer_list<FormatArg> args)
{
    return Format(fmt, QList<FormatArg>(args));
}

// Copies plain text and replaces one directive per pass of the loop. argIndex is the next argument
// to take: stars and the directive itself advance it, and an explicit index moves it, so after
// "%1:s" a plain "%s" takes argument 2. Arguments left over are ignored.
QString Format(const QString &fmt, const QList<FormatArg> &args)
{
    QString out;
    out.reserve(fmt.size() + 16 * args.size());
    qsizetype argIndex = 0;
    const qsizetype n = fmt.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = fmt.at(i);
        if (c != QLatin1Char('%')) {
            out.append(c);
            continue;
        }
        if (++i >= n)
            FormatError(fmt);
        if (fmt.at(i) == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            continue;
        }
        // %[index:][-][width][.precision]type; each number is digits or "*", which takes the
        // next argument (an integer within 0..kMaxWidth).
        const auto starValue = [&]() -> int {
            if (argIndex >= args.size())
                FormatError(fmt);
            const auto *iv = std::get_if<std::int64_t>(&args.at(argIndex++).value());
            if (!iv || *iv < 0 || *iv > kMaxWidth)
                FormatError(fmt);
            return static_cast<int>(*iv);
        };
        auto readNumber = [&](int &value) -> bool {
            if (i < n && fmt.at(i) == QLatin1Char('*')) {
                value = starValue();
                ++i;
                return true;
            }
            bool any = false;
            value = 0;
            while (i < n && fmt.at(i).isDigit()) {
                value = value * 10 + fmt.at(i).digitValue();
                // Checked after each digit, so value is at most 100000 before the next
                // multiplication and cannot overflow an int.
                if (value > kMaxWidth)
                    FormatError(fmt);
                any = true;
                ++i;
            }
            return any;
        };
        // An index is a number followed by ":"; "*" is only taken for it when ":" follows, so
        // "%*d" leaves its one argument to the width.
        if (i + 1 < n && fmt.at(i) == QLatin1Char('*') && fmt.at(i + 1) == QLatin1Char(':')) {
            // The star's own argument gives the index; the assignment then replaces the step that
            // starValue made.
            argIndex = starValue();
            i += 2;
        } else {
            int number = 0;
            const qsizetype start = i;
            if (fmt.at(i) != QLatin1Char('*') && readNumber(number) && i < n && fmt.at(i) == QLatin1Char(':')) {
                argIndex = number;
                ++i;
            } else {
                // No colon followed, so the digits were a width: in "%5d" the 5 is read again
                // below.
                i = start;
            }
        }
        bool leftAlign = false;
        if (i < n && fmt.at(i) == QLatin1Char('-')) {
            leftAlign = true;
            ++i;
        }
        int width = 0;
        readNumber(width);
        int precision = -1;
        if (i < n && fmt.at(i) == QLatin1Char('.')) {
            ++i;
            // A point without a number means precision 0, unlike -1 for no point: "%.s" yields
            // empty text, "%s" the whole string.
            precision = 0;
            readNumber(precision);
        }
        // A directive needs a type letter and an argument; this catches "%5" at the end of the
        // text and a list that is too short, before fmt.at and args.at are reached.
        if (i >= n || argIndex >= args.size())
            FormatError(fmt);
        const QChar type = fmt.at(i).toLower();
        const auto &arg = args.at(argIndex++).value();
        QString text;
        switch (type.unicode()) {
        case 's': {
            const auto *s = std::get_if<QString>(&arg);
            if (!s)
                FormatError(fmt);
            text = precision >= 0 ? s->left(precision) : *s;
            break;
        }
        case 'd':
            if (const auto *v = std::get_if<std::int64_t>(&arg))
                text = MinDigits(QString::number(*v), precision);
            else if (const auto *u = std::get_if<std::uint64_t>(&arg))
                text = MinDigits(QString::number(*u), precision);
            else
                FormatError(fmt);
            break;
        case 'u':
            // A negative value that fits 32 bits is shown as its 32-bit pattern, so -1 gives
            // 4294967295; one below INT32_MIN wraps at 64 bits instead.
            if (const auto *v = std::get_if<std::int64_t>(&arg))
                text = MinDigits(QString::number(*v >= INT32_MIN && *v < 0
                                                     ? static_cast<std::uint64_t>(static_cast<std::uint32_t>(*v))
                                                     : static_cast<std::uint64_t>(*v)),
                                 precision);
            else if (const auto *u = std::get_if<std::uint64_t>(&arg))
                text = MinDigits(QString::number(*u), precision);
            else
                FormatError(fmt);
            break;
        case 'x':
        case 'p': {
            std::uint64_t bits = 0;
            if (const auto *v = std::get_if<std::int64_t>(&arg))
                bits = (*v < 0 && *v >= INT32_MIN) ? static_cast<std::uint32_t>(*v) : static_cast<std::uint64_t>(*v);
            else if (const auto *u = std::get_if<std::uint64_t>(&arg))
                bits = *u;
            else
                FormatError(fmt);
            text = QString::number(bits, 16).toUpper();
            // Pointers are padded to the full address width, 16 digits where a pointer has 8
            // bytes, whatever precision was written.
            if (type == QLatin1Char('p'))
                precision = int(sizeof(void *) * 2);
            text = MinDigits(text, precision);
            break;
        }
        case 'f':
        case 'e':
        case 'g':
        case 'n': {
            double d = 0;
            if (const auto *v = std::get_if<double>(&arg))
                d = *v;
            else if (const auto *iv = std::get_if<std::int64_t>(&arg))
                d = double(*iv);
            else
                FormatError(fmt);
            // For 'e' the precision counts all digits, including the one before the point, so
            // 1234.5 with precision 3 gives 1.23E+03; the floor of 0 covers precision 0.
            if (type == QLatin1Char('f'))
                text = QString::number(d, 'f', precision < 0 ? 2 : precision);
            else if (type == QLatin1Char('n'))
                text = GroupThousands(QString::number(d, 'f', precision < 0 ? 2 : precision));
            else if (type == QLatin1Char('e'))
                text = QString::number(d, 'E', precision < 0 ? 14 : std::max(0, precision - 1));
            else
                text = QString::number(d, 'G', precision < 0 ? 15 : precision);
            break;
        }
        default:
            FormatError(fmt);
        }
        out.append(Pad(text, width, leftAlign));
    }
    return out;
}

} // namespace kx
