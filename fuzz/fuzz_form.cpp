// Form text: parsed, and when it parses, applied to a module with properties of every kind the
// reader fills (text, numbers, a variant, a set, a component reference, a string list, and a
// collection whose items hold component references), creating child components by class name.

#include "kxClassRegistry.h"
#include "kxCollection.h"
#include "kxEvents.h"
#include "kxFormReader.h"
#include "kxFuzzSupport.h"
#include "kxStringList.h"

#include <memory>

namespace {

// Fills a small set of purpose-made classes from fuzzed form text. Input that ParseForm refuses
// with EReadError ends the run before any component exists; otherwise ReadFormInto fills a fresh
// TFuzzRoot, where an EReadError is accepted as well. The root inherits the properties of
// TFuzzPart and adds a few of its own. No result is compared afterwards: the run passes if nothing
// crashes and no other exception escapes.
class FuzzItem : public kx::TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER m_caption)
    Q_PROPERTY(int Size MEMBER m_size)
    Q_PROPERTY(kx::TComponent *Link MEMBER m_link)
public:
    explicit FuzzItem(kx::TCollection *c) : TCollectionItem(c) {}

private:
    QString m_caption;
    int m_size = 0;
    kx::TComponent *m_link = nullptr;
};

class FuzzItems : public kx::TCollection {
    Q_OBJECT
public:
    // Gives the base class the item's meta-object and a factory, which is how it can create items
    // of this type.
    FuzzItems() : TCollection(&FuzzItem::staticMetaObject, &TCollection::MakeItem<FuzzItem>) {}
};

class TFuzzPart : public kx::TComponent {
    Q_OBJECT
public:
    enum Option { Bold, Italic, Underline };
    Q_ENUM(Option)

private:
    Q_PROPERTY(int Width MEMBER m_width)
    Q_PROPERTY(qint64 Big MEMBER m_big)
    Q_PROPERTY(int Style MEMBER m_style)
    Q_PROPERTY(Option Kind MEMBER m_kind)
    Q_PROPERTY(QChar Letter MEMBER m_letter)
    Q_PROPERTY(kx::TComponent *Buddy MEMBER m_buddy)
    Q_PROPERTY(kx::TStringList *Lines READ Lines)
    Q_PROPERTY(FuzzItems *Items READ Items)
    Q_CLASSINFO("kx:set:Style", "TFuzzPart::Option")

public:
    explicit TFuzzPart(kx::TComponent *owner) : TComponent(owner) {}
    kx::TStringList *Lines() const { return m_lines.get(); }
    FuzzItems *Items() const { return m_items.get(); }
    kx::TNotifyEvent OnClick;

private:
    int m_width = 0;
    qint64 m_big = 0;
    // Holds a set of Option values as an int, as the class info for Style declares, whereas m_kind
    // holds a single Option.
    int m_style = 0;
    Option m_kind = Bold;
    QChar m_letter;
    // A plain pointer that this class never deletes, unlike the two objects below.
    kx::TComponent *m_buddy = nullptr;
    std::unique_ptr<kx::TStringList> m_lines = std::make_unique<kx::TStringList>();
    std::unique_ptr<FuzzItems> m_items = std::make_unique<FuzzItems>();
};

class TFuzzRoot : public TFuzzPart {
    Q_OBJECT
    Q_PROPERTY(QString Title MEMBER m_title)
    Q_PROPERTY(double Ratio MEMBER m_ratio)
    Q_PROPERTY(kx::Variant Extra MEMBER m_extra)
public:
    using TFuzzPart::TFuzzPart;
    void Clicked(QObject *) {}

private:
    QString m_title;
    double m_ratio = 0;
    kx::Variant m_extra;
};

// Registration lets form text name this class for a child, and publishing OnClick and Clicked
// makes the event and its handler known by name.
KX_REGISTER_CLASS(TFuzzPart)
KX_PUBLISH_EVENTS(TFuzzPart, KX_EVENT(TFuzzPart, OnClick))
KX_PUBLISH_HANDLERS(TFuzzRoot, KX_HANDLER(TFuzzRoot, Clicked))

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    kx::TFormObject form;
    try {
        form = kx::ParseForm(kxfuzz::Text(data, size));
    } catch (const kx::EReadError &) {
        return 0;
    }
    // A new root for each input keeps values from one run out of the next.
    TFuzzRoot root(nullptr);
    try {
        kx::ReadFormInto(&root, form);
    } catch (const kx::EReadError &) {
    }
    return 0;
}

#include "fuzz_form.moc"
