// Constructing and destroying a plugin whose designed contents hold 10 commands with 5 parameters
// each, against building the same objects in plain C++ code.

#include "kxFormReader.h"
#include "kxPlugin.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// Measures building and freeing a plugin with 10 commands of 5 parameters each in two ways,
// through two classes that add nothing of their own. For TDesignedPlugin the contents are
// generated as form text and registered under the class name during static initialization, so only
// Create and Free fall inside its timed loop. TCodedPlugin has no form registered here and is
// filled through the Add and Set calls instead. The two descriptions have to stay in step, or the
// timings no longer compare equal work.
class TDesignedPlugin : public kx::TkxPlugin {
    Q_OBJECT
public:
    using kx::TkxPlugin::TkxPlugin;
};

class TCodedPlugin : public kx::TkxPlugin {
    Q_OBJECT
public:
    using kx::TkxPlugin::TkxPlugin;
};

// Runs parallel to kTypeNames: parameter p takes entry p of both, so P2 is pmpFloat in either
// plugin.
const kx::TkxCommandParamType kTypes[] = {kx::pmpString, kx::pmpInteger, kx::pmpFloat, kx::pmpBoolean, kx::pmpVariant};
const char *const kTypeNames[] = {"pmpString", "pmpInteger", "pmpFloat", "pmpBoolean", "pmpVariant"};

// Nests one item per parameter inside one item per command; each closing > ends the collection
// opened by the matching <.
QByteArray DesignedForm()
{
    QByteArray text = "object DesignedPlugin: TDesignedPlugin\n  Commands = <";
    for (int c = 0; c < 10; ++c) {
        text += "\n    item\n      Name = 'Command" + QByteArray::number(c) + "'\n      Description = 'Command number " +
                QByteArray::number(c) + "'\n      Parameters = <";
        for (int p = 0; p < 5; ++p)
            text += "\n        item\n          Name = 'P" + QByteArray::number(p) + "'\n          ParamType = " +
                    kTypeNames[p] + "\n          ParamMode = pmtIn\n        end";
        text += ">\n    end";
    }
    text += ">\nend\n";
    return text;
}

// Must stay above kResource: statics of one file are initialized in order, and the registrar is
// handed a pointer into this buffer.
const QByteArray kForm = DesignedForm();
const kx::TFormResourceRegistrar kResource("TDesignedPlugin", kForm.constData(), size_t(kForm.size()));

void BM_CreateFromDesignedContents(benchmark::State &state)
{
    for (auto _ : state) {
        auto *plugin = kx::TkxPlugin::Create<TDesignedPlugin>(nullptr);
        benchmark::DoNotOptimize(plugin->CommandCount());
        plugin->Free();
    }
}

void BM_CreateInCode(benchmark::State &state)
{
    for (auto _ : state) {
        auto *plugin = kx::TkxPlugin::Create<TCodedPlugin>(nullptr);
        plugin->SetName(QStringLiteral("CodedPlugin"));
        for (int c = 0; c < 10; ++c) {
            kx::TkxPluginCommand *command = plugin->GetCommands()->Add();
            command->SetName(QStringLiteral("Command%1").arg(c));
            command->SetDescription(QStringLiteral("Command number %1").arg(c));
            for (int p = 0; p < 5; ++p) {
                kx::TkxPluginParameter *param = command->GetParameters()->Add();
                param->SetName(QStringLiteral("P%1").arg(p));
                param->SetParamType(kTypes[p]);
                param->SetParamMode(kx::pmtIn);
            }
        }
        benchmark::DoNotOptimize(plugin->CommandCount());
        plugin->Free();
    }
}

} // namespace

BENCHMARK(BM_CreateFromDesignedContents)->Name("Plugin/CreateDestroy/DesignedContents")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateInCode)->Name("Plugin/CreateDestroy/PlainCode")->Unit(benchmark::kMicrosecond);


#include "bench_plugin_create.moc"
