// A plugin module for the loading benchmark. Its identity comes from its own file name, so that
// many copies of one module file act as many distinct plugins.

#include "kxModuleStem.h"
#include "kxPluginModule.h"

using kxtest::ModuleStem;

class TBenchPlugin : public kx::TkxPlugin {
    Q_OBJECT
public:
    // Named after its file before its designed contents are read: copies then need no
    // numbered names (finding a free number takes a pass over the manager's components).
    explicit TBenchPlugin(kx::TComponent *owner) : kx::TkxPlugin(owner) { SetName(ModuleStem()); }
    // Confirms every message; the benchmark counts deliveries at the pool.
    void BenchMessage(const QString &, const QString &, const QString &, kx::TObject *, bool &aConfirmed)
    {
        aConfirmed = true;
    }
    QString IntGetPluginID() const override
    {
        static const QString id = QStringLiteral("{BENCH-%1}").arg(ModuleStem());
        return id;
    }
};

KX_REGISTER_CLASS(TBenchPlugin)
KX_PUBLISH_HANDLERS(TBenchPlugin, KX_HANDLER(TBenchPlugin, BenchMessage))
KX_MODULE_EXPORT void kx_GetPluginInfo(QString &aPluginID, QString &aSubSystemID, QString &aDescription,
                                       QString &aClassName)
{
    aPluginID = QStringLiteral("{BENCH-%1}").arg(ModuleStem());
    aSubSystemID = QStringLiteral("bench");
    aDescription = ModuleStem();
    aClassName = QStringLiteral("TBenchPlugin");
}
KX_PLUGIN_MODULE_CREATE(TBenchPlugin)

#include "BenchPlugin.moc"
