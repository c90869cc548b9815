#pragma once
// The actions of the command-line host, each printing what happened.

#include "kxPluginManager.h"

#include <QStringList>
#include <QTextStream>

namespace kxhost {

/// One action from the command line: a verb ("start", "exec", ...) and its arguments.
struct Action {
    QString verb;
    QStringList args;
};

class Host {
public:
    Host(kx::TkxPluginManager &manager, QTextStream &out, QTextStream &err);

    /// The registration named by a plugin identifier, a module file name or a description.
    kx::TkxPluginRegistration *Find(const QString &what) const;

    void PrintRegistrations();
    void PrintLoadOrder();
    void PrintStates();
    /// The states with each registration's load, create and start times and its last error.
    void PrintStatus();
    void PrintLog();
    /// Runs one action; false (with a message on the error stream) when it failed.
    bool Run(const Action &action);

    /// Plugin identifiers in the order their plugins were created.
    QStringList loadOrder;

private:
    bool RunExec(kx::TkxPluginRegistration *reg, const QStringList &args);
    bool RunCommands(kx::TkxPluginRegistration *reg);
    bool RunWritePlg(kx::TkxPluginRegistration *reg);
    /// "The INI file "/p/app.ini"": the store the registrations were read from.
    QString StoreName() const;
    QString NameOf(const QString &pluginID) const;

    kx::TkxPluginManager &m_manager;
    QTextStream &m_out;
    QTextStream &m_err;
};

/// Human-readable name of a plugin state ("running").
QString StateName(kx::TkxPluginState state);

} // namespace kxhost
