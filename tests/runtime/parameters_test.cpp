/*
 * Checks how a command parameter converts, refuses, infers and stores values, and how a parameter
 * collection finds and copies its members. Each test builds its own TkxPluginParameters and works
 * on what Add() returns, so no parameter is shared between tests. Tables drive the readers, the
 * type inference and the string writer; the other tests walk through a sequence of calls in which
 * later checks rely on the state left by earlier ones. The order of set-up matters: a declared
 * type survives later writes, while a value given to an untyped parameter can decide its type.
 */
#include "kxPluginParameter.h"
#include "kxStringList.h"
#include "kxTestSupport.h"

#include <optional>

using namespace kx;

namespace {

// A value that renders the cell of the reader table: a converted value as text, or "E" for the
// accessor's refusal, or "C:" + the message of the platform's conversion error.
using Reader = std::function<QString(TkxPluginParameter &)>;

// Reduces the outcome of a read to text, so that values and errors fit in one table. Both kinds of
// failure are EConvertError and only the message tells them apart; any other exception escapes and
// fails the test.
QString Cell(TkxPluginParameter &p, const Reader &read)
{
    try {
        return read(p);
    } catch (const EConvertError &e) {
        // An integer read of the string "yes" becomes "C:'yes' is not a valid integer value",
        // while the same read of an untyped parameter holding 42 becomes "E". The match depends on
        // the refusal's wording.
        return e.Message().contains(QStringLiteral("Cannot access to data as")) ? QStringLiteral("E")
                                                                                 : QStringLiteral("C:") + e.Message();
    }
}

class DummyUnknown : public IUnknown {
public:
    HRESULT QueryInterface(const TGUID &, void **obj) override
    {
        *obj = this;
        return S_OK;
    }
    std::int32_t AddRef() override { return ++refs; }
    std::int32_t Release() override { return --refs; }
    // Starts at 0, not 1, so it shows just the references taken by others.
    int refs = 0;
};

} // namespace

struct ReaderRow {
    TkxCommandParamType type;
    Variant value;
    // The position is the link to the readers: expected[i] is compared with the result of
    // readers[i] in the test, so both lists must keep the same order.
    const char *expected[6];  // AsBoolean, AsCurrency, AsDateTime, AsFloat, AsInteger, AsString
};

// Prints the type alone, so the two pmpString rows look the same here; the compared texts tell
// them apart.
void PrintTo(const ReaderRow &r, std::ostream *os) { *os << "type " << int(r.type); }

class ReaderTable : public ::testing::TestWithParam<ReaderRow> {};

// Applies all six readers to one parameter in turn. A reader that throws is turned into text by
// Cell, so the remaining readers still run.
TEST_P(ReaderTable, ConvertsOrRefusesByType)
{
    TkxPluginParameters params(nullptr);
    TkxPluginParameter &p = *params.Add();
    DummyUnknown unknown;
    // The type is set before the value so that it is not inferred: the string "false" would
    // otherwise make a pmpString parameter, not the pmpSpecial one the row is about.
    p.SetParamType(GetParam().type);
    p.SetValue(GetParam().value);
    // The row's Variant is empty for this type, so the interface is supplied here.
    if (GetParam().type == pmpInterface)
        p.SetAsInterface(&unknown);
    // QString::number ignores the locale and keeps six significant digits for a double, which
    // 45000.5 just fits.
    const Reader readers[] = {
        [](TkxPluginParameter &x) { return BoolToStr(x.GetAsBoolean()); },
        [](TkxPluginParameter &x) { return x.GetAsCurrency().ToString(); },
        [](TkxPluginParameter &x) { return QString::number(x.GetAsDateTime()); },
        [](TkxPluginParameter &x) { return QString::number(x.GetAsFloat()); },
        [](TkxPluginParameter &x) { return QString::number(x.GetAsInteger()); },
        [](TkxPluginParameter &x) { return x.GetAsString(); },
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Cell(p, readers[i]), QString::fromUtf8(GetParam().expected[i])) << "reader " << i;
    // The object is declared after the collection and so is destroyed first; the parameter has to
    // let go of it before the test ends.
    if (GetParam().type == pmpInterface)
        p.SetAsInterface(nullptr);
}

// True reads as -1 in the numeric readers. The date 45000.5 is 45000 days after 30 December 1899
// plus half a day, hence noon on 15 March 2023. The integer read of 2.5 gives 2, which does not
// tell truncation from rounding to even. Reading as a string is the one conversion that no row
// refuses, and it gives empty text for an interface.
INSTANTIATE_TEST_SUITE_P(Parameters, ReaderTable, ::testing::Values(
    ReaderRow{pmpUnknown, Variant(std::int64_t(42)), {"E", "E", "E", "E", "E", "42"}},
    ReaderRow{pmpBoolean, Variant(true), {"True", "-1", "E", "-1", "-1", "True"}},
    ReaderRow{pmpDateTime, Variant::FromDateTime(45000.5), {"E", "E", "45000.5", "E", "E", "15 Mar 2023 12:00:00"}},
    ReaderRow{pmpInteger, Variant(std::int32_t(5)), {"True", "5", "5", "5", "5", "5"}},
    ReaderRow{pmpFloat, Variant(2.5), {"True", "2.5", "2.5", "2.5", "2", "2.5"}},
    ReaderRow{pmpString, Variant(QStringLiteral("7")), {"True", "7", "C:'7' is not a valid date and time", "7", "7", "7"}},
    ReaderRow{pmpString, Variant(QStringLiteral("yes")), {"C:'yes' is not a valid boolean value", "C:'yes' is not a valid floating point value",
                                                          "C:'yes' is not a valid date and time", "C:'yes' is not a valid floating point value",
                                                          "C:'yes' is not a valid integer value", "yes"}},
    ReaderRow{pmpVariant, Variant(std::int32_t(3)), {"True", "3", "3", "3", "3", "3"}},
    ReaderRow{pmpInterface, Variant(), {"E", "E", "E", "E", "E", ""}},
    ReaderRow{pmpSpecial, Variant(QStringLiteral("false")), {"False", "C:'false' is not a valid floating point value",
                                                             "C:'false' is not a valid date and time",
                                                             "C:'false' is not a valid floating point value",
                                                             "C:'false' is not a valid integer value", "false"}}));

// Compares whole messages, so the class prefix and the type's name are both fixed. GetAsObject and
// GetAsClass share one wording.
TEST(Parameter, RefusalsNameTheClassAndTheType)
{
    TkxPluginParameters params(nullptr);
    TkxPluginParameter &p = *params.Add();
    p.SetValue(Variant(std::int64_t(1)));  // a kind that infers no type
    // Stops the test if a type was inferred, since the cases below are refused only because the
    // parameter has none.
    ASSERT_EQ(p.GetParamType(), pmpUnknown);
    // The lambdas hold the parameter by reference and run in the loop below, one after another on
    // the same parameter.
    const std::pair<std::function<void()>, const char *> cases[] = {
        {[&] { p.GetAsBoolean(); }, "TkxPluginParameter : Cannot access to data as Boolean"},
        {[&] { p.GetAsCurrency(); }, "TkxPluginParameter : Cannot access to data as Currency"},
        {[&] { p.GetAsDateTime(); }, "TkxPluginParameter : Cannot access to data as DataTime"},
        {[&] { p.GetAsFloat(); }, "TkxPluginParameter : Cannot access to data as Float"},
        {[&] { p.GetAsInteger(); }, "TkxPluginParameter : Cannot access to data as Integer"},
        {[&] { p.GetAsObject(); }, "TkxPluginParameter : Cannot access to data as TObject"},
        {[&] { p.GetAsClass(); }, "TkxPluginParameter : Cannot access to data as TObject"},
        {[&] { p.GetAsInterface(); }, "TkxPluginParameter : Cannot access to data as IInterface"},
        {[&] { p.SetAsString(QStringLiteral("x")); }, "TkxPluginParameter : Cannot access to data as String"},
        {[&] { p.SetAsObject(&params); }, "TkxPluginParameter : Cannot access to data as TObject"},
        {[&] { p.SetAsInterface(nullptr); }, "TkxPluginParameter : Cannot access to data as IInterface"},
    };
    for (const auto &[call, message] : cases)
        EXPECT_EQ(kxtest::MessageOf<EConvertError>(call), QString::fromUtf8(message));
    EXPECT_EQ(p.GetValue().ToInt64(), 1);  // nothing refused changed the parameter
}

// A pmpData parameter carries an object or a class. SetValue is silently ignored on it, whereas
// SetAsVariant and SetAsInteger throw.
TEST(Parameter, DataParametersHoldObjectsOnly)
{
    TkxPluginParameters params(nullptr);
    TkxPluginParameter &p = *params.Add();
    p.SetParamType(pmpData);
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.GetValue().ToInt(), 0);
    p.SetValue(Variant(std::int32_t(9)));  // ignored
    EXPECT_EQ(p.GetValue().ToInt(), 0);
    // Writers are refused here as well as readers, unlike the string parameter in
    // NullAndDefaultRules, which accepts SetAsInteger.
    for (const auto &[call, message] :
         std::vector<std::pair<std::function<void()>, const char *>>{
             {[&] { p.GetAsVariant(); }, "TkxPluginParameter : Cannot access to data as Variant"},
             {[&] { p.GetAsInteger(); }, "TkxPluginParameter : Cannot access to data as Integer"},
             {[&] { p.GetAsString(); }, "TkxPluginParameter : Cannot access to data as String"},
             {[&] { p.SetAsInteger(1); }, "TkxPluginParameter : Cannot access to data as Integer"},
             {[&] { p.SetAsVariant(Variant()); }, "TkxPluginParameter : Cannot access to data as Variant"}})
        EXPECT_EQ(kxtest::MessageOf<EConvertError>(call), QString::fromUtf8(message));
    {
        // The parameter keeps the bare pointer, so the test has to clear it before deleting the
        // object or the parameter would be left with a dangling one.
        auto *data = new TStringList;
        p.SetAsObject(data);
        EXPECT_FALSE(p.IsNull());
        EXPECT_EQ(p.GetAsObject(), data);
        // No class was set, so this one comes from the object itself.
        EXPECT_EQ(p.GetAsClass(), &TStringList::staticMetaObject);
        p.Clear();
        EXPECT_TRUE(p.IsNull());
        delete data;  // never owned by the parameter
    }
    // A class can be held without an object. GetAsObject then answers nullptr instead of refusing.
    p.SetAsClass(&TStringList::staticMetaObject);
    EXPECT_EQ(p.GetAsObject(), nullptr);
    EXPECT_EQ(p.GetAsClass(), &TStringList::staticMetaObject);
}

// Follows the reference count through one cycle: 0 before, 1 once stored, 0 again after Clear.
TEST(Parameter, InterfacesRoundTripAndAreCounted)
{
    TkxPluginParameters params(nullptr);
    TkxPluginParameter &p = *params.Add();
    p.SetParamType(pmpInterface);
    DummyUnknown unknown;
    EXPECT_TRUE(p.IsNull());
    p.SetAsInterface(&unknown);
    EXPECT_EQ(unknown.refs, 1);
    EXPECT_EQ(p.GetAsInterface(), &unknown);
    EXPECT_FALSE(p.IsNull());
    // The parameter does hold something, so this refusal comes from its type and not from being
    // null.
    EXPECT_THROW(p.GetAsObject(), EConvertError);
    p.Clear();
    // Reaching 0 also shows that the GetAsInterface call above left no reference behind.
    EXPECT_EQ(unknown.refs, 0);
    EXPECT_EQ(p.GetAsInterface(), nullptr);
}

struct InferCase {
    Variant value;
    TkxCommandParamType type;
};

class Inference : public ::testing::TestWithParam<InferCase> {};

// A value and a default value must infer alike, so each is given to a fresh untyped parameter; a
// second write to the first one would find the type already set.
TEST_P(Inference, FromTheValuesKind)
{
    TkxPluginParameters params(nullptr);
    TkxPluginParameter &p = *params.Add();
    p.SetValue(GetParam().value);
    EXPECT_EQ(p.GetParamType(), GetParam().type) << Variant::TypeName(GetParam().value.VarType()).toStdString();
    TkxPluginParameter &q = *params.Add();
    q.SetDefaultValue(GetParam().value);
    EXPECT_EQ(q.GetParamType(), GetParam().type);
}

// The kind decides, not the size of the number: 1 as a 32-bit or smaller integer gives pmpInteger,
// but 1 as a 64-bit integer leaves the type unknown. Currency and single precision both count as
// pmpFloat, and empty and null values infer nothing.
INSTANTIATE_TEST_SUITE_P(Parameters, Inference, ::testing::Values(
    InferCase{Variant::Typed(varSmallint, 1), pmpInteger}, InferCase{Variant(std::int32_t(1)), pmpInteger},
    InferCase{Variant::Typed(varShortInt, 1), pmpInteger}, InferCase{Variant::Typed(varByte, 1), pmpInteger},
    InferCase{Variant::Typed(varWord, 1), pmpInteger}, InferCase{Variant::Typed(varLongWord, 1), pmpInteger},
    InferCase{Variant::FromSingle(1.5f), pmpFloat}, InferCase{Variant(1.5), pmpFloat},
    InferCase{Variant(Currency::FromInt(2)), pmpFloat}, InferCase{Variant::FromDateTime(1.0), pmpDateTime},
    InferCase{Variant(QStringLiteral("s")), pmpString}, InferCase{Variant(true), pmpBoolean},
    InferCase{Variant(), pmpUnknown}, InferCase{Variant::Null(), pmpUnknown},
    InferCase{Variant(std::int64_t(1)), pmpUnknown}, InferCase{Variant(std::uint64_t(1)), pmpUnknown}));

// Uses three parameters: one that starts untyped, one with a default and one whose stored value
// departs from its type.
TEST(Parameter, NullAndDefaultRules)
{
    TkxPluginParameters params(nullptr);
    TkxPluginParameter &p = *params.Add();
    // New: null and untyped; the null test comes before the type test.
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.GetAsString(), QString());
    EXPECT_EQ(p.GetAsInteger(), 0);
    // The value also gives the parameter its type, without which the Boolean read below would be
    // refused.
    p.SetValue(Variant(std::int32_t(5)));
    EXPECT_EQ(p.GetParamType(), pmpInteger);
    EXPECT_EQ(p.GetAsString(), QStringLiteral("5"));
    EXPECT_TRUE(p.GetAsBoolean());

    TkxPluginParameter &d = *params.Add();
    d.SetParamType(pmpInteger);
    d.SetDefaultValue(Variant(std::int32_t(10)));
    EXPECT_EQ(d.GetValue().ToInt(), 10);   // a required parameter's default stands in
    EXPECT_FALSE(d.IsNull());
    EXPECT_EQ(d.GetAsInteger(), 0);        // readers use the stored value only
    EXPECT_TRUE(d.GetAsVariant().IsEmpty());
    d.Clear();
    EXPECT_FALSE(d.IsNull());              // a parameter with a default is never null
    // The default stands in only while the parameter is required; with that off, GetValue shows
    // that nothing is stored.
    d.SetRequired(false);
    EXPECT_TRUE(d.GetValue().IsEmpty());
    d.SetRequired(true);
    d.SetValue(Variant::Null());
    EXPECT_TRUE(d.GetValue().IsNull());    // null (not unassigned) is not replaced by the default

    TkxPluginParameter &s = *params.Add();
    s.SetParamType(pmpString);
    s.SetAsString(QStringLiteral("text"));
    EXPECT_EQ(s.GetAsVariant().ToString(), QStringLiteral("text"));
    s.SetAsInteger(3);                     // writers do not check the type
    EXPECT_EQ(s.GetParamType(), pmpString);
    // The stored value is now an integer inside a string parameter, so the declared type is no
    // guarantee of the Variant's kind.
    EXPECT_EQ(s.GetValue().VarType(), varInteger);
}

// For a row whose stored text is "!", the null flag is not looked at, because the test returns
// before that check.
struct WriteCase {
    TkxCommandParamType type;
    const char *text;
    bool null;
    const char *stored;  // the value as text afterwards, or "!" when the write is refused
};

class StringWriter : public ::testing::TestWithParam<WriteCase> {};

TEST_P(StringWriter, ParsesByType)
{
    TkxPluginParameters params(nullptr);
    TkxPluginParameter &p = *params.Add();
    p.SetParamType(GetParam().type);
    // The three types are left out because a pmpData parameter ignores SetValue, an untyped one
    // would infer pmpInteger from 77 and stop being the case under test, and an interface
    // parameter is not filled through a number.
    if (GetParam().type != pmpData && GetParam().type != pmpInterface && GetParam().type != pmpUnknown)
        p.SetValue(Variant(std::int32_t(77)));  // a value that a refused write must keep
    const QString text = QString::fromUtf8(GetParam().text);
    if (QString::fromUtf8(GetParam().stored) == QLatin1String("!")) {
        EXPECT_THROW(p.SetAsString(text), EConvertError);
        // Of the refused rows only the Boolean one was given 77 beforehand, so only there can the
        // old value be checked.
        if (GetParam().type == pmpBoolean) {
            EXPECT_EQ(p.GetValue().ToInt(), 77);
        }
        return;
    }
    p.SetAsString(text);
    // Text that is no number is not refused for pmpInteger and pmpFloat: "twelve" replaces the
    // earlier 77 with null.
    EXPECT_EQ(p.IsNull(), GetParam().null);
    EXPECT_EQ(p.GetValue().ToString(), QString::fromUtf8(GetParam().stored));
}

// The float rows "0" and "0.0" differ: the first stores 0 and the second leaves null, while
// kxSetParameterText stores 0 for "0.0". Of the typed kinds that parse text, the table shows only
// the Boolean one throwing on bad input.
INSTANTIATE_TEST_SUITE_P(Parameters, StringWriter, ::testing::Values(
    WriteCase{pmpInteger, "-1", false, "-1"}, WriteCase{pmpInteger, "12", false, "12"},
    WriteCase{pmpInteger, "twelve", true, ""}, WriteCase{pmpFloat, "0", false, "0"},
    WriteCase{pmpFloat, "0.0", true, ""}, WriteCase{pmpFloat, "1.5", false, "1.5"},
    WriteCase{pmpFloat, "x", true, ""}, WriteCase{pmpBoolean, "TRUE", false, "True"},
    WriteCase{pmpBoolean, "maybe", false, "!"}, WriteCase{pmpString, "s", false, "s"},
    WriteCase{pmpVariant, "v", false, "v"}, WriteCase{pmpSpecial, "x", false, "x"},
    WriteCase{pmpUnknown, "x", false, "!"}, WriteCase{pmpData, "x", false, "!"},
    WriteCase{pmpInterface, "x", false, "!"}, WriteCase{pmpDateTime, "14 Mar 2023 12:00:00", false, "14 Mar 2023 12:00:00"}));

// Names are compared without regard to case, so "Path" and "PATH" count as equal and the one added
// first wins in both overloads.
TEST(Parameters, LookupsAndCopies)
{
    TkxPluginParameters params(nullptr);
    TkxPluginParameter *a = params.Add();
    a->SetName(QStringLiteral("Path"));
    TkxPluginParameter *b = params.Add();
    b->SetName(QStringLiteral("PATH"));
    EXPECT_EQ(params.ParameterByName(QStringLiteral("path")), a);  // the first of two equal names
    EXPECT_EQ(params.ParameterByName(QStringLiteral("none")), nullptr);
    // The ID is the position counted from 0. With two parameters 1 is the last valid ID and 2
    // throws, whereas an unknown name just gives nullptr.
    EXPECT_EQ(params.ParameterByID(1), b);
    EXPECT_THROW(params.ParameterByID(2), EListError);
    IkxPluginParameter *intf = nullptr;
    params.ParameterByName(QStringLiteral("PATH"), intf);
    EXPECT_EQ(intf, static_cast<IkxPluginParameter *>(a));

    a->SetParamType(pmpInteger);
    a->SetParamMode(pmtInOut);
    // No value is set, only this default, so a 4 found in the copy can have come from nowhere
    // else.
    a->SetDefaultValue(Variant(std::int32_t(4)));
    TkxPluginParameters copy(nullptr);
    copy.Assign(&params);
    // Stops here on a wrong count, because the next line takes the first item.
    ASSERT_EQ(copy.Count(), 2);
    TkxPluginParameter *c = copy.Items(0);
    EXPECT_EQ(c->GetName(), QStringLiteral("Path"));
    EXPECT_EQ(c->GetParamMode(), pmtInOut);
    EXPECT_EQ(c->GetValue().ToInt(), 4);         // the default stood in for the missing value
    EXPECT_TRUE(c->GetDefaultValue().IsEmpty()); // the default itself is not copied
    EXPECT_EQ(c->GetDisplayName(), QStringLiteral("Path"));
}
