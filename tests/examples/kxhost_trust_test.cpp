// kxhost as a program: --pin writes the hashes of a store's modules into the store, and a module
// changed afterwards is refused; --allow-unsafe-locations loads from a folder that every user may
// write to, which is refused without it.

#include "kxIniFile.h"
#include "kxPluginSettings.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>

namespace {

// Outcome of one kxhost run. The tests read the exit code as 0 for success, 1 for a refused module
// and 2 for a bad command line, and stream err into their failure messages so that a failed check
// shows why.
struct HostRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The checks in here are EXPECT and not ASSERT because ASSERT returns without a value, which a
// function returning HostRun cannot do. A host that does not start or finish is therefore recorded
// as a failure, and the caller still gets a result to compare.
HostRun Kxhost(const QStringList &args)
{
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(KX_KXHOST), args);
    // This is false after 60 seconds and also when the program could not be started at all. A host
    // still running then is killed when QProcess is destroyed.
    EXPECT_TRUE(host.waitForFinished(60000));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    return {host.exitCode(), QString::fromUtf8(host.readAllStandardOutput()), QString::fromUtf8(host.readAllStandardError())};
}

// A private folder with copies of the sample plugins Base and Hello and their settings files.
class HostFolder : public ::testing::Test {
protected:
    // The tests let kxhost write into these files and swap modules, so they work on copies. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        for (const char *name : {"Base.bpl", "Base.plg", "Hello.bpl", "Hello.plg"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/") + name, dir.File(QString::fromLatin1(name))));
    }
    // Path() is joined without a separator, so this relies on it ending in a slash.
    QString Mask() const { return dir.Path() + QStringLiteral("*.bpl"); }
    // QFile::copy does not overwrite, so the old module has to go first. The settings file beside
    // it is left alone, and with it the hash pinned there. A failed ASSERT leaves this helper but
    // not the calling test.
    void Replace(const QString &name, const QString &sample)
    {
        ASSERT_TRUE(QFile::remove(dir.File(name)));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/") + sample, dir.File(name)));
    }
    const QStringList greet{QStringLiteral("--exec"), QStringLiteral("Hello"), QStringLiteral("Greet"),
                            QStringLiteral("Name=World"), QStringLiteral("--quiet")};
    kxtest::TempFolder dir;
};

} // namespace

TEST_F(HostFolder, PinAnIniStoreThenRefuseAChangedModule)
{
    const QString ini = dir.File(QStringLiteral("host.ini"));
    kxtest::WriteFile(ini, "[PLUGIN.Base]\nFileName=Base.bpl\n[PLUGIN.Hello]\nFileName=Hello.bpl\n");
    const HostRun pinned = Kxhost({QStringLiteral("--ini"), ini, QStringLiteral("--pin")});
    EXPECT_EQ(pinned.exitCode, 0) << pinned.err.toStdString();
    EXPECT_EQ(pinned.out.count(QStringLiteral("pinned ")), 2) << pinned.out.toStdString();
    const kx::TIniFile store(ini);
    // A SHA-256 is 32 bytes, written as 64 hex digits.
    EXPECT_EQ(store.ReadString(QStringLiteral("PLUGIN.Hello"), QStringLiteral("Sha256"), QString()).size(), 64);

    // The unchanged modules must load with their hashes in place; otherwise the refusal below
    // would prove nothing about the change.
    const HostRun loaded = Kxhost(QStringList{QStringLiteral("--ini"), ini} + greet);
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
    EXPECT_TRUE(loaded.out.contains(QStringLiteral("Hello, World!"))) << loaded.out.toStdString();

    // Another sample takes the name Hello.bpl while the store keeps the old hash. The message is
    // checked as well as the exit code, since a module without the Greet command could fail for a
    // different reason.
    Replace(QStringLiteral("Hello.bpl"), QStringLiteral("Report.bpl"));
    const HostRun refused = Kxhost(QStringList{QStringLiteral("--ini"), ini} + greet);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("does not match its pinned SHA-256"))) << refused.err.toStdString();
}

TEST_F(HostFolder, PinAFolderStoreIntoItsSettingsFiles)
{
    const HostRun pinned = Kxhost({QStringLiteral("--folder"), Mask(), QStringLiteral("--pin")});
    EXPECT_EQ(pinned.exitCode, 0) << pinned.err.toStdString();
    EXPECT_EQ(kx::kxLoadPluginSettings(dir.Path(), QStringLiteral("Base.bpl")).Sha256.size(), 64);
    // Base is swapped although the command belongs to Hello: one mismatched module is enough to
    // make the run fail.
    Replace(QStringLiteral("Base.bpl"), QStringLiteral("Report.bpl"));
    const HostRun refused = Kxhost(QStringList{QStringLiteral("--folder"), Mask()} + greet);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("does not match its pinned SHA-256"))) << refused.err.toStdString();
}

TEST_F(HostFolder, PinNeedsAStore)
{
    const HostRun run = Kxhost({QStringLiteral("--pin"), dir.File(QStringLiteral("Base.bpl"))});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--pin needs a store"))) << run.err.toStdString();
}

TEST_F(HostFolder, AWorldWritablePluginFolderNeedsAllowUnsafeLocations)
{
    // chmod sets exactly these bits whatever the umask is, which a mode given at creation would
    // not.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.Path()).constData(), 0777), 0);
    const HostRun refused = Kxhost(QStringList{QStringLiteral("--folder"), Mask()} + greet);
    EXPECT_EQ(refused.exitCode, 1);
    // cleanPath drops the trailing slash, so a folder /tmp/x/ is expected in the message as
    // /tmp/x.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("is in an unsafe location: folder \"%1\" is writable by every user")
                                         .arg(QDir::cleanPath(dir.Path()))))
        << refused.err.toStdString();

    // The folder still has mode 0777, so the added option is the one difference from the refused
    // run.
    const HostRun allowed =
        Kxhost(QStringList{QStringLiteral("--folder"), Mask(), QStringLiteral("--allow-unsafe-locations")} + greet);
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err.toStdString();
    EXPECT_TRUE(allowed.out.contains(QStringLiteral("Hello, World!"))) << allowed.out.toStdString();
}
