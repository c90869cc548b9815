/*
 * Supplies objects whose state can be listed, read and written by name through Qt's meta-object
 * system. The property declarations tie names to accessors or members, and class info entries add
 * text such as a default value, which has to agree with the initial value of the member behind it.
 * TSample creates its nested objects once, in its constructor, and parents them to itself; their
 * setters copy content into them and keep the pointers. Link and TNode's Next, by contrast, are
 * plain references that convey no ownership. SampleForm puts several samples into one ownership
 * tree with fixed names.
 */
#pragma once
// Classes the serializer tests write and read: a component with a property of every kind, a
// nested persistent object, a collection, a string list and a picture.

#include "XMLSerializer.h"

#include "kxCollection.h"
#include "kxStringList.h"

#include <QRect>
#include <QStringList>

namespace xstest {

class TFont : public kx::TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(QString Face READ Face WRITE SetFace)
    Q_CLASSINFO("kx:default:Size", "10")
public:
    using TPersistent::TPersistent;
    int Size() const { return m_size; }
    void SetSize(int v) { m_size = v; }
    QString Face() const { return m_face; }
    void SetFace(const QString &v) { m_face = v; }

private:
    // Has to stay equal to the "kx:default:Size" entry above; Face declares no default.
    int m_size = 10;
    QString m_face;
};

class TItem : public kx::TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_CLASSINFO("kx:default:Value", "0")
public:
    using TCollectionItem::TCollectionItem;
    QString Text() const { return m_text; }
    void SetText(const QString &v) { m_text = v; }
    int Value() const { return m_value; }
    void SetValue(int v) { m_value = v; }

private:
    QString m_text;
    int m_value = 0;
};

class TItems : public kx::TCollection {
    Q_OBJECT
public:
    // Hands the base class the item type and a factory for it, so that Add() can create a TItem
    // without knowing the class.
    TItems() : TCollection(&TItem::staticMetaObject, &MakeItem<TItem>) {}
    // The cast is unchecked and relies on the collection holding nothing but items made by the
    // factory above.
    TItem *Item(int i) const { return static_cast<TItem *>(Items(i)); }
};

/// A component with a published property of every kind the serializer handles.
class TSample : public kx::TComponent {
    Q_OBJECT
public:
    enum Shade { Red, Green, Blue };
    // Registers the constant names with the meta object; without them a text such as the default
    // "Green" could not be matched to a value.
    Q_ENUM(Shade)
    enum Color { cRed, cGreen, cBlue };
    // Colors is an int used as a set of these constants, each standing for the bit at its own
    // position. [cRed,cBlue] is thus 1 << 0 plus 1 << 2, which is 5, the initial value of
    // m_colors.
    Q_ENUM(Color)

private:
    // The private section does not hide these: moc publishes properties whatever access label they
    // stand under.
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(Shade Tint READ Tint WRITE SetTint)
    Q_PROPERTY(int Colors READ Colors WRITE SetColors)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(qint64 Big READ Big WRITE SetBig)
    Q_PROPERTY(QChar Letter READ Letter WRITE SetLetter)
    Q_PROPERTY(kx::Variant Value READ Value WRITE SetValue)
    Q_PROPERTY(QRect Area READ Area WRITE SetArea)
    Q_PROPERTY(QStringList Tags READ Tags WRITE SetTags)
    Q_PROPERTY(kx::TComponent *Link READ Link WRITE SetLink)
    Q_PROPERTY(xstest::TFont *Font READ Font WRITE SetFont)
    Q_PROPERTY(kx::TStringList *Lines READ Lines WRITE SetLines)
    Q_PROPERTY(xstest::TItems *Items READ Items WRITE SetItems)
    Q_PROPERTY(kx::TPicture *Picture READ Picture WRITE SetPicture)
    Q_CLASSINFO("kx:default:Count", "3")
    Q_CLASSINFO("kx:default:Enabled", "true")
    Q_CLASSINFO("kx:default:Tint", "Green")
    Q_CLASSINFO("kx:set:Colors", "xstest::TSample::Color")
    Q_CLASSINFO("kx:default:Colors", "[cRed,cBlue]")

public:
    explicit TSample(kx::TComponent *owner = nullptr) : TComponent(owner)
    {
        m_font = new TFont(this);
        m_lines = new kx::TStringList;
        // The list is created without a parent, so this call ties its lifetime to the sample; the
        // same goes for m_items. There is no destructor to delete them.
        m_lines->setParent(this);
        m_items = new TItems;
        m_items->setParent(this);
        m_picture = new kx::TPicture(this);
    }

    int Count() const { return m_count; }
    void SetCount(int v) { m_count = v; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v) { m_visible = v; }
    Shade Tint() const { return m_tint; }
    void SetTint(Shade v) { m_tint = v; }
    int Colors() const { return m_colors; }
    void SetColors(int v) { m_colors = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    double Ratio() const { return m_ratio; }
    void SetRatio(double v) { m_ratio = v; }
    qint64 Big() const { return m_big; }
    void SetBig(qint64 v) { m_big = v; }
    QChar Letter() const { return m_letter; }
    void SetLetter(QChar v) { m_letter = v; }
    kx::Variant Value() const { return m_value; }
    void SetValue(const kx::Variant &v) { m_value = v; }
    QRect Area() const { return m_area; }
    void SetArea(const QRect &v) { m_area = v; }
    QStringList Tags() const { return m_tags; }
    void SetTags(const QStringList &v) { m_tags = v; }
    kx::TComponent *Link() const { return m_link; }
    // Counts each call, including those that pass null or the value already set, so a test can
    // tell how often a link was assigned and not just what it ended up as.
    void SetLink(kx::TComponent *v)
    {
        m_link = v;
        ++LinkSets;
    }
    TFont *Font() const { return m_font; }
    // Copies field by field, so v must not be null, and a property added to TFont has to be added
    // here as well or it will be lost on assignment.
    void SetFont(TFont *v) { m_font->SetSize(v->Size()); m_font->SetFace(v->Face()); }
    kx::TStringList *Lines() const { return m_lines; }
    // Assigns into the owned list, so pointers obtained earlier from Lines() stay valid and v
    // remains the caller's. SetItems and SetPicture work the same way.
    void SetLines(kx::TStringList *v) { m_lines->Assign(v); }
    TItems *Items() const { return m_items; }
    void SetItems(TItems *v) { m_items->Assign(v); }
    kx::TPicture *Picture() const { return m_picture; }
    void SetPicture(kx::TPicture *v) { m_picture->Assign(v); }

    int LinkSets = 0;  ///< calls of SetLink

private:
    // The initial values of m_count, m_enabled, m_tint and m_colors repeat the "kx:default"
    // entries above; change both together.
    int m_count = 3;
    bool m_enabled = true;
    bool m_visible = false;
    Shade m_tint = Green;
    int m_colors = 5;
    QString m_caption;
    double m_ratio = 0;
    qint64 m_big = 0;
    QChar m_letter = QLatin1Char('a');
    kx::Variant m_value;
    QRect m_area;
    QStringList m_tags;
    kx::TComponent *m_link = nullptr;
    TFont *m_font;
    kx::TStringList *m_lines;
    TItems *m_items;
    kx::TPicture *m_picture;
};

/// A form owning A (with three collection items) and B, all at their initial values.
struct SampleForm {
    // Must be declared before a and b, because members are initialized in this order and both take
    // the form as their owner.
    TSample form;
    TSample *a = new TSample(&form);
    TSample *b = new TSample(&form);
    SampleForm()
    {
        form.SetName(QStringLiteral("Form"));
        a->SetName(QStringLiteral("A"));
        b->SetName(QStringLiteral("B"));
        for (int i = 0; i < 3; ++i)
            a->Items()->Add();
    }
};

/// A persistent class without published properties.
class TBare : public kx::TPersistent {
    Q_OBJECT
public:
    using TPersistent::TPersistent;
};

/// A persistent object that holds another of its kind: a chain can be made to contain itself.
class TNode : public kx::TPersistent {
    Q_OBJECT
    Q_PROPERTY(xstest::TNode *Next READ Next WRITE SetNext)
public:
    using TPersistent::TPersistent;
    TNode *Next() const { return m_next; }
    // Stores the pointer without taking ownership, so a node may point to itself or back to an
    // earlier one without being deleted twice.
    void SetNext(TNode *v) { m_next = v; }

private:
    TNode *m_next = nullptr;
};

/// Numbers of every width, each 7 to begin with.
class TNumbers : public kx::TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Int MEMBER m_int)
    Q_PROPERTY(uint UInt MEMBER m_uint)
    Q_PROPERTY(short Short MEMBER m_short)
    Q_PROPERTY(uchar Byte MEMBER m_byte)
    Q_PROPERTY(QChar Char MEMBER m_char)
    Q_PROPERTY(float Single MEMBER m_single)
    Q_PROPERTY(qint64 Big MEMBER m_big)
public:
    using TPersistent::TPersistent;

private:
    // These members have no accessors: MEMBER lets the generated meta-object code read and write
    // them directly although they are private.
    int m_int = 7;
    uint m_uint = 7;
    short m_short = 7;
    uchar m_byte = 7;
    // This is the character with code 7, a control character, not the digit "7".
    QChar m_char = QChar(7);
    float m_single = 7;
    qint64 m_big = 7;
};

} // namespace xstest
