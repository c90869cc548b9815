// Event handlers that change the document while the serializer reads or writes it. The serializer
// holds elements of the document across the events it raises, so a change through it (a new
// document, a save that removes elements) is refused until that pass ends; reading stays possible.

#include "xsFixtures.h"

#include "kxTestSupport.h"

#include <QBuffer>

#include <cstring>

using namespace kx;
using xstest::TSample;

namespace {

// The sample form with some values: a nested font, collection items, a caption.
struct Form : xstest::SampleForm {
    Form()
    {
        a->SetCount(1);
        a->Font()->SetSize(20);
        a->Items()->Item(1)->SetValue(4);
        b->SetCaption(QStringLiteral("b"));
    }
};

// What a handler does to the document; `form` is the form being read or written.
struct Change {
    const char *name;
    std::function<void(TXMLSerializer &s, Form &form, const QString &file)> run;
};

const Change kChanges[] = {
    {"SetXMLText", [](TXMLSerializer &s, Form &, const QString &) { s.SetXMLText({QStringLiteral("<classes/>")}); }},
    {"LoadFromFile", [](TXMLSerializer &s, Form &, const QString &file) { s.LoadFromFile(file); }},
    {"LoadFromStream",
     [](TXMLSerializer &s, Form &, const QString &) {
         QBuffer buffer;
         buffer.setData("<classes/>");
         buffer.open(QIODevice::ReadOnly);
         s.LoadFromStream(buffer);
     }},
    {"SaveObjectWithReset",
     [](TXMLSerializer &s, Form &form, const QString &) { s.SaveObject(form.b, QString(), TXMLNode(), true); }},
    {"SaveComponentAgain", [](TXMLSerializer &s, Form &form, const QString &) { s.SaveComponent(&form.form); }},
};

// An event of a pass that runs `change` the first time it is raised.
struct Event {
    const char *name;
    bool load;  // raised while reading (else while writing)
    std::function<void(TXMLSerializer &s, const std::function<void()> &change)> install;
};

const Event kEvents[] = {
    {"OnStartObjectLoad", true,
     [](TXMLSerializer &s, const std::function<void()> &change) {
         s.OnStartObjectLoad = [change](QObject *, QObject *, const QString &, TXMLNode, bool &) { change(); };
     }},
    {"OnStartPropertyLoad", true,
     [](TXMLSerializer &s, const std::function<void()> &change) {
         s.OnStartPropertyLoad = [change](QObject *, QObject *, const QString &, const QString &, TXMLNode, bool &) {
             change();
         };
     }},
    {"OnSetPropertyError", true,
     [](TXMLSerializer &s, const std::function<void()> &change) {
         s.OnSetPropertyError = [change](QObject *, const QString &, TXMLNode, const std::exception &, bool &) {
             change();
         };
     }},
    {"OnEndObjectLoad", true,
     [](TXMLSerializer &s, const std::function<void()> &change) {
         s.OnEndObjectLoad = [change](QObject *, QObject *, const QString &, TXMLNode) { change(); };
     }},
    {"OnStartObjectSave", false,
     [](TXMLSerializer &s, const std::function<void()> &change) {
         s.OnStartObjectSave = [change](QObject *, QObject *, const QString &, TXMLNode, bool &) { change(); };
     }},
    {"OnStartPropertySave", false,
     [](TXMLSerializer &s, const std::function<void()> &change) {
         s.OnStartPropertySave = [change](QObject *, QObject *, const QString &, const QString &, bool &) { change(); };
     }},
    {"OnEndObjectSave", false,
     [](TXMLSerializer &s, const std::function<void()> &change) {
         s.OnEndObjectSave = [change](QObject *, QObject *, const QString &, TXMLNode) { change(); };
     }},
};

class ChangeFromAnEvent : public ::testing::TestWithParam<std::tuple<int, int>> {};

} // namespace

TEST_P(ChangeFromAnEvent, IsRefusedUntilThePassEnds)
{
    const Event &event = kEvents[std::get<0>(GetParam())];
    const Change &change = kChanges[std::get<1>(GetParam())];
    kxtest::TempFolder folder;
    const QString file = folder.File(QStringLiteral("other.xml"));
    kxtest::WriteFile(file, "<classes/>");

    Form form;
    TXMLSerializer s;
    s.SetSpecialClasses({scTCollection});
    s.SaveComponent(&form.form);
    // A value that cannot be set, for the error event.
    s.XMLData().document_element().find_node([](TXMLNode n) {
        return std::strcmp(n.attribute("name").value(), "Count") == 0;
    }).first_child().set_value("abc");
    const QString before = s.XMLString();

    int changes = 0;
    event.install(s, [&] {
        if (changes++ == 0)
            change.run(s, form, file);
    });
    const QString message = kxtest::MessageOf<EXSSerializationException>([&] {
        if (event.load)
            s.LoadComponent(&form.form);
        else
            s.SaveComponent(&form.form);
    });
    EXPECT_EQ(message, QStringLiteral("The XML document cannot be changed while the serializer reads or writes it"));
    EXPECT_EQ(changes, 1);
    if (event.load) {
        EXPECT_EQ(s.XMLString(), before);
    }

    // Once the pass is over, the same change goes through.
    s.OnStartObjectLoad = nullptr;
    s.OnStartPropertyLoad = nullptr;
    s.OnSetPropertyError = nullptr;
    s.OnEndObjectLoad = nullptr;
    s.OnStartObjectSave = nullptr;
    s.OnStartPropertySave = nullptr;
    s.OnEndObjectSave = nullptr;
    EXPECT_NO_THROW(change.run(s, form, file));
}

INSTANTIATE_TEST_SUITE_P(XMLEvents, ChangeFromAnEvent,
                         ::testing::Combine(::testing::Range(0, int(std::size(kEvents))),
                                            ::testing::Range(0, int(std::size(kChanges)))),
                         [](const auto &info) {
                             return std::string(kEvents[std::get<0>(info.param)].name) + "_" +
                                    kChanges[std::get<1>(info.param)].name;
                         });

// Handlers may read the document, and load other objects from it, while a pass runs.
TEST(XMLEvents, ReadingFromAnEventIsAllowed)
{
    Form out;
    TXMLSerializer s;
    s.SaveComponent(&out.form);
    const QString document = s.XMLString();
    Form in;
    in.a->SetCount(0);
    QStringList texts;
    s.OnStartObjectLoad = [&](QObject *, QObject *obj, const QString &, TXMLNode, bool &) {
        texts.append(s.XMLString());
        if (obj == in.a) {
            EXPECT_TRUE(s.LoadObject(in.b));
        }
    };
    ASSERT_TRUE(s.LoadComponent(&in.form));
    EXPECT_EQ(in.a->Count(), 1);
    EXPECT_EQ(in.b->Caption(), QStringLiteral("b"));
    EXPECT_FALSE(texts.isEmpty());
    for (const QString &text : texts)
        EXPECT_EQ(text, document);

    texts.clear();
    s.OnEndObjectSave = [&](QObject *, QObject *, const QString &, TXMLNode) { texts.append(s.XMLString()); };
    ASSERT_TRUE(s.SaveComponent(&in.form));
    EXPECT_FALSE(texts.isEmpty());
    EXPECT_EQ(s.XMLString(), document);
}
