// The texts the system information reads from outside: an ELF file searched for its version
// resource and the resource text itself, and the system files of the Linux provider (os-release,
// /proc/meminfo, /proc/cpuinfo, a kernel release). None may crash or read out of bounds; a
// resource that is found must parse.

#include "kxFuzzSupport.h"
#include "kxLinuxSystemFacts_p.h"
#include "kxVersionResource_p.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString file = kxfuzz::Folder() + QStringLiteral("module.so");
    kxfuzz::WriteInput(file, data, size);
    if (const auto section = kx::versionresource::ReadElfSection(file, kx::versionresource::SectionName)) {
        KX_FUZZ_CHECK(section->size() <= kx::versionresource::MaxSectionSize);
        (void)kx::versionresource::ParseVersionText(*section);
    }
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)kx::versionresource::ParseVersionText(bytes);
    (void)kx::linuxfacts::ParseOsRelease(bytes);
    const auto meminfo = kx::linuxfacts::ParseMemInfo(bytes);
    (void)kx::linuxfacts::MemoryFrom(meminfo, 1u << 20, 1u << 10);
    (void)kx::linuxfacts::ParseCpuInfo(bytes);
    std::uint32_t major = 0, minor = 0, patch = 0;
    kx::linuxfacts::ParseKernelRelease(kxfuzz::Text(data, size), major, minor, patch);
    return 0;
}
