// kxpluginwizard: creates a new plugin project from the installed templates, with the wizard's
// dialog, or without one when the options are given on the command line.

#include "kxDesignServices.h"
#include "kxPluginReg.h"
#include "kxSysUtils.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: kxpluginwizard [--dialog [--common-dir DIR]]  show the wizard's dialog\n"
    "       kxpluginwizard --folder DIR [options] create the project without a dialog\n"
    "\n"
    "  --folder DIR          project folder (created when missing)\n"
    "  --name NAME           project name (default UserPlugin)\n"
    "  --class NAME          plugin class name (default pmUserPlugin)\n"
    "  --type package|library  plugin module kind (default package)\n"
    "  --personality cpp|delphi  template language (default cpp)\n"
    "  --description TEXT    plugin description (default \"Default Description\")\n"
    "  --plugin-id GUID      plugin identifier (default a new GUID)\n"
    "  --subsystem-id GUID   subsystem identifier (default a new GUID)\n"
    "  --author TEXT  --version TEXT\n"
    "  --group               copy the templates' project group files too\n"
    "  --no-config           write no .plg settings file\n"
    "  --disabled            the .plg file registers the plugin disabled\n"
    "  --mandatory           the .plg file marks the plugin mandatory (a system plug-in)\n"
    "  --overwrite           replace existing files (otherwise they are kept)\n"
    "  --dialog              show the dialog (with --common-dir, nothing else)\n"
    "  --common-dir DIR      take the templates below DIR instead of the installation settings\n"
    "                        (HKEY_LOCAL_MACHINE\\SOFTWARE\\Kex Moor\\KX Plugin Host\\CurrentVersion,\n"
    "                        value CommonFileDir)\n"
    "Exit code: 0 when the project was created, 1 when the wizard stopped, 2 for a usage error,\n"
    "3 when a file could not be read or written.\n";

int Usage(const QString &problem)
{
    QTextStream err(stderr);
    if (!problem.isEmpty())
        err << "kxpluginwizard: " << problem << "\n\n";
    err << kUsage;
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // The dialog runs without arguments, or with --dialog (and then --common-dir only).
    bool dialog = argc <= 1;
    for (int i = 1; i < argc; ++i)
        dialog = dialog || std::strcmp(argv[i], "--dialog") == 0;
    if (dialog) {
        QApplication app(argc, argv);
        kx::TkxWidgetDesignServices services;
        kx::TkxPSWizard wizard(kx::wtCBuilder, services);
        const QStringList args = app.arguments().mid(1);
        for (int i = 0; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--common-dir") && i + 1 < args.size())
                wizard.SetCommonFileDir(args[++i]);
            else if (args[i] != QLatin1String("--dialog"))
                return Usage(QStringLiteral("with --dialog only --common-dir may be given"));
        }
        try {
            return wizard.Execute() ? 0 : 1;
        } catch (const std::exception &e) {
            kx::MessageDlg(kx::ExceptionMessage(e), kx::mtError, kx::MsgDlgButton(kx::mbOK));
            return 3;
        }
    }

    QCoreApplication app(argc, argv);
    kx::TkxConsoleDesignServices services;
    kx::TkxPSWizard wizard(kx::wtCBuilder, services);
    kx::TkxProjectOptions o;
    o.ProjectName = QStringLiteral("UserPlugin");
    o.PluginClassName = QStringLiteral("pmUserPlugin");
    o.Description = QStringLiteral("Default Description");
    o.PluginID = kx::CreateGUIDString();
    o.SubSystemID = kx::CreateGUIDString();

    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const auto value = [&](QString &into) {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        QString text;
        bool ok = true;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QLatin1String("--folder")) {
            ok = value(o.ProjectFolder);
        } else if (a == QLatin1String("--name")) {
            ok = value(o.ProjectName);
        } else if (a == QLatin1String("--class")) {
            ok = value(o.PluginClassName);
        } else if (a == QLatin1String("--description")) {
            ok = value(o.Description);
        } else if (a == QLatin1String("--plugin-id")) {
            ok = value(o.PluginID);
        } else if (a == QLatin1String("--subsystem-id")) {
            ok = value(o.SubSystemID);
        } else if (a == QLatin1String("--author")) {
            ok = value(o.Author);
        } else if (a == QLatin1String("--version")) {
            ok = value(o.Version);
        } else if (a == QLatin1String("--type")) {
            ok = value(text) && (text == QLatin1String("package") || text == QLatin1String("library"));
            o.PluginType = text == QLatin1String("library") ? kx::ptLibrary : kx::ptPackage;
        } else if (a == QLatin1String("--personality")) {
            ok = value(text) && (text == QLatin1String("cpp") || text == QLatin1String("delphi"));
            o.Personality = text == QLatin1String("delphi") ? kx::wtDelphi : kx::wtCBuilder;
        } else if (a == QLatin1String("--group")) {
            o.NewProjectGroup = true;
        } else if (a == QLatin1String("--no-config")) {
            o.GenerateCfg = false;
        } else if (a == QLatin1String("--disabled")) {
            o.Enabled = false;
        } else if (a == QLatin1String("--mandatory")) {
            o.Mandatory = true;
        } else if (a == QLatin1String("--overwrite")) {
            services.QuestionAnswer = kx::mrYes;
        } else if (a == QLatin1String("--common-dir")) {
            ok = value(text);
            wizard.SetCommonFileDir(text);
        } else {
            return Usage(QStringLiteral("unknown option %1").arg(a));
        }
        if (!ok)
            return Usage(QStringLiteral("%1 needs a valid value").arg(a));
    }
    try {
        return wizard.Execute(o) ? 0 : 1;
    } catch (const std::exception &e) {
        QTextStream(stderr) << "kxpluginwizard: " << kx::ExceptionMessage(e) << "\n";
        return 3;
    }
}
