// Reading: round trips, how elements are found, what is applied and what happens on errors.

#include "xsFixtures.h"

#include "kxTestSupport.h"

#include <QBuffer>
#include <QTimer>

#include <climits>
#include <cmath>

using namespace kx;
using xstest::TFont;
using xstest::TSample;

namespace {

// A form owning A and B, with A linking to B; `fill` gives every value something to carry.
struct Form : xstest::SampleForm {
    explicit Form(bool fill)
    {
        if (!fill)
            return;
        a->SetCount(-7);
        a->SetEnabled(false);
        a->SetVisible(true);
        a->SetTint(TSample::Red);
        a->SetColors(0);
        a->SetCaption(QStringLiteral("Größe € 😀\r\n  "));
        a->SetRatio(1.0 / 3.0);
        a->SetBig(-(qint64(1) << 60));
        a->SetLetter(QChar(0x20AC));
        a->SetValue(Variant::FromDateTime(DateTimeFromQt(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123)))));
        a->SetArea(QRect(-1, 2, 30, 40));
        a->SetTags({QStringLiteral("\uFEFFzero-width space"), QStringLiteral("a\"b"), QString()});
        a->SetLink(b);
        a->Font()->SetSize(0);
        a->Font()->SetFace(QStringLiteral("Sans"));
        a->Lines()->Add(QStringLiteral("one"));
        a->Lines()->Add(QString());
        a->Lines()->Add(QStringLiteral("three"));
        a->Items()->Item(1)->SetText(QStringLiteral("second"));
        a->Items()->Item(2)->SetValue(-1);
        QImage image(5, 3, QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                image.setPixel(x, y, qRgb(x * 50, y * 80, 7));
        a->Picture()->Bitmap()->SetImage(image);
        // A leading U+FEFF is a character of the value, not a byte-order mark to drop.
        b->SetCaption(QStringLiteral("\uFEFFbee"));
        b->SetValue(Variant(QStringLiteral("\uFEFFtext")));
    }
};

TXMLSerializer *Full(TXMLSerializer &s)
{
    s.SetSpecialClasses({scTStrings, scTCollection, scTBitmap});
    s.SetStorageOptions(TXMLSerializer::DefaultStorageOptions + soIncludeObjectLinks);
    return &s;
}

QByteArray Bytes(TXMLSerializer &s)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    s.SaveToStream(buffer);
    return buffer.data();
}

void Load(TXMLSerializer &s, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    s.LoadFromStream(buffer);
}

QString Doc(const QString &properties, const QString &name = QStringLiteral("S"))
{
    return QStringLiteral("<classes><class classname=\"TSample\" name=\"%1\"><properties>%2</properties></class></classes>")
        .arg(name, properties);
}

QString Prop(const char *name, const char *type, const QString &text)
{
    return QStringLiteral("<property name=\"%1\" type=\"%2\">%3</property>").arg(QLatin1String(name), QLatin1String(type), text);
}

} // namespace

TEST(XMLLoad, ComponentTreeRoundTripsByteForByte)
{
    for (const char *encoding : {"ISO-8859-1", "UTF-8"}) {
        Form out(true);
        TXMLSerializer writer;
        Full(writer)->XMLSettings()->SetEncoding(QLatin1String(encoding));
        writer.SaveComponent(&out.form);
        const QByteArray first = Bytes(writer);

        Form in(false);
        TXMLSerializer reader;
        Full(reader);
        Load(reader, first);
        ASSERT_TRUE(reader.LoadComponent(&in.form));
        const TSample &a = *in.a;
        EXPECT_EQ(a.Count(), -7);
        EXPECT_FALSE(a.Enabled());
        EXPECT_TRUE(a.Visible());
        EXPECT_EQ(a.Tint(), TSample::Red);
        EXPECT_EQ(a.Colors(), 0);
        EXPECT_EQ(a.Caption(), out.a->Caption());
        EXPECT_EQ(a.Ratio(), 1.0 / 3.0);
        EXPECT_EQ(a.Big(), out.a->Big());
        EXPECT_EQ(a.Letter(), QChar(0x20AC));
        EXPECT_EQ(a.Value().VarType(), varDate);
        EXPECT_EQ(a.Value().ToDateTime(), out.a->Value().ToDateTime());
        EXPECT_EQ(a.Area(), out.a->Area());
        EXPECT_EQ(a.Tags(), out.a->Tags());
        EXPECT_EQ(a.Link(), in.b);
        EXPECT_EQ(a.Font()->Size(), 0);
        EXPECT_EQ(a.Font()->Face(), QStringLiteral("Sans"));
        EXPECT_EQ(a.Lines()->Lines(), out.a->Lines()->Lines());
        EXPECT_EQ(a.Items()->Item(1)->Text(), QStringLiteral("second"));
        EXPECT_EQ(a.Items()->Item(2)->Value(), -1);
        EXPECT_EQ(a.Picture()->Bitmap()->Image().convertToFormat(QImage::Format_RGB32),
                  out.a->Picture()->Bitmap()->Image());
        EXPECT_EQ(in.b->Caption(), QStringLiteral("\uFEFFbee"));
        EXPECT_EQ(in.b->Value().ToString(), QStringLiteral("\uFEFFtext"));

        TXMLSerializer again;
        Full(again)->XMLSettings()->SetEncoding(QLatin1String(encoding));
        again.SaveComponent(&in.form);
        EXPECT_EQ(Bytes(again), first) << encoding;
    }
}

TEST(XMLLoad, ElementsAreFoundByClassNameAndName)
{
    TSample s;
    s.SetName(QStringLiteral("S"));
    TXMLSerializer x;
    // Another class under the same name is not loaded.
    x.SetXMLText({Doc(Prop("Count", "Integer", "1")).replace(QLatin1String("TSample"), QLatin1String("TOther"))});
    EXPECT_FALSE(x.LoadObject(&s));
    EXPECT_EQ(s.Count(), 3);
    // Names differing in case are found below the root or a given parent.
    x.SetXMLText({Doc(Prop("Count", "Integer", "2"), QStringLiteral("s"))});
    EXPECT_TRUE(x.LoadObject(&s));
    EXPECT_EQ(s.Count(), 2);
    // Without a parent, the first element of that exact name anywhere in the document decides
    // where the object is looked for.
    x.SetXMLText({QStringLiteral("<classes><x><class classname=\"TSample\" name=\"S\"><properties>%1</properties></class>"
                                 "</x></classes>").arg(Prop("Count", "Integer", "4"))});
    EXPECT_TRUE(x.LoadObject(&s));
    EXPECT_EQ(s.Count(), 4);
    EXPECT_FALSE(x.LoadObject(&s, QString(), x.XMLData().document_element()));
}

TEST(XMLLoad, OwnedComponentsAreFoundByClassNameAndNameIgnoringCase)
{
    // Qt objects, whose names need not be identifiers.
    QObject form;
    form.setObjectName(QStringLiteral("Form"));
    auto *a = new QTimer(&form);
    a->setObjectName(QStringLiteral("a"));
    auto *b = new QTimer(&form);
    b->setObjectName(QStringLiteral("Äb"));
    auto item = [](const char *className, const char *name, int interval) {
        return QStringLiteral("<class classname=\"%1\" name=\"%2\"><properties>%3</properties></class>")
            .arg(QLatin1String(className), QString::fromUtf8(name), Prop("interval", "Integer", QString::number(interval)));
    };
    // Of two elements that match a, the first counts; a longer name or another class does not
    // match Äb, whatever its case; non-ASCII letters match in either case.
    const QString doc = QStringLiteral("<classes><class classname=\"QObject\" name=\"Form\"><components>%1</components>"
                                       "</class></classes>")
                            .arg(item("qtimer", "A", 1) + item("QTimer", "a", 2) + item("QTimer", "äBc", 3) +
                                 item("QObject", "äb", 4) + item("QTIMER", "äB", 5));
    TXMLSerializer x;
    x.SetXMLText({doc});
    ASSERT_TRUE(x.LoadComponent(&form));
    EXPECT_EQ(a->interval(), 1);
    EXPECT_EQ(b->interval(), 5);
}

// Objects of one class are usually written alike, and the reader recognizes the next one's
// elements by what the previous one had at the same place: an object whose elements differ
// (other order, other type, unknown names) must still get exactly its own values.
TEST(XMLLoad, ObjectsOfOneClassWithDifferentElementsGetTheirOwnValues)
{
    TComponent owner;
    owner.SetName(QStringLiteral("Owner"));
    QList<xstest::TSample *> samples;
    for (int i = 0; i < 4; ++i) {
        samples.append(new xstest::TSample(&owner));
        samples.last()->SetName(QStringLiteral("S%1").arg(i));
    }
    const QString objects[] = {
        Prop("Count", "Integer", QStringLiteral("1")) + Prop("Caption", "UString", QStringLiteral("one")) +
            Prop("Tint", "Enumeration", QStringLiteral("Blue")),
        // Same places, other names and types.
        Prop("Caption", "UString", QStringLiteral("two")) + Prop("Count", "Integer", QStringLiteral("2")) +
            Prop("Enabled", "Enumeration", QStringLiteral("True")),
        // An unknown name first, a type spelled in another case, a number stored as text.
        Prop("Gone", "Integer", QStringLiteral("9")) + Prop("Count", "integer", QStringLiteral("3")) +
            Prop("Caption", "Integer", QStringLiteral("3")),
        Prop("Count", "Integer", QStringLiteral("4")),
    };
    QString components;
    for (int i = 0; i < 4; ++i)
        components += QStringLiteral("<class classname=\"TSample\" name=\"S%1\"><properties>%2</properties></class>")
                          .arg(i)
                          .arg(objects[i]);
    TXMLSerializer x;
    x.SetXMLText({QStringLiteral("<classes><class classname=\"TComponent\" name=\"Owner\"><components>%1</components>"
                                 "</class></classes>")
                      .arg(components)});
    ASSERT_TRUE(x.LoadComponent(&owner));
    EXPECT_EQ(samples[0]->Count(), 1);
    EXPECT_EQ(samples[0]->Caption(), QStringLiteral("one"));
    EXPECT_EQ(samples[0]->Tint(), xstest::TSample::Blue);
    EXPECT_EQ(samples[1]->Count(), 2);
    EXPECT_EQ(samples[1]->Caption(), QStringLiteral("two"));
    EXPECT_TRUE(samples[1]->Enabled());
    EXPECT_EQ(samples[1]->Tint(), xstest::TSample().Tint());  // not what S0 had at that place
    EXPECT_EQ(samples[2]->Count(), 3);
    EXPECT_EQ(samples[2]->Caption(), QStringLiteral("3"));
    EXPECT_EQ(samples[3]->Count(), 4);
    EXPECT_TRUE(samples[3]->Caption().isEmpty());
}

// A buffer in memory is read from where it stands, like any other device, and the size cap
// holds for it too.
TEST(XMLLoad, ABufferIsReadFromItsPositionWithinTheSizeCap)
{
    const QByteArray doc = Doc(Prop("Count", "Integer", QStringLiteral("7"))).toUtf8();
    QByteArray bytes = "HEADER" + doc;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(6);
    TXMLSerializer x;
    x.LoadFromStream(buffer);
    EXPECT_TRUE(buffer.atEnd());
    xstest::TSample s;
    s.SetName(QStringLiteral("S"));
    ASSERT_TRUE(x.LoadObject(&s));
    EXPECT_EQ(s.Count(), 7);

    buffer.seek(6);
    TXMLSerializer capped;
    capped.XMLSettings()->SetMaxDocumentSize(doc.size() - 1);
    EXPECT_THROW(capped.LoadFromStream(buffer), EXSSerializationException);
}

TEST(XMLLoad, DefaultsAreRestoredForValuesNotStored)
{
    TSample s;
    s.SetName(QStringLiteral("S"));
    s.SetCount(9);
    s.SetEnabled(false);
    s.SetTint(TSample::Red);
    s.SetCaption(QStringLiteral("kept"));
    TXMLSerializer x;
    // An empty element is passed over; Count and Tint then go back to their defaults, the stored
    // Enabled stays, text (no declared default) keeps its value.
    x.SetXMLText({Doc(Prop("Count", "Integer", QString()) + Prop("Enabled", "Enumeration", "False"))});
    x.LoadObject(&s);
    EXPECT_EQ(s.Count(), 3);
    EXPECT_EQ(s.Tint(), TSample::Green);
    EXPECT_FALSE(s.Enabled());
    EXPECT_EQ(s.Caption(), QStringLiteral("kept"));

    s.SetCount(9);
    x.SetStorageOptions({});
    x.LoadObject(&s);
    EXPECT_EQ(s.Count(), 9);
    x.RestoreDefaultValues(&s, {QStringLiteral("count")});
    EXPECT_EQ(s.Count(), 9);
    EXPECT_TRUE(s.Enabled());
}

TEST(XMLLoad, UnknownAndReadOnlyPropertiesArePassedOver)
{
    TSample s;
    s.SetName(QStringLiteral("S"));
    TXMLSerializer x;
    x.SetXMLText({Doc(Prop("Removed", "Integer", "1") + Prop("Name", "UString", "X") + Prop("Count", "Integer", "8") +
                      Prop("Mystery", "Decimal", "1") + Prop("Caption", "Decimal", "ignored"))});
    x.LoadObject(&s);
    EXPECT_EQ(s.Count(), 8);
    EXPECT_EQ(s.Caption(), QString());  // an unknown type gives an empty value
    EXPECT_EQ(s.Name(), QStringLiteral("X"));
}

TEST(XMLLoad, ValuesThatCannotBeSetTakeTheErrorPath)
{
    const QString doc = Doc(Prop("Caption", "UString", "first") + Prop("Count", "Integer", "abc") +
                            Prop("Tint", "Enumeration", "Purple") + Prop("Area", "UString", "2147483000,0,1000,5") +
                            Prop("Visible", "Enumeration", "True"));
    TSample s;
    s.SetName(QStringLiteral("S"));
    TXMLSerializer x;
    x.SetXMLText({doc});
    try {
        x.LoadObject(&s);
        ADD_FAILURE() << "no error";
    } catch (const EXSSetPropertyException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("XML Serializer. Cannot set property value"));
        EXPECT_EQ(e.PropertyName(), QStringLiteral("Count"));
        EXPECT_EQ(e.ElementPath(), QStringLiteral("/classes/class[@name='S']/properties/property[@name='Count']"));
        EXPECT_FALSE(e.Cause().isEmpty());
    }
    EXPECT_EQ(s.Caption(), QStringLiteral("first"));  // applied before the failure
    EXPECT_FALSE(s.Visible());                         // not reached

    QStringList failed;
    x.OnSetPropertyError = [&](QObject *, const QString &name, TXMLNode node, const std::exception &, bool &handled) {
        EXPECT_TRUE(node);
        failed.append(name);
        handled = true;
    };
    x.LoadObject(&s);
    EXPECT_EQ(failed, QStringList({"Count", "Tint", "Area"}));  // a rectangle whose far edge is no int
    EXPECT_TRUE(s.Visible());
    EXPECT_EQ(s.Area(), QRect());
    EXPECT_EQ(s.Count(), 3);  // reset to its default: it was not applied

    x.OnSetPropertyError = nullptr;
    x.SetStorageOptions(x.StorageOptions() + soIgnoreSetPropertyError);
    s.SetVisible(false);
    x.LoadObject(&s);
    EXPECT_TRUE(s.Visible());
}

// A rectangle that reaches the end of the int range reads exactly (built without the overflow
// that adding its width to its left edge in int would be).
TEST(XMLLoad, ARectangleAtTheEdgeOfTheIntRangeReadsExactly)
{
    TSample s;
    s.SetName(QStringLiteral("S"));
    TXMLSerializer x;
    x.SetXMLText({Doc(Prop("Area", "UString", "2147483000,-2147483648,648,1"))});
    x.LoadObject(&s);
    EXPECT_EQ(s.Area().topLeft(), QPoint(2147483000, INT_MIN));
    EXPECT_EQ(s.Area().bottomRight(), QPoint(INT_MAX, INT_MIN));
}

TEST(XMLLoad, LinksAreResolvedAmongTheOwnersComponents)
{
    Form f(false);
    TSample *c = new TSample(&f.form);
    c->SetName(QStringLiteral("C"));
    TXMLSerializer x;
    // A link property that is empty now is restored all the same, but left alone (its setter is
    // not called) when the name is not found.
    x.SetXMLText({Doc(Prop("Link", "ObjectLink", "Gone"), QStringLiteral("A"))});
    x.LoadObject(f.a);
    EXPECT_EQ(f.a->LinkSets, 0);
    x.SetXMLText({Doc(Prop("Link", "ObjectLink", "C"), QStringLiteral("A"))});
    x.LoadObject(f.a);
    EXPECT_EQ(f.a->Link(), c);
    // A name that no longer exists clears the link; a dotted name starts at the top-level form.
    x.SetXMLText({Doc(Prop("Link", "ObjectLink", "Gone"), QStringLiteral("A"))});
    x.LoadObject(f.a);
    EXPECT_EQ(f.a->Link(), nullptr);
    x.SetXMLText({Doc(Prop("Link", "ObjectLink", "Form.B"), QStringLiteral("A"))});
    x.LoadObject(f.a);
    EXPECT_EQ(f.a->Link(), f.b);
}

TEST(XMLLoad, CollectionsKeepTheirItemCount)
{
    Form out(false);
    out.a->Items()->Add();
    for (int i = 0; i < 4; ++i)
        out.a->Items()->Item(i)->SetValue(i + 10);
    const QString xml = SerilializeObjectToXML(out.a, {scTCollection});

    Form fewer(false);  // three items: the fourth stored one is passed over
    DeSerilializeObjectFromXML(fewer.a, xml, {scTCollection});
    EXPECT_EQ(fewer.a->Items()->Count(), 3);
    EXPECT_EQ(fewer.a->Items()->Item(2)->Value(), 12);

    Form more(false);
    for (int i = 0; i < 3; ++i)
        more.a->Items()->Add()->setProperty("Value", 99);
    DeSerilializeObjectFromXML(more.a, xml, {scTCollection});
    EXPECT_EQ(more.a->Items()->Count(), 6);
    EXPECT_EQ(more.a->Items()->Item(3)->Value(), 13);
    EXPECT_EQ(more.a->Items()->Item(5)->Value(), 99);
}

TEST(XMLLoad, EventsSeeAndSkipObjectsAndProperties)
{
    Form out(true);
    const QString xml = SerilializeComponentToXML(&out.form);
    Form in(false);
    TXMLSerializer x;
    x.SetXMLText({xml});
    QStringList events;
    x.OnStartObjectLoad = [&](QObject *, QObject *, const QString &name, TXMLNode node, bool &skip) {
        EXPECT_TRUE(node);
        events.append(QStringLiteral("start ") + name);
        skip = name == QLatin1String("B");
    };
    x.OnEndObjectLoad = [&](QObject *, QObject *, const QString &name, TXMLNode) { events.append(QStringLiteral("end ") + name); };
    x.OnStartPropertyLoad = [&](QObject *, QObject *, const QString &, const QString &property, TXMLNode, bool &skip) {
        skip = property == QLatin1String("Caption");
    };
    x.LoadComponent(&in.form);
    const QStringList nested = {"start Font", "end Font", "start Items", "end Items", "start Lines", "end Lines",
                                "start Picture", "end Picture"};
    EXPECT_EQ(events, QStringList() << "start Form" << nested << "end Form" << "start A" << nested << "end A" << "start B");
    EXPECT_EQ(in.a->Caption(), QString());
    EXPECT_EQ(in.a->Count(), -7);
    EXPECT_EQ(in.b->Caption(), QString());
}

TEST(XMLLoad, GlobalFunctionsCheckTheirArguments)
{
    TSample s;
    EXPECT_EQ(kxtest::MessageOf<EXSSerializationException>([&] { DeSerilializeObjectFromXML(nullptr, QStringLiteral("<a/>")); }),
              QStringLiteral("Object is not specified. Operation canceled"));
    EXPECT_EQ(kxtest::MessageOf<EXSSerializationException>([&] { DeSerilializeComponentFromXML(&s, QString()); }),
              QStringLiteral("No XML Data Provided. Operation canceled"));
    // An object without a name loads nothing.
    DeSerilializeObjectFromXML(&s, Doc(Prop("Count", "Integer", "5")));
    EXPECT_EQ(s.Count(), 3);
    s.SetName(QStringLiteral("S"));
    DeSerilializeObjectFromXML(&s, Doc(Prop("Count", "Integer", "x")), {}, true);
    EXPECT_EQ(s.Count(), 3);
}

// A link names a component: an object-valued property that holds another kind of object is never
// replaced by one, nor emptied.
TEST(XMLLoad, LinksNeverReplaceObjectsThatAreNotComponents)
{
    Form f(false);
    TFont *font = f.a->Font();
    font->SetSize(12);
    kx::TStringList *lines = f.a->Lines();
    TXMLSerializer x;
    for (const char *name : {"B", "Gone", ""}) {
        x.SetXMLText({Doc(Prop("Font", "ObjectLink", QLatin1String(name)) + Prop("Lines", "ObjectLink", QLatin1String(name)),
                          QStringLiteral("A"))});
        EXPECT_TRUE(x.LoadObject(f.a));
        EXPECT_EQ(f.a->Font(), font) << name;
        EXPECT_EQ(font->Size(), 12);
        EXPECT_EQ(f.a->Lines(), lines);
    }
}

namespace {

struct NumberCase {
    const char *property;
    const char *type;
    const char *text;
    double expected;  // NaN: the value does not fit and is refused
};

const double kRefused = std::nan("");

const NumberCase kNumbers[] = {
    {"Int", "Int64", "4294967301", kRefused},
    {"Int", "Double", "1e10", kRefused},
    {"Int", "Integer", "2147483648", kRefused},
    {"Int", "Int64", "-2147483649", kRefused},
    {"Int", "Int64", "-2147483648", -2147483648.0},
    {"Int", "Double", "2147483647", 2147483647.0},
    {"UInt", "Integer", "-1", kRefused},
    {"UInt", "Int64", "4294967296", kRefused},
    {"UInt", "LongWord", "4294967295", 4294967295.0},
    {"Short", "Integer", "32768", kRefused},
    {"Short", "Integer", "-32768", -32768.0},
    {"Byte", "Integer", "256", kRefused},
    {"Byte", "Integer", "-1", kRefused},
    {"Byte", "Integer", "255", 255.0},
    {"Char", "Integer", "65536", kRefused},
    {"Char", "Integer", "-1", kRefused},
    {"Char", "Integer", "65535", 65535.0},
    {"Single", "Double", "1e39", kRefused},
    {"Single", "Double", "-3.5", -3.5},
    {"Big", "Double", "1e15", 1e15},
};

class NumberRange : public ::testing::TestWithParam<NumberCase> {};

void PrintTo(const NumberCase &c, std::ostream *os)
{
    *os << c.property << " " << c.type << " " << c.text;
}

} // namespace

// A number is set only when the property can hold it: nothing wraps around or is cut short.
TEST_P(NumberRange, ANumberThatDoesNotFitIsRefused)
{
    const NumberCase &c = GetParam();
    xstest::TNumbers numbers;
    TXMLSerializer x;
    x.SetXMLText({QStringLiteral("<classes><class classname=\"TNumbers\" name=\"N\"><properties>%1</properties></class>"
                                 "</classes>")
                      .arg(Prop(c.property, c.type, QLatin1String(c.text)))});
    QString failed;
    x.OnSetPropertyError = [&](QObject *, const QString &name, TXMLNode, const std::exception &, bool &handled) {
        failed = name;
        handled = true;
    };
    ASSERT_TRUE(x.LoadObject(&numbers, QStringLiteral("N")));
    const QVariant value = numbers.property(c.property);
    const double actual = value.typeId() == QMetaType::QChar ? double(value.value<QChar>().unicode()) : value.toDouble();
    if (std::isnan(c.expected)) {
        EXPECT_EQ(failed, QLatin1String(c.property));
        EXPECT_EQ(actual, 7.0);  // as it was
    } else {
        EXPECT_EQ(failed, QString());
        EXPECT_EQ(actual, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(XMLLoad, NumberRange, ::testing::ValuesIn(kNumbers));

// Objects that hold each other (first.Next = second, second.Next = first) have no end: a document
// that nests the element of an object inside its own element is refused, however deep it goes,
// instead of being followed until the stack runs out.
TEST(XMLLoad, AnObjectInsideItsOwnElementIsRefused)
{
    constexpr int kDepth = 100000;
    QByteArray open;
    QByteArray close;
    for (int i = 0; i < kDepth; ++i) {
        open += QByteArrayLiteral("<class classname=\"TNode\" name=\"Next\"><properties>"
                                  "<property name=\"Next\" type=\"Object\" class=\"TNode\">");
        close += QByteArrayLiteral("</property></properties></class>");
    }
    const QByteArray document = "<classes><class classname=\"TNode\" name=\"First\"><properties>"
                                "<property name=\"Next\" type=\"Object\" class=\"TNode\">" +
                                open + close + "</property></properties></class></classes>";
    kxtest::RunOnSmallStack(1 << 20, [&] {
        xstest::TNode first;
        xstest::TNode second;
        first.SetNext(&second);
        second.SetNext(&first);
        TXMLSerializer x;
        x.XMLSettings()->SetMaxDepth(0);
        Load(x, document);
        int loaded = 0;
        x.OnStartObjectLoad = [&](QObject *, QObject *, const QString &, TXMLNode, bool &) { ++loaded; };
        const QString message = kxtest::MessageOf<EXSSerializationException>([&] { x.LoadObject(&first, QStringLiteral("First")); });
        EXPECT_TRUE(message.startsWith(QLatin1String("Object Next (TNode) is already being loaded at /classes/class[@name='First']/"))) << message.toStdString();
        EXPECT_EQ(loaded, 2);
    });
}
