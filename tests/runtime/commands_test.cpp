/*
 * Runs the commands of a plugin through execution, lookup, copying and access by interface. Most
 * tests start from one fixture: a stopped plugin with a command "Run" that has an integer input
 * "In" and an integer output "Out". Execute checks that the command is enabled, clears the
 * outputs, and calls a handler only while the plugin runs. Serialized copies carry their own
 * parameter values, so callers can work side by side without touching the original; the plugin
 * frees the copies that are still left when it goes.
 */
#include "HelloPlugin.h"
#include "kxPlugin.h"
#include "kxPluginCommand.h"
#include "kxPluginExceptions.h"
#include "kxTestSupport.h"

#include <thread>

using namespace kx;

namespace {

// Q_OBJECT in a source file needs the generated code in the same file, which is why
// commands_test.moc is included at the end, after this class.
class TCommandHost : public TkxPlugin {
    Q_OBJECT
public:
    using TkxPlugin::TkxPlugin;
};

// The plugin is created by its member initializer, before the constructor body adds to it. It owns
// the command and both parameters, so the destructor frees the plugin alone and the other pointers
// end with it.
struct Fixture {
    TCommandHost *plugin = TkxPlugin::Create<TCommandHost>(nullptr);
    TkxPluginCommand *command;
    TkxPluginParameter *in;
    TkxPluginParameter *out;
    Fixture()
    {
        command = plugin->GetCommands()->Add();
        command->SetName(QStringLiteral("Run"));
        in = command->GetParameters()->Add();
        in->SetName(QStringLiteral("In"));
        in->SetParamType(pmpInteger);
        out = command->GetParameters()->Add();
        out->SetName(QStringLiteral("Out"));
        out->SetParamType(pmpInteger);
        // The mode makes Execute clear this value before each run; "In" keeps what it was given.
        out->SetParamMode(pmtOut);
    }
    ~Fixture() { plugin->Free(); }
};

} // namespace

// The plugin goes through stopped, paused and running. In the first two Execute still returns true
// and clears the output but calls no handler. Running, it turns 21 into 42.
TEST(CommandExecute, RunsOnlyWhileThePluginRuns)
{
    Fixture f;
    int own = 0, plugin = 0;
    f.command->OnExecute = [&](TObject *sender, TkxPluginParameters *params, bool &completed) {
        EXPECT_EQ(sender, f.command);
        EXPECT_EQ(params, f.command->GetParameters());
        EXPECT_TRUE(completed);
        ++own;
        params->ParameterByName(QStringLiteral("Out"))->SetAsInteger(params->ParameterByName(QStringLiteral("In"))->GetAsInteger() * 2);
    };
    f.plugin->OnCommandExecute = [&](TObject *, TkxPluginParameters *, bool &) { ++plugin; };
    f.in->SetAsInteger(21);
    f.out->SetAsInteger(5);
    EXPECT_TRUE(f.command->Execute());  // stopped: no handler, output cleared all the same
    EXPECT_EQ(own, 0);
    EXPECT_TRUE(f.out->IsNull());
    f.plugin->StartPlugin();
    f.plugin->PausePlugin();
    // The first run cleared the output, so it is filled again to show that a paused plugin clears
    // it too.
    f.out->SetAsInteger(5);
    EXPECT_TRUE(f.command->Execute());
    EXPECT_TRUE(f.out->IsNull());
    EXPECT_EQ(own, 0);
    f.plugin->ContinuePlugin();
    EXPECT_TRUE(f.command->Execute());
    EXPECT_EQ(own, 1);
    EXPECT_EQ(plugin, 0);  // a command with its own handler never reaches the plugin's
    EXPECT_EQ(f.out->GetAsInteger(), 42);
    // Without a handler of its own the command falls back to the plugin's OnCommandExecute, which
    // now counts its first call.
    f.command->OnExecute = nullptr;
    EXPECT_TRUE(f.command->Execute());
    EXPECT_EQ(plugin, 1);
}

// The plugin is stopped as well, and a stopped plugin alone would make Execute return true. The
// exception thus shows that the enabled check comes before the state check and before the
// clearing.
TEST(CommandExecute, DisabledCommandsRaiseBeforeClearingAnything)
{
    Fixture f;
    f.out->SetAsInteger(5);
    f.command->SetEnabled(false);
    EXPECT_EQ(kxtest::MessageOf<EkxCommandException>([&] { f.command->Execute(); }),
              QStringLiteral("kxPLUGIN ERROR: Command is not active. Cannot execute command."));
    EXPECT_EQ(f.out->GetAsInteger(), 5);
}

TEST(CommandExecute, HandlerResultsAndErrors)
{
    Fixture f;
    f.plugin->StartPlugin();
    f.command->OnExecute = [](TObject *, TkxPluginParameters *, bool &completed) { completed = false; };
    // The flag reaches the handler as true, and what the handler leaves in it becomes the result.
    EXPECT_FALSE(f.command->Execute());
    f.command->OnExecute = [](TObject *, TkxPluginParameters *, bool &) { throw std::runtime_error("boom"); };
    EXPECT_THROW(f.command->Execute(), std::runtime_error);  // no OnError: raised again
    QString seen;
    // The flag arrives as true, so an error is raised again unless the handler clears it. Once
    // cleared, Execute reports the failure by returning false.
    f.plugin->OnError = [&](TObject *sender, const std::exception &, const QString &text, bool &raise) {
        EXPECT_EQ(sender, f.command);
        EXPECT_TRUE(raise);
        seen = text;
        raise = false;
    };
    EXPECT_FALSE(f.command->Execute());
    EXPECT_EQ(seen, QStringLiteral("boom"));
}

TEST(CommandType, HttpAddsOneOutParameter)
{
    Fixture f;
    TkxPluginCommand *bare = f.plugin->GetCommands()->Add();
    bare->SetCommandType(pmcHTTP);
    ASSERT_EQ(bare->ParamCount(), 1);
    EXPECT_EQ(bare->GetParameters()->Items(0)->GetName(), QStringLiteral("out"));
    EXPECT_EQ(bare->GetParameters()->Items(0)->GetParamType(), pmpData);
    EXPECT_TRUE(bare->GetParameters()->Items(0)->GetRequired());
    // Setting the same type again must not add a second parameter.
    bare->SetCommandType(pmcHTTP);
    bare->GetParameters()->Items(0)->SetName(QStringLiteral("OUT"));
    // Leaving HTTP keeps the parameter, and coming back finds it as "OUT" because names are
    // compared without case. The count therefore stays at 1.
    bare->SetCommandType(pmcDirect);
    bare->SetCommandType(pmcHTTP);
    EXPECT_EQ(bare->ParamCount(), 1);
}

// The positions are 0 for "Run", 1 for "RUN" and 2 for the disabled "Off". Lookups by name and by
// position pass over disabled commands, while Items still returns them.
TEST(CommandLookup, ByNameAndPositionSkipDisabledCommands)
{
    Fixture f;
    TkxPluginCommands *commands = f.plugin->GetCommands();
    TkxPluginCommand *upper = commands->Add();
    upper->SetName(QStringLiteral("RUN"));
    TkxPluginCommand *off = commands->Add();
    off->SetName(QStringLiteral("Off"));
    off->SetEnabled(false);
    EXPECT_EQ(commands->CommandByName(QStringLiteral("run"), false), f.command);  // lower index first
    EXPECT_EQ(commands->CommandByName(QStringLiteral("Off"), false), nullptr);
    EXPECT_EQ(commands->CommandByID(2, false), nullptr);
    EXPECT_EQ(commands->Items(2), off);
    EXPECT_EQ(commands->CommandByID(1, false), upper);  // a position, whatever the item's ID
    f.command->SetEnabled(false);
    EXPECT_EQ(commands->CommandByName(QStringLiteral("run"), false), upper);
    // The pointer starts as a non-null value that is never followed, so a null afterwards proves
    // that the lookup wrote its result on a miss.
    IkxPluginCommand *intf = reinterpret_cast<IkxPluginCommand *>(&f);
    commands->CommandByName(QStringLiteral("nothing"), intf, false);
    EXPECT_EQ(intf, nullptr);
    // The flag of FindCommand chooses between the original, as here, and a serialized copy, as in
    // the next test.
    EXPECT_EQ(f.plugin->FindCommand(QStringLiteral("RUN"), false), upper);
}

TEST(CommandSerialization, CopiesHaveTheirOwnValues)
{
    Fixture f;
    f.plugin->StartPlugin();
    f.command->OnExecute = [](TObject *, TkxPluginParameters *params, bool &) {
        params->ParameterByName(QStringLiteral("Out"))->SetAsInteger(params->ParameterByName(QStringLiteral("In"))->GetAsInteger() + 1);
    };
    f.in->SetAsInteger(1);
    TkxPluginCommand *a = f.plugin->FindCommand(QStringLiteral("Run"), true);
    TkxPluginCommand *b = f.plugin->FindCommand(QStringLiteral("Run"), true);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->Serialized());
    EXPECT_FALSE(f.command->Serialized());
    // Serializing a copy gives back the same copy, so the count below stays at two.
    EXPECT_EQ(a->Serialize(), a);
    EXPECT_EQ(f.plugin->SerializedCommands()->Count(), 2);
    a->GetParameters()->ParameterByName(QStringLiteral("In"))->SetAsInteger(10);
    b->GetParameters()->ParameterByName(QStringLiteral("In"))->SetAsInteger(20);
    // Each copy uses the handler taken from the original but its own values: 10 gives 11 and 20
    // gives 21. The original keeps its input of 1 and an output that was never set.
    a->Execute();
    b->Execute();
    EXPECT_EQ(a->GetParameters()->ParameterByName(QStringLiteral("Out"))->GetAsInteger(), 11);
    EXPECT_EQ(b->GetParameters()->ParameterByName(QStringLiteral("Out"))->GetAsInteger(), 21);
    EXPECT_EQ(f.in->GetAsInteger(), 1);
    EXPECT_TRUE(f.out->IsNull());
    // Deleting a copy also takes it off the plugin's list, so it is not freed twice.
    delete a;  // a user frees its copy; the plugin frees the rest
    EXPECT_EQ(f.plugin->SerializedCommands()->Count(), 1);
}

// With serialization switched on, two reads of the same index give two different copies. The
// plugin is never started here, so what matters is only that it is not loading.
TEST(CommandSerialization, IndexedReadsReturnCopiesAtRunTime)
{
    Fixture f;
    f.plugin->SetCommandSerialization(true);
    TkxPluginCommands *commands = f.plugin->GetCommands();
    TkxPluginCommand *first = commands->Items(0);
    TkxPluginCommand *second = commands->Items(0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->Serialized() && second->Serialized());
    EXPECT_EQ(f.plugin->SerializedCommands()->Count(), 2);
    // A copy cannot be written back into the list of commands.
    EXPECT_EQ(kxtest::MessageOf<EkxCommandSerializationError>([&] { commands->SetItems(0, first); }),
              QStringLiteral("kxPLUGIN ERROR: Operation is not allowed for serialized command."));
    EXPECT_TRUE(commands->CommandByName(QStringLiteral("Run"), false)->Serialized());
    f.plugin->BeginLoading();  // while the component state is not empty, reads give the original
    EXPECT_EQ(commands->Items(0), f.command);
    f.plugin->Loaded();
}

// Each thread runs its own copy 2000 times, adding 1 or 1000 per run, for totals of 2000 and
// 2000000. The handler is shared but touches only the parameters passed to it.
TEST(CommandSerialization, TwoThreadsExecutingTwoCopiesDoNotInterfere)
{
    Fixture f;
    f.plugin->StartPlugin();
    f.command->OnExecute = [](TObject *, TkxPluginParameters *params, bool &) {
        TkxPluginParameter *out = params->ParameterByName(QStringLiteral("Out"));
        out->SetAsInteger(out->GetAsInteger() + params->ParameterByName(QStringLiteral("In"))->GetAsInteger());
    };
    TkxPluginCommand *copies[2] = {f.command->Serialize(), f.command->Serialize()};
    copies[0]->GetParameters()->Items(0)->SetAsInteger(1);
    copies[1]->GetParameters()->Items(0)->SetAsInteger(1000);
    // An output would be cleared before every run and the sum lost. The first run reads the still
    // empty value as 0.
    copies[0]->GetParameters()->Items(1)->SetParamMode(pmtInOut);  // accumulate across runs
    copies[1]->GetParameters()->Items(1)->SetParamMode(pmtInOut);
    std::thread threads[2];
    // The copy's pointer is captured by value, since the loop variable changes before the thread
    // may run.
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([c = copies[t]] {
            for (int i = 0; i < 2000; ++i)
                c->Execute();
        });
    // Both threads must have ended before the totals are read and before the fixture frees the
    // copies.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(copies[0]->GetParameters()->Items(1)->GetAsInteger(), 2000);
    EXPECT_EQ(copies[1]->GetParameters()->Items(1)->GetAsInteger(), 2000000);
}

TEST(CommandCopy, AssignToCopiesEverythingButTheSerializedMark)
{
    Fixture f;
    f.command->SetDescription(QStringLiteral("d"));
    f.command->SetCommandType(pmcHTTP);
    f.command->OnExecute = [](TObject *, TkxPluginParameters *, bool &) {};
    f.in->SetAsInteger(3);
    TkxPluginCommand *target = f.plugin->GetCommands()->Add();
    target->Assign(f.command);
    EXPECT_EQ(target->GetName(), QStringLiteral("Run"));
    EXPECT_EQ(target->GetDescription(), QStringLiteral("d"));
    EXPECT_EQ(target->GetCommandType(), pmcHTTP);
    // "Out" already answers to "out", so neither the source nor the target got an extra parameter;
    // the target's parameters are the source's copies.
    EXPECT_EQ(target->ParamCount(), 2);
    EXPECT_EQ(target->GetParameters()->Items(0)->GetAsInteger(), 3);
    EXPECT_TRUE(target->OnExecute);
    EXPECT_FALSE(target->Serialized());
    EXPECT_EQ(target->GetDisplayName(), QStringLiteral("Run"));
    // A source of an unrelated class is refused with an exception.
    EXPECT_THROW(target->Assign(f.plugin->RequiredPlugins()), EConvertError);
}

// The interfaces are views of the same objects, so a value set through one shows in the object at
// once. Setting an indexed item copies into the existing item and does not replace it.
TEST(CommandInterfaces, MapOntoTheCommandAndItsParameters)
{
    Fixture f;
    IkxPluginCommand *command = f.command;
    EXPECT_EQ(command->GetName(), QStringLiteral("Run"));
    EXPECT_EQ(command->GetParamCount(), 2);
    IkxPluginParameter *in = command->GetIntfParameters(0);
    in->SetAsInteger(9);
    EXPECT_EQ(f.in->GetAsInteger(), 9);
    // Assigning through the interface copies the given parameter into the indexed one.
    command->SetIntfParameters(1, in);
    // The copy takes the name along with the value, so both parameters are now called "In".
    EXPECT_EQ(f.out->GetName(), QStringLiteral("In"));
    EXPECT_EQ(f.out->GetAsInteger(), 9);
    IkxPlugin *plugin = f.plugin;
    EXPECT_EQ(plugin->GetCommandCount(), 1);
    TkxPluginCommand *other = f.plugin->GetCommands()->Add();
    other->SetName(QStringLiteral("Other"));
    // Index 1 exists only because "Other" was added just before; its name and parameters are
    // overwritten by those of "Run".
    plugin->SetIntfCommands(1, command);
    EXPECT_EQ(other->GetName(), QStringLiteral("Run"));
    EXPECT_EQ(other->ParamCount(), 2);
    EXPECT_EQ(other->GetParameters()->Items(0)->GetAsInteger(), 9);
}

#include "commands_test.moc"
