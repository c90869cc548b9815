// Command input given as text: checked against the parameter's kind through its interface, stored
// as the value it reads as, and the required inputs that have no value named.

#include "kxPluginCommand.h"
#include "kxPluginParameter.h"
#include "kxTestSupport.h"

using namespace kx;

namespace {

// One row of the table: a kind, the text given for it and the single expected outcome. Because a
// leading "!" marks a refusal, a stored value that itself begins with "!" cannot be expressed
// here.
struct TextCase {
    TkxCommandParamType type;
    const char *text;
    // The value as text afterwards, or the reason of the refusal after "!" (with "N" as the
    // parameter's name).
    const char *result;
};

// GoogleTest finds this by argument lookup and names the failing row with it; without it the
// struct would be printed as raw bytes.
void PrintTo(const TextCase &c, std::ostream *os) { *os << int(c.type) << " \"" << c.text << '"'; }

class ParameterText : public ::testing::TestWithParam<TextCase> {};

// Only the test of required inputs uses these two phrases. The table below spells the same wording
// out, so a change of wording has to be made in both places.
const char *const kInt = "an integer from -2147483648 to 2147483647";
const char *const kDate = "a date and time from the year 100 to 9999, such as 2026-01-02 09:30:00";

} // namespace

// Runs the check and then the write on one parameter. Both have to give the same verdict and the
// same reason, and the parameter must still be null between them.
TEST_P(ParameterText, IsCheckedAndStoredAsItsKind)
{
    const TextCase &c = GetParam();
    TkxPluginParameters params(nullptr);
    TkxPluginParameter &p = *params.Add();
    p.SetName(QStringLiteral("N"));
    p.SetParamType(c.type);
    IkxPluginParameter *intf = &p;  // as a host reaches the parameter of a library plugin
    const QString text = QString::fromUtf8(c.text);
    const QString result = QString::fromUtf8(c.result);
    // For "!N takes a number, ..." this is true, and mid(1) below drops the mark to leave the
    // exact reason expected.
    const bool refused = result.startsWith(QLatin1Char('!'));

    // A marker value, to show that a check that passes leaves the caller's reason alone.
    QString reason = QStringLiteral("untouched");
    EXPECT_EQ(kxCheckParameterText(intf, text, reason), !refused);
    EXPECT_EQ(reason, refused ? result.mid(1) : QStringLiteral("untouched"));
    EXPECT_TRUE(p.IsNull());  // the check stores nothing

    // Emptied so that the reason compared below comes from the write and is not left over from the
    // check.
    reason.clear();
    EXPECT_EQ(kxSetParameterText(intf, text, reason), !refused);
    if (refused) {
        EXPECT_EQ(reason, result.mid(1));
        EXPECT_TRUE(p.IsNull());
        // A refused parameter stays null, so there is no stored value to read back.
        return;
    }
    // Any text that passes gives the parameter a value.
    EXPECT_FALSE(p.IsNull());
    // Storing keeps the declared kind: a pmpVariant or pmpSpecial parameter given "x" does not
    // become pmpString.
    EXPECT_EQ(p.GetParamType(), c.type);
    // Dates are rendered as ISO text, so "2026-01-02" is expected as "2026-01-02T00:00:00" and the
    // missing time shows as midnight. The other kinds are read back as strings, so "$1F" is
    // expected as 1 * 16 + 15 = "31".
    const QString stored = c.type == pmpDateTime ? DateTimeToQt(p.GetAsDateTime()).toString(Qt::ISODate) : p.GetAsString();
    EXPECT_EQ(stored, result);
}

// Rows sit on both sides of the limits: -2147483648 is accepted and 2147483648, one above the
// highest integer, is refused; 0100-01-01 is accepted and the day before it is refused. Empty text
// is refused for an integer but is a real value for a string, which is then not null.
INSTANTIATE_TEST_SUITE_P(Kinds, ParameterText, ::testing::Values(
    TextCase{pmpInteger, "42", "42"},
    TextCase{pmpInteger, " 7 ", "7"},
    TextCase{pmpInteger, "$1F", "31"},
    TextCase{pmpInteger, "-01", "-1"},  // the text writer would leave the parameter null
    TextCase{pmpInteger, "-2147483648", "-2147483648"},
    TextCase{pmpInteger, "abc", "!N takes an integer from -2147483648 to 2147483647, not \"abc\"."},
    TextCase{pmpInteger, "2147483648", "!N takes an integer from -2147483648 to 2147483647, not \"2147483648\"."},
    TextCase{pmpInteger, "1.5", "!N takes an integer from -2147483648 to 2147483647, not \"1.5\"."},
    TextCase{pmpInteger, "", "!N takes an integer from -2147483648 to 2147483647, not \"\"."},
    TextCase{pmpFloat, "2.25", "2.25"},
    TextCase{pmpFloat, "0.0", "0"},  // the text writer would leave the parameter null
    TextCase{pmpFloat, "-1e3", "-1000"},
    TextCase{pmpFloat, "2,25", "!N takes a number, such as 2.5, not \"2,25\"."},  // "." is this locale's separator
    TextCase{pmpFloat, "inf", "!N takes a number, such as 2.5, not \"inf\"."},
    TextCase{pmpFloat, "nan", "!N takes a number, such as 2.5, not \"nan\"."},
    TextCase{pmpBoolean, "true", "True"},
    TextCase{pmpBoolean, "FALSE", "False"},
    TextCase{pmpBoolean, "-1", "True"},
    TextCase{pmpBoolean, "0", "False"},
    TextCase{pmpBoolean, "maybe", "!N takes True or False, not \"maybe\"."},
    TextCase{pmpDateTime, "2026-01-02 09:30:00", "2026-01-02T09:30:00"},
    TextCase{pmpDateTime, "2026-01-02", "2026-01-02T00:00:00"},
    TextCase{pmpDateTime, "0100-01-01", "0100-01-01T00:00:00"},
    TextCase{pmpDateTime, "9999-12-31 23:59:59", "9999-12-31T23:59:59"},
    TextCase{pmpDateTime, "2026-02-30",
             "!N takes a date and time from the year 100 to 9999, such as 2026-01-02 09:30:00, not \"2026-02-30\"."},
    TextCase{pmpDateTime, "0099-12-31",
             "!N takes a date and time from the year 100 to 9999, such as 2026-01-02 09:30:00, not \"0099-12-31\"."},
    TextCase{pmpDateTime, "soon",
             "!N takes a date and time from the year 100 to 9999, such as 2026-01-02 09:30:00, not \"soon\"."},
    TextCase{pmpString, "", ""},
    TextCase{pmpString, "a=b", "a=b"},
    TextCase{pmpVariant, "x", "x"},
    TextCase{pmpSpecial, "x", "x"},
    TextCase{pmpUnknown, "x", "!N takes a value of no declared kind, which cannot be given as text."},
    TextCase{pmpData, "x", "!N takes an object, which cannot be given as text."},
    TextCase{pmpInterface, "x", "!N takes an interface, which cannot be given as text."}));

// Both the sentence and the phrase for the kind are looked up when the message is built. The three
// %s are filled in order with the parameter's name, the kind and the rejected text.
TEST(ParameterText, MessagesComeFromTheTextTable)
{
    TkxPluginParameters params(nullptr);
    TkxPluginParameter &p = *params.Add();
    p.SetName(QStringLiteral("Anzahl"));
    p.SetParamType(pmpInteger);
    SetResString(KXPLG_PRM_BADTEXT, QStringLiteral("%s nimmt %s, nicht \"%s\"."));
    SetResString(KXPLG_PRM_KIND_INT, QStringLiteral("eine ganze Zahl"));
    QString reason;
    EXPECT_FALSE(kxCheckParameterText(&p, QStringLiteral("viele"), reason));
    // Reset before the comparison, so that the replaced texts do not stay in force for tests that
    // expect the default wording.
    ResetResStrings();
    EXPECT_EQ(reason, QStringLiteral("Anzahl nimmt eine ganze Zahl, nicht \"viele\"."));
}

// All missing inputs are reported in one reason, a line for each in the order they were added,
// with no line break after the last.
TEST(ParameterText, RequiredInputsWithoutAValueAreNamed)
{
    TkxPluginCommands commands(nullptr, false);
    TkxPluginCommand *command = commands.Add();
    command->SetName(QStringLiteral("Run"));
    // The first three rows lack a value and must be named. The others are left out for different
    // reasons: a default of 1, not being required, and being an output.
    const struct {
        const char *name;
        TkxCommandParamType type;
        TkxParamModeType mode;
        bool required;
        Variant fallback;  // the default value
    } inputs[] = {
        {"In", pmpInteger, pmtIn, true, {}},
        {"Default", pmpInteger, pmtDefault, true, {}},
        {"Both", pmpDateTime, pmtInOut, true, {}},
        {"WithDefault", pmpInteger, pmtIn, true, Variant(std::int32_t(1))},
        {"Optional", pmpBoolean, pmtIn, false, {}},
        {"Out", pmpString, pmtOut, true, {}},  // an output is never missing
    };
    for (const auto &i : inputs) {
        TkxPluginParameter *p = command->GetParameters()->Add();
        p->SetName(QString::fromLatin1(i.name));
        p->SetParamType(i.type);
        p->SetParamMode(i.mode);
        p->SetRequired(i.required);
        p->SetDefaultValue(i.fallback);
    }
    IkxPluginCommand *intf = command;
    QString reason;
    EXPECT_FALSE(kxCheckRequiredParameters(intf, reason));
    // %1 occurs twice and is filled with the integer phrase both times; %2 takes the date phrase.
    EXPECT_EQ(reason, QStringLiteral("No value for the required parameter In (%1).\n"
                                     "No value for the required parameter Default (%1).\n"
                                     "No value for the required parameter Both (%2).")
                          .arg(QLatin1String(kInt), QLatin1String(kDate)));
    // Given values, the command has what it needs.
    for (const char *name : {"In", "Default"})
        ASSERT_TRUE(kxSetParameterText(command->GetParameters()->ParameterByName(QLatin1String(name)), QStringLiteral("3"), reason));
    // Only the three named inputs get a value; WithDefault, Optional and Out stay as they were and
    // must not hold the command back.
    ASSERT_TRUE(kxSetParameterText(command->GetParameters()->ParameterByName(QStringLiteral("Both")),
                                   QStringLiteral("2026-01-02"), reason));
    // Here success empties the reason, unlike kxCheckParameterText, which leaves it untouched.
    reason = QStringLiteral("untouched");
    EXPECT_TRUE(kxCheckRequiredParameters(intf, reason));
    EXPECT_EQ(reason, QString());
}
