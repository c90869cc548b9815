// Prints every fact the system-information component knows about this machine and program.
//
//   kxsysinfo [file]   the version resource of `file` instead of this program's

#include "kxSystemInfo.h"
#include "kxTypInfo.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Prints each published property of a group, a string list one line per entry.
void PrintGroup(QTextStream &out, const QString &title, QObject *group)
{
    out << title << "\n";
    for (const kx::TPropInfo &prop : kx::GetPropList(group->metaObject())) {
        if (prop.Kind == kx::tkClass) {
            if (auto *list = qobject_cast<kx::TStringList *>(kx::GetObjectProp(group, prop))) {
                out << "  " << prop.Name << ":" << (list->Count() ? "" : " (none)") << "\n";
                for (const QString &line : list->Lines())
                    out << "    " << line << "\n";
            }
            continue;
        }
        out << "  " << prop.Name << ": " << kx::GetPropValue(group, prop.Name).ToString() << "\n";
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    kx::TkxSystemInfo info;
    if (app.arguments().size() > 1)
        info.FileInfo()->SetFileName(app.arguments().at(1));

    PrintGroup(out, QStringLiteral("Operating system"), info.OperatingSystem());
    PrintGroup(out, QStringLiteral("Processor"), info.ProcessorInfo());
    PrintGroup(out, QStringLiteral("Memory (KiB, percent)"), info.SystemMemory());
    out << "Version resource of " << info.FileInfo()->FileName() << "\n";
    PrintGroup(out, QStringLiteral("  (language %1, code page %2)")
                        .arg(info.FileInfo()->DecodeLanguage(), 4, 16, QLatin1Char('0'))
                        .arg(info.FileInfo()->DecodeCharacterSet()),
               info.FileInfo()->VersionInfo());
    PrintGroup(out, QStringLiteral("Installed products (registry)"), info.AppVersions());
    return 0;
}
