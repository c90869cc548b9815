// LibPathSetup: run by an installer to add (or remove) the library's folders and packages in the
// settings of each selected IDE version, and the CMake package in CMake's user package registry.
//
//   LibPathSetup /REGISTER|/UNREGISTER [/D5 ... /D13] [/PATH:<install folder>] [/CMAKE[:<folder>]]
//
// It prints nothing and ends with 0 when everything asked was done; a registry error (a damaged
// hive) or a CMake registry entry it cannot write ends it with 1 and the reason on stderr, and a
// command line that asks for nothing it knows with 2 and the help on stderr.

#include "kxLibPathSetup.h"

#include "kxCommandLine.h"
#include "kxSysUtils.h"

#include <QCoreApplication>
#include <QDir>

namespace {

void Describe(kx::cli::TCommandLine &line)
{
    line.Parser().addPositionalArgument(QStringLiteral("switches"), QStringLiteral("What to do (below)."),
                                        QStringLiteral("/REGISTER|/UNREGISTER [/D5 ... /D13] [/PATH:<folder>] "
                                                       "[/CMAKE[:<folder>]]"));
    line.AddSection(QStringLiteral("Switches (in any letter case)"), {
        {"/REGISTER, /UNREGISTER", "Add, or remove, what the other switches select (the last one given wins)."},
        {"/D5 ... /D13",
         "An IDE version whose Search Path, Browsing Path and Known Packages to edit: /D5, /D6, /D7, /D9, /D10, "
         "/D11, /D12 or /D13 (several may be given; an IDE that is not installed is skipped)."},
        {"/PATH:<folder>", "The library's install folder (default: the program's folder)."},
        {"/CMAKE[:<folder>]",
         "The CMake package in CMake's user package registry (~/.cmake/packages/kxPluginHost), from <folder> "
         "(default: the installed kxPluginHostConfig.cmake)."},
    });
    line.AddNote(QStringLiteral("It prints nothing when everything asked was done. Exit code: 0 then, 1 when a "
                                "setting could not be written (the reason is on stderr), 2 for a usage error."));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kx::cli::TCommandLine line(QStringLiteral("LibPathSetup"),
                               QStringLiteral("Adds (/REGISTER) or removes (/UNREGISTER) the library's folders and "
                                              "packages in the settings of the selected IDE versions, and the "
                                              "library's CMake package in CMake's user package registry."));
    Describe(line);
    if (const auto done = line.Parse(app.arguments()))
        return *done;
    const QStringList arguments = line.Parser().positionalArguments();
    if (arguments.contains(QStringLiteral("/?")))
        return line.Help();
    if (const QString problem = kx::libpathsetup::CommandLineProblem(arguments); !problem.isEmpty())
        return line.UsageError(problem);

    kx::libpathsetup::TSettings defaults;
    defaults.InstallFolder = QCoreApplication::applicationDirPath();
    // The loader's system library folder stands for the system directory of the IDE's platform.
    defaults.SystemFolder = QStringLiteral(KX_SYSTEM_LIBRARY_FOLDER);
    defaults.CMakePackageFolder =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" KX_BIN_TO_CMAKE_PACKAGE));
    const auto settings = kx::libpathsetup::ParseCommandLine(arguments, defaults);
    try {
        return kx::libpathsetup::Run(settings, QDir::homePath());
    } catch (const std::exception &e) {
        return line.Failure(kx::ExceptionMessage(e));
    }
}
