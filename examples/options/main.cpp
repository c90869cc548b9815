// kxoptions: a host's options dialog on a manager that keeps its registrations in an INI file
// next to the program.
//
//   kxoptions [plugin folder [INI file]] [--quit-after SECONDS]
//
// The plugin folder defaults to the sample plugins (the build tree's ../plugins beside the
// program, else the installed ones), the INI file to kxoptions.ini beside the program. On the
// first run the INI file is created with the sample modules found in the plugin folder. An INI file that cannot be created
// or read is reported (in a message box and on stderr), and the dialog opens all the same.

#include "OptionsDialog.h"

#include "kxApplication.h"
#include "kxCommandLine.h"
#include "kxDialogs.h"
#include "kxIniFile.h"
#include "kxPluginLoadMonitor.h"
#include "kxPluginSettings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

using namespace kx;
using kx::cli::TCommandLine;

namespace {

// Registers every module of the folder in a new INI store with the settings of its .plg file,
// the way an installer would.
void SeedStore(const QString &iniFile, const QString &pluginFolder)
{
    TIniFile ini(iniFile);
    const QStringList modules = QDir(pluginFolder).entryList({QStringLiteral("*.bpl"), QStringLiteral("*.dll")},
                                                             QDir::Files, QDir::Name);
    for (const QString &module : modules) {
        const TkxPluginSettings settings = kxLoadPluginSettings(pluginFolder, module);
        const QString section = QStringLiteral("PLUGIN.") + ChangeFileExt(module, QString());
        ini.WriteString(section, QStringLiteral("FileName"), module);
        ini.WriteString(section, QStringLiteral("PluginType"),
                        settings.PluginType == ptLibrary ? QStringLiteral("dll") : QStringLiteral("bpl"));
        ini.WriteString(section, QStringLiteral("Description"), settings.Description);
        ini.WriteString(section, QStringLiteral("Author"), settings.Author);
        ini.WriteString(section, QStringLiteral("Version"), settings.Version);
        ini.WriteInteger(section, QStringLiteral("Enabled"), settings.Enabled ? 1 : 0);
    }
}

// The sample plugins: the build tree's plugin folder beside bin/, else the installed ones.
QString SamplePluginFolder()
{
    const QString exeFolder = Application().ExeFolder();
    const QString built = QDir::cleanPath(exeFolder + QStringLiteral("../plugins"));
    if (QFileInfo(built).isDir())
        return built;
    return QDir::cleanPath(exeFolder + QStringLiteral(KX_SAMPLE_PLUGINS_FROM_BIN));
}

void ReportError(const QString &what, const std::exception &e)
{
    const QString text = QStringLiteral("%1: %2").arg(what, ExceptionMessage(e));
    std::fprintf(stderr, "kxoptions: %s\n", qPrintable(text));
    DialogLayer().MessageDlg(nullptr, text, mtError, MsgDlgButton(mbOK));
}

} // namespace

int main(int argc, char **argv)
{
    TCommandLine line(QStringLiteral("kxoptions"),
                      QStringLiteral("A host's options dialog: the plugin configuration panel on a manager that keeps "
                                     "its registrations in an INI file."));
    line.Parser().addOption({QStringLiteral("quit-after"),
                             QStringLiteral("Close the dialog unsaved after that many seconds."), QStringLiteral("seconds")});
    line.Parser().addPositionalArgument(QStringLiteral("plugin folder"),
                                        QStringLiteral("The folder of the plugin modules (default: the sample plugins)."),
                                        QStringLiteral("[plugin folder"));
    line.Parser().addPositionalArgument(QStringLiteral("INI file"),
                                        QStringLiteral("The store (default: kxoptions.ini beside the program); made "
                                                       "with the modules of the plugin folder when it does not exist."),
                                        QStringLiteral("[INI file]]"));
    line.AddNote(QStringLiteral("Exit code: 0 when the dialog saved the settings, 1 when it was closed without saving "
                                "or the plugin folder does not exist, 2 for a usage error. A store that cannot be "
                                "created or read is reported, and the dialog opens all the same."));
    if (const auto done = line.ParseEarly(argc, argv))
        return *done;
    QApplication app(argc, argv);
    if (const auto done = line.Parse(app.arguments()))
        return *done;
    const QStringList args = line.Parser().positionalArguments();
    if (args.size() > 2)
        return line.UsageError(QStringLiteral("a plugin folder and an INI file at most, not %1 arguments").arg(args.size()));
    if (line.Parser().isSet(QStringLiteral("quit-after"))) {
        QString problem;
        const auto seconds = line.IntValue(QStringLiteral("quit-after"), 0, 24 * 3600, problem);
        if (!seconds)
            return line.UsageError(problem);
        // The dialogs run event loops of their own (quit() would wait for app.exec()): exit()
        // ends every one of them, and those still to come at once.
        QTimer::singleShot(*seconds * 1000, &app, [] { QApplication::exit(1); });
    }
    const QString pluginFolder = IncludeTrailingPathDelimiter(args.size() > 0 ? args.at(0) : SamplePluginFolder());
    if (!QFileInfo(pluginFolder).isDir())
        return line.Failure(QStringLiteral("the plugin folder %1 does not exist").arg(pluginFolder));
    const QString iniFile = args.size() > 1 ? args.at(1) : Application().ExeFolder() + QStringLiteral("kxoptions.ini");
    if (!FileExists(iniFile)) {
        try {
            SeedStore(iniFile, pluginFolder);
        } catch (const std::exception &e) {
            ReportError(QStringLiteral("The plug-in store cannot be created"), e);
        }
    }

    TkxPluginManager manager;
    TkxPluginInitSettings *settings = manager.PluginInitSettings();
    settings->SetDefaultPluginLocation(pluginFolder + QStringLiteral("*.bpl;*.dll"));
    settings->SetConfigType(cfgIniFile);
    settings->SetConfigLocation(iniFile);
    settings->SetPluginInitMode(pimRegisterAndLoad);
    // One plugin that fails must not stop the others; the status column says why it failed.
    settings->SetIgnorePluginLoadError(true);
    manager.SetUnregisterDelay(0);
    TkxPluginLoadMonitor::Attach(&manager);
    try {
        manager.Loaded();
    } catch (const std::exception &e) {
        ReportError(QStringLiteral("The plug-ins cannot be loaded"), e);
    }

    OptionsDialog dialog(&manager);
    return dialog.exec() == QDialog::Accepted ? 0 : 1;
}
