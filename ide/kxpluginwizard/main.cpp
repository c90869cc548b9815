// kxpluginwizard: creates a new plugin project from the installed templates, with the wizard's
// dialog, or without one when the options are given on the command line.
//
// The templates are those the installation settings name (CommonFileDir), else the ones installed
// with the program (<prefix>/share/kxPluginHost; the build tree keeps a copy in the same place
// relative to the program), or those below --common-dir.

#include "kxCommandLine.h"
#include "kxDesignServices.h"
#include "kxPluginReg.h"
#include "kxSysUtils.h"

#include <QApplication>
#include <QDir>

namespace {

using kx::cli::TCommandLine;

// Exit code of a template that could not be read or a file that could not be written.
constexpr int kExitFileError = 3;

// The option names registered here are looked up again as plain strings in RunDialog and
// RunCommandLine, so a rename has to be made in both places. An entry with a third string takes a
// value; the others are switches that are either set or not.
void Describe(TCommandLine &line)
{
    line.Parser().addOptions({
        {"dialog", "Show the wizard's dialog (also when no option is given); only --common-dir goes with it."},
        {"folder", "The project folder (created when missing).", "dir"},
        {"name", "The project name, an identifier (default UserPlugin).", "name"},
        {"class", "The plugin class name, an identifier (default pmUserPlugin).", "name"},
        {"type", "The plugin module kind: package or library (default package).", "kind"},
        {"personality", "The templates' language: cpp or delphi (default cpp; delphi needs Delphi templates).",
         "language"},
        {"description", "The plugin's description (default \"Default Description\").", "text"},
        {"plugin-id", "The plugin identifier (default a new GUID).", "guid"},
        {"subsystem-id", "The subsystem identifier (default a new GUID).", "guid"},
        {"author", "The plugin's author.", "text"},
        {"plugin-version", "The plugin's version (\"--version <text>\" is read the same).", "text"},
        {"group", "Copy the templates' project group files too (for an IDE that opens project groups; the "
                  "bundled CMake templates have none)."},
        {"no-config", "Write no .plg settings file."},
        {"disabled", "The .plg file registers the plugin disabled."},
        {"mandatory", "The .plg file marks the plugin mandatory (a system plug-in)."},
        {"overwrite", "Replace existing files (otherwise they are kept, and named on stderr)."},
        {"common-dir", "Take the templates from <dir>/Templates instead of the installed ones.", "dir"},
    });
    line.AddNote(QStringLiteral("Without --common-dir the templates are those the installation settings name "
                                "(HKEY_LOCAL_MACHINE\\SOFTWARE\\Kex Moor\\KX Plugin Host\\CurrentVersion, value "
                                "CommonFileDir), else the ones installed with kxpluginwizard."));
    line.AddNote(QStringLiteral("Exit code: 0 when the project was created, 1 when the wizard stopped (the reason is "
                                "on stderr), 2 for a usage error, 3 when a file could not be read or written."));
}

// "--version <text>" names the plugin's version, as it always has; "--version" alone, or before
// another option, asks for the program's.
QStringList PluginVersionSpelling(QStringList args)
{
    // The loop skips the program name at index 0 and stops one short of the end, so args[i + 1]
    // exists. "--version 2.1" becomes "--plugin-version 2.1", while "--version --name X" and a
    // final "--version" stay as they are.
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--version") && !args[i + 1].startsWith(QLatin1Char('-')))
            args[i] = QStringLiteral("--plugin-version");
    return args;
}

// The templates installed with the program, found from its own folder.
QStringList DefaultCommonDirs()
{
    // applicationDirPath() needs a live application object, so this may run only after main has
    // constructed one.
    return {QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" KX_BIN_TO_COMMON_DIR))};
}

// No templates where the wizard looks: say where it looked and what to pass.
void ReportMissingTemplates(const TCommandLine &line, const kx::TkxPSWizard &wizard)
{
    QStringList folders;
    for (const QString &folder : wizard.TemplateFolders())
        folders << QDir::toNativeSeparators(folder);
    // An empty folder list would leave a gap in the sentence, so it reads "any folder" instead.
    // The result of Failure is dropped here: each caller decides whether to go on.
    line.Failure(QStringLiteral("no project templates (Templates/Plugin.BPL and Templates/Plugin.DLL) in %1; pass "
                                "--common-dir with the folder that holds Templates/")
                     .arg(folders.isEmpty() ? QStringLiteral("any folder") : folders.join(QStringLiteral(", "))));
}

// Needs the QApplication that main creates, since the services and the wizard show widgets.
// Arguments are checked first, so a usage error returns before a window opens.
int RunDialog(const TCommandLine &line)
{
    kx::TkxWidgetDesignServices services;
    kx::TkxPSWizard wizard(kx::wtCBuilder, services);
    // optionNames() holds the options found on the command line, so "--dialog --name X" is refused
    // rather than having its name silently ignored.
    for (const QString &name : line.Parser().optionNames())
        if (name != QLatin1String("dialog") && name != QLatin1String("common-dir"))
            return line.UsageError(QStringLiteral("with --dialog only --common-dir may be given"));
    if (!line.Parser().positionalArguments().isEmpty())
        return line.UsageError(QStringLiteral("unexpected argument ") + line.Parser().positionalArguments().first());
    // value() gives an empty string when --common-dir is absent, so the call is made either way.
    // Both folder settings come before FindTemplateBase, which searches with them.
    wizard.SetCommonFileDir(line.Parser().value(QStringLiteral("common-dir")));
    wizard.SetDefaultCommonFileDirs(DefaultCommonDirs());
    QString base;
    // Only the outcome matters here; base is not used afterwards. Unlike RunCommandLine, a failed
    // search does not return, and Execute still runs.
    if (!wizard.FindTemplateBase(base))
        ReportMissingTemplates(line, wizard);  // and the wizard shows its own message box
    try {
        // A false result gives the general failure code, while an exception below gives
        // kExitFileError, so a calling script can tell the two apart.
        return wizard.Execute() ? 0 : kx::cli::ExitFailure;
    } catch (const std::exception &e) {
        line.Failure(kx::ExceptionMessage(e));
        kx::MessageDlg(kx::ExceptionMessage(e), kx::mtError, kx::MsgDlgButton(kx::mbOK));
        return kExitFileError;
    }
}

// Builds the options in three layers: the defaults of TkxProjectOptions, the ones set here, then
// whatever the command line gives. Usage errors return before the templates are searched, and
// Execute comes last, once the template folder is known to exist.
int RunCommandLine(const TCommandLine &line)
{
    const QCommandLineParser &parser = line.Parser();
    if (!parser.positionalArguments().isEmpty())
        return line.UsageError(QStringLiteral("unexpected argument ") + parser.positionalArguments().first());
    kx::TkxConsoleDesignServices services;
    kx::TkxPSWizard wizard(kx::wtCBuilder, services);
    kx::TkxProjectOptions o;
    // These values stand unless the matching option is given. ProjectFolder, Author and Version
    // get no default and stay empty. The two identifiers come from separate calls, one for each
    // field.
    o.ProjectName = QStringLiteral("UserPlugin");
    o.PluginClassName = QStringLiteral("pmUserPlugin");
    o.Description = QStringLiteral("Default Description");
    o.PluginID = kx::CreateGUIDString();
    o.SubSystemID = kx::CreateGUIDString();

    // Pairs each text option with the field of o it fills. The pointers refer to the local o, so
    // the table must not outlive it. A new text option needs an entry here and one in Describe.
    const std::pair<const char *, QString *> texts[] = {
        {"folder", &o.ProjectFolder},     {"name", &o.ProjectName},     {"class", &o.PluginClassName},
        {"description", &o.Description}, {"plugin-id", &o.PluginID},   {"subsystem-id", &o.SubSystemID},
        {"author", &o.Author},           {"plugin-version", &o.Version},
    };
    // The test is isSet, not a non-empty value, so an explicit --description "" replaces the
    // default with empty text.
    for (const auto &[name, field] : texts)
        if (parser.isSet(QLatin1String(name)))
            *field = parser.value(QLatin1String(name));
    if (parser.isSet(QStringLiteral("type"))) {
        const QString kind = parser.value(QStringLiteral("type"));
        // The match is exact and case-sensitive: "Library" is a usage error. Without --type the
        // field keeps ptPackage.
        if (kind != QLatin1String("package") && kind != QLatin1String("library"))
            return line.UsageError(QStringLiteral("--type takes package or library, not \"%1\"").arg(kind));
        o.PluginType = kind == QLatin1String("library") ? kx::ptLibrary : kx::ptPackage;
    }
    if (parser.isSet(QStringLiteral("personality"))) {
        const QString language = parser.value(QStringLiteral("personality"));
        if (language != QLatin1String("cpp") && language != QLatin1String("delphi"))
            return line.UsageError(QStringLiteral("--personality takes cpp or delphi, not \"%1\"").arg(language));
        // The wizard was constructed with wtCBuilder above, so the chosen language travels in o,
        // both to the folder check below and to Execute.
        o.Personality = language == QLatin1String("delphi") ? kx::wtDelphi : kx::wtCBuilder;
    }
    o.NewProjectGroup = parser.isSet(QStringLiteral("group"));
    // no-config and disabled are negative switches, hence the inversion: leaving them out keeps
    // GenerateCfg and Enabled true.
    o.GenerateCfg = !parser.isSet(QStringLiteral("no-config"));
    o.Enabled = !parser.isSet(QStringLiteral("disabled"));
    o.Mandatory = parser.isSet(QStringLiteral("mandatory"));
    // Console services have nobody to ask, so the answer to the wizard's questions is set
    // beforehand. Without --overwrite their initial answer stands.
    if (parser.isSet(QStringLiteral("overwrite")))
        services.QuestionAnswer = kx::mrYes;
    wizard.SetCommonFileDir(parser.value(QStringLiteral("common-dir")));
    wizard.SetDefaultCommonFileDirs(DefaultCommonDirs());

    QString base;
    if (!wizard.FindTemplateBase(base)) {
        ReportMissingTemplates(line, wizard);
        return kx::cli::ExitFailure;
    }
    // The bundled templates are C++ ones: a language without templates would leave a project
    // folder with nothing but its settings file.
    const QString language = o.Personality == kx::wtDelphi ? QStringLiteral("Delphi") : QStringLiteral("CBuilder");
    // No separator is added after base, so it has to end with one. With base "/opt/kx/", a library
    // and delphi this gives "/opt/kx/Templates/Plugin.DLL/Delphi".
    const QString templates = base + (o.PluginType == kx::ptLibrary ? QStringLiteral("Templates/Plugin.DLL/")
                                                                   : QStringLiteral("Templates/Plugin.BPL/")) +
                              language;
    if (!kx::DirectoryExists(templates))
        return line.Failure(QStringLiteral("no %1 templates in %2").arg(language, QDir::toNativeSeparators(templates)));
    try {
        return wizard.Execute(o) ? 0 : kx::cli::ExitFailure;
    } catch (const std::exception &e) {
        // Failure prints the message, but its result is dropped so that the exit code is 3.
        line.Failure(kx::ExceptionMessage(e));
        return kExitFileError;
    }
}

} // namespace

int main(int argc, char **argv)
{
    TCommandLine line(QStringLiteral("kxpluginwizard"),
                      QStringLiteral("Creates a plugin project (a CMake project with the plugin class, its designed "
                                     "contents and its .plg settings file) from the project templates, with the "
                                     "wizard's dialog or from the options given."));
    Describe(line);
    // The arguments are read before a Qt application exists, because they decide which kind to
    // construct. The list includes the program name, so a size of 1 means no options.
    const QStringList args = PluginVersionSpelling(kx::cli::Arguments(argc, argv));
    // The dialog runs without arguments, or with --dialog; it needs the application's widgets.
    const bool dialog = args.size() <= 1 || args.contains(QStringLiteral("--dialog"));
    if (dialog) {
        // Whatever ParseEarly settles ends the program before QApplication is constructed, which
        // can abort where no display is available. An empty result means carry on; otherwise it
        // holds the exit code.
        if (const auto done = line.ParseEarly(argc, argv))
            return *done;
        QApplication app(argc, argv);
        // app.arguments() leaves out the options Qt consumed itself, such as -platform. It is a
        // fresh list, so the --version spelling has to be applied again.
        if (const auto done = line.Parse(PluginVersionSpelling(app.arguments())))
            return *done;
        return RunDialog(line);
    }
    // Without widgets a QCoreApplication is enough, so this path also works in a session with no
    // display.
    QCoreApplication app(argc, argv);
    if (const auto done = line.Parse(PluginVersionSpelling(app.arguments())))
        return *done;
    return RunCommandLine(line);
}
