/*
 * Carries out the verbs of a command-line host on the plugins of one manager and prints what came
 * of each. Run is the dispatcher: "status" and "log" need no plugin, while the other verbs resolve
 * their first argument to a registration through Find and then act through the manager or the
 * plugin's own interface. Results go to the output stream; a refused or failed action writes its
 * reason to the error stream and returns false. The Print methods only read the manager's
 * registrations and log, except that the load order comes from a public list which the owner of
 * the Host has to fill.
 */
#include "HostCommands.h"

#include "kxPMMessagePool.h"
#include "kxPlugin.h"
#include "kxPluginCommand.h"
#include "kxPluginParameter.h"
#include "kxPluginSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace kxhost {

using namespace kx;

QString StateName(TkxPluginState state)
{
    // The switch has no default, so a compiler that checks enum switches can point out a state
    // added later; a value outside the list falls through to "?".
    switch (state) {
    case psUnknown: return QStringLiteral("not created");
    case psStopped: return QStringLiteral("stopped");
    case psStart_Pending: return QStringLiteral("starting");
    case psStop_Pending: return QStringLiteral("stopping");
    case psRunning: return QStringLiteral("running");
    case psContinue_Pending: return QStringLiteral("continuing");
    case psPause_Pending: return QStringLiteral("pausing");
    case psPaused: return QStringLiteral("paused");
    }
    return QStringLiteral("?");
}

// Only references are kept, so the manager and both streams must outlive the Host.
Host::Host(TkxPluginManager &manager, QTextStream &out, QTextStream &err) : m_manager(manager), m_out(out), m_err(err)
{
}

// Tries the most exact name first: identifier, then module file name, then description or file
// name without extension, ignoring case. With "demo", a module "Demo.dll" is found by the last
// step. The result belongs to the manager's registration list.
TkxPluginRegistration *Host::Find(const QString &what) const
{
    TkxPluginRegistrations *regs = m_manager.RegisteredPlugins();
    // A registration can lack an identifier, so an empty name is not looked up as one.
    if (!what.isEmpty()) {
        if (TkxPluginRegistration *reg = regs->RegistrationByID(what))
            return reg;
    }
    if (TkxPluginRegistration *reg = regs->RegistrationByFileName(what))
        return reg;
    // When several registrations share a description or base name, the first in list order wins.
    for (int i = 0; i < regs->Count(); ++i) {
        TkxPluginRegistration *reg = regs->Items(i);
        if (AnsiSameText(reg->Description(), what) || AnsiSameText(ChangeFileExt(ExtractFileName(reg->FileName()), {}), what))
            return reg;
    }
    return nullptr;
}

namespace {

// "X, Y" for the parameters a command takes as input; "none" when it takes none.
QString InputNames(IkxPluginCommand *command)
{
    QStringList names;
    // In-out parameters count as inputs here, because only pmtOut is left out.
    for (int i = 0; i < command->GetParamCount(); ++i)
        if (command->GetIntfParameters(i)->GetParamMode() != pmtOut)
            names << command->GetIntfParameters(i)->GetName();
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

} // namespace

// Turns an identifier into a file name for the log and the load order. An identifier that has no
// registration, for instance after an unregister, is printed as it is.
QString Host::NameOf(const QString &pluginID) const
{
    const TkxPluginRegistration *reg = m_manager.RegisteredPlugins()->RegistrationByID(pluginID);
    return reg ? ExtractFileName(reg->FileName()) : pluginID;
}

void Host::PrintRegistrations()
{
    TkxPluginRegistrations *regs = m_manager.RegisteredPlugins();
    m_out << "Registrations (" << regs->Count() << "):\n";
    for (int i = 0; i < regs->Count(); ++i) {
        const TkxPluginRegistration *reg = regs->Items(i);
        // A disabled library without an identifier reads "  0. Demo.dll [library, disabled] (no
        // identifier)"; the index counts from 0.
        m_out << "  " << i << ". " << ExtractFileName(reg->FileName()) << " ["
              << (reg->PluginType() == ptLibrary ? "library" : "package") << (reg->Enabled() ? "" : ", disabled")
              << "] " << (reg->PluginID().isEmpty() ? QStringLiteral("(no identifier)") : reg->PluginID());
        if (!reg->Description().isEmpty())
            m_out << " \"" << reg->Description() << "\"";
        if (!reg->PluginDependency().isEmpty())
            m_out << " requires " << reg->PluginDependency();
        m_out << "\n";
    }
}

void Host::PrintLoadOrder()
{
    m_out << "Load order:";
    if (loadOrder.isEmpty())
        m_out << " (nothing created)";
    for (int i = 0; i < loadOrder.size(); ++i)
        m_out << (i ? " -> " : " ") << NameOf(loadOrder[i]);
    m_out << "\n";
}

void Host::PrintStates()
{
    TkxPluginRegistrations *regs = m_manager.RegisteredPlugins();
    m_out << "States:\n";
    for (int i = 0; i < regs->Count(); ++i) {
        const TkxPluginRegistration *reg = regs->Items(i);
        m_out << "  " << ExtractFileName(reg->FileName()) << ": " << StateName(reg->GetPluginState());
        // A created plugin shows its version; a module that is in memory without a created plugin
        // is marked as such, and otherwise the state stands alone.
        if (reg->GetPluginLoaded())
            m_out << " (version " << reg->PluginVersion() << ")";
        else if (reg->GetPackageLoaded())
            m_out << " (module loaded)";
        m_out << "\n";
    }
}

namespace {
// A negative time stands for "not measured" and prints as "-"; 1234567 ns prints as "1.235 ms".
QString Duration(qint64 ns)
{
    return ns < 0 ? QStringLiteral("-") : QStringLiteral("%1 ms").arg(ns / 1e6, 0, 'f', 3);
}
} // namespace

void Host::PrintStatus()
{
    TkxPluginRegistrations *regs = m_manager.RegisteredPlugins();
    m_out << "Status:\n";
    for (int i = 0; i < regs->Count(); ++i) {
        const TkxPluginRegistration *reg = regs->Items(i);
        const TkxPluginDiagnostics &d = reg->Diagnostics();
        m_out << "  " << ExtractFileName(reg->FileName()) << ": " << StateName(reg->GetPluginState())
              << "\n    load " << Duration(d.LoadModuleNs) << ", create " << Duration(d.CreateNs) << ", start "
              << Duration(d.StartNs) << "\n";
        // The replacement works on a copy because the diagnostics are const. A carriage return
        // left in the text would send a terminal back to the start of the line and overwrite it.
        if (!d.LastError.isEmpty())
            m_out << "    last error: " << QString(d.LastError).replace(QLatin1Char('\r'), QLatin1Char(' ')) << "\n";
    }
}

void Host::PrintLog()
{
    // The count and the lines come from the same snapshot, so they agree even if an event is
    // logged while printing.
    const QStringList lines = m_manager.GetPluginEventLog()->Snapshot();
    m_out << "Event log (" << lines.size() << "):\n";
    for (const QString &line : lines) {
        // "~id~number~stamp~message"
        const QStringList f = line.split(QLatin1Char('~'));
        // The leading "~" makes f[0] empty, so the identifier is f[1], the stamp f[3] and the
        // message starts at f[4]. A message may contain "~" itself: "~A~7~10:00~x~y" splits into
        // six fields, and joining from the fifth restores "x~y". Shorter lines are printed
        // unchanged.
        if (f.size() >= 5)
            m_out << "  " << f[3] << "  " << NameOf(f[1]) << ": " << f.mid(4).join(QLatin1Char('~')) << "\n";
        else
            m_out << "  " << line << "\n";
    }
}

bool Host::RunCommands(TkxPluginRegistration *reg)
{
    IkxPlugin *plugin = reg->PluginIntf();
    if (!plugin) {
        m_err << "kxhost: " << ExtractFileName(reg->FileName()) << " has no plugin created\n";
        return false;
    }
    m_out << "Commands of " << ExtractFileName(reg->FileName()) << ":\n";
    QString text = plugin->GetCommandListDescription();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_out << (text.trimmed().isEmpty() ? QStringLiteral("  (none)\n") : text);
    return true;
}

// Expects args[0] to be the plugin, already resolved to reg by Run, args[1] the command name and
// the rest NAME=VALUE assignments.
bool Host::RunExec(TkxPluginRegistration *reg, const QStringList &args)
{
    if (args.size() < 2) {
        m_err << "kxhost: exec needs a plugin and a command name\n";
        return false;
    }
    const QString name = ExtractFileName(reg->FileName());
    IkxPlugin *plugin = reg->PluginIntf();
    IkxPluginCommand *command = nullptr;
    if (plugin)
        plugin->FindCommand(args[1], command, true);  // a private copy for this caller
    // This covers both a plugin that is not created and a command that was not found. Past it,
    // plugin is non-null too, since command is only set through it; the state check below relies
    // on that.
    if (!command) {
        m_err << "kxhost: " << name << " has no enabled command " << args[1] << "\n";
        return false;
    }
    // Every assignment is checked before the command runs: one that does not fit stops it.
    QStringList problems;
    for (const QString &assignment : args.mid(2)) {
        // The first "=" separates name and value, so "Path=a=b" sets Path to "a=b" and "Path="
        // passes an empty value. "Path" gives -1 and "=x" gives 0, and both are rejected.
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        IkxPluginParameter *param = nullptr;
        for (int i = 0; eq > 0 && !param && i < command->GetParamCount(); ++i)
            if (AnsiSameText(command->GetIntfParameters(i)->GetName(), assignment.left(eq)))
                param = command->GetIntfParameters(i);
        QString reason;
        // The order matters: the value is set only once the parameter is known to exist and to
        // accept input. Problems are collected instead of returning at the first, so the user sees
        // them together.
        if (eq <= 0)
            problems << QStringLiteral("\"%1\" is no NAME=VALUE assignment.").arg(assignment);
        else if (!param)
            problems << QStringLiteral("%1 has no parameter %2 (its inputs: %3).")
                            .arg(args[1], assignment.left(eq), InputNames(command));
        else if (param->GetParamMode() == pmtOut)
            problems << QStringLiteral("%1 is an output parameter of %2.").arg(param->GetName(), args[1]);
        else if (!kxSetParameterText(param, assignment.mid(eq + 1), reason))
            problems << reason;
    }
    QString missing;
    // Checked only when the assignments were fine; otherwise a required parameter whose value was
    // just rejected could be reported a second time as missing.
    if (problems.isEmpty() && !kxCheckRequiredParameters(command, missing))
        problems << missing.split(QLatin1Char('\n'));
    // A stopped or paused plugin runs no handler, yet its command reports success.
    if (plugin->GetPluginState() != psRunning)
        problems << QStringLiteral("The plugin is %1: its commands run only while it is running.")
                        .arg(StateName(plugin->GetPluginState()));
    if (!problems.isEmpty()) {
        for (const QString &problem : std::as_const(problems))
            m_err << "kxhost: " << name << ": " << problem << "\n";
        m_err << "kxhost: " << name << ": " << args[1] << " was not run\n";
        return false;
    }
    if (!command->Execute()) {
        m_err << "kxhost: " << name << ": " << args[1] << " did not complete\n";
        return false;
    }
    m_out << args[1] << " completed\n";
    // Outputs are read after Execute from the same command object that ran; in-out parameters are
    // shown with the value they hold now.
    for (int i = 0; i < command->GetParamCount(); ++i) {
        IkxPluginParameter *param = command->GetIntfParameters(i);
        if (param->GetParamMode() == pmtOut || param->GetParamMode() == pmtInOut)
            m_out << "  " << param->GetName() << " = "
                  << (param->GetIsNull() ? QStringLiteral("(null)") : param->GetAsString()) << "\n";
    }
    return true;
}

QString Host::StoreName() const
{
    const TkxPluginInitSettings *init = m_manager.PluginInitSettings();
    // A folder store is named by its plugin location, the registry and INI stores by their
    // configuration location. A custom store has no name to show and gets the general wording.
    switch (init->ConfigType()) {
    case cfgRegistry: return QStringLiteral("The registry key \"%1\"").arg(init->ConfigLocation());
    case cfgIniFile: return QStringLiteral("The INI file \"%1\"").arg(init->ConfigLocation());
    case cfgFolder: return QStringLiteral("The plugin folder \"%1\"").arg(init->GetDefaultPluginLocation());
    case cfgCustom: break;
    }
    return QStringLiteral("The store");
}

bool Host::RunWritePlg(TkxPluginRegistration *reg)
{
    // The settings file sits beside the module with the same base name: "/p/demo.dll" gives
    // "/p/demo.plg".
    const QString folder = ExtractFilePath(reg->GetFullFileName());
    const QString file = ChangeFileExt(reg->GetFullFileName(), QStringLiteral(".plg"));
    // Enabled and mandatory are the folder store's own settings, which an installer or the user
    // sets in the file: they stay as the file has them (the reader's defaults without one). The
    // registration's flags say how this run registered the module (one named on the command line
    // is mandatory, as a designer's registration is), not how the store should.
    TkxPluginSettings kept;
    // If reading throws, the assignment does not happen and kept holds its default-constructed
    // values; the file is still written, after a message on the error stream.
    try {
        kept = kxLoadPluginSettings(folder, ExtractFileName(reg->FileName()));
    } catch (const std::exception &e) {
        m_err << "kxhost: " << file << " cannot be read (" << ExceptionMessage(e)
              << "); the new file has the default enabled and mandatory settings\n";
    }
    kxSavePluginSettings(reg->PluginType(), folder, reg->FileName(), reg->PluginClassName(), reg->Description(),
                         reg->PluginID(), reg->SubSystemID(), reg->PluginAuthor(), reg->PluginVersion(), kept.Enabled,
                         kept.Mandatory);
    m_out << "wrote " << file << "\n";
    return true;
}

bool Host::Run(const Action &action)
{
    const QString &verb = action.verb;
    if (verb == QLatin1String("status")) {
        PrintStatus();
        return true;
    }
    if (verb == QLatin1String("log")) {
        PrintLog();
        return true;
    }
    if (action.args.isEmpty()) {
        m_err << "kxhost: --" << verb << " needs a plugin\n";
        return false;
    }
    TkxPluginRegistration *reg = Find(action.args[0]);
    if (!reg) {
        m_err << "kxhost: no registration for \"" << action.args[0] << "\"\n";
        return false;
    }
    // The identifier, name and origin are copied before acting, because an action may destroy the
    // registration and leave reg dangling.
    const QString id = reg->PluginID();
    const QString name = ExtractFileName(reg->FileName());
    const bool fromStore = !reg->DesignTimePlugin();
    bool ok = true;
    if (verb == QLatin1String("start")) {
        // Success of start and stop is judged by the state reached afterwards, so a plugin still
        // in a pending state counts as refused.
        m_manager.StartPlugin(id);
        ok = reg->GetPluginState() == psRunning;
    } else if (verb == QLatin1String("stop")) {
        m_manager.StopPlugin(id);
        ok = reg->GetPluginState() == psStopped;
    } else if (verb == QLatin1String("restart")) {
        // A library plugin is restarted through its own interface, a package through the manager.
        // If no interface is obtained, plugin stays null and the restart counts as refused.
        if (reg->PluginType() == ptLibrary) {
            IkxPlugin *plugin = nullptr;
            reg->iGetPluginEx(plugin);
            ok = plugin && plugin->Restart();
        } else {
            m_manager.RestartPlugin(id);
            ok = reg->GetPluginState() == psRunning;
        }
    } else if (verb == QLatin1String("pause")) {
        // A registration without a created plugin has no interface; the null test turns that into
        // a refusal.
        ok = reg->PluginIntf() && reg->PluginIntf()->PausePlugin();
    } else if (verb == QLatin1String("continue")) {
        ok = reg->PluginIntf() && reg->PluginIntf()->ContinuePlugin();
    } else if (verb == QLatin1String("load")) {
        ok = m_manager.LoadPlugin(id);
    } else if (verb == QLatin1String("unload")) {
        ok = m_manager.UnloadPlugin(id);
    } else if (verb == QLatin1String("unregister")) {
        ok = m_manager.UnRegisterPlugin(id);
    } else if (verb == QLatin1String("write-plg")) {
        // The verbs that return directly print their own outcome and skip the common "done" or
        // "refused" line at the end.
        return RunWritePlg(reg);
    } else if (verb == QLatin1String("commands")) {
        return RunCommands(reg);
    } else if (verb == QLatin1String("exec")) {
        return RunExec(reg, action.args);
    } else if (verb == QLatin1String("send") || verb == QLatin1String("post")) {
        if (action.args.size() < 2) {
            m_err << "kxhost: --" << verb << " needs a plugin and a message identifier\n";
            return false;
        }
        const QString text = action.args.mid(2).join(QLatin1Char(' '));
        if (verb == QLatin1String("send")) {
            // The plugin's answer is a result to print, not a verdict on the action: an answer of
            // false still returns true.
            const bool answer = m_manager.SendMessage(PLUGINID_MANAGER, id, action.args[1], text, nullptr);
            m_out << "sent " << action.args[1] << " to " << name << ": answer " << (answer ? "true" : "false") << "\n";
            return true;
        }
        m_manager.PostMessage(PLUGINID_MANAGER, id, action.args[1], text, nullptr);
        // Let the pool deliver (or expire) what was posted before going on.
        QDeadlineTimer deadline(10000);
        // The count covers the whole pool, so messages queued earlier for other plugins are waited
        // for as well. The wait ends when the pool is empty or after ten seconds.
        while (m_manager.MessagePool()->Count() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The count is tested again rather than the deadline, since the pool may have emptied just
        // as the time ran out.
        if (m_manager.MessagePool()->Count() > 0) {
            m_err << "kxhost: posted " << action.args[1] << " to " << name << ": still queued\n";
            return false;
        }
        m_out << "posted " << action.args[1] << " to " << name << ": delivered\n";
        return true;
    } else {
        m_err << "kxhost: unknown action --" << verb << "\n";
        return false;
    }
    // The action may have removed the registration: look it up again.
    const TkxPluginRegistration *after = m_manager.RegisteredPlugins()->RegistrationByFileName(name);
    // The lookup uses the saved name, and finding nothing is a normal outcome: a successful
    // unregister prints "unregister demo.dll: done (unregistered)".
    const QString state = after ? StateName(after->GetPluginState()) : QStringLiteral("unregistered");
    if (!ok) {
        m_err << "kxhost: " << verb << " " << name << ": refused (" << state << ")\n";
        return false;
    }
    m_out << verb << " " << name << ": done (" << state << ")\n";
    // Unregistering is for this run: the manager never writes a store.
    if (verb == QLatin1String("unregister") && fromStore && !after)
        m_out << "  " << StoreName() << " still lists " << name << ": it is registered again at the next start\n";
    return true;
}

} // namespace kxhost
