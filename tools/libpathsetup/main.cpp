// LibPathSetup: run by an installer to add (or remove) the library's folders and packages in the
// settings of each selected IDE version, and the CMake package in CMake's user package registry.
//
//   LibPathSetup /REGISTER|/UNREGISTER [/D5 ... /D13] [/PATH:<install folder>] [/CMAKE[:<folder>]]
//
// It prints nothing and ends with 0 when everything asked was done; a registry error (a damaged
// hive) or a CMake registry entry it cannot write ends it with 1 and the reason on stderr.

#include "kxLibPathSetup.h"

#include "kxSysUtils.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kx::libpathsetup::TSettings defaults;
    defaults.InstallFolder = QCoreApplication::applicationDirPath();
    // The loader's system library folder stands for the system directory of the IDE's platform.
    defaults.SystemFolder = QStringLiteral(KX_SYSTEM_LIBRARY_FOLDER);
    defaults.CMakePackageFolder =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" KX_BIN_TO_CMAKE_PACKAGE));
    const auto settings = kx::libpathsetup::ParseCommandLine(app.arguments().mid(1), defaults);
    try {
        return kx::libpathsetup::Run(settings, QDir::homePath());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "LibPathSetup: %s\n", qUtf8Printable(kx::ExceptionMessage(e)));
        return 1;
    }
}
