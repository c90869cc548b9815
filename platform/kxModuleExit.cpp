// What a module leaves behind when it is unloaded: nothing it registered process-wide may point
// into it afterwards.

#include "kxClassRegistry.h"
#include "kxModule.h"
#include "kxTypInfo_p.h"

#include <QByteArray>
#include <QMetaType>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

namespace kx {

namespace {

struct Range {
    quintptr begin;
    quintptr end;
};

// The loadable segments of the object whose program headers are `phdr`, placed at `bias`.
std::vector<Range> LoadSegments(quintptr bias, const ElfW(Phdr) *phdr, int count)
{
    std::vector<Range> ranges;
    for (int i = 0; i < count; ++i)
        if (phdr[i].p_type == PT_LOAD)
            ranges.push_back({bias + phdr[i].p_vaddr, bias + phdr[i].p_vaddr + phdr[i].p_memsz});
    return ranges;
}

// The address ranges of the loaded module that contains `address` (empty when none does). The
// loader tells which object holds the address and where it is placed; the object's program headers
// are read from its mapped ELF header, which lies in its first page. Only a header that does not
// look like that makes this walk every loaded object (unloading many modules would otherwise grow
// with the square of their number).
std::vector<Range> ModuleRanges(const void *address)
{
    const void *base = nullptr;
    link_map *map = nullptr;
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 35)
    dl_find_object found{};  // the loader's index of mappings, no walk at all
    if (_dl_find_object(const_cast<void *>(address), &found) == 0) {
        base = found.dlfo_map_start;
        map = found.dlfo_link_map;
    }
#else
    Dl_info info{};
    if (dladdr1(address, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP))
        base = info.dli_fbase;
#endif
    if (map && base) {
        const auto *header = static_cast<const ElfW(Ehdr) *>(base);
        const quint64 tableEnd = quint64(header->e_phoff) + quint64(header->e_phnum) * sizeof(ElfW(Phdr));
        if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 && header->e_phentsize == sizeof(ElfW(Phdr)) &&
            tableEnd <= 4096) {
            const auto *phdr = reinterpret_cast<const ElfW(Phdr) *>(
                static_cast<const char *>(base) + header->e_phoff);
            std::vector<Range> ranges = LoadSegments(quintptr(map->l_addr), phdr, header->e_phnum);
            for (const Range &r : ranges)
                if (quintptr(address) >= r.begin && quintptr(address) < r.end)
                    return ranges;
        }
    }
    struct Search {
        quintptr address;
        std::vector<Range> ranges;
    } search{quintptr(address), {}};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) -> int {
            auto &s = *static_cast<Search *>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr) &segment = info->dlpi_phdr[i];
                const quintptr begin = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && s.address >= begin && s.address < begin + segment.p_memsz) {
                    s.ranges = LoadSegments(info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum);
                    return 1;
                }
            }
            return 0;
        },
        &search);
    return search.ranges;
}

bool Inside(const std::vector<Range> &ranges, const void *pointer)
{
    const auto p = quintptr(pointer);
    for (const Range &r : ranges)
        if (p >= r.begin && p < r.end)
            return true;
    return false;
}

// Qt hands out meta-type ids densely above QMetaType::User and fills freed ids first (the ids
// freed here are taken again at once), so a run of free ids this long is past the last one in use.
constexpr int kFreeIdsAtTheEnd = 64;

// A meta-type whose type information lies in a module is registered under its name with that
// information: once the module is gone, the next lookup of the name (another module's type of
// the same name, the module loaded again) reads unmapped memory. Each such id is handed to a
// stand-in of the same name that owns nothing of the module: no functions, no meta-object, so
// Qt refuses to make values of it. Ids other code holds for its own type of that name then stay
// valid, and are never given to another type.
// The runtime's own property types never get here: the shared runtime names them to Qt when it
// is loaded (RegisterPropertyTypes), so the copies a library module's private runtime carries
// are never the registered ones. What is found here is the module's own types.
void ForgetMetaTypes(const std::vector<Range> &module)
{
    int free = 0;
    for (int id = QMetaType::User + 1; free < kFreeIdsAtTheEnd; ++id) {
        if (!QMetaType::isRegistered(id)) {
            ++free;
            continue;
        }
        free = 0;
        QMetaType type(id);
        const QtPrivate::QMetaTypeInterface *gone = type.iface();
        if (!Inside(module, gone) && !Inside(module, gone->name))
            continue;
        auto *standIn = new QtPrivate::QMetaTypeInterface{
            /*revision*/ 0, gone->alignment, gone->size, gone->flags, /*typeId*/ {0}, /*metaObjectFn*/ nullptr,
            qstrdup(gone->name), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr};
        QMetaType::unregisterMetaType(type);
        // Ids are freed only here and taken again at once, so the freed id is the lowest free one
        // and the stand-in receives it. It is never freed: the id must not be reused.
        QMetaType(standIn).id();
    }
}

} // namespace

void ForgetModule(const void *addressInModule)
{
    const std::vector<Range> module = ModuleRanges(addressInModule);
    if (module.empty())
        return;
    ForgetMetaTypes(module);
#ifndef KX_STATIC_RUNTIME
    // The shared runtime outlives the module: what it cached about the module's classes goes.
    // (A module's own copy of the runtime goes with the module.)
    for (const Range &r : module)
        ForgetPropListsIn(r.begin, r.end);
#endif
}

namespace {

// The plugin modules loaded now that share this runtime (each holds an exit guard of it).
struct PluginModules {
    std::mutex lock;
    std::vector<TModuleHandle> handles;
};

PluginModules &LoadedPluginModules()
{
#ifdef KX_STATIC_RUNTIME
    // A module's own copy of the runtime is unloaded with the module: a list left on the heap would
    // be lost with it. The list is made before the module's exit guard is, so it outlives the guard.
    static PluginModules modules;
    return modules;
#else
    static PluginModules *modules = new PluginModules;  // never destroyed: modules may outlive exit
    return *modules;
#endif
}

} // namespace

bool IsPluginModule(TModuleHandle module)
{
    if (!module)
        return false;
    PluginModules &modules = LoadedPluginModules();
    std::lock_guard<std::mutex> guard(modules.lock);
    return std::find(modules.handles.begin(), modules.handles.end(), module) != modules.handles.end();
}

namespace detail {

TModuleExitGuard::TModuleExitGuard()
{
    PluginModules &modules = LoadedPluginModules();
    std::lock_guard<std::mutex> guard(modules.lock);
    modules.handles.push_back(ModuleOfAddress(this));
}

TModuleExitGuard::~TModuleExitGuard()
{
    {
        PluginModules &modules = LoadedPluginModules();
        std::lock_guard<std::mutex> guard(modules.lock);
        const auto it = std::find(modules.handles.begin(), modules.handles.end(), ModuleOfAddress(this));
        if (it != modules.handles.end())
            modules.handles.erase(it);
    }
    ForgetModule(this);
}

} // namespace detail

} // namespace kx
