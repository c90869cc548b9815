// The example hosts as programs: a store they cannot create is reported, and they go on.

#include "kxFaultyFolder.h"
#include "kxTestSupport.h"

#include <QProcess>

using kxtest::DiskFault;
using kxtest::FaultyFolder;

namespace {

struct HostCase {
    const char *name;
    const char *program;
    // The arguments, with "@INI" for the INI file and "@PLUGINS" for the sample plugin folder.
    QStringList args;
    int exitCode;  // when it closes itself
};

void PrintTo(const HostCase &c, std::ostream *os) { *os << c.name; }

class HostOnAReadOnlyDisk : public ::testing::TestWithParam<HostCase> {};

} // namespace

TEST_P(HostOnAReadOnlyDisk, ReportsTheINIFileItCannotCreateAndGoesOn)
{
    FaultyFolder disk(DiskFault::ReadOnly);
    if (!disk.Unusable().isEmpty())
        GTEST_SKIP() << disk.Unusable().toStdString();
    disk.Break();
    const QString ini = disk.Path() + QStringLiteral("host.ini");
    QStringList args;
    for (QString arg : GetParam().args)
        args << arg.replace(QStringLiteral("@INI"), ini).replace(QStringLiteral("@PLUGINS"), QStringLiteral(KX_SAMPLE_PLUGIN_DIR));
    // The program closes itself after a second (its --quit-after option).
    args << QStringLiteral("--quit-after") << QStringLiteral("1");
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    host.start(QString::fromUtf8(GetParam().program), args);
    ASSERT_TRUE(host.waitForStarted(30000));
    ASSERT_TRUE(host.waitForFinished(60000));
    const QString errors = QString::fromUtf8(host.readAllStandardError());
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(host.exitCode(), GetParam().exitCode) << errors.toStdString();
    EXPECT_TRUE(errors.contains(ini)) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(ini));
}

INSTANTIATE_TEST_SUITE_P(Examples, HostOnAReadOnlyDisk, ::testing::Values(
    HostCase{"kxdesk", KX_KXDESK, {"--ini", "@INI", "--plugins", "@PLUGINS"}, 0},
    HostCase{"kxoptions", KX_KXOPTIONS, {"@PLUGINS", "@INI"}, 1}),  // its dialog closed unsaved
    [](const auto &info) { return std::string(info.param.name); });
