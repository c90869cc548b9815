/*
 * Pins the conversions of Variant and Currency and the text conversions beside them. A table gives
 * each value with its expected text, integer and boolean, and one body runs all three conversions
 * on it. The remaining tests cover type codes, comparison across types and the exact messages of
 * refused conversions.
 */
#include "kxTestSupport.h"
#include "kxVariant.h"

using namespace kx;

struct VariantCase {
    Variant value;
    const char *text;    // ToString
    const char *asInt;   // ToInt, or "!" when refused
    const char *asBool;  // ToBool, or "!"
};

class VariantConversions : public ::testing::TestWithParam<VariantCase> {};

TEST_P(VariantConversions, FollowThePlatformRules)
{
    const VariantCase &c = GetParam();
    EXPECT_EQ(c.value.ToString(), QString::fromUtf8(c.text));
    // Turns a refusal into "!" so that it can be compared like a result. Only EVariantError and
    // types derived from it are caught; another exception fails the test.
    const auto render = [](auto f) -> QString {
        try {
            return f();
        } catch (const EVariantError &) {
            return QStringLiteral("!");
        }
    };
    EXPECT_EQ(render([&] { return QString::number(c.value.ToInt()); }), QString::fromUtf8(c.asInt));
    EXPECT_EQ(render([&] { return BoolToStr(c.value.ToBool()); }), QString::fromUtf8(c.asBool));
}

// True converts to -1, not 1. Currency keeps four decimals, so 1.23456 becomes 1.2346. A byte
// keeps the low 8 bits: 300 - 256 = 44. 5000000000 is too large for a 32-bit integer but still
// converts to True, as it is not zero.
INSTANTIATE_TEST_SUITE_P(Variant, VariantConversions, ::testing::Values(
    VariantCase{Variant(), "", "0", "False"},
    VariantCase{Variant::Null(), "", "!", "!"},
    VariantCase{Variant(true), "True", "-1", "True"},
    VariantCase{Variant(false), "False", "0", "False"},
    VariantCase{Variant(2.5), "2.5", "2", "True"},        // banker's rounding
    VariantCase{Variant(3.5), "3.5", "4", "True"},
    VariantCase{Variant(-2.5), "-2.5", "-2", "True"},
    VariantCase{Variant(Currency::FromDouble(1.23456)), "1.2346", "1", "True"},
    VariantCase{Variant(QStringLiteral(" 12 ")), " 12 ", "12", "True"},
    VariantCase{Variant(QStringLiteral("1.5")), "1.5", "2", "True"},
    VariantCase{Variant(QStringLiteral("TRUE")), "TRUE", "-1", "True"},
    VariantCase{Variant(QStringLiteral("abc")), "abc", "!", "!"},
    VariantCase{Variant(std::int64_t(5000000000LL)), "5000000000", "!", "True"},  // overflow
    VariantCase{Variant::Typed(varByte, 300), "44", "44", "True"},
    VariantCase{Variant(1e20), "1E+20", "!", "True"}));

TEST(Variant, TypeCodesAndComparison)
{
    EXPECT_EQ(Variant().VarType(), varEmpty);
    EXPECT_EQ(Variant::Null().VarType(), varNull);
    EXPECT_EQ(Variant(std::int32_t(1)).VarType(), varInteger);
    EXPECT_EQ(Variant(QStringLiteral("x")).VarType(), varUString);
    EXPECT_EQ(Variant::FromDateTime(1.0).VarType(), varDate);
    EXPECT_EQ(int(varUString), 258);
    // Equal because True counts as -1 when compared with a number.
    EXPECT_TRUE(Variant(std::int32_t(-1)) == Variant(true));
    EXPECT_TRUE(Variant(2.0) == Variant(std::int32_t(2)));
    EXPECT_TRUE(Variant(QStringLiteral("2")) == Variant(std::int32_t(2)));
    EXPECT_FALSE(Variant() == Variant::Null());
    EXPECT_EQ(kxtest::MessageOf<EVariantTypeCastError>([] { Variant(QStringLiteral("abc")).ToDouble(); }),
              QStringLiteral("Could not convert variant of type (UnicodeString) into type (Double)"));
    // The raw value counts units of 0.0001, so this is half a unit below zero and becomes a whole
    // one, not 0.
    EXPECT_EQ(Currency::FromDouble(-0.00005).Raw(), -1);
    EXPECT_EQ(Currency::FromInt(-3).ToString(), QStringLiteral("-3"));
    EXPECT_THROW(Currency::FromDouble(1e300), EVariantOverflowError);
}

TEST(TextConversions, RefuseMalformedTextWithThePlatformMessages)
{
    EXPECT_EQ(kxtest::MessageOf<EConvertError>([] { StrToInt(QStringLiteral("1x")); }),
              QStringLiteral("'1x' is not a valid integer value"));
    EXPECT_EQ(kxtest::MessageOf<EConvertError>([] { StrToFloat(QStringLiteral("")); }),
              QStringLiteral("'' is not a valid floating point value"));
    EXPECT_EQ(kxtest::MessageOf<EConvertError>([] { StrToBool(QStringLiteral("yes")); }),
              QStringLiteral("'yes' is not a valid boolean value"));
    // "$" marks hexadecimal: 1 * 16 + 15 = 31.
    EXPECT_EQ(StrToInt(QStringLiteral("$1F")), 31);
    EXPECT_FALSE(StrToBool(QStringLiteral("0")));
    EXPECT_TRUE(StrToBool(QStringLiteral("-1")));
    // A quarter of a day is exactly 06:00:00, so the text loses no fraction of a second.
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(45000.25)), 45000.25);
    // A number outside the calendar is no date.
    for (const char *text : {"1e300", "-1e300", "3e6", "-7e5"})
        EXPECT_EQ(kxtest::MessageOf<EVariantTypeCastError>([&] { Variant(QString::fromLatin1(text)).ToDateTime(); }),
                  QStringLiteral("Could not convert variant of type (UnicodeString) into type (Date)"))
            << text;
    // Day 2958465 is 31 December 9999; noon on that last day is still accepted.
    EXPECT_DOUBLE_EQ(Variant(QStringLiteral("2958465.5")).ToDateTime(), 2958465.5);
    EXPECT_THROW(DateTimeToStr(1e300), EConvertError);
    // The sum is 0.30000000000000004 as a double; the text must not show that last digit.
    EXPECT_EQ(FloatToStr(0.1 + 0.2), QStringLiteral("0.3"));
}
