// What a host learns per plugin: the time each loading step took and why the last one failed;
// and the crash guard, which leaves out of the next start-up a plugin that took the host down.

#include "kxFaultyFolder.h"
#include "kxModuleHost.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx;
using namespace kxtest;

namespace {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(m_name); }

private:
    const char *m_name;
};

} // namespace

TEST(PluginDiagnostics, EachRegistrationKeepsItsStepTimesAndLastError)
{
    TempFolder dir;
    QFile::copy(kFixtures + "NotAModule.bpl", dir.File(QStringLiteral("Broken.dll")));
    Host host({kSamples + "Base.bpl", kFixtures + "Throwing.bpl", kFixtures + "StartFails.bpl",
               kFixtures + "Gone.bpl", dir.File(QStringLiteral("Broken.dll"))},
              /*ignoreErrors*/ true);
    {
        ScopedEnv startFails("KX_START_FAILS", "raise");
        host.Loaded();
    }
    struct Expected {
        const char *file;
        bool loaded, created, started;  // whether the step ran (and so has a time)
        const char *error;              // what the last error contains; "" for none
    };
    const Expected cases[] = {
        {"Base.bpl", true, true, true, ""},
        {"Throwing.bpl", true, true, false, "the plugin cannot start up here"},
        {"StartFails.bpl", true, true, true, "Plugin did not start: cannot start in this place"},
        {"Gone.bpl", false, false, false, "kxPLUGIN ERROR: File \""},
        {"Broken.dll", true, false, false, "could not be loaded: "},
    };
    for (const Expected &c : cases) {
        const TkxPluginDiagnostics &d = host.Reg(QString::fromLatin1(c.file))->Diagnostics();
        EXPECT_EQ(d.LoadModuleNs >= 0, c.loaded) << c.file;
        EXPECT_EQ(d.CreateNs >= 0, c.created) << c.file;
        EXPECT_EQ(d.StartNs >= 0, c.started) << c.file;
        if (*c.error)
            EXPECT_TRUE(d.LastError.contains(QString::fromUtf8(c.error))) << c.file << ": " << d.LastError.toStdString();
        else
            EXPECT_TRUE(d.LastError.isEmpty()) << c.file << ": " << d.LastError.toStdString();
    }
    // A step that succeeds later clears the error.
    TkxPluginRegistration *startFails = host.Reg(QStringLiteral("StartFails.bpl"));
    EXPECT_EQ(startFails->GetPluginState(), psStopped);
    host.StartPlugin(startFails->PluginID());
    EXPECT_EQ(startFails->GetPluginState(), psRunning);
    EXPECT_TRUE(startFails->Diagnostics().LastError.isEmpty());
}

// A host dies in a plugin's start handler with the crash guard on. Its next start-up is told which
// plugin it was, leaves that plugin out and starts the others; the start-up after that tries it
// again.
TEST(CrashGuard, APluginThatKilledTheHostIsLeftOutOfTheNextStartUpOnce)
{
    TempFolder dir;
    const QString note = dir.File(QStringLiteral("host.crashguard"));
    const QStringList files = {kSamples + "Base.bpl", kFixtures + "StartFails.bpl", kSamples + "Hello.bpl"};
    auto startUp = [&](Host &host) {
        host.SetCrashGuard(true);
        host.SetCrashGuardFile(note);
        host.Loaded();
    };
    // The host runs in a child process (forked: it shares this test's folder).
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            qputenv("KX_START_FAILS", "abort");
            Host host(files);
            startUp(host);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGABRT), "");
    GTEST_FLAG_SET(death_test_style, style);
    ASSERT_TRUE(QFile::exists(note));

    {
        Host host(files);
        QStringList told;
        host.OnPluginCrashed = [&](TObject *, const QString &file, const QString &step, bool &skip) {
            EXPECT_TRUE(skip);
            told.append(ExtractFileName(file) + QLatin1Char(':') + step);
        };
        startUp(host);
        EXPECT_EQ(told, QStringList{QStringLiteral("StartFails.bpl:starting")});
        TkxPluginRegistration *crashed = host.Reg(QStringLiteral("StartFails.bpl"));
        EXPECT_FALSE(crashed->GetPackageLoaded());
        EXPECT_TRUE(crashed->Diagnostics().LastError.startsWith(QStringLiteral("Left out of this start-up")));
        EXPECT_EQ(host.Reg(QStringLiteral("Base.bpl"))->GetPluginState(), psRunning);
        EXPECT_EQ(host.Reg(QStringLiteral("Hello.bpl"))->GetPluginState(), psRunning);
        const QStringList log = host.GetPluginEventLog()->Snapshot();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString &line) {
            return line.contains(QStringLiteral("StartFails.bpl took the process down last time while starting"));
        })) << log.join(QLatin1Char('\n')).toStdString();
        // Every step that returned took its note away again.
        EXPECT_FALSE(QFile::exists(note));
        // Left out of the start-up only: the host can still load it now.
        EXPECT_TRUE(host.LoadPlugin(crashed->PluginID()));
    }
    {
        Host host(files);
        startUp(host);
        EXPECT_EQ(host.Reg(QStringLiteral("StartFails.bpl"))->GetPluginState(), psRunning);
    }
}

// The host decides: a handler that clears aSkip has the plugin loaded as usual.
TEST(CrashGuard, TheHostMayLoadThePluginAllTheSame)
{
    TempFolder dir;
    const QString note = dir.File(QStringLiteral("host.crashguard"));
    WriteFile(note, "step=creating\nfile=" + (kFixtures + "StartFails.bpl").toUtf8() + "\n");
    Host host({kFixtures + "StartFails.bpl"});
    host.SetCrashGuard(true);
    host.SetCrashGuardFile(note);
    host.OnPluginCrashed = [](TObject *, const QString &, const QString &, bool &skip) { skip = false; };
    host.Loaded();
    EXPECT_EQ(host.Reg(QStringLiteral("StartFails.bpl"))->GetPluginState(), psRunning);
    EXPECT_FALSE(QFile::exists(note));
}

// ---- what stands at the note's path -------------------------------------------------------------

namespace {

struct NoteCase {
    const char *name;
    // Plants something at `note` (beside it: `victim`, a file of the user's); returns why it
    // cannot be done here, or nothing.
    QString (*plant)(const QString &note, const QString &victim);
    const char *logged;  // what the event log says
};

QString PlantLink(const QString &to, const QString &note)
{
    return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(note).constData()) == 0
               ? QString()
               : QStringLiteral("no symlink");
}

const NoteCase kNoteCases[] = {
    {"LinkToAFile", [](const QString &note, const QString &victim) { return PlantLink(victim, note); },
     "note %1 cannot be written: a symbolic link"},
    {"DanglingLink",
     [](const QString &note, const QString &victim) { return PlantLink(victim + QStringLiteral(".new"), note); },
     "note %1 cannot be written: a symbolic link"},
    {"Fifo",
     [](const QString &note, const QString &) {
         return ::mkfifo(QFile::encodeName(note).constData(), 0600) == 0 ? QString() : QStringLiteral("no FIFO");
     },
     "note %1 cannot be written: not a regular file"},
    {"Folder", [](const QString &note, const QString &) { return QDir().mkdir(note) ? QString() : QStringLiteral("no"); },
     "note %1 cannot be written: not a regular file"},
};

void PrintTo(const NoteCase &c, std::ostream *os) { *os << c.name; }

// Starts two plugins with the crash guard noting in `note`, which it cannot: the start-up goes on,
// and the event log says so in exactly one line containing `logged`.
void StartUpWithoutGuard(const QString &note, const QString &logged)
{
    Host host({kSamples + "Base.bpl", kSamples + "Hello.bpl"});
    host.SetCrashGuard(true);
    host.SetCrashGuardFile(note);
    host.Loaded();
    EXPECT_EQ(host.Reg(QStringLiteral("Hello.bpl"))->GetPluginState(), psRunning);
    const QStringList log = host.GetPluginEventLog()->Snapshot();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const QString &line) { return line.contains(logged); }), 1)
        << log.join(QLatin1Char('\n')).toStdString();
}

class CrashNoteTargets : public ::testing::TestWithParam<NoteCase> {};

} // namespace


// The guard never writes through what stands at its note's path nor waits on it; start-up goes
// on without the guard, and the event log says why.
TEST_P(CrashNoteTargets, AreLeftAloneAndTheLogSaysTheGuardIsOff)
{
    TempFolder dir;
    const QString victim = dir.File(QStringLiteral("victim.txt"));
    WriteFile(victim, "the user's own");
    const QString folder = dir.File(QStringLiteral("guard"));
    QDir().mkpath(folder);
    const QString note = folder + QStringLiteral("/host.crashguard");
    const QString unusable = GetParam().plant(note, victim);
    if (!unusable.isEmpty())
        GTEST_SKIP() << unusable.toStdString();
    struct stat before {};
    const bool planted = ::lstat(QFile::encodeName(note).constData(), &before) == 0;
    StartUpWithoutGuard(note, QString::fromLatin1(GetParam().logged).arg(note));
    QFile in(victim);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), "the user's own");
    EXPECT_FALSE(QFileInfo::exists(victim + QStringLiteral(".new")));
    struct stat after {};
    EXPECT_EQ(::lstat(QFile::encodeName(note).constData(), &after) == 0, planted);
    if (planted) {
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System), QStringList())
        << "a temporary was left";
}

INSTANTIATE_TEST_SUITE_P(CrashGuard, CrashNoteTargets, ::testing::ValuesIn(kNoteCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A note that something else replaced by a link or a FIFO since the last start is neither
// followed, waited for nor removed.
TEST(CrashGuard, ANoteThatIsNotARegularFileIsNotRead)
{
    TempFolder dir;
    const QString note = dir.File(QStringLiteral("host.crashguard"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(note).constData(), 0600), 0);
    Host host({kSamples + "Base.bpl"});
    host.SetCrashGuard(true);
    host.SetCrashGuardFile(note);
    host.Loaded();
    const QStringList log = host.GetPluginEventLog()->Snapshot();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString &line) {
        return line.contains(QStringLiteral("The crash guard cannot read its note %1: not a regular file").arg(note));
    })) << log.join(QLatin1Char('\n')).toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(note).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// On a full or a read-only disk the guard cannot work: start-up goes on, and the log says why.
class CrashNoteDisk : public ::testing::TestWithParam<DiskFault> {};

TEST_P(CrashNoteDisk, ThatCannotHoldTheNoteTurnsTheGuardOffWithALine)
{
    FaultyFolder disk(GetParam());
    if (!disk.Unusable().isEmpty())
        GTEST_SKIP() << disk.Unusable().toStdString();
    if (GetParam() == DiskFault::Full && !disk.Mounted())
        GTEST_SKIP() << "a full disk in this process needs the right to mount a tmpfs";
    disk.Break();
    const QString note = disk.Path() + QStringLiteral("host.crashguard");
    StartUpWithoutGuard(note, QStringLiteral("The crash guard is not working: its note %1 cannot be written: ").arg(note));
    EXPECT_EQ(disk.HiddenFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(CrashGuard, CrashNoteDisk, ::testing::Values(DiskFault::Full, DiskFault::ReadOnly),
                         [](const auto &info) { return info.param == DiskFault::Full ? "Full" : "ReadOnly"; });
