// Modules the manager refuses before any of their code runs: modules in places another user could
// change, modules built for another runtime, and modules that are not the file their registration
// pins. All of them real modules, loaded (or not) as a host loads them.

#include "kxModuleChecks.h"
#include "kxModuleHost.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace kx;
using namespace kxtest;

namespace {

constexpr uid_t kOtherUser = 65534;  // "nobody": owns nothing of ours

// Joins the log's lines into one string, so that a check can look for a piece of text without
// knowing which line holds it or how many lines come before it.
QString LogText(const TkxPluginManager &manager)
{
    return manager.GetPluginEventLog()->Snapshot().join(QLatin1Char('\n'));
}

// Folders made by the tests are 0755 and files 0644, whatever the umask the tests run under.
void MakeFolder(const QString &folder)
{
    // Climbs until it meets a folder that exists, then makes the missing ones from the top down,
    // since mkdir makes only one level. A folder that exists already keeps its mode, so a test may
    // open up a folder and still make others beside it.
    const QFileInfo info(folder);
    if (info.isDir())
        return;
    MakeFolder(info.absolutePath());
    EXPECT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0755), 0) << folder.toStdString();
    // mkdir's mode is cut down by the umask: under 077 the 0755 asked for becomes 0700. chmod
    // ignores the umask and sets the mode exactly.
    EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0) << folder.toStdString();
}

// Makes the missing parent folders first. QFile::copy does not overwrite, so `to` must not exist
// yet. It uses EXPECT because gtest's ASSERT macros work only in functions that return void; after
// a failure it still returns the path.
QString Copy(const QString &from, const QString &to)
{
    MakeFolder(QFileInfo(to).absolutePath());
    EXPECT_TRUE(QFile::copy(from, to)) << to.toStdString();
    EXPECT_EQ(::chmod(QFile::encodeName(to).constData(), 0644), 0) << to.toStdString();
    return to;
}

// The ASSERT leaves only this helper, not its caller. A test that depends on the mode having
// changed has to ask HasFatalFailure itself, as ModulePlaces does.
void Mode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// lchown changes a symbolic link itself, where chown would follow it and change the target; the
// case with a link of another user depends on this. A group of -1 leaves the group as it is.
void Owner(const QString &path, uid_t uid)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), uid, gid_t(-1)), 0) << path.toStdString();
}

// The target is stored as it is written. A relative one is therefore resolved from the folder the
// link lies in, not from the working directory.
void Link(const QString &target, const QString &link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// Expects that the manager refused `reg`'s module, for `why`, with `text` in every place a host
// looks: the error it was given, the event log and the registration's diagnostics.
void ExpectRefused(const Host &host, const TkxPluginRegistration *reg, TkxModuleRefusal why, const QString &text)
{
    EXPECT_FALSE(reg->GetPackageLoaded());
    // Failing to start the plugin is not enough: the module's file must not be mapped into the
    // process either, as mapping it through the loader could already run its initialisers.
    EXPECT_FALSE(StillMapped(reg->FileName()));
    EXPECT_EQ(reg->Diagnostics().Refusal, why);
    // Looks for a part of the message, not the whole, so callers may pass a text that stops early,
    // such as one ending in "is owned by".
    EXPECT_TRUE(reg->Diagnostics().LastError.contains(text)) << reg->Diagnostics().LastError.toStdString();
    EXPECT_TRUE(LogText(host).contains(text)) << LogText(host).toStdString();
    EXPECT_TRUE(host.errors.join(QLatin1Char('\n')).contains(text)) << host.errors.join('\n').toStdString();
}

} // namespace

// ---- safe locations ------------------------------------------------------------------------------

struct PlaceCase {
    // Also becomes the last part of the gtest name, so it must be unique in the list and made of
    // letters, digits and underscores only.
    const char *name;
    bool needsRoot;  // makes files of another user
    // Places a copy of Base.bpl below `root` (the test's own folder) and returns the file to
    // register; sets `blamed` to what a refusal must name, and leaves it empty when the place is
    // safe.
    std::function<QString(const QString &root, QString &blamed)> place;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of PlaceCase.
// Without it, a failure would print the bytes of the struct.
void PrintTo(const PlaceCase &c, std::ostream *os) { *os << c.name; }

class ModulePlaces : public ::testing::TestWithParam<PlaceCase> {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so `place` never tries an lchown that
        // would fail for an ordinary user.
        if (GetParam().needsRoot && ::geteuid() != 0)
            GTEST_SKIP() << "only root can give a file to another user";
    }
};

const QString kBase = kSamples + QStringLiteral("Base.bpl");

// Runs each place through the same steps: build it, load the module, then let `blamed` decide
// which outcome is right. An empty `blamed` demands a running plugin, anything else a refusal that
// names exactly that file, folder or link.
TEST_P(ModulePlaces, AreLoadedOnlyWhenNoOtherUserCouldHaveChangedThem)
{
    TempFolder dir;
    QString blamed;
    // The folder "place" does not exist yet; the case creates it through Copy. Cases can thus
    // change its mode or owner without touching the temporary folder above it. It has no trailing
    // slash, so it can stand as it is in the expected messages.
    const QString file = GetParam().place(dir.Path() + QStringLiteral("place"), blamed);
    // A failed ASSERT in Mode, Owner or Link ends only that helper. Without this check the manager
    // would be judged on a place that was never set up as intended.
    if (HasFatalFailure())
        return;
    Host host({file}, /*ignoreErrors*/ true);
    QString error;
    // The result is not checked here, since both safe and unsafe places pass through this line;
    // the registration's state tells them apart below.
    host.LoadPackages(error);
    TkxPluginRegistration *reg = host.Reg(QStringLiteral("Base.bpl"));
    if (blamed.isEmpty()) {
        EXPECT_EQ(reg->GetPluginState(), psRunning) << LogText(host).toStdString();
        EXPECT_EQ(reg->Diagnostics().Refusal, TkxModuleRefusal::None);
        return;
    }
    // For the world-writable folder this expects: Module "<root>/Base.bpl" is in an unsafe
    // location: folder "<root>" is writable by every user. The two-argument form of arg replaces
    // both markers in one pass, so a percent sign in a path does no harm.
    ExpectRefused(host, reg, TkxModuleRefusal::UnsafeLocation,
                  QStringLiteral("Module \"%1\" is in an unsafe location: %2").arg(file, blamed));
    // Asking again refuses again.
    EXPECT_FALSE(host.LoadPlugin(reg->PluginID()));
    // The second attempt goes through LoadPlugin instead of LoadPackages, so the refusal must hold
    // on both ways in.
    EXPECT_FALSE(StillMapped(file));
}

INSTANTIATE_TEST_SUITE_P(TrustedModules, ModulePlaces, ::testing::Values(
    PlaceCase{"APrivateFolderBelowTheSystemsTemporaryFolder", false, [](const QString &root, QString &) {
        return Copy(kBase, root + "/Base.bpl");
    }},
    PlaceCase{"AWorldWritableFolder", false, [](const QString &root, QString &blamed) {
        // The copy has to come first: it creates `root` with mode 0755, and only then is there a
        // folder whose mode can be changed.
        const QString file = Copy(kBase, root + "/Base.bpl");
        Mode(root, 0777);
        blamed = QStringLiteral("folder \"%1\" is writable by every user").arg(root);
        return file;
    }},
    PlaceCase{"AGroupWritableFolder", false, [](const QString &root, QString &blamed) {
        const QString file = Copy(kBase, root + "/Base.bpl");
        // 0775 adds the write bit for the group but not for others, so the message must name the
        // group and not every user.
        Mode(root, 0775);
        blamed = QStringLiteral("folder \"%1\" is writable by its group").arg(root);
        return file;
    }},
    PlaceCase{"AFolderOfAnotherUser", true, [](const QString &root, QString &blamed) {
        const QString file = Copy(kBase, root + "/Base.bpl");
        Owner(root, kOtherUser);
        // Stops before the owner, so the check does not depend on how the message shows that user.
        blamed = QStringLiteral("folder \"%1\" is owned by").arg(root);
        return file;
    }},
    PlaceCase{"AFolderOfAnotherUserFurtherUp", true, [](const QString &root, QString &blamed) {
        // The folder holding the module and the one above it stay ours; only `root`, two levels
        // above "still", changes hands. The check must therefore walk up the path and not stop at
        // the module's own folder.
        const QString file = Copy(kBase, root + "/deeper/still/Base.bpl");
        Owner(root, kOtherUser);
        blamed = QStringLiteral("folder \"%1\" is owned by").arg(root);
        return file;
    }},
    PlaceCase{"AModuleOfAnotherUser", true, [](const QString &root, QString &blamed) {
        const QString file = Copy(kBase, root + "/Base.bpl");
        // The folder stays ours, so the file's owner is the only thing left to object to.
        Owner(file, kOtherUser);
        blamed = QStringLiteral("file \"%1\" is owned by").arg(file);
        return file;
    }},
    PlaceCase{"AModuleEveryUserMayWrite", false, [](const QString &root, QString &blamed) {
        const QString file = Copy(kBase, root + "/Base.bpl");
        Mode(file, 0666);
        blamed = QStringLiteral("file \"%1\" is writable by every user").arg(file);
        return file;
    }},
    PlaceCase{"ALinkIntoAWorldWritableFolder", false, [](const QString &root, QString &blamed) {
        Copy(kBase, root + "/open/Base.bpl");
        Mode(root + "/open", 0777);
        MakeFolder(root + "/safe");
        Link(root + "/open/Base.bpl", root + "/safe/Base.bpl");
        // The link and its folder are fine, so the refusal can only come from following the link.
        // The message names the link's path as the module but blames the folder of its target.
        blamed = QStringLiteral("folder \"%1/open\" is writable by every user").arg(root);
        return root + "/safe/Base.bpl";
    }},
    PlaceCase{"ARelativeLinkUpIntoAWorldWritableFolder", false, [](const QString &root, QString &blamed) {
        Copy(kBase, root + "/open/Base.bpl");
        Mode(root + "/open", 0777);
        MakeFolder(root + "/safe/inner");
        // Resolved from "safe/inner": the first ".." leads to "safe", the second to `root`, and
        // from there "open/Base.bpl" is the copy made above. Resolving it from any other folder
        // would miss the open one.
        Link("../../open/Base.bpl", root + "/safe/inner/Base.bpl");
        blamed = QStringLiteral("folder \"%1/open\" is writable by every user").arg(root);
        return root + "/safe/inner/Base.bpl";
    }},
    PlaceCase{"ALinkOfAnotherUser", true, [](const QString &root, QString &blamed) {
        Copy(kBase, root + "/real/Base.bpl");
        MakeFolder(root + "/safe");
        Link(root + "/real/Base.bpl", root + "/safe/Base.bpl");
        // Only the link changes owner. Its target and both folders stay ours, so the link itself
        // must be checked as well as what it points to, because its owner could point it
        // elsewhere.
        Owner(root + "/safe/Base.bpl", kOtherUser);
        blamed = QStringLiteral("link \"%1/safe/Base.bpl\" is owned by").arg(root);
        return root + "/safe/Base.bpl";
    }},
    PlaceCase{"ALinkToASafePlace", false, [](const QString &root, QString &) {
        // The counterpart of the cases above: a link is no reason for a refusal when both ends are
        // safe.
        Copy(kBase, root + "/real/Base.bpl");
        MakeFolder(root + "/safe");
        Link(root + "/real/Base.bpl", root + "/safe/Base.bpl");
        return root + "/safe/Base.bpl";
    }},
    // A sticky folder that every user may write to, as /tmp: others cannot replace what is ours.
    PlaceCase{"OwnModuleInAStickyWorldWritableFolder", false, [](const QString &root, QString &) {
        const QString file = Copy(kBase, root + "/Base.bpl");
        Mode(root, 01777);
        return file;
    }},
    PlaceCase{"AnotherUsersModuleInAStickyWorldWritableFolder", true, [](const QString &root, QString &blamed) {
        const QString file = Copy(kBase, root + "/Base.bpl");
        Mode(root, 01777);
        // The sticky bit keeps others from replacing files that are not theirs, but this file's
        // own owner may still rewrite it. The same folder mode that passes in the case before is
        // thus no help here.
        Owner(file, kOtherUser);
        blamed = QStringLiteral("file \"%1\" is owned by").arg(file);
        return file;
    }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TrustedModules, AllowingUnsafeLocationsLoadsWithAWarning)
{
    TempFolder dir;
    const QString file = Copy(kBase, dir.File(QStringLiteral("open/Base.bpl")));
    Mode(dir.File(QStringLiteral("open")), 0777);
    // Errors are not ignored here, so the empty error list below shows that the finding is
    // reported as a warning in the event log and not as an error.
    Host host({file});
    host.SetRequireSafeLocations(false);
    QString error;
    EXPECT_TRUE(host.LoadPackages(error)) << error.toStdString();
    EXPECT_EQ(host.Reg(QStringLiteral("Base.bpl"))->GetPluginState(), psRunning);
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_TRUE(LogText(host).contains(QStringLiteral("Warning: Module \"%1\" is in an unsafe location: folder \"%2\" is "
                                                      "writable by every user; it is loaded, as unsafe locations are allowed")
                                           .arg(file, dir.File(QStringLiteral("open")))))
        << LogText(host).toStdString();
}

// ---- the runtime a module was built for ------------------------------------------------------------

TEST(TrustedModules, ModulesRecordTheRuntimeTheyWereBuiltFor)
{
    for (const char *module : {"Base.bpl", "Calc.dll"}) {
        const auto record = kxReadRuntimeRecord(kSamples + QLatin1String(module));
        ASSERT_TRUE(record.has_value()) << module;
        EXPECT_EQ(record->Version, kxHostRuntime().Version) << module;
        EXPECT_EQ(record->Abi, kxHostRuntime().Abi) << module;
    }
    // A file without a record gives an empty optional, not a record with empty fields.
    // HandMade.bpl is a loadable module all the same, as a later test shows.
    EXPECT_FALSE(kxReadRuntimeRecord(kFixtures + QStringLiteral("HandMade.bpl")).has_value());
    EXPECT_FALSE(kxReadRuntimeRecord(kFixtures + QStringLiteral("NotAModule.bpl")).has_value());
}

struct RecordCase {
    const char *module;
    const char *builtFor;  // as the refusal shows it; "" when it is the host's own
    const char *abi;       // the module's tag; "" when it is the host's own
};

void PrintTo(const RecordCase &c, std::ostream *os) { *os << c.module; }

class ForeignRuntimes : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ForeignRuntimes, AreRefusedBeforeTheModuleIsLoaded)
{
    const QString file = kFixtures + QLatin1String(GetParam().module);
    Host host({file}, /*ignoreErrors*/ true);
    QString error;
    EXPECT_FALSE(host.LoadPackages(error));
    const TkxRuntimeRecord self = kxHostRuntime();
    // Keeps major and minor only: "1.4.2" becomes "1.4". The patch number does not decide whether
    // a module fits, and the message leaves it out.
    const QString shown = self.Version.section(QLatin1Char('.'), 0, 1);
    // Tests the first character, so an empty string in the case stands for the host's own value.
    // The expected text then follows the host's version without an edit here.
    const QString builtFor = *GetParam().builtFor ? QString::fromLatin1(GetParam().builtFor) : shown;
    const QString abi = *GetParam().abi ? QString::fromLatin1(GetParam().abi) : self.Abi;
    QString text = QStringLiteral("Module \"%1\" was built for kx %2 (abi %3), this host runs kx %4")
                       .arg(file, builtFor, abi, shown);
    // The host's tag is added only when the tags differ. For a wrong version the message ends
    // after the host's version; for BuiltForOtherAbi.bpl both tags are shown.
    if (abi != self.Abi)
        text += QStringLiteral(" (abi %1)").arg(self.Abi);
    ExpectRefused(host, host.Reg(ExtractFileName(file)), TkxModuleRefusal::Incompatible, text);
    EXPECT_TRUE(host.created.isEmpty());
}

// The test names are the module names without their extension, so a module may appear only once in
// this list, even if the extensions differ.
INSTANTIATE_TEST_SUITE_P(TrustedModules, ForeignRuntimes, ::testing::Values(
    RecordCase{"BuiltForOlderMajor.bpl", KX_OLDER_MAJOR_SHOWN, ""},
    RecordCase{"BuiltForNewerMajor.bpl", KX_NEWER_MAJOR_SHOWN, ""},
    RecordCase{"BuiltForNewerMinor.bpl", KX_NEWER_MINOR_SHOWN, ""},
    RecordCase{"BuiltForNewerMinorLib.dll", KX_NEWER_MINOR_SHOWN, ""},
    RecordCase{"BuiltForOtherAbi.bpl", "", "x86_64-libstdc++0-qt5"}),
    [](const auto &info) { return ChangeFileExt(QString::fromLatin1(info.param.module), QString()).toStdString(); });

TEST(TrustedModules, AModuleWithoutARecordLoadsWithANote)
{
    const QString file = kFixtures + QStringLiteral("HandMade.bpl");
    Host host({file});
    QString error;
    EXPECT_TRUE(host.LoadPackages(error)) << error.toStdString();
    EXPECT_EQ(host.Reg(QStringLiteral("HandMade.bpl"))->GetPluginState(), psRunning);
    EXPECT_TRUE(LogText(host).contains(QStringLiteral("Module \"%1\" records no runtime it was built for").arg(file)))
        << LogText(host).toStdString();
}

struct MatchCase {
    const char *name;
    TkxRuntimeRecord module;
    TkxRuntimeRecord host;
    const char *mismatch;  // "" when the module may run
};

void PrintTo(const MatchCase &c, std::ostream *os) { *os << c.name; }

class RuntimeMatch : public ::testing::TestWithParam<MatchCase> {};

// Compares plain records without any module file, so versions can be tried that no fixture was
// built for. In Qt a null string equals an empty one, so either counts as "no mismatch".
TEST_P(RuntimeMatch, SameMajorNoNewerMinorSameAbi)
{
    EXPECT_EQ(kxRuntimeMismatch(GetParam().module, GetParam().host), QString::fromUtf8(GetParam().mismatch));
}

// The major must be equal, so both 0.9 and 2.0 fail on a 1.4 host. Within a major the module's
// minor may not exceed the host's: 1.2.9 passes on 1.4.0, 1.5.0 does not. The patch is ignored, so
// 1.4.7 passes on 1.4.0. A version that is no number is refused and shown as it stands.
INSTANTIATE_TEST_SUITE_P(TrustedModules, RuntimeMatch, ::testing::Values(
    MatchCase{"TheSame", {"1.4.2", "t"}, {"1.4.2", "t"}, ""},
    MatchCase{"AnOlderMinor", {"1.2.9", "t"}, {"1.4.0", "t"}, ""},
    MatchCase{"ANewerPatch", {"1.4.7", "t"}, {"1.4.0", "t"}, ""},
    MatchCase{"ANewerMinor", {"1.5.0", "t"}, {"1.4.0", "t"}, "built for kx 1.5 (abi t), this host runs kx 1.4"},
    MatchCase{"AnOlderMajor", {"0.9.0", "t"}, {"1.4.0", "t"}, "built for kx 0.9 (abi t), this host runs kx 1.4"},
    MatchCase{"ANewerMajor", {"2.0.0", "t"}, {"1.4.0", "t"}, "built for kx 2.0 (abi t), this host runs kx 1.4"},
    MatchCase{"AnotherAbi", {"1.4.0", "a"}, {"1.4.0", "b"}, "built for kx 1.4 (abi a), this host runs kx 1.4 (abi b)"},
    MatchCase{"ANonsenseVersion", {"one", "t"}, {"1.4.0", "t"}, "built for kx one (abi t), this host runs kx 1.4"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TrustedModules, TheRecordIsReadFromTheFixedValuesOnly)
{
    EXPECT_FALSE(kxParseRuntimeRecord("kxVersionInfo/1\nKxRuntime=1.0.0\n").has_value());  // no tag
    EXPECT_FALSE(kxParseRuntimeRecord("KxRuntime=1.0.0\nKxAbi=t\n").has_value());           // no magic line
    // A string table's texts are the author's, never the record.
    EXPECT_FALSE(kxParseRuntimeRecord("kxVersionInfo/1\n[040904E4]\nKxRuntime=1.0.0\nKxAbi=t\n").has_value());
    // With CRLF line ends the carriage return must not become part of a value: the version has to
    // be "1.2.3" exactly. A section that follows the two values does not spoil them.
    const auto record = kxParseRuntimeRecord("kxVersionInfo/1\r\nKxRuntime=1.2.3\r\nKxAbi=t\r\n[040904E4]\n");
    // Must be an ASSERT, as reading through an empty optional below would be undefined behaviour.
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->Version, "1.2.3");
    EXPECT_EQ(record->Abi, "t");
}

// ---- pinned modules ------------------------------------------------------------------------------

TEST(TrustedModules, APinnedModuleLoadsThroughTheFileItHashed)
{
    TempFolder dir;
    const QString file = Copy(kBase, dir.File(QStringLiteral("Base.bpl")));
    Host host({file});
    TkxPluginRegistration *reg = host.Reg(QStringLiteral("Base.bpl"));
    // The upper-case pin is compared with a hash of the file, so the comparison must ignore case.
    // It has to be set before LoadPackages, which does the checking.
    reg->SetModuleSha256(kxModuleSha256(file).toUpper());  // either case
    QString error;
    EXPECT_TRUE(host.LoadPackages(error)) << error.toStdString();
    EXPECT_EQ(reg->GetPluginState(), psRunning);
    EXPECT_TRUE(StillMapped(file));  // the same module by its path, too
    EXPECT_TRUE(host.UnLoadPackages(error));
    // Unloading must release the mapping of a pinned module too, although it was not opened by its
    // path.
    EXPECT_FALSE(StillMapped(file));
}

TEST(TrustedModules, APinnedModuleSwappedAfterRegistrationIsRefused)
{
    TempFolder dir;
    const QString file = Copy(kBase, dir.File(QStringLiteral("Base.bpl")));
    // Taken before the swap, so it is the hash of Base. The hash computed for the expected message
    // further down is read from the same path afterwards and is that of Hello.
    const QString pin = kxModuleSha256(file);
    Host host({file}, /*ignoreErrors*/ true);
    TkxPluginRegistration *reg = host.Reg(QStringLiteral("Base.bpl"));
    reg->SetModuleSha256(pin);
    // Another module takes the file's place, as an update or an intruder would put it there.
    const QString other = Copy(kSamples + QStringLiteral("Hello.bpl"), dir.File(QStringLiteral("new.bpl")));
    // rename puts the new file at the path in one step. Both names lie in the same folder, as
    // rename does not work across file systems.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
    QString error;
    EXPECT_FALSE(host.LoadPackages(error));
    ExpectRefused(host, reg, TkxModuleRefusal::PinMismatch,
                  QStringLiteral("Module \"%1\" does not match its pinned SHA-256: pinned %2, the file has %3")
                      .arg(file, pin, kxModuleSha256(file)));
    EXPECT_TRUE(host.created.isEmpty());
}

// The module is opened once: what is hashed is what is loaded, whatever the path names by the time
// the system's loader runs. A module without a runtime record is noted in the event log between
// the two, which is where this test swaps the file.
TEST(TrustedModules, APinnedModuleSwappedBetweenTheCheckAndTheLoadIsTheOneHashed)
{
    TempFolder dir;
    const QString file = Copy(kFixtures + QStringLiteral("HandMade.bpl"), dir.File(QStringLiteral("HandMade.bpl")));
    const QString intruder = Copy(kBase, dir.File(QStringLiteral("intruder.bpl")));
    Host host({file});
    TkxPluginRegistration *reg = host.Reg(QStringLiteral("HandMade.bpl"));
    reg->SetModuleSha256(kxModuleSha256(file));
    bool swapped = false;
    host.OnEventLogMessage = [&](TObject *, const QString &, const QString &message) {
        // Swaps only once. A second matching message would otherwise try to rename a file that is
        // already gone and set `swapped` back to false.
        if (!swapped && message.contains(QStringLiteral("records no runtime")))
            swapped = ::rename(QFile::encodeName(intruder).constData(), QFile::encodeName(file).constData()) == 0;
    };
    QString error;
    EXPECT_TRUE(host.LoadPackages(error)) << error.toStdString();
    // Without a swap the checks below would pass and prove nothing.
    ASSERT_TRUE(swapped);
    EXPECT_EQ(reg->PluginID(), QStringLiteral("{F1A00000-0000-0000-0000-0000000000F0}"));  // HandMade's plugin
    EXPECT_EQ(reg->GetPluginState(), psRunning);
    EXPECT_FALSE(StillMapped(file));  // the file at the path now is Base: never loaded
}

// The loader knows a pinned module by its descriptor's name ("/proc/self/fd/N"); a module that
// names itself after its own file finds the file through that link.
TEST(TrustedModules, APinnedModuleThatNamesItselfAfterItsFileFindsItsFile)
{
    TempFolder dir;
    // The copy gets a name of its own, so the ID expected below can only come from this file's
    // name and not from the fixture's original name or a descriptor number.
    const QString file = Copy(kFixtures + QStringLiteral("TwinA.bpl"), dir.File(QStringLiteral("TwinPinned.bpl")));
    Host host({file});
    TkxPluginRegistration *reg = host.Reg(QStringLiteral("TwinPinned.bpl"));
    reg->SetModuleSha256(kxModuleSha256(file));
    QString error;
    EXPECT_TRUE(host.LoadPackages(error)) << error.toStdString();
    EXPECT_EQ(reg->PluginID(), QStringLiteral("{TWIN-TwinPinned}"));
}

TEST(TrustedModules, APinThatIsNoHashOfTheFileIsAMismatch)
{
    TempFolder dir;
    const QString file = Copy(kBase, dir.File(QStringLiteral("Base.bpl")));
    // A malformed pin must not be taken for a missing one: it refuses the module just as a
    // well-formed hash of another file does.
    for (const char *pin : {"not a hash", "00", "sha256:0000"}) {
        Host host({file}, /*ignoreErrors*/ true);
        TkxPluginRegistration *reg = host.Reg(QStringLiteral("Base.bpl"));
        reg->SetModuleSha256(QString::fromLatin1(pin));
        QString error;
        EXPECT_FALSE(host.LoadPackages(error)) << pin;
        EXPECT_EQ(reg->Diagnostics().Refusal, TkxModuleRefusal::PinMismatch) << pin;
        EXPECT_FALSE(StillMapped(file)) << pin;
    }
}

TEST(TrustedModules, ThePinIsAPublishedPropertyOfTheRegistration)
{
    TkxPluginManager source, target;
    TkxPluginRegistration *reg = source.RegisteredPlugins()->Add();
    reg->SetFileName(kBase);
    EXPECT_FALSE(reg->IsModuleSha256Stored());
    reg->SetModuleSha256(QStringLiteral("ab"));
    EXPECT_TRUE(reg->IsModuleSha256Stored());
    EXPECT_EQ(reg->property("ModuleSha256").toString(), QStringLiteral("ab"));
    TkxPluginRegistration *copy = target.RegisteredPlugins()->Add();
    // Copies between registrations of two different managers, so the pin must travel with the
    // registration's properties and not stay with the manager.
    copy->Assign(reg);
    EXPECT_EQ(copy->ModuleSha256(), QStringLiteral("ab"));
}
