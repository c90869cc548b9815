/*
 * Converts variants of a fixed set of Qt types to text and back. HasQtValueText names the set, and
 * the two converters switch over the same type ids, so a new type needs a case in all three and a
 * text form that its reading case accepts. Geometry values are comma-separated numbers that pass
 * through shared helpers, which insist on the exact count. Reading checks that fail end in
 * Invalid, which throws an EConvertError naming the text and the type.
 */
#include "kxQtValueText_p.h"

#include "kxXMLValues.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QUrl>
#include <QUuid>

#include <climits>

namespace kx {

namespace {

// Being marked as never returning lets callers use it as the end of a branch without a value to
// return.
[[noreturn]] void Invalid(const QString &text, QMetaType type)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value").arg(text, QString::fromLatin1(type.name())));
}

QString Join(std::initializer_list<QString> parts)
{
    return QStringList(parts).join(QLatin1Char(','));
}

// The comma-separated numbers of a geometry value; exactly `count` of them.
QList<double> Numbers(const QString &text, int count, QMetaType type)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // Empty parts are kept by split, so "1,2," has three parts and is refused for a point.
    if (parts.size() != count)
        Invalid(text, type);
    QList<double> values;
    for (const QString &p : parts) {
        try {
            values.append(SoapStrToFloat(p));
        } catch (const EConvertError &) {
            // Raised again so that the message shows the whole text and the wanted type, not only
            // the part that failed.
            Invalid(text, type);
        }
    }
    return values;
}

QList<int> Integers(const QString &text, int count, QMetaType type)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != count)
        Invalid(text, type);
    QList<int> values;
    for (const QString &p : parts) {
        bool ok = false;
        // Spaces around a number are allowed, as in "1, 2". Fractions, empty parts and numbers
        // outside the int range make the conversion fail.
        values.append(p.trimmed().toInt(&ok));
        if (!ok)
            Invalid(text, type);
    }
    return values;
}

// The writing counterpart of SoapStrToFloat in Numbers; the two have to agree on the number
// format.
QString F(double v)
{
    return SoapFloatToStr(v);
}

} // namespace

// Lets a caller ask first, since both converters throw for a type outside this list.
bool HasQtValueText(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::QPoint: case QMetaType::QPointF: case QMetaType::QSize: case QMetaType::QSizeF:
    case QMetaType::QRect: case QMetaType::QRectF: case QMetaType::QColor: case QMetaType::QFont:
    case QMetaType::QDate: case QMetaType::QTime: case QMetaType::QDateTime: case QMetaType::QUrl:
    case QMetaType::QByteArray: case QMetaType::QStringList: case QMetaType::QKeySequence:
    case QMetaType::QLocale: case QMetaType::QUuid:
        return true;
    default:
        return false;
    }
}

QString QtValueToText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return Join({QString::number(p.x()), QString::number(p.y())});
    }
    case QMetaType::QPointF: {
        const QPointF p = value.toPointF();
        return Join({F(p.x()), F(p.y())});
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return Join({QString::number(s.width()), QString::number(s.height())});
    }
    case QMetaType::QSizeF: {
        const QSizeF s = value.toSizeF();
        return Join({F(s.width()), F(s.height())});
    }
    case QMetaType::QRect: {
        // Width and height from the corners in 64 bits: QRect's own accessors overflow in between
        // for a rectangle as wide as the int range (a width of INT_MIN is still stored exactly).
        const QRect r = value.toRect();
        const qint64 width = qint64(r.right()) - r.left() + 1, height = qint64(r.bottom()) - r.top() + 1;
        return Join({QString::number(r.x()), QString::number(r.y()), QString::number(int(width)), QString::number(int(height))});
    }
    case QMetaType::QRectF: {
        const QRectF r = value.toRectF();
        return Join({F(r.x()), F(r.y()), F(r.width()), F(r.height())});
    }
    case QMetaType::QColor: {
        const QColor c = value.value<QColor>();
        // HexArgb puts the alpha value in front, as in #80ff0000 for a half-transparent red; the
        // default form of name() would lose it.
        return c.isValid() ? c.name(QColor::HexArgb) : QString();
    }
    case QMetaType::QFont:
        return value.value<QFont>().toString();
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        // The form with milliseconds is needed because plain ISODate cuts them off.
        return value.toTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QUrl:
        return value.toUrl().toString(QUrl::FullyEncoded);
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QStringList: {
        // A JSON array keeps the items apart whatever they contain: a comma inside an item, an
        // empty item and an empty list all stay distinct, which a plain comma-joined text could
        // not ensure.
        QByteArray json = QJsonDocument(QJsonArray::fromStringList(value.toStringList())).toJson(QJsonDocument::Compact);
        // Qt's JSON reader drops a raw U+FEFF inside a string; its escape reads back. (Outside
        // strings JSON text is ASCII, so every occurrence is inside one.)
        json.replace("\xEF\xBB\xBF", "\\ufeff");
        return QString::fromUtf8(json);
    }
    case QMetaType::QKeySequence:
        // Portable text does not change with the platform or the user's language, so the reading
        // case must use the same format.
        return value.value<QKeySequence>().toString(QKeySequence::PortableText);
    case QMetaType::QLocale:
        return value.toLocale().name();
    case QMetaType::QUuid:
        return value.toUuid().toString(QUuid::WithBraces);
    default:
        throw EConvertError(QStringLiteral("Values of type %1 have no text form").arg(QString::fromLatin1(value.typeName())));
    }
}

QVariant QtValueFromText(const QString &text, QMetaType type)
{
    switch (type.id()) {
    case QMetaType::QPoint: {
        const QList<int> v = Integers(text, 2, type);
        return QPoint(v[0], v[1]);
    }
    case QMetaType::QPointF: {
        const QList<double> v = Numbers(text, 2, type);
        return QPointF(v[0], v[1]);
    }
    case QMetaType::QSize: {
        const QList<int> v = Integers(text, 2, type);
        return QSize(v[0], v[1]);
    }
    case QMetaType::QSizeF: {
        const QList<double> v = Numbers(text, 2, type);
        return QSizeF(v[0], v[1]);
    }
    case QMetaType::QRect: {
        const QList<int> v = Integers(text, 4, type);
        // A rectangle keeps its corners: the far one must be an int too. It is made from its corners,
        // as QRect's own constructor adds the width to the left edge in int first.
        int far[2];
        for (int i = 0; i < 2; ++i) {
            // The far corner is inclusive, hence the minus one: "10,20,30,40" gives corners 39 and
            // 59. The sum is made in 64 bits so that it can be checked before narrowing;
            // "2147483647,0,2,1" would put the right edge at 2147483648 and is refused.
            const qint64 corner = qint64(v[i]) + v[i + 2] - 1;
            if (corner < INT_MIN || corner > INT_MAX)
                Invalid(text, type);
            far[i] = int(corner);
        }
        return QRect(QPoint(v[0], v[1]), QPoint(far[0], far[1]));
    }
    case QMetaType::QRectF: {
        const QList<double> v = Numbers(text, 4, type);
        return QRectF(v[0], v[1], v[2], v[3]);
    }
    case QMetaType::QColor: {
        // Colour names such as "red" are accepted here besides the # form that QtValueToText
        // writes.
        const QColor c = QColor::fromString(text.trimmed());
        if (!c.isValid())
            Invalid(text, type);
        return c;
    }
    case QMetaType::QFont: {
        QFont f;
        if (!f.fromString(text))
            Invalid(text, type);
        return f;
    }
    case QMetaType::QDate: {
        const QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
        if (!d.isValid())
            Invalid(text, type);
        return d;
    }
    case QMetaType::QTime: {
        const QTime t = QTime::fromString(text.trimmed(), Qt::ISODateWithMs);
        if (!t.isValid())
            Invalid(text, type);
        return t;
    }
    case QMetaType::QDateTime: {
        const QDateTime d = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
        if (!d.isValid())
            Invalid(text, type);
        return d;
    }
    case QMetaType::QUrl: {
        // Strict mode rejects malformed text, where the default tolerant mode would try to repair
        // it.
        const QUrl u(text, QUrl::StrictMode);
        if (!u.isValid())
            Invalid(text, type);
        return u;
    }
    case QMetaType::QByteArray: {
        // Without the abort option, characters that are not Base64 would be skipped and damaged
        // text would decode to wrong bytes.
        const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            Invalid(text, type);
        return *decoded;
    }
    case QMetaType::QStringList: {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        // Well-formed JSON is not enough: an object at the top level parses without error but is
        // no list.
        if (error.error != QJsonParseError::NoError || !doc.isArray())
            Invalid(text, type);
        QStringList list;
        for (const QJsonValue &v : doc.array()) {
            // toString() gives an empty string for a value of another kind, so [1,"a"] would
            // quietly lose its first item without this test.
            if (!v.isString())
                Invalid(text, type);
            list.append(v.toString());
        }
        return list;
    }
    case QMetaType::QKeySequence:
        return QKeySequence::fromString(text, QKeySequence::PortableText);
    case QMetaType::QLocale:
        return QLocale(text.trimmed());
    case QMetaType::QUuid: {
        const QUuid u = QUuid::fromString(text.trimmed());
        // fromString returns a null UUID both for unreadable text and for the null UUID itself.
        // Comparing with the text that QtValueToText writes for a null UUID tells the two apart.
        if (u.isNull() && text.trimmed() != QUuid().toString(QUuid::WithBraces))
            Invalid(text, type);
        return u;
    }
    default:
        Invalid(text, type);
    }
}

} // namespace kx
