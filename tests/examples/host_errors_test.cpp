// The example hosts as programs: a store they cannot create is reported; command input that does
// not fit stops the command; what was asked and did not happen ends the program with an error;
// unregistering and writing .plg files leave the stores' own settings alone.

#include "kxFaultyFolder.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>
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
    HostCase{"kxdesk", KX_KXDESK, {"--ini", "@INI", "--plugins", "@PLUGINS"}, 1},  // the store it was given is none
    HostCase{"kxoptions", KX_KXOPTIONS, {"@PLUGINS", "@INI"}, 1}),  // its dialog closed unsaved
    [](const auto &info) { return std::string(info.param.name); });

// ---- what each program does with input that does not fit, and how it ends ---------------------

namespace {

// The files of one run: a copy of the sample plugins with an INI store beside them, and a
// registry folder of its own.
const QByteArray kStore = "[PLUGIN.Base]\nFileName=Base.bpl\n[PLUGIN.Hello]\nFileName=Hello.bpl\n"
                          "[PLUGIN.Report]\nFileName=Report.bpl\n[PLUGIN.Calc]\nFileName=Calc.dll\n";

struct RunCase {
    const char *name;
    const char *program;
    // The arguments; "@T/" stands for the run's folder (the plugins and store.ini are there).
    QStringList args;
    int exitCode;
    QStringList out;       // each appears on stdout
    QStringList err;       // each appears on stderr; none: the program prints no error
    QStringList notOut;    // none of these appears on stdout
    // Files written before the run (content with "@T/" replaced), and texts a file holds after it.
    QList<QPair<QString, QByteArray>> before = {};
    QList<QPair<QString, QString>> after = {};
    const char *locale = "C.UTF-8";
};

void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

class HostRun : public ::testing::TestWithParam<RunCase> {};

const QString kRangeInt = QStringLiteral("an integer from -2147483648 to 2147483647");
const QString kDate = QStringLiteral("a date and time from the year 100 to 9999, such as 2026-01-02 09:30:00");

} // namespace

TEST_P(HostRun, ExitCodeOutputAndFiles)
{
    const RunCase &c = GetParam();
    kxtest::TempFolder run;
    const auto expand = [&](QString s) { return s.replace(QStringLiteral("@T/"), run.Path()); };
    for (const QString &file : QDir(QStringLiteral(KX_SAMPLE_PLUGIN_DIR)).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/") + file, run.File(file)));
    kxtest::WriteFile(run.File(QStringLiteral("store.ini")), kStore);
    for (const auto &[file, content] : c.before)
        kxtest::WriteFile(run.File(file), expand(QString::fromUtf8(content)).toUtf8());
    QStringList args;
    for (const QString &arg : c.args)
        args << expand(arg);
    const bool desk = QLatin1String(c.program) == QLatin1String(KX_KXDESK);
    if (desk)
        args << QStringLiteral("--quit-after") << QStringLiteral("1");

    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.locale));
    // The registry the programs read is the run's own, never the machine's.
    env.insert(QStringLiteral("KX_REGISTRY_DIR"), run.File(QStringLiteral("registry")));
    host.setProcessEnvironment(env);
    host.setWorkingDirectory(run.Path());
    host.start(QString::fromUtf8(c.program), args);
    ASSERT_TRUE(host.waitForStarted(30000));
    ASSERT_TRUE(host.waitForFinished(60000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    const std::string both = "stdout:\n" + out.toStdString() + "\nstderr:\n" + err.toStdString();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << both;
    EXPECT_EQ(host.exitCode(), c.exitCode) << both;
    for (const QString &text : c.out)
        EXPECT_TRUE(out.contains(expand(text))) << text.toStdString() << "\n" << both;
    for (const QString &text : c.notOut)
        EXPECT_FALSE(out.contains(expand(text))) << text.toStdString() << "\n" << both;
    const QString prefix = desk ? QStringLiteral("kxdesk: ") : QStringLiteral("kxhost: ");
    if (c.err.isEmpty()) {
        EXPECT_FALSE(err.contains(prefix)) << both;
    }
    for (const QString &text : c.err)
        EXPECT_TRUE(err.contains(prefix) && err.contains(expand(text))) << text.toStdString() << "\n" << both;
    for (const auto &[file, text] : c.after) {
        QFile f(run.File(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString content = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(content.contains(expand(text))) << file.toStdString() << " lacks " << text.toStdString() << ":\n"
                                                    << content.toStdString();
    }
}

// Command input is checked before the command runs; a command runs only when all of it fits.
INSTANTIATE_TEST_SUITE_P(Input, HostRun, ::testing::Values(
    RunCase{"IntegersMultiply", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Calc", "Multiply", "X=6", "Y=-7"},
            0, {"Multiply completed\n  Product = -42\n"}, {}, {}},
    RunCase{"IntegerThatIsText", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Calc", "Multiply", "X=abc", "Y=2"},
            1, {}, {"Calc.dll: X takes " + kRangeInt + ", not \"abc\".", "Calc.dll: Multiply was not run"}, {"Product"}},
    RunCase{"IntegerOutOfRange", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Calc", "Multiply", "X=2147483648", "Y=2"},
            1, {}, {"X takes " + kRangeInt + ", not \"2147483648\"."}, {"Product"}},
    RunCase{"FloatWithADecimalComma", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Hello", "Add", "A=1", "B=2,25"},
            1, {}, {"Hello.bpl: B takes a number, such as 2.5, not \"2,25\".", "Add was not run"}, {"Sum"}},
    // Where the comma is the decimal separator it is a number.
    RunCase{"FloatWithADecimalCommaInGerman", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Hello", "Add", "A=1", "B=2,25"},
            0, {"Sum = 3,25"}, {}, {}, {}, {}, "de_DE.UTF-8"},
    // Zero written as 0.0 is a value (the parameter's own text rule would leave it null).
    RunCase{"FloatZero", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Hello", "Add", "A=0.0", "B=2.5"},
            0, {"Sum = 2.5"}, {}, {}},
    RunCase{"BooleanThatIsNone", KX_KXHOST,
            {"--quiet", "--ini", "@T/store.ini", "--exec", "Calc", "AddDays", "Start=2026-01-02", "WorkdaysOnly=maybe"},
            1, {}, {"WorkdaysOnly takes True or False, not \"maybe\"."}, {"Result"}},
    RunCase{"DateThatDoesNotParse", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Calc", "AddDays", "Start=2026-02-30"},
            1, {}, {"Start takes " + kDate + ", not \"2026-02-30\"."}, {"Result"}},
    RunCase{"DateBeforeTheCalendar", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Calc", "AddDays", "Start=0099-12-31"},
            1, {}, {"Start takes " + kDate + ", not \"0099-12-31\"."}, {"Result"}},
    // Days and WorkdaysOnly may be left out: one has a default, the other is not required.
    RunCase{"DateWithDefaults", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Calc", "AddDays", "Start=2026-01-02 09:30"},
            0, {"AddDays completed\n", "Weekday = Saturday"}, {}, {}},
    RunCase{"UnknownParameter", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Calc", "Multiply", "X=6", "Y=7", "Z=1"},
            1, {}, {"Multiply has no parameter Z (its inputs: X, Y)."}, {"Product"}},
    RunCase{"OutputParameter", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Calc", "Multiply", "X=6", "Y=7", "Product=1"},
            1, {}, {"Product is an output parameter of Multiply."}, {"Product ="}},
    RunCase{"NoAssignment", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Calc", "Multiply", "X=6", "Y7"},
            1, {}, {"\"Y7\" is no NAME=VALUE assignment."}, {"Product"}},
    RunCase{"MissingRequiredParameters", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Calc", "AddDays", "Days=3"},
            1, {}, {"No value for the required parameter Start (" + kDate + ")."}, {"Result"}},
    RunCase{"MissingRequiredParameterOfAPackage", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Hello", "Add", "A=1"},
            1, {}, {"Hello.bpl: No value for the required parameter B (a number, such as 2.5)."}, {"Sum"}},
    // A default stands in for a parameter left out.
    RunCase{"DefaultStandsIn", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--exec", "Hello", "Greet", "Name=Ada"},
            0, {"Greeting = Hello, Ada!\n"}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// What was asked and did not happen ends the program with an error.
INSTANTIATE_TEST_SUITE_P(Failure, HostRun, ::testing::Values(
    RunCase{"CommandThatDoesNotComplete", KX_KXHOST,
            {"--quiet", "--ini", "@T/store.ini", "--exec", "Calc", "AddDays", "Start=2026-01-02", "Days=2147483647", "WorkdaysOnly=True"},
            1, {}, {"Calc.dll: AddDays did not complete"}, {"completed"}},
    // A stopped plugin's command reports success without running: the host does not run it.
    RunCase{"CommandOfAStoppedPlugin", KX_KXHOST,
            {"--quiet", "--ini", "@T/store.ini", "--stop", "Calc", "--exec", "Calc", "Multiply", "X=6", "Y=7"},
            1, {"stop Calc.dll: done (stopped)"}, {"The plugin is stopped: its commands run only while it is running."},
            {"Multiply completed"}},
    RunCase{"IniFileThatDoesNotExist", KX_KXHOST, {"--ini", "@T/gone.ini"},
            1, {"Registrations (0)"}, {"INI file \"@T/gone.ini\" does not exist"}, {}},
    RunCase{"FolderThatDoesNotExist", KX_KXHOST, {"--folder", "@T/gone/*.bpl"},
            1, {}, {"Plugin folder \"@T/gone/\" does not exist"}, {}},
    RunCase{"RegistryKeyThatDoesNotExist", KX_KXHOST, {"--registry", "HKEY_CURRENT_USER\\Software\\Gone"},
            1, {}, {"Registry key \"HKEY_CURRENT_USER\\Software\\Gone\" does not exist"}, {}},
    RunCase{"RegistryLocationOfNoKey", KX_KXHOST, {"--registry", "HKEY_CLASSES_ROOT\\Software\\Gone"},
            1, {}, {"names no key below HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE"}, {}},
    // An entry whose module is gone registers nothing; the others load.
    RunCase{"StoreEntryWithoutModule", KX_KXHOST, {"--ini", "@T/gone-entry.ini"},
            1, {"Base.bpl: running"},
            {"Store entry [PLUGIN.Gone] of @T/gone-entry.ini names the module \"@T/Gone.bpl\", which does not exist"}, {},
            {{"gone-entry.ini", "[PLUGIN.Base]\nFileName=Base.bpl\n[PLUGIN.Gone]\nFileName=Gone.bpl\n"
                                "[PLUGIN.Off]\nFileName=Off.bpl\nEnabled=0\n"}}},
    RunCase{"ModuleFileThatDoesNotExist", KX_KXHOST, {"@T/Gone.bpl"}, 1, {}, {"no such module file: @T/Gone.bpl"}, {}},
    RunCase{"AllLoaded", KX_KXHOST, {"--ini", "@T/store.ini"}, 0, {"Report.bpl: running", "Calc.dll: running"}, {}, {}},
    // The desktop host comes up all the same, says why, and ends with an error.
    RunCase{"DeskOnAFolderThatDoesNotExist", KX_KXDESK, {"--folder", "@T/gone/*.bpl"},
            1, {}, {"Plugin folder \"@T/gone/\" does not exist"}, {}},
    RunCase{"DeskOnARegistryKeyThatDoesNotExist", KX_KXDESK, {"--registry", "HKEY_CURRENT_USER\\Software\\Gone", "--plugins", "@T/"},
            1, {}, {"Registry key \"HKEY_CURRENT_USER\\Software\\Gone\" does not exist"}, {}},
    RunCase{"DeskOnAStoreEntryWithoutModule", KX_KXDESK, {"--ini", "@T/gone-entry.ini", "--plugins", "@T/"},
            1, {}, {"names the module \"@T/Gone.bpl\", which does not exist"}, {},
            {{"gone-entry.ini", "[PLUGIN.Base]\nFileName=Base.bpl\n[PLUGIN.Gone]\nFileName=Gone.bpl\n"}}},
    RunCase{"DeskOnANewIniFile", KX_KXDESK, {"--ini", "@T/new.ini", "--plugins", "@T/"},
            0, {}, {}, {}, {}, {{"new.ini", "[PLUGIN.Calc]\nFileName=Calc.dll\n"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Unregistering is for the run: the store keeps the entry, and the program says so.
// write-plg keeps the store settings of the .plg file (enabled, mandatory) however the module
// was named: a module named on the command line is registered as mandatory for the run only.
INSTANTIATE_TEST_SUITE_P(Stores, HostRun, ::testing::Values(
    RunCase{"UnregisterKeepsTheStore", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--unregister", "Report"},
            0, {"unregister Report.bpl: done (unregistered)\n",
                "The INI file \"@T/store.ini\" still lists Report.bpl: it is registered again at the next start"}, {}, {},
            {}, {{"store.ini", QString::fromUtf8(kStore)}}},
    RunCase{"UnregisterAModuleNamedOnTheCommandLine", KX_KXHOST, {"--quiet", "@T/Calc.dll", "--unregister", "Calc"},
            0, {"unregister Calc.dll: done (unregistered)\n"}, {}, {"still lists"}},
    RunCase{"WritePlgForAModuleFile", KX_KXHOST, {"--quiet", "@T/Base.bpl", "--write-plg", "Base"},
            0, {"wrote @T/Base.plg"}, {}, {}, {}, {{"Base.plg", "<enabled>-1</enabled>\n    <mandatory>0</mandatory>"}}},
    RunCase{"WritePlgForARelativeModuleFileByIdentifier", KX_KXHOST,
            {"--quiet", "Base.bpl", "--write-plg", "{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1001}"},
            0, {"wrote @T/Base.plg"}, {}, {}, {}, {{"Base.plg", "<mandatory>0</mandatory>"}}},
    RunCase{"WritePlgFromTheFolderStore", KX_KXHOST, {"--quiet", "--folder", "@T/*.bpl", "--write-plg", "Base.bpl"},
            0, {"wrote @T/Base.plg"}, {}, {}, {}, {{"Base.plg", "<mandatory>0</mandatory>"}}},
    RunCase{"WritePlgFromTheIniStore", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--write-plg", "Base"},
            0, {"wrote @T/Base.plg"}, {}, {}, {}, {{"Base.plg", "<mandatory>0</mandatory>"}}},
    // A mandatory module stays mandatory, also when the run registered it from a store that says
    // nothing of it.
    RunCase{"WritePlgKeepsAMandatoryModule", KX_KXHOST, {"--quiet", "--ini", "@T/store.ini", "--write-plg", "Base"},
            0, {"wrote @T/Base.plg"}, {}, {}, {{"Base.plg", "<configuration><plugin><mandatory>-1</mandatory></plugin></configuration>"}},
            {{"Base.plg", "<classname>TBasePlugin</classname>"}, {"Base.plg", "<mandatory>-1</mandatory>"}}},
    RunCase{"WritePlgOverADamagedFile", KX_KXHOST, {"--quiet", "@T/Base.bpl", "--write-plg", "Base"},
            0, {"wrote @T/Base.plg"}, {"@T/Base.plg cannot be read"}, {}, {{"Base.plg", "<configuration><plugin>"}},
            {{"Base.plg", "<enabled>-1</enabled>\n    <mandatory>0</mandatory>"}}}),
    [](const auto &info) { return std::string(info.param.name); });
