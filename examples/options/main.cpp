// kxoptions: a host's options dialog on a manager that keeps its registrations in an INI file
// next to the program.
//
//   kxoptions [plugin folder [INI file]] [--quit-after SECONDS]
//
// The plugin folder defaults to the sample plugins of the build tree (../plugins beside the
// program), the INI file to kxoptions.ini beside the program. On the first run the INI file is
// created with the sample modules found in the plugin folder. An INI file that cannot be created
// or read is reported (in a message box and on stderr), and the dialog opens all the same.

#include "OptionsDialog.h"

#include "kxApplication.h"
#include "kxDialogs.h"
#include "kxIniFile.h"
#include "kxPluginLoadMonitor.h"
#include "kxPluginSettings.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

using namespace kx;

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

void ReportError(const QString &what, const std::exception &e)
{
    const QString text = QStringLiteral("%1: %2").arg(what, ExceptionMessage(e));
    std::fprintf(stderr, "kxoptions: %s\n", qPrintable(text));
    DialogLayer().MessageDlg(nullptr, text, mtError, MsgDlgButton(mbOK));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    const qsizetype quitAfter = args.indexOf(QStringLiteral("--quit-after"));
    if (quitAfter > 0 && quitAfter + 1 < args.size()) {
        // The dialogs run event loops of their own (quit() would wait for app.exec()): exit()
        // ends every one of them, and those still to come at once.
        QTimer::singleShot(args.at(quitAfter + 1).toInt() * 1000, &app, [] { QApplication::exit(1); });
        args.remove(quitAfter, 2);
    }
    const QString exeFolder = Application().ExeFolder();
    const QString pluginFolder =
        IncludeTrailingPathDelimiter(args.size() > 1 ? args.at(1) : QDir::cleanPath(exeFolder + QStringLiteral("../plugins")));
    const QString iniFile = args.size() > 2 ? args.at(2) : exeFolder + QStringLiteral("kxoptions.ini");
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
