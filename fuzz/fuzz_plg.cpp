// .plg settings files: the input is read as a settings file; then its fields, as read, are
// written with kxSavePluginSettings and must read back unchanged.

#include "kxFuzzSupport.h"
#include "kxPluginSettings.h"
#include "kxSysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString folder = kxfuzz::Folder();
    kxfuzz::WriteInput(folder + QStringLiteral("Tool.plg"), data, size);
    kx::TkxPluginSettings read;
    try {
        read = kx::kxLoadPluginSettings(folder, QStringLiteral("Tool.bpl"));
    } catch (const kx::Exception &) {
        return 0;  // malformed XML or a flag that is no Boolean
    }
    kx::kxSavePluginSettings(read.PluginType, folder, QStringLiteral("Again.bpl"), read.ClassName, read.Description,
                             read.PluginID, read.SubSystemID, read.Author, read.Version, read.Enabled, read.Mandatory);
    const kx::TkxPluginSettings again = kx::kxLoadPluginSettings(folder, QStringLiteral("Again.bpl"));
    KX_FUZZ_CHECK(again.PluginType == read.PluginType);
    KX_FUZZ_CHECK(again.ClassName == read.ClassName);
    KX_FUZZ_CHECK(again.PluginID == read.PluginID);
    KX_FUZZ_CHECK(again.Author == read.Author);
    KX_FUZZ_CHECK(again.Enabled == read.Enabled && again.Mandatory == read.Mandatory);
    return 0;
}
