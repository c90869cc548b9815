/*
 * Pins the text, path, exception, GUID, date and string-list helpers to exact results. Formatting
 * and path splitting are table-driven: each row becomes a test of its own, and one body compares
 * what the helper returns with the texts in the row. Malformed format calls go through a loop
 * instead, which checks the exception type and the start of its message. No test leaves state
 * behind for another, so rows and tests can be added or run in any order.
 */
#include "kxSysUtils.h"
#include "kxStringList.h"
#include "kxTestSupport.h"

#include <cmath>

using namespace kx;

// Both texts are read as UTF-8. The arguments stand in the order the directives use them up, and a
// "*" uses one up as well.
struct FormatCase {
    const char *fmt;
    QList<FormatArg> args;
    const char *expected;
};

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, FormatsLikeThePlatform)
{
    EXPECT_EQ(Format(QString::fromUtf8(GetParam().fmt), GetParam().args), QString::fromUtf8(GetParam().expected));
}

// An index counts from 0 and also moves the position for what follows: in "%*:s%s" the "*" takes
// the 2, so the first %s prints argument 2, "b", and the next one goes on to argument 3, "c". A
// precision pads integers with zeros (5 becomes 005) but cuts strings ("abcdef" becomes "abc"). %x
// shows -1 as 32-bit two's complement.
INSTANTIATE_TEST_SUITE_P(Directives, FormatTable, ::testing::Values(
    FormatCase{"kxPLUGIN ERROR: %s", {QStringLiteral("x")}, "kxPLUGIN ERROR: x"},
    FormatCase{"File \"%s\" not found", {QStringLiteral("/p/a.bpl")}, "File \"/p/a.bpl\" not found"},
    FormatCase{"%d|%5d|%-4d|%.3d", {7, 42, 3, 5}, "7|   42|3   |005"},
    FormatCase{"ControlOfs%.8X%.8X", {0xABCu, 17u}, "ControlOfs00000ABC00000011"},
    FormatCase{"%x", {-1}, "FFFFFFFF"},
    FormatCase{"%.2f %g", {2.5, 0.1}, "2.50 0.1"},
    FormatCase{"%1:s-%0:s", {QStringLiteral("a"), QStringLiteral("b")}, "b-a"},
    FormatCase{"100%% %s", {QStringLiteral("")}, "100% "},
    FormatCase{"%.3s", {QStringLiteral("abcdef")}, "abc"},
    // "*" takes exactly one argument for an index, a width or a precision.
    FormatCase{"%*d|%-*d|", {5, 42, 3, 7}, "   42|7  |"},
    FormatCase{"%*.*f", {8, 2, 3.14159}, "    3.14"},
    FormatCase{"%*:s%s", {2, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, "bc"},
    FormatCase{"%.*e", {3, 1234.5}, "1.23E+03"}));

TEST(Format, MismatchedArgumentsRaiseConvertError)
{
    // INT64_C(1) << 40 has its low 32 bits clear: narrowed to int before the range check it would
    // turn into a valid width of 0. In the row "%*d" with only {5}, the "*" uses up the 5 and
    // leaves nothing for the d.
    for (const auto &c : {std::pair<const char *, QList<FormatArg>>{"%d", {QStringLiteral("x")}},
                          {"%s", {5}}, {"%s %s", {QStringLiteral("a")}}, {"%q", {1}}, {"trailing %", {}},
                          // an index, width or precision from "*" that is negative, past the
                          // arguments, not an integer or beyond any sane width
                          {"%*:d", {-1, 5}}, {"%*:d", {7, 5}}, {"%*d", {QStringLiteral("x"), 5}}, {"%*d", {5}},
                          {"%*d", {-3, 5}}, {"%.*f", {-1, 2.5}}, {"%*d", {2000000000, 5}},
                          {"%.*f", {1000000000, 2.5}}, {"%.*d", {1000000000, 5}}, {"%*s", {INT64_C(1) << 40, "x"}},
                          {"%.*e", {1000000, 2.5}}}) {
        const QString msg = kxtest::MessageOf<EConvertError>([&] { Format(QString::fromLatin1(c.first), c.second); });
        // Only the start is compared, since the rest of the message differs from row to row.
        EXPECT_TRUE(msg.startsWith(QStringLiteral("Format '"))) << c.first;
    }
}

struct FileNameCase {
    const char *input;
    const char *path;
    const char *name;
    const char *ext;
};

class FileNames : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(FileNames, SplitIntoParts)
{
    const QString in = QString::fromUtf8(GetParam().input);
    EXPECT_EQ(ExtractFilePath(in), QString::fromUtf8(GetParam().path));
    EXPECT_EQ(ExtractFileName(in), QString::fromUtf8(GetParam().name));
    EXPECT_EQ(ExtractFileExt(in), QString::fromUtf8(GetParam().ext));
}

// The path keeps its trailing slash, so path and name joined give the input back in each row. The
// extension starts at the last dot of the name; a dot in a folder, as in "/p.d/Tool", does not
// count.
INSTANTIATE_TEST_SUITE_P(Paths, FileNames, ::testing::Values(
    FileNameCase{"/p/Tool.bpl", "/p/", "Tool.bpl", ".bpl"},
    FileNameCase{"Tool", "", "Tool", ""},
    FileNameCase{"/p.d/Tool", "/p.d/", "Tool", ""},
    FileNameCase{"/p/*.bpl;*.dll", "/p/", "*.bpl;*.dll", ".dll"},
    FileNameCase{"/", "/", "", ""},
    FileNameCase{"/ä ö/Plug in.so", "/ä ö/", "Plug in.so", ".so"}));

TEST(FileNames, ChangeExtAndDelimiters)
{
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/p/Tool.bpl"), QStringLiteral(".plg")), QStringLiteral("/p/Tool.plg"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/p.d/Tool"), QStringLiteral(".plg")), QStringLiteral("/p.d/Tool.plg"));
    // An empty extension removes the old one together with its dot.
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/p/Tool.bpl"), QString()), QStringLiteral("/p/Tool"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/p")), QStringLiteral("/p/"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/p/")), QStringLiteral("/p/"));
    // Only the name after the last slash is compared, without regard to case; the folders /a and
    // /b differ here.
    EXPECT_TRUE(SameFileName(QStringLiteral("/a/TOOL.BPL"), QStringLiteral("/b/Tool.bpl")));
    EXPECT_FALSE(SameFileName(QStringLiteral("/a/Tool.bpl"), QStringLiteral("/a/Tool.dll")));
}

TEST(Exceptions, CarryMessageAndClassName)
{
    const EConvertError e(QStringLiteral("bad"));
    EXPECT_EQ(e.Message(), QStringLiteral("bad"));
    EXPECT_EQ(e.ClassName(), QStringLiteral("EConvertError"));
    EXPECT_STREQ(e.what(), "bad");
    const std::runtime_error foreign("plain");
    EXPECT_EQ(ExceptionMessage(foreign), QStringLiteral("plain"));
}

TEST(Guid, NewGuidsAreRegistryFormAndDistinct)
{
    const QString a = CreateGUIDString();
    const QString b = CreateGUIDString();
    EXPECT_NE(a, b);
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(a.size(), 38);
    EXPECT_TRUE(a.startsWith(QLatin1Char('{')) && a.endsWith(QLatin1Char('}')));
    EXPECT_EQ(a, a.toUpper());
}

TEST(DateTime, EpochAndRoundTrip)
{
    // Values no calendar holds give an invalid date, not an undefined conversion.
    for (const double outside : {1e300, -1e300, 1e20, std::nan(""), HUGE_VAL})
        EXPECT_FALSE(DateTimeToQt(outside).isValid()) << outside;
    EXPECT_DOUBLE_EQ(DateTimeFromQt(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    // Day 0 is 30 December 1899, so 1 January 1900 is day 2, and noon adds half a day.
    EXPECT_DOUBLE_EQ(DateTimeFromQt(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
    const QDateTime t(QDate(2026, 12, 15), QTime(13, 14, 15, 16));
    // Most milliseconds are not exact as a fraction of a day, so the way back has to round to the
    // nearest one; cutting off could lose a millisecond.
    EXPECT_EQ(DateTimeToQt(DateTimeFromQt(t)), t);
}

TEST(StringList, TextSplitsAtEveryLineBreakKind)
{
    TStringList list;
    list.SetText(QStringLiteral("a\r\nb\nc\rd"));
    // "\r\n" counts as one break; taken as two it would put an empty line between "a" and "b".
    EXPECT_EQ(list.Lines(), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(list.Text(), QStringLiteral("a\nb\nc\nd\n"));
    list.Add(QStringLiteral("Key=Value"));
    EXPECT_EQ(list.Values(QStringLiteral("key")), QStringLiteral("Value"));
    EXPECT_EQ(list.IndexOf(QStringLiteral("B")), 1);
    // Four lines from the text and one added make indexes 0 to 4 valid, so 5 is the first one past
    // the end.
    EXPECT_THROW(list.Strings(5), EListError);
}
