/*
 * Gives the loading code one view of two object families, those derived from TPersistent and plain
 * Qt objects, whose owner is taken to be their parent. The family test decides how owners, owned
 * components and published properties are found. Reference lookup builds on these helpers: a
 * dotted path is walked down from a top-level object, while a plain name is searched for around
 * the object that holds the reference.
 */
#include "kxXMLObjects_p.h"

#include "kxApplication.h"
#include "kxComponent.h"
#include "kxQtValueText_p.h"

namespace kx::xs {

bool IsForeign(const QObject *obj)
{
    // Null is neither foreign nor a component, so callers may pass it unchecked.
    return obj && !qobject_cast<const TPersistent *>(obj);
}

bool IsComponent(const QObject *obj)
{
    return qobject_cast<const TComponent *>(obj) || IsForeign(obj);
}

QString ComponentName(const QObject *obj)
{
    return obj ? obj->objectName() : QString();
}

QObject *ComponentOwner(const QObject *obj)
{
    if (auto *component = qobject_cast<const TComponent *>(obj))
        return component->Owner();
    // A TPersistent that is not a TComponent has no owner here, even if it has a Qt parent.
    return IsForeign(obj) ? obj->parent() : nullptr;
}

namespace {

bool IsOwnedForeignChild(const QObject *child)
{
    // Qt gives its internal helper children names starting with "qt_"; they are neither listed nor
    // found by name.
    return IsComponent(child) && !child->objectName().startsWith(QLatin1String("qt_"));
}

} // namespace

QList<QObject *> OwnedComponents(const QObject *obj)
{
    QList<QObject *> result;
    if (auto *component = qobject_cast<const TComponent *>(obj)) {
        for (int i = 0; i < component->ComponentCount(); ++i)
            result.append(component->Components(i));
    } else if (IsForeign(obj)) {
        for (QObject *child : obj->children())
            if (IsOwnedForeignChild(child))
                result.append(child);
    }
    return result;
}

QObject *FindOwnedComponent(const QObject *owner, const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    if (auto *component = qobject_cast<const TComponent *>(owner))
        return component->FindComponent(name);
    if (IsForeign(owner))
        for (QObject *child : owner->children())
            if (IsOwnedForeignChild(child) && child->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return child;
    return nullptr;
}

QList<const TPropInfo *> PublishedProps(const QObject *obj)
{
    QList<const TPropInfo *> result;
    // The result points into this list, so the list must outlive every pointer handed out.
    const QList<TPropInfo> &all = GetPropList(obj->metaObject());
    const bool foreign = IsForeign(obj);
    for (const TPropInfo &p : all) {
        if (!p.Prop.isStored())
            continue;
        if (foreign && (!p.Prop.isDesignable() || !p.Prop.isWritable() ||
                        (p.Kind == tkUnknown && !HasQtValueText(p.Prop.metaType()))))
            continue;
        result.append(&p);
    }
    return result;
}

const TPropInfo *FindPublishedProp(const QObject *obj, const QString &name)
{
    const TPropInfo *p = GetPropInfo(obj->metaObject(), name);
    if (!p || !p->Prop.isStored())
        return nullptr;
    // Must stay in step with the filter in PublishedProps, or a lookup by name would reach
    // properties the list leaves out.
    if (IsForeign(obj) && (!p->Prop.isDesignable() || !p->Prop.isWritable() ||
                           (p->Kind == tkUnknown && !HasQtValueText(p->Prop.metaType()))))
        return nullptr;
    return p;
}

namespace {

QObject *RootOf(QObject *obj)
{
    QObject *root = obj;
    for (QObject *up = ComponentOwner(root); up; up = ComponentOwner(up))
        root = up;
    return root;
}

QObject *FindTopLevel(const QString &name, QObject *context)
{
    // The context's root wins over the main form when both bear the name; a null context leaves
    // only the main form.
    for (QObject *candidate : {RootOf(context), Application().MainForm()})
        if (candidate && ComponentName(candidate).compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    return nullptr;
}

} // namespace

QObject *ResolveComponentReference(const QString &text, QObject *context)
{
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        QObject *found = FindTopLevel(text.left(dot), context);
        // "Form1.Panel1.Edit1" finds Form1 at top level, then Panel1 in it, then Edit1 in that. An
        // empty part, as in "Form1..Edit1", ends in null.
        const QStringList path = text.mid(dot + 1).split(QLatin1Char('.'));
        for (const QString &part : path) {
            if (!found)
                break;
            found = FindOwnedComponent(found, part);
        }
        return found;
    }
    // A single leading dot is dropped, so ".Edit1" is looked up as "Edit1".
    const QString name = dot == 0 ? text.mid(1) : text;
    if (!context || name.isEmpty())
        return nullptr;
    if (!IsForeign(context)) {
        QObject *owner = ComponentOwner(context);
        return owner ? FindOwnedComponent(owner, name) : nullptr;
    }
    // Qt objects own their children: a name is looked up from the nearest scope outwards, so
    // that a widget finds its siblings, its parent and their siblings.
    for (QObject *scope = context->parent(); scope; scope = scope->parent()) {
        // Children are tried before the scope's own name, so a sibling hides a parent of the same
        // name. The context's own children are not searched.
        if (QObject *child = FindOwnedComponent(scope, name))
            return child;
        if (ComponentName(scope).compare(name, Qt::CaseInsensitive) == 0)
            return scope;
    }
    return nullptr;
}

} // namespace kx::xs
