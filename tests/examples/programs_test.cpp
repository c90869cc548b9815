// The programs as a user runs them: each answers --help and --version alike and refuses a bad
// command line alike (stderr, exit code 2); and each one's bad inputs and runs, with the exit
// code, what it prints and the files it writes or leaves alone.

#include "kxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <functional>

#include <sys/stat.h>

using kxtest::TempFolder;
using kxtest::WriteFile;

namespace {

// Outcome of one program run. exitCode stays -1 when the program did not start, ran out of time or
// crashed; no case expects -1, so such a run fails its exit code check.
struct Result {
    int exitCode = -1;
    QString out, err;
};

// Runs a program of the build in `folder` (its working folder, home and registry), on the
// offscreen platform unless `display` is false (then with no platform and no display at all).
Result RunProgram(const QString &program, const QStringList &args, const QString &folder, bool display = true)
{
    // Starts from the caller's environment and redirects what the program could read or write in
    // the user's own home. The paths are joined without a separator, so `folder` must end in a
    // slash.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), folder + QStringLiteral("home"));
    env.insert(QStringLiteral("KX_REGISTRY_DIR"), folder + QStringLiteral("registry"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("runtime"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // Both go, so that a program cannot reach the desktop of whoever runs the tests. With
    // `display` false no platform is named either, so --help must be answered without a working
    // display.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // mkpath also succeeds when the folder exists, which matters because EveryProgram runs a
    // program five times in the same folder.
    QDir().mkpath(folder + QStringLiteral("home"));
    QDir().mkpath(folder + QStringLiteral("registry"));
    QDir().mkpath(folder + QStringLiteral("runtime"));
    // The XDG rules want the runtime folder open to its owner alone (0700); Qt prints a warning
    // about other permissions.
    QFile::setPermissions(folder + QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(KX_PROGRAM_DIR "/") + program, args);
    Result r;
    // The second wait is skipped if the start failed. Otherwise the program gets 60 seconds, is
    // killed and then waited for, so that it is gone before the test's folder is. The reason goes
    // into err, which the exit code checks print.
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(10000);
        r.err = QStringLiteral("did not finish: ") + process.errorString();
        return r;
    }
    // QProcess gives no meaningful exit code after a crash, so a crash becomes -1 and cannot pass
    // for a normal exit.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    // Qt's own notes about the offscreen platform are not the program's.
    static const QRegularExpression qtNotes(QStringLiteral("^(This plugin does not support [^\n]*|QStandardPaths: [^\n]*|"
                                                           "qt\\.[a-z.]*: [^\n]*)\n"),
                                            QRegularExpression::MultilineOption);
    // The notes are removed with their line ends, wherever they stand, because many cases want
    // stderr empty or anchor their pattern at its start. For example "qt.qpa.x: note\nkxdesk:
    // error\n" becomes "kxdesk: error\n".
    r.err = QString::fromUtf8(process.readAllStandardError()).remove(qtNotes);
    return r;
}

// ---- every program alike ---------------------------------------------------------------------

class EveryProgram : public ::testing::TestWithParam<const char *> {};

TEST_P(EveryProgram, AnswersHelpAndVersionAndRefusesAnUnknownOption)
{
    const QString program = QLatin1String(GetParam());
    TempFolder folder;
    // Help and version need no display, not even of the programs with a window.
    for (const char *help : {"--help", "-h"}) {
        const Result r = RunProgram(program, {QLatin1String(help)}, folder.Path(), false);
        EXPECT_EQ(r.exitCode, 0) << help << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: %1 [options]").arg(program))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String("\nOptions:\n  -h, --help ")));
        EXPECT_TRUE(r.out.contains(QLatin1String("\n  -v, --version ")));
        EXPECT_EQ(r.err, QString());
        // An 80-column terminal shows every line whole, the usage line too.
        for (const QString &line : r.out.split(QLatin1Char('\n')))
            EXPECT_LE(line.size(), 79) << line.toStdString();
    }
    for (const char *version : {"--version", "-v"}) {
        const Result r = RunProgram(program, {QLatin1String(version)}, folder.Path(), false);
        EXPECT_EQ(r.exitCode, 0) << version << "\n" << r.err.toStdString();
        // KX_PROJECT_VERSION has to be a string literal, as it is joined to its neighbours at
        // compile time. The comparison is exact: one line and nothing after it.
        EXPECT_EQ(r.out, QStringLiteral("%1 " KX_PROJECT_VERSION "\n").arg(program));
        EXPECT_EQ(r.err, QString());
    }
    // Unlike the runs above, this one gets the offscreen platform, so the refusal may come after
    // the program has set up its window system.
    const Result r = RunProgram(program, {QStringLiteral("--no-such-option")}, folder.Path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.startsWith(program + QStringLiteral(": "))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("no-such-option"))) << r.err.toStdString();
    // The newline in front makes the usage text start on its own line after the error, not replace
    // it.
    EXPECT_TRUE(r.err.contains(QStringLiteral("\nUsage: %1 [options]").arg(program))) << r.err.toStdString();
}

// The lambda turns the program's name into the test's name. GoogleTest takes only letters, digits
// and underscores there, so a program with a dash in its name would need a conversion.
INSTANTIATE_TEST_SUITE_P(Programs, EveryProgram,
                         ::testing::Values("kxhost", "kxdesk", "kxoptions", "kxtrayhost", "kxsysinfo", "kxpluginwizard",
                                           "LibPathSetup"),
                         [](const auto &info) { return std::string(info.param); });

// ---- each program's inputs -------------------------------------------------------------------

struct RunCase {
    // Becomes part of the test's name, so it must be letters, digits or underscores and unique
    // within its table.
    const char *name;
    const char *program;
    // "@TMP/" is the test's folder, "@PLUGINS/" the sample plugin folder, "@BIN/" the programs'.
    QStringList args;
    int exitCode;
    // Patterns stdout and stderr must contain; an empty one means nothing may be printed there,
    // none (null) that anything may.
    const char *out;
    const char *err;
    // Files (below "@TMP/") that must exist afterwards, and files that must not.
    QStringList written = {};
    QStringList notWritten = {};
    // Runs first, in the test's folder.
    std::function<void(const QString &folder)> prepare = {};
    // Checks the files afterwards.
    std::function<void(const QString &folder)> check = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of RunCase.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

// Used for arguments, patterns and file names alike. With the folder /tmp/x/, "@TMP/a.ini" becomes
// /tmp/x/a.ini and "@TMP/" alone the folder with its slash; text without a mark is unchanged. In a
// pattern the inserted path is read as part of the regular expression.
QString Expand(QString text, const QString &folder)
{
    return text.replace(QLatin1String("@TMP/"), folder)
        .replace(QLatin1String("@PLUGINS/"), QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/"))
        .replace(QLatin1String("@BIN/"), QStringLiteral(KX_PROGRAM_DIR "/"));
}

// One fixture for the tables below; each table instantiates it under its own prefix, so case names
// such as AnArgument can recur between them.
class ProgramRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(ProgramRun, ExitCodeOutputAndFiles)
{
    const RunCase &c = GetParam();
    TempFolder folder;
    // Has to run before the program, which must find the prepared files. An empty std::function is
    // skipped, as calling it would throw.
    if (c.prepare)
        c.prepare(folder.Path());
    QStringList args;
    for (const QString &arg : c.args)
        args << Expand(arg, folder.Path());
    const Result r = RunProgram(QLatin1String(c.program), args, folder.Path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    // Three meanings of a pattern: null checks nothing, "" demands no output, and other text is a
    // regular expression. Null must be tested first, because the next test reads the first
    // character.
    const auto expect = [&folder](const QString &text, const char *pattern, const char *what) {
        if (!pattern)
            return;
        if (*pattern == 0) {
            EXPECT_EQ(text, QString()) << what;
            return;
        }
        // The dot also matches line ends here, so ".*" can span several lines of a report. The
        // match is a search, so a pattern without ^ and $ may fit anywhere: "^kxdesk: " fixes just
        // the start, and what follows is free.
        const QRegularExpression re(Expand(QString::fromUtf8(pattern), folder.Path()),
                                    QRegularExpression::DotMatchesEverythingOption);
        EXPECT_TRUE(re.match(text).hasMatch()) << what << " lacks " << pattern << ":\n" << text.toStdString();
    };
    expect(r.out, c.out, "stdout");
    expect(r.err, c.err, "stderr");
    // QFile::exists is true for folders too, so a case may list a folder such as "@TMP/P" here or
    // in notWritten.
    for (const QString &file : c.written)
        EXPECT_TRUE(QFile::exists(Expand(file, folder.Path()))) << file.toStdString();
    for (const QString &file : c.notWritten)
        EXPECT_FALSE(QFile::exists(Expand(file, folder.Path()))) << file.toStdString();
    if (c.check)
        c.check(folder.Path());
}

// An unreadable file is recorded as a failure and gives an empty array, so the caller's comparison
// goes on and fails as well.
QByteArray Read(const QString &fileName)
{
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return file.readAll();
}

// RegistersTheCMakePackage and NoCMakePackageThere pass the same arguments; this file is what
// separates success from the refusal.
void CMakeConfig(const QString &folder)
{
    WriteFile(folder + QStringLiteral("pkg/kxPluginHostConfig.cmake"), "# config");
}

// Puts a file in the wizard's way before it runs. ProjectKept looks for the same "mine\n"
// afterwards, so the two texts must change together.
void ExistingProject(const QString &folder)
{
    WriteFile(folder + QStringLiteral("Kept/CMakeLists.txt"), "mine\n");
}

void ProjectKept(const QString &folder)
{
    EXPECT_EQ(Read(folder + QStringLiteral("Kept/CMakeLists.txt")), "mine\n");
}

// "--version <text>" still names the plugin's version.
void PluginVersion(const QString &folder)
{
    EXPECT_TRUE(Read(folder + QStringLiteral("Greeter/Greeter.plg")).contains("<version>2.5</version>"));
}

// The text is 24 characters and a line end, which is the "FileSize: 25" its case expects. Changing
// it means changing that pattern.
void TextFile(const QString &folder)
{
    WriteFile(folder + QStringLiteral("notes.txt"), "no version resource here\n");
}

// Opening a FIFO for reading blocks until a writer comes, and none does. The program must
// therefore judge the file's type before opening it, or the run would hit the 60-second limit.
void Fifo(const QString &folder)
{
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + QStringLiteral("fifo")).constData(), 0600), 0);
}

const char *const kUsage = "\n\nUsage: ";

// Without an argument kxsysinfo reports on its own file. A file it cannot report on gives exit
// code 1, too many arguments give 2 with the usage text. Empty braces at the end of a case hold
// the place of written and notWritten, so that the next value lands in prepare.
INSTANTIATE_TEST_SUITE_P(Sysinfo, ProgramRun, ::testing::Values(
    RunCase{"ItselfWithDateAndLinuxStandIns", "kxsysinfo", {}, 0,
            "Platform: \\S+  \\[Linux: the kernel's name\\]\n.*WindowsDirectory: Unknown  \\[Linux: has no Windows "
            "folder\\]\n.*Version resource of @BIN/kxsysinfo  \\[Linux: .*FileVersion: 1\\.0\\.0\\.0\n.*"
            "FileTimeStamp: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n  FileAttribute: \\d+ \\(",
            ""},
    RunCase{"AFileWithoutVersionResource", "kxsysinfo", {"@TMP/notes.txt"}, 0,
            "Version resource of @TMP/notes.txt.*FileVersion: \n.*FileSize: 25\n  FileTimeStamp: \\d{4}-", "", {}, {},
            TextFile},
    RunCase{"MissingFile", "kxsysinfo", {"@TMP/missing.so"}, 1, "", "^kxsysinfo: @TMP/missing.so: no such file\n$"},
    RunCase{"Folder", "kxsysinfo", {"@TMP/"}, 1, "", "^kxsysinfo: @TMP/: a folder, not a file\n$"},
    RunCase{"Fifo", "kxsysinfo", {"@TMP/fifo"}, 1, "", "^kxsysinfo: @TMP/fifo: not a regular file\n$", {}, {}, Fifo},
    RunCase{"TwoFiles", "kxsysinfo", {"a", "b"}, 2, "", "^kxsysinfo: one file at most, not 2\n\nUsage: "}),
    [](const auto &info) { return std::string(info.param.name); });

// The first case ends with 1 because the dialog closes unsaved, yet the store must exist by then:
// seeding does not wait for a save. With a missing plugin folder the INI file must not appear, so
// that check has to come before the seeding.
INSTANTIATE_TEST_SUITE_P(Options, ProgramRun, ::testing::Values(
    RunCase{"SeedsTheStoreAndClosesUnsaved", "kxoptions", {"@PLUGINS/", "@TMP/opts.ini", "--quit-after", "0"}, 1, "", "",
            {"@TMP/opts.ini"}},
    RunCase{"MissingPluginFolder", "kxoptions", {"@TMP/nowhere", "@TMP/opts.ini"}, 1, "",
            "^kxoptions: the plugin folder @TMP/nowhere/ does not exist\n$", {}, {"@TMP/opts.ini"}},
    RunCase{"ThreeArguments", "kxoptions", {"a", "b", "c"}, 2, "", "^kxoptions: a plugin folder and an INI file at most"},
    RunCase{"QuitAfterNotANumber", "kxoptions", {"--quit-after", "soon"}, 2, "",
            "^kxoptions: --quit-after takes a whole number from 0 to 86400, not \"soon\"\n\nUsage: "},
    RunCase{"QuitAfterWithoutValue", "kxoptions", {"--quit-after"}, 2, "", "^kxoptions: Missing value after '--quit-after'"}),
    [](const auto &info) { return std::string(info.param.name); });

// The offscreen platform has no tray, so the first case expects the message and exit code 1. "-1"
// must be taken as the value of --quit-after and refused by its range, not be reported as an
// unknown option.
INSTANTIATE_TEST_SUITE_P(TrayHost, ProgramRun, ::testing::Values(
    RunCase{"WithoutATray", "kxtrayhost", {"--quit-after", "0"}, 1, "",
            "^kxtrayhost: no system tray runs on this desktop: the window stays, and closing it ends the program\n$"},
    RunCase{"AnArgument", "kxtrayhost", {"tray"}, 2, "", "^kxtrayhost: unexpected argument tray\n\nUsage: "},
    RunCase{"QuitAfterNegative", "kxtrayhost", {"--quit-after", "-1"}, 2, "", "^kxtrayhost: --quit-after takes a whole"}),
    [](const auto &info) { return std::string(info.param.name); });

// Exit code 2 is for a command line that makes no sense, 1 for a request that cannot be carried
// out, such as missing templates or an unusable name. The refused runs list "@TMP/P" as not
// written, so the checks must come before the folder is made; "../Evil" would otherwise put
// Evil.plg one level above it. An existing file is kept with a note on stderr, while the others,
// such as Kept.h, are still written and the run counts as a success.
INSTANTIATE_TEST_SUITE_P(Wizard, ProgramRun, ::testing::Values(
    // No installation settings and no --common-dir: the templates beside the program.
    RunCase{"FindsItsOwnTemplates", "kxpluginwizard", {"--folder", "@TMP/Greeter", "--name", "Greeter", "--version", "2.5"},
            0, "^Project: @TMP/Greeter/CMakeLists.txt\n$", "",
            {"@TMP/Greeter/CMakeLists.txt", "@TMP/Greeter/Greeter.cpp", "@TMP/Greeter/Greeter.kxform",
             "@TMP/Greeter/Greeter.plg"},
            {}, {}, PluginVersion},
    RunCase{"KeepsExistingFiles", "kxpluginwizard", {"--folder", "@TMP/Kept", "--name", "Kept"}, 0,
            "^Project: @TMP/Kept/CMakeLists.txt\n$",
            "^kxpluginwizard: File @TMP/Kept/CMakeLists.txt already exists. Overwrite\\? No\n$", {"@TMP/Kept/Kept.h"}, {},
            ExistingProject, ProjectKept},
    RunCase{"TemplatesMissing", "kxpluginwizard", {"--folder", "@TMP/P", "--common-dir", "@TMP/none"}, 1, "",
            "^kxpluginwizard: no project templates \\(Templates/Plugin.BPL and Templates/Plugin.DLL\\) in @TMP/none/; "
            "pass --common-dir with the folder that holds Templates/\n$",
            {}, {"@TMP/P"}},
    RunCase{"NoDelphiTemplates", "kxpluginwizard", {"--folder", "@TMP/P", "--personality", "delphi"}, 1, "",
            "^kxpluginwizard: no Delphi templates in .*/Templates/Plugin.BPL/Delphi\n$", {}, {"@TMP/P"}},
    RunCase{"NameWithAPath", "kxpluginwizard", {"--folder", "@TMP/P", "--name", "../Evil"}, 1, "",
            "^kxpluginwizard: Project name \"../Evil\" cannot be used", {}, {"@TMP/P", "@TMP/Evil.plg"}},
    RunCase{"UnknownType", "kxpluginwizard", {"--folder", "@TMP/P", "--type", "applet"}, 2, "",
            "^kxpluginwizard: --type takes package or library, not \"applet\"\n\nUsage: ", {}, {"@TMP/P"}},
    RunCase{"UnknownPersonality", "kxpluginwizard", {"--folder", "@TMP/P", "--personality", "java"}, 2, "",
            "^kxpluginwizard: --personality takes cpp or delphi", {}, {"@TMP/P"}},
    RunCase{"FolderWithoutValue", "kxpluginwizard", {"--name", "P", "--folder"}, 2, "",
            "^kxpluginwizard: Missing value after '--folder'"},
    RunCase{"AnArgument", "kxpluginwizard", {"--folder", "@TMP/P", "Greeter"}, 2, "",
            "^kxpluginwizard: unexpected argument Greeter\n\nUsage: ", {}, {"@TMP/P"}},
    RunCase{"DialogWithProjectOptions", "kxpluginwizard", {"--dialog", "--folder", "@TMP/P"}, 2, "",
            "^kxpluginwizard: with --dialog only --common-dir may be given\n\nUsage: ", {}, {"@TMP/P"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The package entry lands below "@TMP/home" because RunProgram sets HOME to it, so the user's own
// CMake package registry is not touched. Arguments reach the program without a shell, so the
// quotes in /PATH:"" are two real characters that it must recognise as an empty folder. The usage
// range /D5 ... /D13 has a gap: /D8 is refused as an unknown switch.
INSTANTIATE_TEST_SUITE_P(LibPathSetup, ProgramRun, ::testing::Values(
    RunCase{"RegistersTheCMakePackage", "LibPathSetup", {"/REGISTER", "/CMAKE:@TMP/pkg"}, 0, "", "",
            {"@TMP/home/.cmake/packages/kxPluginHost"}, {}, CMakeConfig},
    RunCase{"NoCMakePackageThere", "LibPathSetup", {"/REGISTER", "/CMAKE:@TMP/pkg"}, 1, "",
            "^LibPathSetup: Cannot register the CMake package: no kxPluginHostConfig.cmake in @TMP/pkg\n$", {},
            {"@TMP/home/.cmake"}},
    RunCase{"NoArguments", "LibPathSetup", {}, 2, "", "^LibPathSetup: nothing to do: "},
    RunCase{"ActionAlone", "LibPathSetup", {"/REGISTER"}, 2, "",
            "^LibPathSetup: nothing selected: give an IDE version \\(/D5 ... /D13\\) or /CMAKE\n\nUsage: "},
    RunCase{"VersionAlone", "LibPathSetup", {"/D7", "/PATH:/opt/kx"}, 2, "", "^LibPathSetup: give /REGISTER or /UNREGISTER\n"},
    RunCase{"UnknownSwitch", "LibPathSetup", {"/REGISTER", "/D8"}, 2, "", "^LibPathSetup: unknown switch /D8\n"},
    RunCase{"MistypedAction", "LibPathSetup", {"/REGISTR", "/D7"}, 2, "", "^LibPathSetup: unknown switch /REGISTR\n"},
    RunCase{"PathWithoutFolder", "LibPathSetup", {"/REGISTER", "/D7", "/PATH:\"\""}, 2, "",
            "^LibPathSetup: /PATH:\"\" names no folder\n"},
    RunCase{"WindowsHelp", "LibPathSetup", {"/?"}, 0, "^Usage: LibPathSetup \\[options\\] /REGISTER\\|/UNREGISTER", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The two store cases pass null for both patterns, so whatever kxdesk prints is accepted and the
// exit code and the INI file decide. That first.ini must not exist shows that reading --ini may
// not create the file before the rest of the command line is known.
INSTANTIATE_TEST_SUITE_P(Hosts, ProgramRun, ::testing::Values(
    RunCase{"KxhostWithNothingToLoad", "kxhost", {}, 2, "", "^kxhost: nothing to load\n\nUsage: kxhost \\[options\\]"},
    RunCase{"KxdeskWithAnArgument", "kxdesk", {"desk.ini"}, 2, "", "^kxdesk: unknown option desk.ini\n\nUsage: kxdesk"},
    // The last store option wins: an INI store is made only when it comes last.
    RunCase{"KxdeskFolderAfterIni", "kxdesk", {"--ini", "@TMP/first.ini", "--folder", "@PLUGINS/*.bpl", "--quit-after", "0"},
            0, nullptr, nullptr, {}, {"@TMP/first.ini"}},
    RunCase{"KxdeskIniAfterFolder", "kxdesk", {"--folder", "@PLUGINS/*.bpl", "--quit-after", "0", "--ini", "@TMP/last.ini"},
            0, nullptr, nullptr, {"@TMP/last.ini"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
