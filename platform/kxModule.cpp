#include "kxModule.h"

#include <QFile>
#include <QScopeGuard>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kx {

namespace {

thread_local QString t_lastError;

QString LoaderError()
{
    const char *message = dlerror();
    return message ? QString::fromLocal8Bit(message) : QStringLiteral("unknown loader error");
}

// The loader maps a module's loadable segments as its program headers declare them. In a file cut
// short inside them the missing pages lie past the end of the file, and the first touch (by the
// loader itself, while relocating) kills the process with SIGBUS. So the headers are read first
// (a few hundred bytes) and such a file is refused with a message in the loader's style.
//
// A name without a folder is searched for by the loader in the system's library folders, not
// opened as given, so there is no file of ours to check. Anything but a regular file is refused
// up front: reading a FIFO would block the host until some other process writes to it.
QString ModuleFileProblem(const QString &fileName)
{
    if (!fileName.contains(QLatin1Char('/')))
        return QString();
    // Plain system calls: this runs before every module load, where a QFile's own bookkeeping
    // would cost more than the reads. Opening does not wait for a writer (O_NONBLOCK), so a FIFO
    // is seen for what it is.
    const auto systemError = [&] { return QStringLiteral("%1: %2").arg(fileName, qt_error_string(errno)); };
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return systemError();
    const auto closer = qScopeGuard([fd] { ::close(fd); });
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return systemError();
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("%1: not a regular file").arg(fileName);
    const qint64 size = status.st_size;
    const auto readAt = [&](void *buffer, size_t length, off_t offset) {
        size_t done = 0;
        while (done < length) {
            const ssize_t got = ::pread(fd, static_cast<char *>(buffer) + done, length - done, offset + off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += size_t(got);
        }
        return true;
    };
    ElfW(Ehdr) header{};
    if (!readAt(&header, sizeof header, 0))
        return QStringLiteral("%1: file too short").arg(fileName);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return QStringLiteral("%1: invalid ELF header").arg(fileName);
    // An object of another class, byte order or machine is refused by the loader before it maps
    // anything; its headers would not even read the same.
    static const ElfW(Ehdr) *const own = [] {
        Dl_info self{};
        return dladdr(reinterpret_cast<const void *>(&ModuleFileProblem), &self) && self.dli_fbase
                   ? static_cast<const ElfW(Ehdr) *>(self.dli_fbase)
                   : nullptr;
    }();
    if (own && (header.e_ident[EI_CLASS] != own->e_ident[EI_CLASS] ||
                header.e_ident[EI_DATA] != own->e_ident[EI_DATA] || header.e_machine != own->e_machine))
        return QString();
    const auto truncated = [&](quint64 needed) {
        return QStringLiteral("%1: file is truncated (its headers describe %2 bytes, the file has %3)")
            .arg(fileName).arg(needed).arg(size);
    };
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phnum >= PN_XNUM)
        return QStringLiteral("%1: invalid program header table").arg(fileName);
    const quint64 tableEnd = quint64(header.e_phoff) + quint64(header.e_phnum) * sizeof(ElfW(Phdr));
    if (header.e_phoff > quint64(size) || tableEnd > quint64(size))
        return truncated(tableEnd);
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!readAt(segments.data(), segments.size() * sizeof(ElfW(Phdr)), off_t(header.e_phoff)))
        return truncated(tableEnd);
    for (const ElfW(Phdr) &segment : segments) {
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC)
            continue;
        const quint64 end = quint64(segment.p_offset) + quint64(segment.p_filesz);
        if (end < quint64(segment.p_offset) || end > quint64(size))
            return truncated(end < quint64(segment.p_offset) ? ~quint64(0) : end);
    }
    return QString();
}

struct AtomTable {
    QMutex lock;
    QHash<QString, std::uint16_t> byName;  // case-folded names
    std::uint16_t next = 0xC000;
};

AtomTable &Atoms()
{
    static AtomTable table;
    return table;
}

} // namespace

TModuleHandle LoadPackage(const QString &fileName)
{
    if (const QString problem = ModuleFileProblem(fileName); !problem.isEmpty())
        throw EPackageError(QStringLiteral("Can't load package %1.\n%2").arg(fileName, problem));
    dlerror();
    void *handle = dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw EPackageError(QStringLiteral("Can't load package %1.\n%2").arg(fileName, LoaderError()));
    return reinterpret_cast<TModuleHandle>(handle);
}

void UnloadPackage(TModuleHandle module)
{
    if (!module)
        return;
    dlerror();
    if (dlclose(reinterpret_cast<void *>(module)) != 0)
        throw EPackageError(QStringLiteral("Can't unload package.\n%1").arg(LoaderError()));
}

TModuleHandle LoadLibrary(const QString &fileName)
{
    if (const QString problem = ModuleFileProblem(fileName); !problem.isEmpty()) {
        t_lastError = problem;
        return 0;
    }
    dlerror();
    void *handle = dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        t_lastError = LoaderError();
        return 0;
    }
    t_lastError.clear();
    return reinterpret_cast<TModuleHandle>(handle);
}

bool FreeLibrary(TModuleHandle module)
{
    if (!module)
        return false;
    dlerror();
    if (dlclose(reinterpret_cast<void *>(module)) != 0) {
        t_lastError = LoaderError();
        return false;
    }
    return true;
}

QString LastModuleError()
{
    return t_lastError;
}

void *GetProcAddress(TModuleHandle module, const char *name)
{
    if (!module || !name)
        return nullptr;
    return dlsym(reinterpret_cast<void *>(module), name);
}

QByteArray ResourceSymbolName(int type, const QString &name)
{
    return "kxres_" + QByteArray::number(type) + '_' + name.toUpper().toLatin1();
}

bool FindResource(TModuleHandle module, int type, const QString &name)
{
    return GetProcAddress(module, ResourceSymbolName(type, name).constData()) != nullptr;
}

QByteArray LoadResource(TModuleHandle module, int type, const QString &name)
{
    const QByteArray symbol = ResourceSymbolName(type, name);
    const auto *data = static_cast<const char *>(GetProcAddress(module, symbol.constData()));
    const auto *size = static_cast<const unsigned long *>(GetProcAddress(module, (symbol + "_size").constData()));
    if (!data || !size)
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(name));
    return QByteArray(data, qsizetype(*size));
}

std::uint16_t GlobalAddAtom(const QString &name)
{
    AtomTable &t = Atoms();
    QMutexLocker guard(&t.lock);
    const QString key = name.toCaseFolded();
    auto it = t.byName.constFind(key);
    if (it != t.byName.constEnd())
        return *it;
    if (t.next == 0xFFFF)
        return 0;
    const std::uint16_t atom = t.next++;
    t.byName.insert(key, atom);
    return atom;
}

std::uint16_t GlobalFindAtom(const QString &name)
{
    AtomTable &t = Atoms();
    QMutexLocker guard(&t.lock);
    return t.byName.value(name.toCaseFolded(), 0);
}

void GlobalDeleteAtom(std::uint16_t atom)
{
    AtomTable &t = Atoms();
    QMutexLocker guard(&t.lock);
    for (auto it = t.byName.begin(); it != t.byName.end(); ++it) {
        if (*it == atom) {
            t.byName.erase(it);
            return;
        }
    }
}

TModuleHandle ModuleOfAddress(const void *address)
{
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 35)
    // The loader's own index of mappings: a lookup that does not grow with the number of loaded
    // modules (dladdr walks every loaded object and then searches the symbols of the one found).
    dl_find_object found{};
    if (_dl_find_object(const_cast<void *>(address), &found) == 0)
        return reinterpret_cast<TModuleHandle>(found.dlfo_map_start);
#endif
    Dl_info info{};
    if (!dladdr(address, &info))
        return 0;
    return reinterpret_cast<TModuleHandle>(info.dli_fbase);
}

std::uint32_t GetCurrentThreadId()
{
    return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

} // namespace kx
