// Our version resource: made by kx_add_version_info() and kx_add_plugin(), read by
// TkxFileInfoResource from the file without loading it, also when the file is damaged or is not
// what its name says.

#include "kxSystemInfo.h"
#include "kxVersionResource_p.h"
#include "kxTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::versionresource;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. After a failed open the result is empty, which callers have to check.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

TEST(VersionResource, ThisProgramsResource)
{
    TkxSystemInfo info;
    TkxFileInfoResource *fi = info.FileInfo();
    // The suite's string table is German in UTF-16 (see tests/CMakeLists.txt); the defaults (US
    // English, 1252) find only the fixed part.
    const sysinfo::TkxFileInfo *v = fi->VersionInfo();
    EXPECT_EQ(v->FileVersion(), u"2.5.17.3");
    // This is the numeric product version of the fixed part. Once a string table matches, its own
    // text replaces it, as "2.5 Vorschau" does below.
    EXPECT_EQ(v->ProductVersion(), u"2.5.0.0");
    EXPECT_EQ(v->FileType(), u"Application");
    EXPECT_EQ(v->FileOS(), u"Unknown");
    EXPECT_EQ(v->CompanyName(), u"");

    // Language and character set choose the string table together, so both are set before
    // VersionInfo() is called again.
    fi->SetLanguage(lnGerman);
    fi->SetCharacterSet(csUnicode);
    v = fi->VersionInfo();
    EXPECT_EQ(v->CompanyName(), u"Kex Moor GmbH");
    // The text holds characters with a meaning on the way through the build, such as quotes,
    // backslashes and the $<...> of CMake generator expressions, and must arrive unchanged.
    EXPECT_EQ(v->Comment(), QStringLiteral("Zeile eins\nZeile \"zwei\" mit \\ und $<X> und ?? und Größe"));
    EXPECT_EQ(v->ProductVersion(), u"2.5 Vorschau");
    EXPECT_EQ(v->InternalName(), u"kxSystemInfoTests");
    EXPECT_EQ(v->OriginalFileName(), u"kxSystemInfoTests");
    EXPECT_EQ(v->ProductName(), u"kxPluginHost");
    EXPECT_EQ(v->SpecialBuild(), u"");
}

TEST(VersionResource, PluginModulesCarryOne)
{
    for (const char *name : {"Hello.bpl", "Calc.dll"}) {
        TkxSystemInfo info;
        // Without a file name the resource of the running program is read, as in the test above.
        info.FileInfo()->SetFileName(QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/") + QLatin1String(name));
        const sysinfo::TkxFileInfo *v = info.FileInfo()->VersionInfo();
        EXPECT_EQ(v->FileType(), u"Dynamic-Link Library") << name;
        // The project version is completed with a fourth part of 0.
        EXPECT_EQ(v->FileVersion(), QStringLiteral(KX_PROJECT_VERSION ".0")) << name;
        EXPECT_EQ(v->OriginalFileName(), QLatin1String(name));
        EXPECT_GT(v->FileSize(), 0);
    }
}

TEST(VersionResource, EveryElfClassAndByteOrder)
{
    for (const char *name : {"elf64le.so", "elf64be.so", "elf32le.so"}) {
        // The file is read as plain data, so its word size and byte order need not match those of
        // the machine running the test.
        const auto section = ReadElfSection(QStringLiteral(KX_SYSINFO_CORPUS_DIR "/") + QLatin1String(name), SectionName);
        ASSERT_TRUE(section.has_value()) << name;
        const auto r = ParseVersionText(*section);
        ASSERT_TRUE(r.has_value()) << name;
        EXPECT_EQ(r->FileVersion, (std::array<std::uint16_t, 4>{1, 2, 3, 4})) << name;
        // The table key is the language and the code page in hexadecimal: 0409 for US English and
        // 04E4 for 1252.
        EXPECT_EQ(r->Strings.value("040904E4").value("CompanyName"), u"Kex Moor") << name;
    }
}

TEST(VersionResource, DamagedAndForeignFiles)
{
    kxtest::TempFolder folder;
    const QByteArray exe = ReadAll(QCoreApplication::applicationFilePath());
    ASSERT_GT(exe.size(), 4096);
    // The undamaged program must be readable first; otherwise the refusals below would prove
    // nothing about the damage.
    ASSERT_TRUE(ReadElfSection(QCoreApplication::applicationFilePath(), SectionName).has_value());

    struct Case { const char *name; QByteArray content; };
    // The second case holds valid resource text without an ELF file around it, and 64 bytes are
    // exactly a 64-bit ELF header with nothing behind it.
    QList<Case> cases = {
        {"empty.so", {}},
        {"text.so", "kxVersionInfo/1\nFileVersion=1.2.3.4\n"},
        {"magic-only.so", "\x7f" "ELF"},
        {"header-only.so", exe.left(64)},
        {"half.so", exe.left(exe.size() / 2)},
        {"all-but-last.so", exe.left(exe.size() - 1)},
    };
    // Section header table far beyond the end; a name table index out of range; a huge entry size.
    QByteArray farTable = exe;
    // 0x28 is the offset of the section header table in a 64-bit ELF header; 0x3E below is the
    // index of the name table and 0x3A the size of an entry. The patches assume a 64-bit
    // little-endian program.
    qToLittleEndian<quint64>(quint64(1) << 62, farTable.data() + 0x28);
    cases.append({"far-table.so", farTable});
    QByteArray badNames = exe;
    qToLittleEndian<quint16>(0xFFFF, badNames.data() + 0x3E);
    cases.append({"bad-names.so", badNames});
    QByteArray bigEntries = exe;
    qToLittleEndian<quint16>(0xFFFF, bigEntries.data() + 0x3A);
    cases.append({"big-entries.so", bigEntries});
    QByteArray bigEndian = exe;
    // Byte 5 states the byte order, and 2 means big-endian, so the unchanged little-endian fields
    // now read as wrong numbers.
    bigEndian[5] = 2;
    cases.append({"byte-order.so", bigEndian});

    // One object serves all the cases, so it must not keep results from the file before.
    TkxSystemInfo info;
    for (const Case &c : cases) {
        const QString path = folder.File(QLatin1String(c.name));
        kxtest::WriteFile(path, c.content);
        EXPECT_FALSE(ReadElfSection(path, SectionName).has_value()) << c.name;
        info.FileInfo()->SetFileName(path);
        EXPECT_EQ(info.FileInfo()->VersionInfo()->FileVersion(), u"") << c.name;
        // The size is reported even when no resource is found.
        EXPECT_EQ(info.FileInfo()->VersionInfo()->FileSize(), int(c.content.size())) << c.name;
    }
    // A folder, and a file that cannot be read.
    EXPECT_FALSE(ReadElfSection(folder.Path(), SectionName).has_value());
    EXPECT_FALSE(ReadElfSection(folder.File("missing.so"), SectionName).has_value());
    // A section larger than the reader accepts.
    EXPECT_FALSE(ReadElfSection(QCoreApplication::applicationFilePath(), SectionName, 8).has_value());
}

TEST(VersionResource, TextParser)
{
    EXPECT_FALSE(ParseVersionText("").has_value());
    EXPECT_FALSE(ParseVersionText("kxVersionInfo/2\nFileVersion=1.2.3.4").has_value());
    // Line ends are mixed on purpose, and lines without a key or without an equals sign must not
    // stop the parser.
    const auto r = ParseVersionText("kxVersionInfo/1\r\n"
                                    "FileVersion=1.70000.-3.x\r\n"
                                    "ProductVersion=9.8\n"
                                    "FileOS=0x40004\n"
                                    "FileType=banana\n"
                                    "no equals sign\n"
                                    "[040904e4]\n"
                                    "CompanyName=A\\\\B\\nC\n"
                                    "=empty key\n"
                                    "[0407\n"
                                    "Trailing=\\");
    ASSERT_TRUE(r.has_value());
    // Each bad part becomes 0 by itself: 70000 does not fit 16 bits, -3 is negative and x is no
    // number. The valid 1 is kept.
    EXPECT_EQ(r->FileVersion, (std::array<std::uint16_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(r->ProductVersion, (std::array<std::uint16_t, 4>{9, 8, 0, 0}));
    EXPECT_EQ(r->FileOS, 0x40004u);
    EXPECT_EQ(r->FileType, 0u);
    // The table name is stored in upper case. In the file the value reads A\\B\nC, whose escapes
    // become one backslash and a line feed.
    EXPECT_EQ(r->Strings.value("040904E4").value("CompanyName"), u"A\\B\nC");
    // "[0407" has no closing bracket and opens no table, so this key lands in the one before. A
    // lone backslash at the end is kept.
    EXPECT_EQ(r->Strings.value("040904E4").value("Trailing"), u"\\");
    EXPECT_EQ(r->Strings.size(), 1);
    // Text after the terminating zero is not part of the resource.
    const auto cut = ParseVersionText(QByteArray("kxVersionInfo/1\nFileType=1\n\0FileType=2\n", 40));
    ASSERT_TRUE(cut.has_value());
    // The explicit length of 40 takes in the bytes after the zero at index 27; a result of 2 would
    // mean that the parser had read past it.
    EXPECT_EQ(cut->FileType, 1u);
}

} // namespace
