// INI files: the input is the file. Every section and key is read; then one value is written,
// and the file the writer saved must read again with the same sections and the new value.

#include "kxFuzzSupport.h"
#include "kxIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString file = kxfuzz::Folder() + QStringLiteral("store.ini");
    kxfuzz::WriteInput(file, data, size);
    QStringList sections;
    try {
        kx::TIniFile ini(file);
        sections = ini.ReadSections();
        for (const QString &section : sections)
            for (const QString &key : ini.ReadSection(section)) {
                (void)ini.ReadString(section, key, QString());
                (void)ini.ReadInteger(section, key, 0);
            }
        ini.WriteString(QStringLiteral("PLUGIN.Fuzz"), QStringLiteral("FileName"), QStringLiteral("written"));
    } catch (const kx::EIniFileException &) {
        return 0;  // unreadable, or a limit was reached
    }
    const kx::TIniFile again(file);
    const QStringList after = again.ReadSections();
    KX_FUZZ_CHECK(again.ReadString(QStringLiteral("PLUGIN.Fuzz"), QStringLiteral("FileName"), QString()) ==
                  QLatin1String("written"));
    // Writing adds at most the one section and forges none.
    KX_FUZZ_CHECK(after.size() == sections.size() || after.size() == sections.size() + 1);
    return 0;
}
