/*
 * Checks how property information is derived from Qt's meta-objects and then used on live objects.
 * The sample classes declare properties with Q_PROPERTY and attach rules for defaults, sets and
 * storing as Q_CLASSINFO entries. GetPropList and GetPropInfo turn these into TPropInfo records,
 * and the functions that read, write or judge a property take such a record or look the property
 * up by name. Because the Q_OBJECT classes are defined in this source file, the moc output has to
 * be included at its end.
 */
#include "kxComponent.h"
#include "kxTestSupport.h"
#include "kxTypInfo.h"

using namespace kx;

namespace {

// Covers the property kinds the tests ask about, with one property that cannot be written and one
// ordinal property without a default. A rule names its property in the key, as in
// "kx:default:Count", so renaming a property means renaming its keys too.
class Sample : public TComponent {
    Q_OBJECT
public:
    // The values are also bit positions when Colors is read as a set: Red is bit 0, Green bit 1
    // and Blue bit 2. "[Red,Blue]" is therefore 1 + 4 = 5, and "[Green,Blue]" is 2 + 4 = 6.
    // Reordering the members changes these numbers and the defaults below.
    enum Color { Red, Green, Blue };
    // Registers the member names with the meta-object; without it the texts "Green" and
    // "[Red,Blue]" could not be matched to values at run time.
    Q_ENUM(Color)

private:
    // The declaration order matters, as the list test expects exactly this sequence. Colors is a
    // plain int to C++, and only its "kx:set" rule, which names the enum, makes it a set.
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(Color Shade READ Shade WRITE SetShade)
    Q_PROPERTY(int Colors READ Colors WRITE SetColors)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Version READ Version WRITE SetVersion)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(kx::Variant Value READ Value WRITE SetValue)
    Q_PROPERTY(kx::TComponent *Link READ Link WRITE SetLink)
    Q_PROPERTY(int Free READ Free WRITE SetFree)
    Q_PROPERTY(int ReadOnly READ ReadOnly)
    Q_CLASSINFO("kx:default:Count", "3")
    Q_CLASSINFO("kx:default:Enabled", "true")
    Q_CLASSINFO("kx:default:Shade", "Green")
    Q_CLASSINFO("kx:set:Colors", "Sample::Color")
    Q_CLASSINFO("kx:default:Colors", "[Red,Blue]")
    Q_CLASSINFO("kx:stored:Version", "IsVersionStored")

public:
    using TComponent::TComponent;
    int Count() const { return m_count; }
    void SetCount(int v) { m_count = v; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    Color Shade() const { return m_shade; }
    void SetShade(Color v) { m_shade = v; }
    int Colors() const { return m_colors; }
    void SetColors(int v) { m_colors = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    QString Version() const { return m_version; }
    void SetVersion(const QString &v) { m_version = v; }
    double Ratio() const { return m_ratio; }
    void SetRatio(double v) { m_ratio = v; }
    Variant Value() const { return m_value; }
    void SetValue(const Variant &v) { m_value = v; }
    TComponent *Link() const { return m_link; }
    void SetLink(TComponent *v) { m_link = v; }
    int Free() const { return m_free; }
    void SetFree(int v) { m_free = v; }
    // Has no WRITE function, so a write through the property functions must be refused with
    // EPropertyError.
    int ReadOnly() const { return 7; }
    // The stored rule of Version refers to this method by name, so it must stay Q_INVOKABLE to be
    // found through the meta-object. It gives false while the version is still the initial "1.0".
    Q_INVOKABLE bool IsVersionStored() const { return m_version != QLatin1String("1.0"); }

private:
    // A default rule only describes a value and does not set it. Count, Enabled, Shade and Colors
    // must start at the values their rules declare, or a new object would not pass as being at its
    // defaults.
    int m_count = 3;
    bool m_enabled = true;
    Color m_shade = Green;
    int m_colors = 5;
    QString m_caption;
    QString m_version = QStringLiteral("1.0");
    double m_ratio = 0;
    Variant m_value;
    TComponent *m_link = nullptr;
    int m_free = 0;
};

// A subclass that adds a property and no rule, and one that changes a rule of its base.
class SampleWithExtra : public Sample {
    Q_OBJECT
    Q_PROPERTY(int Extra READ Extra WRITE SetExtra)
    Q_CLASSINFO("kx:PluginID", "{not a property rule}")

public:
    using Sample::Sample;
    int Extra() const { return m_extra; }
    void SetExtra(int v) { m_extra = v; }

private:
    int m_extra = 0;
};

// Declares rules for two properties it inherits. The declared default of Count becomes 9, but the
// field still starts at 3, so a new object of this class does not hold its declared default.
class SampleWithOwnDefault : public Sample {
    Q_OBJECT
    Q_CLASSINFO("kx:default:Count", "9")
    Q_CLASSINFO("kx:stored:Caption", "false")

public:
    using Sample::Sample;
};

QStringList Names(const QList<TPropInfo> &props)
{
    QStringList names;
    for (const TPropInfo &p : props)
        names.append(p.Name);
    return names;
}

} // namespace

// Name and Tag come from TComponent and so stand before the properties of Sample.
TEST(TypInfo, ListsPublishedPropertiesBaseFirstInDeclarationOrder)
{
    const QList<TPropInfo> &props = GetPropList(&Sample::staticMetaObject);
    EXPECT_EQ(Names(props), QStringList({"Name", "Tag", "Count", "Enabled", "Shade", "Colors", "Caption", "Version",
                                         "Ratio", "Value", "Link", "Free", "ReadOnly"}));
    // The lookup ignores case: "count" finds Count.
    EXPECT_EQ(GetPropInfo(&Sample::staticMetaObject, QStringLiteral("count"))->Kind, tkInteger);
    // A bool is reported as an enumeration, not as a kind of its own.
    EXPECT_EQ(GetPropInfo(&Sample::staticMetaObject, QStringLiteral("Enabled"))->Kind, tkEnumeration);
    EXPECT_EQ(GetPropInfo(&Sample::staticMetaObject, QStringLiteral("Shade"))->Kind, tkEnumeration);
    EXPECT_EQ(GetPropInfo(&Sample::staticMetaObject, QStringLiteral("Colors"))->Kind, tkSet);
    EXPECT_EQ(GetPropInfo(&Sample::staticMetaObject, QStringLiteral("Caption"))->Kind, tkUString);
    EXPECT_EQ(GetPropInfo(&Sample::staticMetaObject, QStringLiteral("Ratio"))->Kind, tkFloat);
    EXPECT_EQ(GetPropInfo(&Sample::staticMetaObject, QStringLiteral("Value"))->Kind, tkVariant);
    EXPECT_EQ(GetPropInfo(&Sample::staticMetaObject, QStringLiteral("Link"))->Kind, tkClass);
    EXPECT_EQ(GetPropInfo(&Sample::staticMetaObject, QStringLiteral("Missing")), nullptr);
}

// A subclass lists its base's properties as the base reads them, unless it declares rules of its
// own for them; either way the base's list stays as it was.
TEST(TypInfo, SubclassesInheritTheRulesTheyDoNotChange)
{
    const QMetaObject *base = &Sample::staticMetaObject;
    // The base comes last, so its rules are checked again after the lists of both subclasses were
    // built; a subclass that wrote its 9 into a shared entry would show up here.
    for (const QMetaObject *cls : {&SampleWithExtra::staticMetaObject, &SampleWithOwnDefault::staticMetaObject, base}) {
        const QList<TPropInfo> &props = GetPropList(cls);
        const bool extra = cls == &SampleWithExtra::staticMetaObject;
        const bool own = cls == &SampleWithOwnDefault::staticMetaObject;
        QStringList expected = Names(GetPropList(base));
        if (extra)
            expected.append(QStringLiteral("Extra"));
        EXPECT_EQ(Names(props), expected) << cls->className();
        EXPECT_EQ(GetPropInfo(cls, QStringLiteral("Count"))->Default, own ? 9 : 3) << cls->className();
        EXPECT_EQ(GetPropInfo(cls, QStringLiteral("Caption"))->StoredRule, own ? QStringLiteral("false") : QString());
        EXPECT_EQ(GetPropInfo(cls, QStringLiteral("Colors"))->Kind, tkSet);
        EXPECT_EQ(GetPropInfo(cls, QStringLiteral("Colors"))->Default, 5);
        EXPECT_EQ(GetPropInfo(cls, QStringLiteral("Version"))->StoredRule, QStringLiteral("IsVersionStored"));
    }
    SampleWithOwnDefault s;
    // Caption has the constant rule "false" in this class, while Count has no stored rule and so
    // counts as stored.
    EXPECT_FALSE(IsStoredProp(&s, PropInfoOf(&s, QStringLiteral("Caption"))));
    EXPECT_TRUE(IsStoredProp(&s, PropInfoOf(&s, QStringLiteral("Count"))));
}

TEST(TypInfo, DeclaredDefaultsAndTheNoDefaultMarker)
{
    Sample s;
    const auto def = [&](const char *name) { return PropInfoOf(&s, QString::fromLatin1(name)).Default; };
    EXPECT_EQ(def("Count"), 3);
    EXPECT_EQ(def("Enabled"), 1);
    EXPECT_EQ(def("Shade"), int(Sample::Green));
    EXPECT_EQ(def("Colors"), 5);
    EXPECT_EQ(def("Free"), NoDefault);
    // The smallest 32-bit integer. It is written as a subtraction because 2147483648 does not fit
    // an int, so the direct literal would have a wider type.
    EXPECT_EQ(NoDefault, -2147483647 - 1);

    // Caption, Ratio, Value and Link declare no default; an empty string, 0, an empty variant and
    // a null pointer count as theirs. For an integer this does not hold: Free is 0 and still not
    // at a default.
    for (const char *name : {"Count", "Enabled", "Shade", "Colors", "Caption", "Ratio", "Value", "Link"})
        EXPECT_TRUE(IsDefaultPropValue(&s, PropInfoOf(&s, QString::fromLatin1(name)))) << name;
    EXPECT_FALSE(IsDefaultPropValue(&s, PropInfoOf(&s, QStringLiteral("Free"))));  // no default: always stored
    s.SetCount(4);
    s.SetCaption(QStringLiteral("x"));
    // Null is a value of its own and differs from the empty variant the field starts with.
    s.SetValue(Variant::Null());
    for (const char *name : {"Count", "Caption", "Value"})
        EXPECT_FALSE(IsDefaultPropValue(&s, PropInfoOf(&s, QString::fromLatin1(name)))) << name;
}

TEST(TypInfo, StoredRulesCallTheClassesMethodOrConstant)
{
    Sample s;
    EXPECT_FALSE(IsStoredProp(&s, PropInfoOf(&s, QStringLiteral("Version"))));
    s.SetVersion(QStringLiteral("2.0"));
    EXPECT_TRUE(IsStoredProp(&s, PropInfoOf(&s, QStringLiteral("Version"))));
    EXPECT_FALSE(IsStoredProp(&s, PropInfoOf(&s, QStringLiteral("Name"))));
    EXPECT_TRUE(IsStoredProp(&s, PropInfoOf(&s, QStringLiteral("Count"))));
}

TEST(TypInfo, ReadsAndWritesValuesAsVariant)
{
    Sample s;
    // Member names are matched without regard to case, but reading gives the spelling of the
    // declaration, "Blue". With false as the last argument the read returns the number instead.
    SetPropValue(&s, QStringLiteral("Shade"), Variant(QStringLiteral("blue")));
    EXPECT_EQ(s.Shade(), Sample::Blue);
    EXPECT_EQ(GetPropValue(&s, QStringLiteral("Shade")).ToString(), QStringLiteral("Blue"));
    EXPECT_EQ(GetPropValue(&s, QStringLiteral("Shade"), false).ToInt(), 2);
    SetPropValue(&s, QStringLiteral("Shade"), Variant(std::int32_t(0)));
    EXPECT_EQ(s.Shade(), Sample::Red);
    // Blanks between the elements are accepted on writing and left out on reading.
    SetPropValue(&s, QStringLiteral("Colors"), Variant(QStringLiteral("[Green, Blue]")));
    EXPECT_EQ(s.Colors(), 6);
    EXPECT_EQ(GetSetProp(&s, PropInfoOf(&s, QStringLiteral("Colors"))), QStringLiteral("[Green,Blue]"));
    SetPropValue(&s, QStringLiteral("Enabled"), Variant(false));
    EXPECT_FALSE(s.Enabled());
    SetPropValue(&s, QStringLiteral("Count"), Variant(QStringLiteral("12")));
    EXPECT_EQ(s.Count(), 12);
    SetPropValue(&s, QStringLiteral("Ratio"), Variant(0.25));
    EXPECT_DOUBLE_EQ(s.Ratio(), 0.25);
    SetPropValue(&s, QStringLiteral("Value"), Variant(QStringLiteral("v")));
    EXPECT_EQ(s.Value().ToString(), QStringLiteral("v"));
    TComponent other;
    SetObjectProp(&s, PropInfoOf(&s, QStringLiteral("Link")), &other);
    EXPECT_EQ(GetObjectProp(&s, PropInfoOf(&s, QStringLiteral("Link"))), &other);
}

TEST(TypInfo, RefusedWritesLeaveTheObjectUnchanged)
{
    Sample s;
    EXPECT_THROW(SetPropValue(&s, QStringLiteral("Shade"), Variant(QStringLiteral("Purple"))), EConvertError);
    // Color ends at 2, so 9 is refused as a number just as "Purple" is as a name. The check after
    // both writes shows that neither reached the setter.
    EXPECT_THROW(SetPropValue(&s, QStringLiteral("Shade"), Variant(std::int32_t(9))), EConvertError);
    EXPECT_EQ(s.Shade(), Sample::Green);
    EXPECT_EQ(kxtest::MessageOf<EConvertError>([&] { SetPropValue(&s, QStringLiteral("Colors"), Variant(QStringLiteral("[Pink]"))); }),
              QStringLiteral("Invalid property element: Pink"));
    EXPECT_THROW(SetPropValue(&s, QStringLiteral("ReadOnly"), Variant(std::int32_t(1))), EPropertyError);
    EXPECT_THROW(SetPropValue(&s, QStringLiteral("Nope"), Variant(std::int32_t(1))), EPropertyError);
    // Link holds a TComponent, so a plain QObject has to be refused before the setter sees a
    // pointer of the wrong type.
    QObject notAComponent;
    EXPECT_THROW(SetObjectProp(&s, PropInfoOf(&s, QStringLiteral("Link")), &notAComponent), EConvertError);
    EXPECT_EQ(s.Link(), nullptr);
}

#include "typinfo_test.moc"
