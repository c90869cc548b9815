// Nothing of an unloaded module may remain reachable: what it registered process-wide, and the
// exceptions its code raised.

#include "kxModuleHost.h"
#include "kxPlugin.h"
#include "kxPluginCommand.h"
#include "kxTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

using namespace kx;
using namespace kxtest;

namespace {

// Uses a plugin the way a host does, through the parts that need the meta-types of its runtime
// (designed contents were read when it was created; parameters are written and read here).
QString Use(Host &host, const QString &module)
{
    if (module.endsWith(QLatin1String("Base.bpl"))) {
        TkxPluginCommand *upper = host.FindCommand(QStringLiteral("Upper"), true);
        if (!upper)
            return QStringLiteral("no command Upper");
        upper->GetParameters()->ParameterByName(QStringLiteral("Text"))->SetAsString(QStringLiteral("abc"));
        upper->Execute();
        return upper->GetParameters()->ParameterByName(QStringLiteral("Result"))->GetAsString() == QLatin1String("ABC")
                   ? QString()
                   : QStringLiteral("Upper gave a wrong result");
    }
    if (module.endsWith(QLatin1String("Calc.dll"))) {
        IkxPluginCommand *multiply = nullptr;
        host.FindCommand(QStringLiteral("Multiply"), multiply, true);
        if (!multiply)
            return QStringLiteral("no command Multiply");
        multiply->GetIntfParameters(0)->SetAsInteger(6);
        multiply->GetIntfParameters(1)->SetAsInteger(7);
        multiply->Execute();
        return multiply->GetIntfParameters(2)->GetAsInteger() == 42 ? QString() : QStringLiteral("6 * 7 is not 42");
    }
    return QString();
}

// Loads, uses and unloads each module in turn, twice; what went wrong, or nothing.
QString LoadUseUnload(const QStringList &modules)
{
    for (int round = 0; round < 2; ++round) {
        for (const QString &module : modules) {
            Host host({module});
            host.Loaded();
            if (!host.errors.isEmpty() || host.created.size() != 1)
                return module + QStringLiteral(" was not created: ") + host.errors.join(QLatin1Char('\n'));
            if (const QString problem = Use(host, module); !problem.isEmpty())
                return module + QStringLiteral(": ") + problem;
            QString error;
            if (!host.UnLoadPackages(error) || StillMapped(module))
                return module + QStringLiteral(" was not unloaded ") + error;
        }
    }
    return QString();
}

std::vector<QStringList> EveryOrder()
{
    // Both kinds, with designed contents that reach the types of plugin parameters, events and menus.
    QStringList modules{kSamples + "Base.bpl", kSamples + "Calc.dll", kFixtures + "ListenerLib.dll",
                        kFixtures + "MenuContrib.bpl", kFixtures + "MenuContribLib.dll"};
    std::sort(modules.begin(), modules.end());
    std::vector<QStringList> orders;
    do
        orders.push_back(modules);
    while (std::next_permutation(modules.begin(), modules.end()));
    return orders;
}

// Loads, creates and unloads modules built from one source, whose plugin classes register one
// name for their own enumeration type, one after the other; what went wrong, or nothing.
QString ReloadTwins()
{
    const struct {
        const char *module;
        int shade;  // what its designed contents set; -1 for a library's plugin (not readable here)
    } steps[] = {{"TwinA.bpl", 1}, {"TwinLib.dll", -1}, {"TwinB.bpl", 2}, {"TwinLib.dll", -1}, {"TwinA.bpl", 1}};
    for (const auto &step : steps) {
        const QString module = QString::fromLatin1(step.module);
        Host host({kFixtures + module});
        host.Loaded();
        if (!host.errors.isEmpty() || host.created.size() != 1)
            return module + QStringLiteral(" was not created: ") + host.errors.join(QLatin1Char('\n'));
        if (step.shade >= 0) {
            TkxPlugin *twin = host.PluginByID(QStringLiteral("{TWIN-%1}").arg(ChangeFileExt(module, QString())));
            if (!twin || twin->property("Shade").toInt() != step.shade)
                return module + QStringLiteral(": Shade was not read");
        }
        QString error;
        if (!host.UnLoadPackages(error))
            return module + QStringLiteral(" was not unloaded ") + error;
    }
    return QString();
}

} // namespace

// Each order starts in a fresh process: what a module leaves behind depends on which runtime was
// first to register a type.
class ModulesInEveryOrder : public ::testing::TestWithParam<QStringList> {};

TEST_P(ModulesInEveryOrder, LeaveNothingBehindWhenUnloaded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const QString problem = LoadUseUnload(GetParam());
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            std::_Exit(problem.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(ModuleLifetime, ModulesInEveryOrder, ::testing::ValuesIn(EveryOrder()),
                         [](const auto &info) {
                             std::string name;
                             for (const QString &module : info.param)
                                 name += ChangeFileExt(ExtractFileName(module), QString()).toStdString();
                             return name;
                         });

// A module's own types go with it, though modules built from one source share their names: loading
// the module again, or another one with a type of that name, must not reach the first.
TEST(ModuleLifetime, AModulesOwnTypesGoWithIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const QString problem = ReloadTwins();
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            std::_Exit(problem.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

struct RaiseCase {
    const char *name;
    const char *module;
    const char *raising;  // KX_RAISING
};

void PrintTo(const RaiseCase &c, std::ostream *os) { *os << c.name; }

class ExceptionsFromModules : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(ExceptionsFromModules, OutliveTheModuleThatRaisedThem)
{
    qputenv("KX_RAISING", GetParam().raising);
    const QString module = kFixtures + QString::fromLatin1(GetParam().module);
    std::exception_ptr caught;
    try {
        Host host({module});
        host.Loaded();
    } catch (...) {
        // The manager is gone, and with it the module.
        caught = std::current_exception();
    }
    qunsetenv("KX_RAISING");
    ASSERT_TRUE(caught);
    ASSERT_FALSE(StillMapped(module));
    if (qstrcmp(GetParam().raising, "library") == 0) {
        try {
            std::rethrow_exception(caught);
        } catch (const EkxLoadPluginException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("raised inside the module"));
            EXPECT_EQ(e.ClassName(), QStringLiteral("ERaisingError"));
        }
    } else {
        try {
            std::rethrow_exception(caught);
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "raised inside the module");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ModuleLifetime, ExceptionsFromModules, ::testing::Values(
    RaiseCase{"LibraryClassFromPackage", "Raising.bpl", "library"},
    RaiseCase{"LibraryClassFromLibrary", "RaisingLib.dll", "library"},
    RaiseCase{"StandardClassFromPackage", "Raising.bpl", "standard"},
    RaiseCase{"StandardClassFromLibrary", "RaisingLib.dll", "standard"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- exceptions raised when a host uses a plugin --------------------------------------------------

namespace {

// What the host does to a running plugin of the Raising fixture, through its interfaces only, as
// a host of library plugins must.
enum class Touch { Command, Message, Parameter, ParameterIndex };

struct UseCase {
    const char *name;
    const char *module;
    const char *raising;  // KX_RAISING
    Touch touch;
    const char *className;  // of the exception the host catches; empty: a standard class
    const char *message;    // what it says (the start of it)
};

void PrintTo(const UseCase &c, std::ostream *os) { *os << c.name; }

const QString kRaisingID = QStringLiteral("{F1A00000-0000-0000-0000-0000000000E1}");

void UsePlugin(Host &host, const UseCase &c)
{
    IkxPlugin *plugin = host.Reg(QString::fromLatin1(c.module))->PluginIntf();
    ASSERT_NE(plugin, nullptr);
    IkxPluginCommand *command = nullptr;
    switch (c.touch) {
    case Touch::Command:
        plugin->FindCommand(QStringLiteral("Fail"), command, false);
        ASSERT_NE(command, nullptr);
        command->Execute();
        break;
    case Touch::Message:
        host.SendMessage(PLUGINID_MANAGER, kRaisingID, QStringLiteral("x"), QString(), nullptr);
        break;
    case Touch::Parameter: {
        plugin->FindCommand(QStringLiteral("Count"), command, false);
        ASSERT_NE(command, nullptr);
        IkxPluginParameter *n = command->GetIntfParameters(0);
        n->SetAsString(QStringLiteral("many"));
        n->GetAsInteger();
        break;
    }
    case Touch::ParameterIndex:
        plugin->FindCommand(QStringLiteral("Count"), command, false);
        ASSERT_NE(command, nullptr);
        command->GetIntfParameters(7);
        break;
    }
}

class ExceptionsFromPluginUse : public ::testing::TestWithParam<UseCase> {};

} // namespace

// The exception reaches the host after the manager, and with it the module, is gone: catching it,
// asking its class and its text must not touch the module.
TEST_P(ExceptionsFromPluginUse, OutliveTheModuleThatRaisedThem)
{
    const UseCase &c = GetParam();
    qputenv("KX_RAISING", c.raising);
    qputenv("KX_RAISING_AT", "message");
    const QString module = kFixtures + QString::fromLatin1(c.module);
    std::exception_ptr caught;
    try {
        Host host({module});
        host.Loaded();
        ASSERT_EQ(host.Reg(QString::fromLatin1(c.module))->GetPluginState(), psRunning);
        UsePlugin(host, c);
    } catch (...) {
        caught = std::current_exception();
    }
    qunsetenv("KX_RAISING");
    qunsetenv("KX_RAISING_AT");
    ASSERT_TRUE(caught);
    ASSERT_FALSE(StillMapped(module));
    try {
        std::rethrow_exception(caught);
    } catch (const kx::Exception &e) {
        EXPECT_EQ(e.ClassName(), QLatin1String(c.className));
        EXPECT_TRUE(ExceptionMessage(e).startsWith(QLatin1String(c.message))) << ExceptionMessage(e).toStdString();
        EXPECT_EQ(ExceptionClassName(e), QLatin1String(c.className));
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(c.className, "");
        EXPECT_STREQ(e.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(ModuleLifetime, ExceptionsFromPluginUse, ::testing::Values(
    UseCase{"CommandOfLibrary", "RaisingLib.dll", "library", Touch::Command, "ERaisingError", "raised inside the module"},
    UseCase{"CommandOfLibraryStandard", "RaisingLib.dll", "standard", Touch::Command, "", "raised inside the module"},
    UseCase{"MessageToLibrary", "RaisingLib.dll", "library", Touch::Message, "ERaisingError", "raised inside the module"},
    UseCase{"ParameterOfLibrary", "RaisingLib.dll", "library", Touch::Parameter, "EConvertError", "'many'"},
    UseCase{"ParameterIndexOfLibrary", "RaisingLib.dll", "library", Touch::ParameterIndex, "EListError", "List index"},
    UseCase{"CommandOfPackage", "Raising.bpl", "library", Touch::Command, "ERaisingError", "raised inside the module"},
    UseCase{"CommandOfPackageStandard", "Raising.bpl", "standard", Touch::Command, "", "raised inside the module"},
    UseCase{"MessageToPackage", "Raising.bpl", "library", Touch::Message, "ERaisingError", "raised inside the module"}),
    [](const auto &info) { return std::string(info.param.name); });
