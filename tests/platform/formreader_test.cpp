/*
 * Tests reading form text in two stages: ParseForm turns text into an object tree, and
 * TDataModule::Create applies a registered text to a new module. TFormResourceRegistrar supplies
 * the text under the class name, so it has to exist before Create is called. The classes below
 * offer one property of each kind the reader must handle, and static records of live objects let
 * the tests see leaks and writes to freed items. Syntax errors are tested through ParseForm alone,
 * errors of meaning through Create.
 */
#include "kxClassRegistry.h"
#include "kxCollection.h"
#include "kxDataModule.h"
#include "kxEvents.h"
#include "kxFormReader.h"
#include "kxStringList.h"
#include "kxTestSupport.h"

#include <limits>
#include <set>

using namespace kx;

namespace {

// A collection item that records its own lifetime, so that a reference resolved late into a freed
// item can be noticed.
class Entry : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(kx::TComponent *Link READ Link WRITE SetLink)
public:
    explicit Entry(TCollection *c) : TCollectionItem(c) { s_alive.insert(this); }
    ~Entry() override { s_alive.erase(this); }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    int Size() const { return m_size; }
    void SetSize(int v) { m_size = v; }
    TComponent *Link() const { return m_link; }
    void SetLink(TComponent *v)
    {
        // Looks up only the address, without reading the object, so the check itself works for an
        // item whose destructor has already run.
        if (!s_alive.count(this))
            ++s_writesToFreed;
        m_link = v;
    }
    // Addresses of the items constructed and not yet destroyed; constructor and destructor keep it
    // exact.
    static inline std::set<const Entry *> s_alive;
    static inline int s_writesToFreed = 0;

private:
    QString m_caption;
    int m_size = 0;
    TComponent *m_link = nullptr;
};

class Entries : public TCollection {
    Q_OBJECT
public:
    // Hands the base class the item type's meta-object and a factory, so the reader can add items
    // without knowing Entry.
    Entries() : TCollection(&Entry::staticMetaObject, &TCollection::MakeItem<Entry>) {}
};

// A component designed contents can create by class name.
class TWidget : public TComponent {
    Q_OBJECT
public:
    // The values serve as bit positions in Style: Bold is bit 0, Italic bit 1, Underline bit 2.
    // Reordering them changes the number a set in form text yields.
    enum Option { Bold, Italic, Underline };
    Q_ENUM(Option)

private:
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Style READ Style WRITE SetStyle)
    Q_PROPERTY(kx::TComponent *Buddy READ Buddy WRITE SetBuddy)
    Q_PROPERTY(kx::TStringList *Lines READ Lines)
    Q_CLASSINFO("kx:set:Style", "TWidget::Option")

public:
    // Counts constructions against destructions, which is how a test tells that a failed load left
    // no widget behind.
    explicit TWidget(TComponent *owner) : TComponent(owner) { ++s_alive; }
    ~TWidget() override { --s_alive; }
    int Width() const { return m_width; }
    void SetWidth(int v) { m_width = v; }
    int Style() const { return m_style; }
    void SetStyle(int v) { m_style = v; }
    TComponent *Buddy() const { return m_buddy; }
    void SetBuddy(TComponent *v) { m_buddy = v; }
    TStringList *Lines() const { return m_lines.get(); }
    TNotifyEvent OnClick;
    static int s_alive;

private:
    int m_width = 0;
    int m_style = 0;
    // A plain reference to another component, not owned here.
    TComponent *m_buddy = nullptr;
    // Owned by the widget and exposed without a setter: the reader fills the existing list through
    // Lines.Strings instead of replacing it.
    std::unique_ptr<TStringList> m_lines = std::make_unique<TStringList>();
};
int TWidget::s_alive = 0;

// The module the form texts describe. It has string, floating-point, variant and collection
// properties, plus two handlers that form text can name.
class TDesigned : public TDataModule {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(kx::Variant Extra READ Extra WRITE SetExtra)
    Q_PROPERTY(Entries *Items READ Items)
public:
    using TDataModule::TDataModule;
    QString Title() const { return m_title; }
    void SetTitle(const QString &v) { m_title = v; }
    double Ratio() const { return m_ratio; }
    void SetRatio(double v) { m_ratio = v; }
    Variant Extra() const { return m_extra; }
    void SetExtra(const Variant &v) { m_extra = v; }
    Entries *Items() const { return m_items.get(); }
    // Keeps the sender so a test can tell that the event reached this module and which component
    // raised it.
    void ButtonClick(QObject *sender) { clicked = sender; }
    void ModuleCreate(QObject *) { created = true; }
    QObject *clicked = nullptr;
    bool created = false;

private:
    QString m_title;
    double m_ratio = 0;
    Variant m_extra;
    std::unique_ptr<Entries> m_items = std::make_unique<Entries>();
};

// Makes the class creatable from its name in form text; the lines after it publish the event and
// handlers so that text such as OnClick = ButtonClick can be bound by name.
KX_REGISTER_CLASS(TWidget)
KX_PUBLISH_EVENTS(TWidget, KX_EVENT(TWidget, OnClick))
KX_PUBLISH_HANDLERS(TDesigned, KX_HANDLER(TDesigned, ButtonClick), KX_HANDLER(TDesigned, ModuleCreate))

const char kDesignedForm[] = R"(object Designed1: TDesigned
  Title = 'It''s '#$41'B' +
    'C'
  Ratio = 2.5E-1
  Extra = True
  OnCreate = ModuleCreate
  Items = <
    item
      Caption = 'first'
      Size = 1
    end
    item
      Caption = #228'ö'
    end>
  object Button: TWidget
    Width = 120
    Style = [Bold, Underline]
    Buddy = Label
    OnClick = ButtonClick
    Lines.Strings = (
      'one'
      'two')
  end
  object Label: TWidget
    Width = -$10
  end
end
)";

} // namespace

TEST(FormReader, ReadsDesignedContentsIntoANewModule)
{
    // The size leaves out the array's terminating null character, which is not part of the form
    // text.
    TFormResourceRegistrar resource("TDesigned", kDesignedForm, sizeof(kDesignedForm) - 1);
    std::unique_ptr<TDesigned> module(TDataModule::Create<TDesigned>(nullptr));
    EXPECT_EQ(module->Name(), QStringLiteral("Designed1"));
    // A doubled quote stands for one quote, #$41 is the character with hexadecimal code 41, 'A',
    // and the plus sign joins the next line: It's + A + B + C.
    EXPECT_EQ(module->Title(), QStringLiteral("It's ABC"));
    EXPECT_DOUBLE_EQ(module->Ratio(), 0.25);
    // The unquoted word True has to arrive in a variant as a Boolean, not as a string.
    EXPECT_EQ(module->Extra().VarType(), varBoolean);
    // OnCreate is bound from the text, so it can fire only after the properties have been read.
    EXPECT_TRUE(module->created);
    ASSERT_EQ(module->Items()->Count(), 2);
    EXPECT_EQ(static_cast<Entry *>(module->Items()->Items(0))->Size(), 1);
    // #228 is the decimal code of 'ä', followed directly by a quoted 'ö' given as UTF-8.
    EXPECT_EQ(static_cast<Entry *>(module->Items()->Items(1))->Caption(), QStringLiteral("äö"));
    ASSERT_EQ(module->ComponentCount(), 2);
    auto *button = static_cast<TWidget *>(module->FindComponent(QStringLiteral("Button")));
    auto *label = static_cast<TWidget *>(module->FindComponent(QStringLiteral("Label")));
    // Stops here if a lookup failed, since the lines below dereference both pointers.
    ASSERT_TRUE(button && label);
    EXPECT_EQ(button->Width(), 120);
    // [Bold, Underline] sets bits 0 and 2: 1 + 4 = 5.
    EXPECT_EQ(button->Style(), 5);
    EXPECT_EQ(button->Buddy(), label);  // a reference to a component defined later
    EXPECT_EQ(button->Lines()->Lines(), QStringList({"one", "two"}));
    // The minus sign applies to the hexadecimal number: $10 is 16, so -16.
    EXPECT_EQ(label->Width(), -16);
    ASSERT_TRUE(button->OnClick);
    // Raises the event by hand to show that the name ButtonClick was bound to this module's
    // method.
    button->OnClick(button);
    EXPECT_EQ(module->clicked, button);
    // The loading state must be gone once Create returns.
    EXPECT_FALSE(module->ComponentState().Contains(csLoading));
}

// Malformed text, the 1-based line the message must name, and a part of the message after it.
struct MalformedCase {
    const char *text;
    int line;
    const char *fragment;
};

class MalformedForm : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedForm, ReportsTheLine)
{
    const QString message = kxtest::MessageOf<EReadError>([] { ParseForm(QString::fromUtf8(GetParam().text)); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Line %1:").arg(GetParam().line))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().fragment))) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Syntax, MalformedForm, ::testing::Values(
    MalformedCase{"object A: TA\n  X = 'open\nend\n", 2, "Unterminated string"},
    MalformedCase{"object A: TA\n  X 5\nend\n", 2, "'=' expected"},
    MalformedCase{"object A: TA\n  X = 1\n", 3, "'end' expected but end of text found (object A opened at line 1)"},
    MalformedCase{"object A: TA\n  L = <\n    item\n      A = 1\n    end\n", 6, "'item' or '>' expected"},
    MalformedCase{"object A: TA\n  S = [a b]\nend\n", 2, "',' or ']' expected"},
    MalformedCase{"object A: TA\nend\nend\n", 3, "Text after"},
    MalformedCase{"thing A: TA\nend\n", 1, "'object' expected"},
    MalformedCase{"object A: TA\n  X = = \nend\n", 2, "Value expected"},
    // Integers outside the 64-bit range, decimal or hexadecimal, never wrap.
    MalformedCase{"object A: TA\n  X = 1\n  Y = -$8000000000000001\nend\n", 3, "Integer out of range"},
    MalformedCase{"object A: TA\n  Y = $8000000000000000\nend\n", 2, "Integer out of range"},
    MalformedCase{"object A: TA\n  Y = $FFFFFFFFFFFFFFFF\nend\n", 2, "Integer out of range"},
    MalformedCase{"object A: TA\n  Y = $10000000000000000\nend\n", 2, "Integer out of range"},
    MalformedCase{"object A: TA\n  Y = 9223372036854775808\nend\n", 2, "Invalid number"}));

TEST(FormReader, ReadsTheExtremeIntegers)
{
    // The smallest value is the delicate one: its magnitude, 2^63, does not fit a positive signed
    // 64-bit integer, so the sign has to be considered before the range is judged.
    const TFormObject form = ParseForm(QStringLiteral(
        "object A: TA\n  Min = -$8000000000000000\n  Max = $7FFFFFFFFFFFFFFF\n  Dec = -9223372036854775808\nend\n"));
    EXPECT_EQ(form.Property(QStringLiteral("Min"))->value.integer, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(form.Property(QStringLiteral("Max"))->value.integer, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(form.Property(QStringLiteral("Dec"))->value.integer, std::numeric_limits<std::int64_t>::min());
}

TEST(FormReader, ACollectionAssignedTwiceDropsTheReferencesOfItsFormerItems)
{
    // The first assignment queues a component reference for an item the second one frees.
    static const char form[] = "object D: TDesigned\n"
                               "  Items = <\n"
                               "    item\n"
                               "      Link = B\n"
                               "    end>\n"
                               "  Items = <\n"
                               "    item\n"
                               "      Caption = 'kept'\n"
                               "    end\n"
                               "    item\n"
                               "      Link = B\n"
                               "    end>\n"
                               "  object B: TWidget\n"
                               "  end\n"
                               "end\n";
    // B is defined after both Items assignments, so its links cannot be resolved while the items
    // are being read.
    TFormResourceRegistrar resource("TDesigned", form, sizeof(form) - 1);
    std::unique_ptr<TDesigned> module(TDataModule::Create<TDesigned>(nullptr));
    // Nonzero if a queued reference was written to an item the second assignment had destroyed.
    EXPECT_EQ(Entry::s_writesToFreed, 0);
    ASSERT_EQ(module->Items()->Count(), 2);
    auto *first = static_cast<Entry *>(module->Items()->Items(0));
    auto *second = static_cast<Entry *>(module->Items()->Items(1));
    EXPECT_EQ(first->Caption(), QStringLiteral("kept"));
    // The surviving first item names no Link; a value here would mean it had received the
    // reference of the item it replaced.
    EXPECT_EQ(first->Link(), nullptr);
    EXPECT_EQ(second->Link(), module->FindComponent(QStringLiteral("B")));
}

TEST(FormReader, RefusesDeepNestingInsteadOfExhaustingTheStack)
{
    // Every line opens an object inside the one before it, 5000 levels deep. A parser that
    // recursed without a limit could overflow the stack and end the whole test program, where an
    // exception fails or passes just this test.
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("object A%1: TWidget\n").arg(i);
    EXPECT_THROW(ParseForm(text), EReadError);
}

TEST(FormReader, AFailureWhileApplyingDestroysTheHalfBuiltModule)
{
    static const char form[] = "object D: TDesigned\n"
                               "  object W1: TWidget\n"
                               "    Width = 1\n"
                               "  end\n"
                               "  object W2: TWidget\n"
                               "    Height = 2\n"
                               "  end\n"
                               "end\n";
    TFormResourceRegistrar resource("TDesigned", form, sizeof(form) - 1);
    // Compared as a difference, so the test does not depend on widgets that may be alive
    // elsewhere.
    const int before = TWidget::s_alive;
    const QString message = kxtest::MessageOf<EReadError>([] { TDataModule::Create<TDesigned>(nullptr); });
    EXPECT_TRUE(message.contains(QStringLiteral("Line 6: Property Height does not exist in TWidget")))
        << message.toStdString();
    EXPECT_EQ(TWidget::s_alive, before);
}

// Lines placed inside a TDesigned object, and a part of the message that applying them must give.
struct ApplyErrorCase {
    const char *body;
    const char *fragment;
};

class ApplyError : public ::testing::TestWithParam<ApplyErrorCase> {};

TEST_P(ApplyError, NamesTheProblem)
{
    const QString text = QStringLiteral("object D: TDesigned\n%1end\n").arg(QString::fromUtf8(GetParam().body));
    // Declared before the registrar, so the bytes outlive it. The registrar takes a pointer and an
    // explicit size.
    const QByteArray utf8 = text.toUtf8();
    TFormResourceRegistrar resource("TDesigned", utf8.constData(), size_t(utf8.size()));
    const QString message = kxtest::MessageOf<EReadError>([] { TDataModule::Create<TDesigned>(nullptr); });
    EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().fragment))) << message.toStdString();
}

// These bodies follow the form grammar; what fails is their meaning for the classes above. Title =
// 5, for example, is a proper integer assignment, but Title holds a string. Nobody fails only as a
// name that no component bears, since a reference may come before its definition.
INSTANTIATE_TEST_SUITE_P(Apply, ApplyError, ::testing::Values(
    ApplyErrorCase{"  object B: TNoSuchClass\n  end\n", "Class TNoSuchClass not found"},
    ApplyErrorCase{"  OnCreate = NoSuchHandler\n", "Method 'NoSuchHandler' not found"},
    ApplyErrorCase{"  Title = 5\n", "Invalid value for property Title"},
    ApplyErrorCase{"  object B: TWidget\n    Buddy = Nobody\n  end\n", "Unknown component reference 'Nobody'"},
    ApplyErrorCase{"  object B: TWidget\n    Style = [Strike]\n  end\n", "Invalid property element: Strike"},
    ApplyErrorCase{"  object B: TWidget\n  end\n  object B: TWidget\n  end\n", "A component named B already exists"}));

#include "formreader_test.moc"
