// The interface the loading benchmark's generated Qt plugins implement, and the command objects
// they hold: Qt's own way to what a kx plugin gets from its designed contents.
#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtPlugin>

class IGenQtPlugin {
public:
    virtual ~IGenQtPlugin() = default;
    virtual QString PluginID() const = 0;
    virtual QString Description() const = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual bool Execute(const QString &command, QVariantMap &params) = 0;

protected:
    // A command is a child object named after it, with its description and its parameters'
    // defaults as properties.
    static void AddCommand(QObject *owner, const QString &name, const QString &description, const QVariantMap &params)
    {
        auto *command = new QObject(owner);
        command->setObjectName(name);
        command->setProperty("description", description);
        command->setProperty("parameters", params);
    }
    bool m_running = false;
};

#define IGenQtPlugin_iid "org.kxpluginhost.bench.IGenQtPlugin/1.0"
Q_DECLARE_INTERFACE(IGenQtPlugin, IGenQtPlugin_iid)
