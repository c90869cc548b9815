// Writing: the document layout, which values are written, links, special classes, events.

#include "xsFixtures.h"

#include "kxTestSupport.h"

#include <QTimer>

#include <memory>

using namespace kx;
using xstest::TBare;
using xstest::TFont;
using xstest::TNode;
using xstest::TSample;

namespace {

// A form owning two samples; A holds a value of every kind and links to B.
struct Form {
    // Members are built in the order they are declared, so `form` has to stay ahead of `a` and
    // `b`, whose initializers pass its address to their constructors.
    TSample form;
    TSample *a = new TSample(&form);
    TSample *b = new TSample(&form);
    // The names matter as much as the values: an object without a name is not written unless the
    // caller supplies one, and a link to a named component is stored as that name.
    Form()
    {
        form.SetName(QStringLiteral("Form"));
        a->SetName(QStringLiteral("A"));
        b->SetName(QStringLiteral("B"));
        a->SetCount(7);
        a->SetEnabled(false);
        a->SetVisible(true);
        a->SetTint(TSample::Blue);
        a->SetColors(2);
        a->SetCaption(QStringLiteral("Hi"));
        a->SetRatio(0.1);
        // The cast comes before the shift, so the shift is done in 64 bits. The result,
        // 1099511627776, does not fit in 32 bits and so exercises the Int64 type.
        a->SetBig(qint64(1) << 40);
        a->SetLetter(QLatin1Char('Z'));
        // A raw currency value counts ten-thousandths, so 15000 is 1.5, which is the text the
        // layout test expects.
        a->SetValue(Variant(Currency::FromRaw(15000)));
        a->SetArea(QRect(1, 2, 3, 4));
        // The second tag contains a comma, so joining the tags with plain commas could not be
        // undone. The expected text is therefore a quoted list, ["x","y,z"].
        a->SetTags({QStringLiteral("x"), QStringLiteral("y,z")});
        a->SetLink(b);
        a->Font()->SetSize(12);
        a->Font()->SetFace(QStringLiteral("Mono"));
        a->Lines()->Add(QStringLiteral("l1"));
        a->Lines()->Add(QStringLiteral("l2"));
        a->Items()->Add();
        a->Items()->Add();
        // Each item gets a single value, a text for the first and a number for the second. The
        // layout then shows one property per item, with the values left at their defaults missing.
        a->Items()->Item(0)->SetText(QStringLiteral("first"));
        a->Items()->Item(1)->SetValue(5);
    }
};

// Counts direct children only. A `class` element nested deeper, such as one inside a property,
// does not add to the result.
int Count(TXMLNode parent, const char *name)
{
    int n = 0;
    for (TXMLNode c = parent.child(name); c; c = c.next_sibling(name))
        ++n;
    return n;
}

} // namespace

// Compares the complete text, so a change in element order, indentation, type names or escaping
// fails here. Properties appear in alphabetical order because sorting is among the default storage
// options, while the fixture sets them in another order.
TEST(XMLSave, DocumentLayout)
{
    Form f;
    TXMLSerializer s;
    s.SetSpecialClasses({scTStrings, scTCollection});
    // Links are not part of the default options. Without this addition the Link property would be
    // missing from the text below.
    s.SetStorageOptions(TXMLSerializer::DefaultStorageOptions + soIncludeObjectLinks);
    s.XMLSettings()->SetWellFormated(true);
    s.SaveObject(f.a);
    // The line breaks and indentation inside the raw string are part of the expected value, so
    // reformatting it breaks the test. The string list is stored as text with CR LF after each
    // line. The CR is written as a character reference because an XML parser turns a literal CR LF
    // into a bare LF.
    EXPECT_EQ(s.XMLString(), QStringLiteral(R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<classes>
  <class classname="TSample" name="A">
    <properties>
      <property name="Area" type="UString">1,2,3,4</property>
      <property name="Big" type="Int64">1099511627776</property>
      <property name="Caption" type="UString">Hi</property>
      <property name="Colors" type="Integer">2</property>
      <property name="Count" type="Integer">7</property>
      <property name="Enabled" type="Enumeration">False</property>
      <property name="Font" type="Object" class="TFont">
        <class classname="TFont" name="Font">
          <properties>
            <property name="Face" type="UString">Mono</property>
            <property name="Size" type="Integer">12</property>
          </properties>
        </class>
      </property>
      <property name="Items" type="Object" class="TItems">
        <class classname="TItems" name="Items">
          <customdata>
            <class classname="TItem" name="Item_0">
              <properties>
                <property name="Text" type="UString">first</property>
              </properties>
            </class>
            <class classname="TItem" name="Item_1">
              <properties>
                <property name="Value" type="Integer">5</property>
              </properties>
            </class>
          </customdata>
        </class>
      </property>
      <property name="Letter" type="Integer">90</property>
      <property name="Lines" type="Object" class="TStringList">
        <class classname="TStringList" name="Lines">
          <customdata>
            <property name="Text" type="String">l1&#13;
l2&#13;
</property>
          </customdata>
        </class>
      </property>
      <property name="Link" type="ObjectLink" class="TSample">B</property>
      <property name="Picture" type="Object" class="TPicture">
        <class classname="TPicture" name="Picture"/>
      </property>
      <property name="Ratio" type="Double">0.1</property>
      <property name="Tags" type="UString">["x","y,z"]</property>
      <property name="Tint" type="Enumeration">Blue</property>
      <property name="Value" type="Currency">1.5</property>
      <property name="Visible" type="Enumeration">True</property>
    </properties>
  </class>
</classes>
)"));
}

TEST(XMLSave, OnlyValuesThatDifferFromTheirDefaultsAreWritten)
{
    TSample sample;
    sample.SetName(QStringLiteral("S"));
    TXMLSerializer s;
    // An empty set also switches off the sorting that is on by default, and this is what makes the
    // order of the result checkable against the declarations.
    s.SetStorageOptions({});
    const TXMLNode node = s.SaveObject(&sample);
    QStringList written;
    // Names are collected in document order, so the comparison below checks both which properties
    // were written and their sequence.
    for (TXMLNode p : node.child("properties").children("property"))
        written.append(QString::fromUtf8(p.attribute("name").value()));
    // Declared defaults (Count, Enabled, Tint, Colors, Tag), empty text and an empty variant are
    // left out; values without a declared default are always written. Unsorted: declaration order.
    EXPECT_EQ(written, QStringList({"Visible", "Ratio", "Big", "Letter", "Area", "Tags", "Font", "Lines", "Items", "Picture"}));
}

TEST(XMLSave, ObjectsWithoutNameOrPropertiesAndRepeatedSaves)
{
    TXMLSerializer s;
    TBare bare;
    TSample named;
    named.SetName(QStringLiteral("N"));
    // This element is there to be counted: the count stays 1 when saving the unnamed object adds
    // nothing, and drops to 0 when the next save asks for a reset.
    s.SaveObject(&named);
    EXPECT_FALSE(s.SaveObject(&bare));                          // no name: nothing written
    EXPECT_EQ(Count(s.XMLData().document_element(), "class"), 1);
    EXPECT_FALSE(s.SaveObject(&bare, QString(), TXMLNode(), true));  // reset clears all the same
    EXPECT_EQ(Count(s.XMLData().document_element(), "class"), 0);

    // A name passed by the caller stands in for the missing own name, so the same object that was
    // refused above is now written.
    const TXMLNode bareNode = s.SaveObject(&bare, QStringLiteral("Bare"));
    EXPECT_FALSE(bareNode.child("properties"));                 // no published properties at all
    TFont font;
    // The `properties` element depends on whether the class publishes properties, not on whether
    // any value is written. TBare has none and gets no element, while TFont at its defaults gets
    // an empty one.
    EXPECT_TRUE(s.SaveObject(&font, QStringLiteral("F")).child("properties"));  // all at default: empty
    EXPECT_FALSE(s.SaveObject(&font, QStringLiteral("F")).child("properties").first_child());

    // Before these two saves the root holds Bare and F. The first save appends N and the second
    // replaces it, so the count is 3 and not 4.
    s.SaveObject(&named);
    s.SaveObject(&named);
    const TXMLNode root = s.XMLData().document_element();
    EXPECT_EQ(Count(root, "class"), 3);
    EXPECT_STREQ(root.last_child().attribute("name").value(), "N");  // moved to the end, once
}

TEST(XMLSave, LinksAndOwnedComponents)
{
    Form f;
    // The owner decides how a link is written, so `inner` has to belong to A, the object being
    // saved, for the cases below.
    TSample *inner = new TSample(f.a);  // unnamed, owned by A
    f.a->SetLink(inner);
    TXMLSerializer s;
    // An unnamed owned component is written inline under the property's name.
    TXMLNode link = s.SaveObject(f.a).child("properties").find_child_by_attribute("property", "name", "Link");
    // The nested class element takes the property's name, Link, because the component has no name
    // of its own to offer.
    EXPECT_STREQ(link.attribute("type").value(), "Object");
    EXPECT_STREQ(link.child("class").attribute("name").value(), "Link");

    inner->SetName(QStringLiteral("Inner"));  // a named one it owns is a link
    // With a name, the component is no longer written inline, and with links switched off there is
    // no other form for it. The property is therefore left out completely.
    EXPECT_FALSE(s.SaveObject(f.a).child("properties").find_child_by_attribute("property", "name", "Link"));
    s.SetStorageOptions(s.StorageOptions() + soIncludeObjectLinks);
    link = s.SaveObject(f.a).child("properties").find_child_by_attribute("property", "name", "Link");
    EXPECT_STREQ(link.attribute("type").value(), "ObjectLink");
    EXPECT_STREQ(link.text().get(), "Inner");

    // SaveComponent writes named owned components, recursively, and skips unnamed ones.
    new TSample(f.b);
    // B now owns two components, the unnamed one and this one. Finding Deep as the first child of
    // B's `components` element shows that the unnamed one left no element behind.
    TSample *deep = new TSample(f.b);
    deep->SetName(QStringLiteral("Deep"));
    const TXMLNode form = s.SaveComponent(&f.form);
    const TXMLNode components = form.child("components");
    // The two elements are A and B in the order they were created. Inner and Deep sit one level
    // further down, inside their owners, and so are not part of this count.
    EXPECT_EQ(Count(components, "class"), 2);
    EXPECT_STREQ(components.last_child().child("components").first_child().attribute("name").value(), "Deep");
    EXPECT_STREQ(components.first_child().child("components").first_child().attribute("name").value(), "Inner");
}

TEST(XMLSave, EventsCanSkipObjectsAndProperties)
{
    Form f;
    TXMLSerializer s;
    QStringList seen;
    QList<QObject *> owners;
    s.OnStartPropertySave = [&](QObject *, QObject *owner, const QString &objectName, const QString &property, bool &skip) {
        seen.append(objectName + QLatin1Char('.') + property);
        owners.append(owner);
        // The flag is set on each call from both the owner and the property name, so a Caption
        // belonging to another object is still written.
        skip = owner == f.a && property == QLatin1String("Caption");
    };
    s.OnStartObjectSave = [&](QObject *, QObject *obj, const QString &, TXMLNode node, bool &skip) {
        // The start event comes before an element exists for the object, so its node argument is
        // still empty. Only the end event delivers the finished element.
        EXPECT_FALSE(node);
        skip = obj == f.a->Font() || obj == f.b;
    };
    TXMLNode ended;
    // The end event is raised for nested and owned objects too. The filter on the form keeps the
    // one element that must equal the return value of SaveComponent.
    s.OnEndObjectSave = [&](QObject *, QObject *obj, const QString &, TXMLNode node) {
        if (obj == &f.form)
            ended = node;
    };
    const TXMLNode form = s.SaveComponent(&f.form);
    EXPECT_EQ(ended, form);
    const TXMLNode a = form.child("components").child("class");
    const TXMLNode props = a.child("properties");
    EXPECT_FALSE(props.find_child_by_attribute("property", "name", "Caption"));
    // A skipped nested object leaves its property element without a class element.
    EXPECT_FALSE(props.find_child_by_attribute("property", "name", "Font").child("class"));
    EXPECT_EQ(Count(form.child("components"), "class"), 1);
    // Skipping an object in its start event also suppresses the property events for its contents,
    // so the font never shows up as an owner here.
    EXPECT_FALSE(owners.contains(f.a->Font()));  // nothing of a skipped object
    EXPECT_TRUE(seen.contains(QStringLiteral("A.Count")));

    // This replaces the earlier handler and refuses even the top object. The save then returns an
    // empty node, but the requested reset still empties the root.
    s.OnStartObjectSave = [](QObject *, QObject *, const QString &, TXMLNode, bool &skip) { skip = true; };
    EXPECT_FALSE(s.SaveComponent(&f.form, QString(), TXMLNode(), true));
    EXPECT_FALSE(s.XMLData().document_element().first_child());
}

// The two nodes point at each other, so following Next without a check would never end. Saving
// goes First, then its Next (`second`), then the Next of that, which is `first` again and still
// being written.
TEST(XMLSave, AnObjectThatContainsItselfIsRefused)
{
    TNode first;
    TNode second;
    first.SetNext(&second);
    second.SetNext(&first);
    TXMLSerializer s;
    try {
        s.SaveObject(&first, QStringLiteral("First"));
        // Reached only when no exception was thrown. Without this line a save that went through
        // would let the test pass.
        ADD_FAILURE() << "no error";
    } catch (const EXSSerializationException &e) {
        // The path ends at the property that closes the circle, the Next of the second node. The
        // inner class element is called Next because it takes the name of the property that holds
        // it.
        EXPECT_EQ(e.ElementPath(), QStringLiteral("/classes/class[@name='First']/properties/property[@name='Next']/"
                                                  "class[@name='Next']/properties/property[@name='Next']"));
    }
}

TEST(XMLSave, GlobalFunctions)
{
    // A null object is an error with its own message, whereas an object without a name, as below,
    // gives a valid document with an empty root.
    EXPECT_EQ(kxtest::MessageOf<EXSSerializationException>([] { SerilializeObjectToXML(nullptr); }),
              QStringLiteral("Object is not specified. Operation canceled"));
    TBare bare;
    EXPECT_EQ(SerilializeObjectToXML(&bare), QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<classes/>\n"));
    Form f;
    const QString xml = SerilializeComponentToXML(&f.form, {scTCollection});
    EXPECT_TRUE(xml.contains(QLatin1String("<class classname=\"TSample\" name=\"B\">")));
    EXPECT_TRUE(xml.contains(QLatin1String("name=\"Item_1\"")));
}

TEST(XMLSave, SettingsLiveInTheDocument)
{
    TXMLSerializer s;
    // The pointer is kept across the SetXMLText call further down and must then report the
    // declaration of the new document, so the settings cannot hold a copy taken earlier.
    TxsXMLSettings *settings = s.XMLSettings();
    EXPECT_EQ(settings->Encoding(), QStringLiteral("ISO-8859-1"));
    EXPECT_EQ(settings->Standalone(), TxsStandaloneType::No);
    // The encoding reads as ISO-8859-1 even though none has been set. This flag tells such a
    // default apart from a stored value.
    EXPECT_FALSE(settings->IsEncodingStored());
    settings->SetEncoding(QStringLiteral("  UTF-8 "));
    settings->SetStandalone(TxsStandaloneType::Yes);
    EXPECT_EQ(s.XMLText().first(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    // Surrounding blanks are trimmed, as the UTF-8 case above shows. A name of blanks only is thus
    // empty and brings back the default instead of raising an error.
    settings->SetEncoding(QStringLiteral(" "));
    EXPECT_EQ(settings->Encoding(), QStringLiteral("ISO-8859-1"));

    // A document read from text brings its own declaration.
    s.SetXMLText({QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"YES\"?>"),
                  QStringLiteral("<classes/>")});
    EXPECT_EQ(settings->Encoding(), QStringLiteral("windows-1252"));
    // The declaration spells the value in capitals, so it is matched without regard to case.
    EXPECT_EQ(settings->Standalone(), TxsStandaloneType::Yes);

    TXMLSerializer copy;
    settings->SetWellFormated(true);
    settings->SetXSNormalization(false);
    settings->SetMaxDepth(9);
    s.SetSpecialClasses({scTBitmap});
    s.OnXMLSave = [](QObject *) {};
    // The copy was created before the settings were changed, so whatever it shows afterwards came
    // through Assign: the document's declaration, the settings, the special classes and the event
    // handler.
    copy.Assign(&s);
    EXPECT_EQ(copy.XMLSettings()->Encoding(), QStringLiteral("windows-1252"));
    EXPECT_EQ(copy.XMLSettings()->Standalone(), TxsStandaloneType::Yes);
    EXPECT_TRUE(copy.XMLSettings()->WellFormated());
    EXPECT_FALSE(copy.XMLSettings()->XSNormalization());
    EXPECT_EQ(copy.XMLSettings()->MaxDepth(), 9);
    EXPECT_EQ(copy.SpecialClasses(), TxsSpecialClassType{scTBitmap});
    EXPECT_TRUE(bool(copy.OnXMLSave));

    // The published properties read and write through the property layer.
    EXPECT_EQ(GetPropValue(&s, QStringLiteral("StorageOptions")).ToString(),
              QStringLiteral("soSortProperties,soStoreParentInfo,soResetDefaultValues"));
    // The options of `s` were not touched in this test, so the value must equal the declared
    // default.
    EXPECT_TRUE(IsDefaultPropValue(&s, PropInfoOf(&s, QStringLiteral("StorageOptions"))));
}

// An object saved under a node name is written under that name, so that saving it again replaces
// its element and loading it under that name finds it; its owned components keep their own names.
TEST(XMLSave, AnObjectSavedUnderANodeNameIsReplacedAndFoundByIt)
{
    Form f;
    QTimer timer;  // a Qt object: a component named by its objectName
    timer.setObjectName(QStringLiteral("timer"));
    timer.setInterval(42);
    TXMLSerializer s;
    // The second round replaces both elements. Each replacement moves to the end, so the order
    // goes from Saved, SavedTimer to SavedTimer, Saved and back to Saved, SavedTimer.
    for (int i = 0; i < 2; ++i) {
        s.SaveComponent(f.a, QStringLiteral("Saved"));
        s.SaveObject(&timer, QStringLiteral("SavedTimer"));
    }
    const TXMLNode root = s.XMLData().document_element();
    EXPECT_EQ(Count(root, "class"), 2);
    EXPECT_STREQ(root.first_child().attribute("name").value(), "Saved");
    EXPECT_STREQ(root.last_child().attribute("name").value(), "SavedTimer");

    Form in;
    // The fixture already sets Count to 7, so it is cleared here. Otherwise the check for 7 would
    // pass without anything being loaded.
    in.a->SetCount(0);
    // The document has no element for this component. LoadComponent must still return true, so an
    // owned component that was not stored does not make the load fail.
    auto *inner = new TSample(in.a);
    inner->SetName(QStringLiteral("Inner"));
    QTimer timerIn;
    timerIn.setObjectName(QStringLiteral("timer"));
    TXMLSerializer reader;
    reader.SetXMLText(s.XMLText());
    EXPECT_FALSE(reader.LoadObject(in.a));  // not under its own name
    EXPECT_TRUE(reader.LoadComponent(in.a, QStringLiteral("Saved")));
    EXPECT_EQ(in.a->Count(), 7);
    EXPECT_TRUE(reader.LoadObject(&timerIn, QStringLiteral("SavedTimer")));
    EXPECT_EQ(timerIn.interval(), 42);
}

// Only encodings the serializer can write are taken: a name it does not know is refused at once,
// naming the ones it knows, and the document keeps its encoding.
TEST(XMLSave, EncodingsAreCheckedWhenSet)
{
    // The second round has a null owner and uses settings that belong to no serializer, so the
    // name check must not depend on a document. The unique_ptr takes over the allocated serializer
    // at the start of its round.
    for (TXMLSerializer *owner : {new TXMLSerializer, static_cast<TXMLSerializer *>(nullptr)}) {
        std::unique_ptr<TXMLSerializer> owned(owner);
        TxsXMLSettings unowned;
        TxsXMLSettings *settings = owner ? owner->XMLSettings() : &unowned;
        // The name is accepted in lower case and kept as given: the check in the inner loop
        // expects "utf-8", not "UTF-8", after each refusal.
        settings->SetEncoding(QStringLiteral("utf-8"));
        // The last name contains a quote and markup. Written unchecked into the declaration, it
        // would close the declaration early and add an element to the document.
        for (const char *name : {"EBCDIC-US", "KOI8-R", "UTF-32", "System", "utf8\"?><x/><?y"}) {
            EXPECT_EQ(kxtest::MessageOf<EXSSerializationException>([&] { settings->SetEncoding(QLatin1String(name)); }),
                      QStringLiteral("Encoding '%1' is not supported (supported: UTF-8, UTF-16, UTF-16LE, UTF-16BE, "
                                     "US-ASCII, ISO-8859-1, ISO-8859-15, windows-1252)")
                          .arg(QLatin1String(name)));
            EXPECT_EQ(settings->Encoding(), QStringLiteral("utf-8"));
        }
    }
    // A document read from text must declare an encoding it can be written in.
    TXMLSerializer s;
    const QString before = s.XMLString();
    EXPECT_EQ(kxtest::MessageOf<EXSSerializationException>([&] {
                  s.SetXMLText({QStringLiteral("<?xml version=\"1.0\" encoding=\"KOI8-R\"?><classes/>")});
              }),
              QStringLiteral("Encoding 'KOI8-R' is not supported (supported: UTF-8, UTF-16, UTF-16LE, UTF-16BE, "
                             "US-ASCII, ISO-8859-1, ISO-8859-15, windows-1252)"));
    // The refused text must not have replaced anything, so the encoding has to be checked before
    // the current document is given up.
    EXPECT_EQ(s.XMLString(), before);
}
