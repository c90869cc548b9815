#pragma once
/// \file
/// Designed contents in the platform's text form rendering:
///
/// \verbatim
/// object MyPlugin: TMyPlugin
///   Version = '2.0'
///   RequiredPlugins = <
///     item
///       PluginFileName = 'Base.bpl'
///     end>
///   OnStart = MyPluginStart
///   object Timer1: TTimer
///     Interval = 500
///   end
/// end
/// \endverbatim
///
/// Values: integers (5, -3, $FF), floats (1.5, 2E3), strings ('it''s', #13#10, joined by +),
/// identifiers (True, ptPackage, nil, handler and component names), sets ([a, b]), lists
/// ((...)), collections (<item ... end>) and binary data ({0A1B}). Text is parsed completely
/// before anything is applied, so a syntax error leaves every object untouched; each error names
/// its line.

#include "kxComponent.h"
#include "kxVariant.h"

#include <QList>

#include <memory>

namespace kx {

struct TFormObject;
struct TFormItem;

/// A value of the text form.
struct KXPLATFORM_EXPORT TFormValue {
    /// The kinds of value: a number, text ('...' pieces and `#13` character codes joined), an identifier,
    /// a set ([a, b]), a list ((...)), a collection (<item ... end>) or binary data ({0A1B}).
    enum Kind { Integer, Float, String, Ident, Set, List, Collection, Binary };
    /// Which of the members below holds the value.
    Kind kind = Integer;
    /// The line the value starts on (for error messages).
    int line = 0;
    /// The value of an Integer.
    std::int64_t integer = 0;
    /// The value of a Float.
    double number = 0;
    QString text;               ///< String, Ident, Binary (hex digits)
    QStringList names;          ///< Set members
    QList<TFormValue> list;     ///< List elements
    QList<TFormItem> items;     ///< Collection items
};

/// One "Name = value" line; `name` may be a dotted path ("Font.Name").
struct KXPLATFORM_EXPORT TFormProperty {
    /// The property name, possibly a dotted path.
    QString name;
    /// The value assigned.
    TFormValue value;
    /// The line of the property (for error messages).
    int line = 0;
};

/// One collection item.
struct KXPLATFORM_EXPORT TFormItem {
    /// The item's property lines.
    QList<TFormProperty> properties;
    /// The line of the "item" keyword.
    int line = 0;
};

/// One "object Name: TClass ... end" block (or "inherited").
struct KXPLATFORM_EXPORT TFormObject {
    /// Whether the block begins with "inherited": it refines an object of an ancestor's form instead of
    /// creating one.
    bool inherited = false;
    /// The object's name (the component name).
    QString name;
    /// The object's class name ("TTimer").
    QString className;
    /// The object's property lines, in file order.
    QList<TFormProperty> properties;
    /// The nested objects, in file order.
    QList<TFormObject> children;
    /// The line of the "object" keyword.
    int line = 0;

    /// The property of that name (ignoring case), or null.
    const TFormProperty *Property(const QString &name) const;
};

/// Parses form text; EReadError `"Line %d: ..."` on malformed text.
KXPLATFORM_EXPORT TFormObject ParseForm(const QString &text);

/// Applies parsed designed contents to `root`: its properties and handler bindings, and a new
/// component (owned by `root`) for each nested object. Errors raise EReadError naming the line.
/// Every component created here and `root` get Loaded() at the end.
KXPLATFORM_EXPORT void ReadFormInto(TComponent *root, const TFormObject &form);

// ---- form resources ---------------------------------------------------------------------------

/// Registers the designed contents of class `className` (form text, UTF-8). A module registers
/// the forms of its classes when it is loaded and unregisters them when it is unloaded.
/// `moduleAddress`, any address inside the module that defines the class, ties the form to that
/// module's class of the name; without it the form serves any class of that name that has none
/// in its own module.
KXPLATFORM_EXPORT void RegisterFormResource(const QString &className, const char *data, std::size_t size,
                                            const void *moduleAddress = nullptr);
/// Removes the registration that `data` made for `className` (other registrations of the name stay).
KXPLATFORM_EXPORT void UnRegisterFormResource(const QString &className, const char *data);
/// The registered form text of a class (by name, ignoring case); empty when none.
KXPLATFORM_EXPORT QString FindFormResource(const QString &className);
/// The registered form of a class, parsed once and kept while the resource stays registered;
/// null when none. Raises EReadError when the text is malformed.
KXPLATFORM_EXPORT std::shared_ptr<const TFormObject> FindParsedFormResource(const QString &className);
/// The form of class `cls`: the one its own module registered for its name (modules may define
/// classes of the same name), else one registered without a module.
KXPLATFORM_EXPORT std::shared_ptr<const TFormObject> FindParsedFormResource(const QMetaObject *cls);
/// The form that `text` holds for class `className`: the parse kept for a registered resource of
/// that name with the same text (parsing it then once for both callers), else a parse of its own.
/// Raises EReadError when the text is malformed.
KXPLATFORM_EXPORT std::shared_ptr<const TFormObject> ParsedFormText(const QString &className, QByteArrayView text);

/// Registers a form resource for the lifetime of the object; a static object in a module ties the
/// form to that module.
class KXPLATFORM_EXPORT TFormResourceRegistrar {
public:
    /// Registers the form `data` (`size` bytes of UTF-8 text) for `className`, tied to the module that
    /// holds the registrar.
    TFormResourceRegistrar(const char *className, const char *data, std::size_t size);
    ~TFormResourceRegistrar();
    TFormResourceRegistrar(const TFormResourceRegistrar &) = delete;
    TFormResourceRegistrar &operator=(const TFormResourceRegistrar &) = delete;

private:
    const char *m_className;
    const char *m_data;
};

} // namespace kx
