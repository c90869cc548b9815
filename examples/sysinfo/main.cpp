// Prints every fact the system-information component knows about this machine and program.
//
//   kxsysinfo [file]   the version resource of `file` instead of this program's
//
// The component describes a Windows machine; on Linux some values are the nearest Linux fact and
// some have no Linux counterpart at all. Each such value is marked with what it stands for.

#include "kxCommandLine.h"
#include "kxSystemFacts.h"
#include "kxSystemInfo.h"
#include "kxTypInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

namespace {

// What a value is on Linux, by group and property, where it is not the fact its name says.
const QHash<QString, QString> &LinuxNotes()
{
    static const QHash<QString, QString> notes = {
        {"OS.RegUserName", "has no registered owner"},
        {"OS.RegCompanyName", "has no registered organisation"},
        {"OS.Platform", "the kernel's name"},
        {"OS.SystemDirectory", "the folder of the C library"},
        {"OS.BuildNumber", "the kernel's patch level"},
        {"OS.MinorVersion", "the kernel's minor version"},
        {"OS.MajorVersion", "the kernel's major version"},
        {"OS.WindowsDirectory", "has no Windows folder"},
        {"OS.Info", "the kernel's release"},
        {"OS.SPMajorVersion", "has no service packs"},
        {"OS.SPMinorVersion", "has no service packs"},
        {"OS.ProductType", "has none (Windows only)"},
        {"OS.SuiteMask", "has none (Windows only)"},
        {"OS.ProductName", "the distribution's name"},
        {"OS.ProductID", "has none (Windows only)"},
        {"OS.Version", "the kernel's version"},
        {"CPU.CPUType", "named for Intel 80386 to Pentium only"},
        {"Memory.PageMemoryAvail", "memory plus swap"},
        {"Memory.PageMemoryTotal", "memory plus swap"},
        {"File.FileAttribute", "from the file's permissions and name"},
        {"Products.OfficeVersion", "a Windows product, looked up in the registry emulation"},
        {"Products.DelphiVersion", "a Windows IDE, looked up in the registry emulation; 2.x when none is found"},
        {"Products.MDACVersion", "a Windows product, looked up in the registry emulation"},
        {"Products.IEVersion", "a Windows product, looked up in the registry emulation"},
        {"Products.MSDEVersion", "a Windows product, looked up in the registry emulation"},
    };
    return notes;
}

QString AttributeNames(int attributes)
{
    static const std::pair<int, const char *> names[] = {
        {kx::faReadOnly, "read-only"}, {kx::faHidden, "hidden"},    {kx::faSysFile, "system"},
        {kx::faDirectory, "folder"},   {kx::faArchive, "archive"},  {kx::faNormal, "normal"},
        {kx::faSymLink, "link"},
    };
    QStringList parts;
    for (const auto &[bit, name] : names)
        if (attributes & bit)
            parts << QLatin1String(name);
    return parts.join(QStringLiteral(", "));
}

// A value as the user reads it: a date-time as a date, attributes with their names.
QString ValueText(QObject *group, const kx::TPropInfo &prop)
{
    const QString name = prop.Name;
    if (name == QLatin1String("FileTimeStamp")) {
        const double stamp = kx::GetPropValue(group, prop.Name).ToDouble();
        return stamp == 0 ? QStringLiteral("(none)")
                          : kx::DateTimeToQt(stamp).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    const QString text = kx::GetPropValue(group, prop.Name).ToString();
    if (name == QLatin1String("FileAttribute") && text != QLatin1String("0"))
        return text + QStringLiteral(" (") + AttributeNames(text.toInt()) + QLatin1Char(')');
    return text;
}

// Prints each published property of a group, a string list one line per entry.
void PrintGroup(QTextStream &out, const QString &title, const QString &key, QObject *group)
{
    out << title << "\n";
    for (const kx::TPropInfo &prop : kx::GetPropList(group->metaObject())) {
        const QString note = LinuxNotes().value(key + QLatin1Char('.') + prop.Name);
        const QString marked = note.isEmpty() ? QString() : QStringLiteral("  [Linux: ") + note + QLatin1Char(']');
        if (prop.Kind == kx::tkClass) {
            if (auto *list = qobject_cast<kx::TStringList *>(kx::GetObjectProp(group, prop))) {
                out << "  " << prop.Name << ":" << (list->Count() ? "" : " (none)") << marked << "\n";
                for (const QString &line : list->Lines())
                    out << "    " << line << "\n";
            }
            continue;
        }
        out << "  " << prop.Name << ": " << ValueText(group, prop) << marked << "\n";
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    kx::cli::TCommandLine line(QStringLiteral("kxsysinfo"),
                               QStringLiteral("Prints what the system-information component reads on this machine: "
                                              "the operating system, the processor, memory, the version resource of "
                                              "a file and installed products."));
    line.Parser().addPositionalArgument(QStringLiteral("file"),
                                        QStringLiteral("The program or library whose version resource to print "
                                                       "(default: kxsysinfo itself)."),
                                        QStringLiteral("[file]"));
    line.AddNote(QStringLiteral("Values marked [Linux: ...] stand in for a Windows fact, or say that Linux has "
                                "none. Exit code: 0 when every value was printed, 1 when the file cannot be read, "
                                "2 for a usage error."));
    if (const auto done = line.Parse(app.arguments()))
        return *done;
    const QStringList files = line.Parser().positionalArguments();
    if (files.size() > 1)
        return line.UsageError(QStringLiteral("one file at most, not %1").arg(files.size()));
    // The component reads whatever it is given (a missing file yields empty values): say why
    // instead, before anything is printed.
    if (!files.isEmpty()) {
        const QFileInfo file(files.first());
        if (!file.exists())
            return line.Failure(files.first() + QStringLiteral(": no such file"));
        if (file.isDir())
            return line.Failure(files.first() + QStringLiteral(": a folder, not a file"));
        // A FIFO would block the reader, a device feed it without end.
        if (!file.isFile())
            return line.Failure(files.first() + QStringLiteral(": not a regular file"));
        if (!file.isReadable())
            return line.Failure(files.first() + QStringLiteral(": cannot be read (permission denied)"));
    }

    QTextStream out(stdout);
    kx::TkxSystemInfo info;
    if (!files.isEmpty())
        info.FileInfo()->SetFileName(files.first());

    PrintGroup(out, QStringLiteral("Operating system"), QStringLiteral("OS"), info.OperatingSystem());
    PrintGroup(out, QStringLiteral("Processor"), QStringLiteral("CPU"), info.ProcessorInfo());
    PrintGroup(out, QStringLiteral("Memory (KiB, percent)"), QStringLiteral("Memory"), info.SystemMemory());
    out << "Version resource of " << info.FileInfo()->FileName()
        << "  [Linux: the ELF section " << ".kxversion" << " that kx_add_version_info() writes]\n";
    PrintGroup(out, QStringLiteral("  (language %1, code page %2)")
                        .arg(info.FileInfo()->DecodeLanguage(), 4, 16, QLatin1Char('0'))
                        .arg(info.FileInfo()->DecodeCharacterSet()),
               QStringLiteral("File"), info.FileInfo()->VersionInfo());
    PrintGroup(out, QStringLiteral("Installed products (registry)"), QStringLiteral("Products"), info.AppVersions());
    return 0;
}
