/*
 * Copying is driven by the source: Assign on the destination calls the source's AssignTo, which
 * overrides extend. Unhandled pairs end in an EConvertError naming both classes. The class-name
 * helpers supply those names and the parts of name paths.
 */
#include "kxPersistent.h"

#include <QMetaObject>

#include <cstring>

namespace kx {

QString ClassNameOf(const QMetaObject *cls)
{
    if (!cls)
        return QStringLiteral("nil");
    const char *name = cls->className();
    // Cuts after the last colon, so "kx::TPersistent" gives "TPersistent".
    const char *sep = std::strrchr(name, ':');
    return QString::fromLatin1(sep ? sep + 1 : name);
}

QString ClassNameOf(const QObject *obj)
{
    return obj ? ClassNameOf(obj->metaObject()) : QStringLiteral("nil");
}

bool InheritsFrom(const QMetaObject *cls, const QMetaObject *base)
{
    for (; cls; cls = cls->superClass())
        if (cls == base)
            return true;
    return false;
}

TPersistent::TPersistent(QObject *parent) : QObject(parent) {}

TPersistent::~TPersistent() = default;

void TPersistent::Assign(TPersistent *source)
{
    if (source)
        source->AssignTo(this);
    else
        AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent *dest)
{
    // Called on the destination so that its class comes second in the message; it never returns,
    // so the throw below serves only null.
    if (dest)
        dest->AssignError(this);
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a nil").arg(ClassName()));
}

void TPersistent::AssignError(const QObject *source)
{
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(ClassNameOf(source), ClassName()));
}

QString TPersistent::GetNamePath() const
{
    QString result = ClassName();
    if (TPersistent *owner = GetOwner()) {
        // Recurses up the owner chain, which must therefore be free of cycles.
        const QString ownerPath = owner->GetNamePath();
        if (!ownerPath.isEmpty())
            result = ownerPath + QLatin1Char('.') + result;
    }
    return result;
}

} // namespace kx
