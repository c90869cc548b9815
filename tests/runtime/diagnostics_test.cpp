// What a host learns per plugin: the time each loading step took and why the last one failed;
// and the crash guard, which leaves out of the next start-up a plugin that took the host down.

#include "kxModuleHost.h"
#include "kxPlugin.h"
#include "kxPluginManager.h"
#include "kxTestSupport.h"

#include <QFile>

#include <csignal>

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
