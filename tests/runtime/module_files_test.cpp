// Module files that are not what their registration says: the other kind of module, files cut
// short, empty or foreign files, with load errors raised or ignored.

#include "kxModuleHost.h"
#include "kxPlugin.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>

#include <elf.h>
#include <sys/stat.h>
#include <link.h>

using namespace kx;
using namespace kxtest;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

QString LogText(const TkxPluginManager &manager)
{
    return manager.GetPluginEventLog()->Snapshot().join(QLatin1Char('\n'));
}

// Places to cut a real module: inside the ELF header, inside the program headers, in the middle
// of every loadable segment, and one byte short of the end of the last one.
std::vector<qsizetype> CutOffsets(const QByteArray &module)
{
    const auto *header = reinterpret_cast<const ElfW(Ehdr) *>(module.constData());
    const auto *segments = reinterpret_cast<const ElfW(Phdr) *>(module.constData() + header->e_phoff);
    std::vector<qsizetype> cuts{0, 10, qsizetype(header->e_phoff + sizeof(ElfW(Phdr)) / 2)};
    qsizetype lastEnd = 0;
    for (int i = 0; i < header->e_phnum; ++i) {
        if (segments[i].p_type != PT_LOAD)
            continue;
        cuts.push_back(qsizetype(segments[i].p_offset + segments[i].p_filesz / 2));
        lastEnd = std::max(lastEnd, qsizetype(segments[i].p_offset + segments[i].p_filesz));
    }
    cuts.push_back(lastEnd - 1);
    return cuts;
}

} // namespace

// ---- a module of the other kind ------------------------------------------------------------------

struct KindCase {
    const char *name;
    const char *module;    // a sample module
    const char *copyAs;    // its copy, whose extension gives the other kind
    const char *error;
};

void PrintTo(const KindCase &c, std::ostream *os) { *os << c.name; }

class WrongKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(WrongKind, IsRefusedUnloadedAndNeverCreated)
{
    TempFolder dir;
    const QString file = dir.File(QString::fromLatin1(GetParam().copyAs));
    ASSERT_TRUE(QFile::copy(kSamples + QString::fromLatin1(GetParam().module), file));
    Host host({file}, /*ignoreErrors*/ true);
    TkxPluginRegistration *reg = host.Reg(ExtractFileName(file));
    EXPECT_THROW(reg->LoadPackage(), EkxLoadPluginException);
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].contains(QString::fromLatin1(GetParam().error))) << host.errors[0].toStdString();
    EXPECT_FALSE(reg->GetPackageLoaded());
    EXPECT_FALSE(StillMapped(file));
    // Asking again refuses again; nothing the module makes is ever misread.
    EXPECT_FALSE(host.LoadPlugin(reg->PluginID()));
    EXPECT_FALSE(reg->GetPluginLoaded());
    EXPECT_FALSE(StillMapped(file));
}

INSTANTIATE_TEST_SUITE_P(ModuleFiles, WrongKind, ::testing::Values(
    KindCase{"LibraryRegisteredAsPackage", "Calc.dll", "Calc.bpl",
             "is a library module but is registered as a package module"},
    KindCase{"PackageRegisteredAsLibrary", "Base.bpl", "Base.dll",
             "is a package module but is registered as a library module"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- a module cut short ----------------------------------------------------------------------

TEST(ModuleFiles, ATruncatedModuleIsRefusedBeforeItIsMapped)
{
    for (const char *sample : {"Base.bpl", "Calc.dll"}) {
        const QByteArray module = ReadAll(kSamples + QString::fromLatin1(sample));
        for (const qsizetype cut : CutOffsets(module)) {
            SCOPED_TRACE(std::string(sample) + " cut at " + std::to_string(cut));
            TempFolder dir;
            const QString file = dir.File(QString::fromLatin1(sample));
            WriteFile(file, module.left(cut));
            Host host({file}, /*ignoreErrors*/ true);
            QString error;
            EXPECT_FALSE(host.LoadPackages(error));
            EXPECT_FALSE(host.Reg(QString::fromLatin1(sample))->GetPackageLoaded());
            const QString reason = cut < qsizetype(sizeof(ElfW(Ehdr))) ? QStringLiteral(": file too short")
                                                                       : QStringLiteral(": file is truncated");
            EXPECT_TRUE(LogText(host).contains(file + reason)) << LogText(host).toStdString();
        }
        // The check refuses nothing that is whole.
        TempFolder dir;
        const QString file = dir.File(QString::fromLatin1(sample));
        WriteFile(file, module);
        Host host({file});
        QString error;
        EXPECT_TRUE(host.LoadPackages(error)) << error.toStdString();
        EXPECT_TRUE(host.Reg(QString::fromLatin1(sample))->GetPluginLoaded());
    }
}

// ---- not a file at all -------------------------------------------------------------------------

// A folder or a FIFO under a module's name is refused with a clear reason; opening the FIFO to
// read its header would block the host for good.
TEST(ModuleFiles, SomethingThatIsNoRegularFileIsRefused)
{
    for (const char *name : {"Plain.bpl", "Plain.dll"}) {
        for (const bool fifo : {false, true}) {
            SCOPED_TRACE(std::string(name) + (fifo ? " as a FIFO" : " as a folder"));
            TempFolder dir;
            const QString file = dir.File(QString::fromLatin1(name));
            if (fifo)
                ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
            else
                ASSERT_TRUE(QDir().mkdir(file));
            Host host({file}, /*ignoreErrors*/ true);
            QString error;
            EXPECT_FALSE(host.LoadPackages(error));
            EXPECT_FALSE(host.Reg(QString::fromLatin1(name))->GetPackageLoaded());
            const QString reason = fifo ? file + QStringLiteral(": not a regular file")
                                        : QStringLiteral("File \"%1\" not found").arg(file);
            EXPECT_TRUE(LogText(host).contains(reason)) << LogText(host).toStdString();
        }
    }
}

// ---- bad modules while load errors are ignored --------------------------------------------------

struct IgnoreCase {
    const char *name;
    bool fromFolder;   // registered by reading a folder store, or by a designer
    bool byHook;       // ignored by an OnError hook that clears aRaise, or by the setting
};

void PrintTo(const IgnoreCase &c, std::ostream *os) { *os << c.name; }

class IgnoredLoadErrors : public ::testing::TestWithParam<IgnoreCase> {};

TEST_P(IgnoredLoadErrors, OneBadModuleDoesNotStopTheOthers)
{
    TempFolder dir;
    // Bad modules sort first, so they come first in the folder and in the registrations.
    const QByteArray base = ReadAll(kSamples + "Base.bpl");
    WriteFile(dir.File(QStringLiteral("A_Empty.bpl")), QByteArray());
    WriteFile(dir.File(QStringLiteral("A_Foreign.bpl")), ReadAll(kFixtures + "NotAModule.bpl"));
    WriteFile(dir.File(QStringLiteral("A_Truncated.bpl")), base.left(CutOffsets(base)[3]));  // in a segment
    for (const char *good : {"Base.bpl", "Hello.bpl", "Calc.dll"})
        ASSERT_TRUE(QFile::copy(kSamples + good, dir.File(QString::fromLatin1(good))));
    ASSERT_TRUE(QFile::copy(kSamples + "Calc.plg", dir.File(QStringLiteral("Calc.plg"))));
    const QStringList files = QDir(dir.Path()).entryList({QStringLiteral("*.bpl"), QStringLiteral("*.dll")},
                                                        QDir::Files, QDir::Name);

    Host host(GetParam().fromFolder ? QStringList() : [&] {
        QStringList paths;
        for (const QString &name : files)
            paths.append(dir.File(name));
        return paths;
    }());
    if (GetParam().fromFolder) {
        host.PluginInitSettings()->SetConfigType(cfgFolder);
        host.PluginInitSettings()->SetDefaultPluginLocation(dir.Path() + "*.bpl;*.dll");
    }
    if (GetParam().byHook)
        host.OnError = [&](TObject *, const std::exception &, const QString &text, bool &aRaise) {
            host.errors.append(text);
            aRaise = false;
        };
    else
        host.PluginInitSettings()->SetIgnorePluginLoadError(true);

    EXPECT_NO_THROW(host.Loaded());
    for (const char *good : {"Base.bpl", "Hello.bpl", "Calc.dll"}) {
        ASSERT_TRUE(host.Reg(QString::fromLatin1(good))) << good;
        EXPECT_EQ(host.Reg(QString::fromLatin1(good))->GetPluginState(), psRunning) << good;
    }
    EXPECT_FALSE(host.errors.isEmpty());
    for (const char *bad : {"A_Empty.bpl", "A_Foreign.bpl", "A_Truncated.bpl"}) {
        ASSERT_TRUE(host.Reg(QString::fromLatin1(bad))) << bad;  // registered, though it cannot load
        EXPECT_FALSE(host.Reg(QString::fromLatin1(bad))->GetPackageLoaded()) << bad;
        EXPECT_TRUE(LogText(host).contains(dir.File(QString::fromLatin1(bad)) + " could not be loaded")) << bad;
    }
}

INSTANTIATE_TEST_SUITE_P(ModuleFiles, IgnoredLoadErrors, ::testing::Values(
    IgnoreCase{"DesignerListIgnoredBySetting", false, false},
    IgnoreCase{"DesignerListIgnoredByHook", false, true},
    IgnoreCase{"FolderStoreIgnoredBySetting", true, false},
    IgnoreCase{"FolderStoreIgnoredByHook", true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ModuleFiles, WithoutIgnoringAModuleThatFailsStillStopsTheLoading)
{
    TempFolder dir;
    WriteFile(dir.File(QStringLiteral("Empty.bpl")), QByteArray());
    Host host({kSamples + "Base.bpl", dir.File(QStringLiteral("Empty.bpl")), kSamples + "Hello.bpl"});
    QString error;
    EXPECT_THROW(host.LoadPackages(error), EPackageError);
    EXPECT_TRUE(host.Reg(QStringLiteral("Base.bpl"))->GetPackageLoaded());
    EXPECT_FALSE(host.Reg(QStringLiteral("Hello.bpl"))->GetPackageLoaded());
    EXPECT_TRUE(host.created.isEmpty());
}
