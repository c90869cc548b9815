// Finding a command by name and executing it with three parameters, against calling the same
// handler directly and against QMetaObject::invokeMethod of it.

#include "kxPlugin.h"
#include "kxPluginCommand.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// Four benchmarks reach the same integer addition by different routes. Each builds its own Setup,
// which creates the plugin, fills its command list and starts it, then loops: write the two
// inputs, run the handler, read the sum back from the third parameter. Those parameter accesses
// are timed in all four, so the differences between the figures come from lookup and dispatch.
class TSumPlugin : public kx::TkxPlugin {
    Q_OBJECT
public:
    using kx::TkxPlugin::TkxPlugin;
    // The handler: C := A + B.
    Q_INVOKABLE void Sum(QObject *, kx::TkxPluginParameters *aParams)
    {
        // Parameters are addressed by position, so this relies on Setup adding A, B and C in that
        // order: A = 5 and B = 2 store 7 in C.
        aParams->Items(2)->SetAsInteger(aParams->Items(0)->GetAsInteger() + aParams->Items(1)->GetAsInteger());
    }
    // The flag is left untouched, so the caller's value stands.
    void SumExecute(kx::TObject *Sender, kx::TkxPluginParameters *aParams, bool &) { Sum(Sender, aParams); }
};

struct Setup {
    TSumPlugin *plugin = kx::TkxPlugin::Create<TSumPlugin>(nullptr);
    kx::TkxPluginCommand *command;
    Setup()
    {
        for (int i = 0; i < 9; ++i)  // a few other commands before the one looked up
            plugin->GetCommands()->Add()->SetName(QStringLiteral("Other%1").arg(i));
        command = plugin->GetCommands()->Add();
        command->SetName(QStringLiteral("Sum"));
        for (const char *name : {"A", "B", "C"}) {
            kx::TkxPluginParameter *p = command->GetParameters()->Add();
            p->SetName(QString::fromLatin1(name));
            p->SetParamType(kx::pmpInteger);
        }
        command->GetParameters()->Items(2)->SetParamMode(kx::pmtOut);
        // The lambda captures this, so the Setup must stay where it was constructed for as long as
        // the command can run.
        command->OnExecute = [this](kx::TObject *s, kx::TkxPluginParameters *p, bool &c) { plugin->SumExecute(s, p, c); };
        plugin->StartPlugin();
    }
    ~Setup() { plugin->Free(); }
};

void BM_FindAndExecute(benchmark::State &state)
{
    Setup s;
    // Lower case on purpose against the registered "Sum": the loop uses the result at once and so
    // depends on a match that ignores case.
    const QString name = QStringLiteral("sum");
    int i = 0;
    for (auto _ : state) {
        kx::TkxPluginCommand *c = s.plugin->FindCommand(name, false);
        kx::TkxPluginParameters *p = c->GetParameters();
        p->Items(0)->SetAsInteger(i);
        p->Items(1)->SetAsInteger(2);
        c->Execute();
        benchmark::DoNotOptimize(p->Items(2)->GetAsInteger());
        ++i;
    }
}

void BM_FindSerializedAndExecute(benchmark::State &state)
{
    Setup s;
    const QString name = QStringLiteral("sum");
    int i = 0;
    for (auto _ : state) {
        kx::TkxPluginCommand *c = s.plugin->FindCommand(name, true);
        kx::TkxPluginParameters *p = c->GetParameters();
        p->Items(0)->SetAsInteger(i);
        p->Items(1)->SetAsInteger(2);
        c->Execute();
        benchmark::DoNotOptimize(p->Items(2)->GetAsInteger());
        // With true as second argument the loop owns the command it gets, so creating and deleting
        // it are both part of the measured time.
        delete c;
        ++i;
    }
}

void BM_DirectCall(benchmark::State &state)
{
    Setup s;
    kx::TkxPluginParameters *p = s.command->GetParameters();
    int i = 0;
    bool completed = true;
    for (auto _ : state) {
        p->Items(0)->SetAsInteger(i);
        p->Items(1)->SetAsInteger(2);
        s.plugin->SumExecute(s.command, p, completed);
        benchmark::DoNotOptimize(p->Items(2)->GetAsInteger());
        ++i;
    }
}

void BM_InvokeMethod(benchmark::State &state)
{
    Setup s;
    kx::TkxPluginParameters *p = s.command->GetParameters();
    int i = 0;
    for (auto _ : state) {
        p->Items(0)->SetAsInteger(i);
        p->Items(1)->SetAsInteger(2);
        // The method is found by its name and argument type names at run time, so renaming Sum or
        // changing its signature still compiles but the call fails. The direct connection runs it
        // before returning, so C is ready to read.
        QMetaObject::invokeMethod(s.plugin, "Sum", Qt::DirectConnection, Q_ARG(QObject *, s.command),
                                  Q_ARG(kx::TkxPluginParameters *, p));
        benchmark::DoNotOptimize(p->Items(2)->GetAsInteger());
        ++i;
    }
}

} // namespace

BENCHMARK(BM_FindAndExecute)->Name("Command/FindByNameAndExecute");
BENCHMARK(BM_FindSerializedAndExecute)->Name("Command/FindSerializedCopyAndExecute");
BENCHMARK(BM_DirectCall)->Name("Command/DirectCall");
BENCHMARK(BM_InvokeMethod)->Name("Command/QMetaObjectInvokeMethod");


#include "bench_command.moc"
