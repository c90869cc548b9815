#include "kxModule.h"

#include "kxElfSection_p.h"
#include "kxSafeLocation.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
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
QString HeaderProblem(int fd, qint64 size, const QString &fileName, QByteArray &headerBytes)
{
    const auto readAt = [&](void *buffer, size_t length, off_t offset) { return ReadFullyAt(fd, buffer, length, offset); };
    ElfW(Ehdr) header{};
    if (!readAt(&header, sizeof header, 0))
        return QStringLiteral("%1: file too short").arg(fileName);
    headerBytes = QByteArray(reinterpret_cast<const char *>(&header), sizeof header);  // kept for Section
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return QStringLiteral("%1: invalid ELF header").arg(fileName);
    // An object of another class, byte order or machine is refused by the loader before it maps
    // anything; its headers would not even read the same.
    static const ElfW(Ehdr) *const own = [] {
        Dl_info self{};
        return dladdr(reinterpret_cast<const void *>(&HeaderProblem), &self) && self.dli_fbase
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

// The name under which the loader opens a file already open as `fd`: the very file examined,
// whatever its path names by now.
QByteArray DescriptorPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// The descriptors of modules loaded through them. The loader knows such a module by the name
// "/proc/self/fd/N" and takes a later request for that name to mean the same module, so N must
// not name another file while the module is loaded: the descriptor stays open until it is not.
struct HeldDescriptors {
    std::mutex lock;
    std::vector<int> fds;
};

HeldDescriptors &Held()
{
    static HeldDescriptors *held = new HeldDescriptors;  // never destroyed: modules may outlive exit
    return *held;
}

void HoldDescriptor(int fd)
{
    HeldDescriptors &held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    held.fds.push_back(fd);
}

// Closes the held descriptors whose module is no longer loaded (called after every unload; the
// same module may have been loaded more than once, by its path too).
void ReleaseUnusedDescriptors()
{
    HeldDescriptors &held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    for (auto it = held.fds.begin(); it != held.fds.end();) {
        void *still = dlopen(DescriptorPath(*it).constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (still) {
            dlclose(still);
            ++it;
        } else {
            ::close(*it);
            it = held.fds.erase(it);
        }
    }
    dlerror();
}

bool AnyHeld()
{
    HeldDescriptors &held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    return !held.fds.empty();
}

// Opens the module as the loader would, or says why it cannot be loaded; 0 with the loader's
// message in `error` on failure.
void *OpenModule(TModuleFile &file, bool throughDescriptor, QString &error)
{
    if (!file.Problem().isEmpty()) {
        error = file.Problem();
        return nullptr;
    }
    if (throughDescriptor && file.Descriptor() < 0) {
        error = QStringLiteral("%1: not opened, so it cannot be loaded as the file examined").arg(file.FileName());
        return nullptr;
    }
    const QByteArray name = throughDescriptor ? DescriptorPath(file.Descriptor()) : QFile::encodeName(file.FileName());
    dlerror();
    void *handle = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = LoaderError();
        if (throughDescriptor)
            error.replace(QFile::decodeName(name), file.FileName());
        return nullptr;
    }
    if (throughDescriptor)
        HoldDescriptor(file.TakeDescriptor());
    return handle;
}

} // namespace

// ---- TModuleFile ----------------------------------------------------------------------------------

TModuleFile::TModuleFile(const QString &fileName) : m_fileName(fileName)
{
    // A name without a folder is searched for by the loader in the system's library folders, not
    // opened as given, so there is no file of ours to look at.
    if (!fileName.contains(QLatin1Char('/')))
        return;
    // Plain system calls: this runs before every module load, where a QFile's own bookkeeping
    // would cost more than the reads. Opening does not wait for a writer (O_NONBLOCK), so a FIFO
    // is seen for what it is, and is refused with anything else that is not a regular file.
    m_fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0) {
        m_problem = QStringLiteral("%1: %2").arg(fileName, qt_error_string(errno));
        return;
    }
    m_owner = status.st_uid;
    m_group = status.st_gid;
    m_mode = status.st_mode;
    m_size = status.st_size;
    if (!S_ISREG(status.st_mode))
        m_problem = QStringLiteral("%1: not a regular file").arg(fileName);
    else
        m_problem = HeaderProblem(m_fd, m_size, fileName, m_header);
}

TModuleFile::~TModuleFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString TModuleFile::StatusProblem() const
{
    if (m_fd < 0 || TSafeLocations::IsSafeStatus(m_owner, m_mode))
        return QString();
    return TSafeLocations::StatusProblem(QStringLiteral("file \"%1\"").arg(m_fileName), m_owner, m_group, m_mode);
}

std::optional<QByteArray> TModuleFile::Section(const QByteArray &name, qint64 maxSize) const
{
    if (m_fd < 0)
        return std::nullopt;
    // The headers read on opening spare reading them again.
    return m_header.isEmpty() ? ReadElfSection(m_fd, name, maxSize)
                              : ReadElfSection(m_fd, quint64(m_size), m_header, name, maxSize);
}

QByteArray TModuleFile::Sha256(QString &aError) const
{
    aError.clear();
    if (m_fd < 0) {
        aError = m_problem.isEmpty() ? QStringLiteral("%1: not opened").arg(m_fileName) : m_problem;
        return QByteArray();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The whole file through the descriptor, at positions of its own: the loader maps what the
    // descriptor names, so the bytes hashed are the bytes loaded.
    QByteArray buffer(1 << 18, Qt::Uninitialized);
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(m_fd, buffer.data(), size_t(buffer.size()), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            aError = QStringLiteral("%1: %2").arg(m_fileName, qt_error_string(errno));
            return QByteArray();
        }
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), got));
        offset += got;
    }
    return hash.result();
}

int TModuleFile::TakeDescriptor()
{
    return std::exchange(m_fd, -1);
}

// ---- loading --------------------------------------------------------------------------------------

namespace {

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
    TModuleFile file(fileName);
    return LoadPackage(file);
}

TModuleHandle LoadPackage(TModuleFile &file, bool throughDescriptor)
{
    QString error;
    void *handle = OpenModule(file, throughDescriptor, error);
    if (!handle)
        throw EPackageError(QStringLiteral("Can't load package %1.\n%2").arg(file.FileName(), error));
    return reinterpret_cast<TModuleHandle>(handle);
}

void UnloadPackage(TModuleHandle module)
{
    if (!module)
        return;
    dlerror();
    const bool failed = dlclose(reinterpret_cast<void *>(module)) != 0;
    const QString error = failed ? LoaderError() : QString();
    if (AnyHeld())
        ReleaseUnusedDescriptors();
    if (failed)
        throw EPackageError(QStringLiteral("Can't unload package.\n%1").arg(error));
}

TModuleHandle LoadLibrary(const QString &fileName)
{
    TModuleFile file(fileName);
    return LoadLibrary(file);
}

TModuleHandle LoadLibrary(TModuleFile &file, bool throughDescriptor)
{
    QString error;
    void *handle = OpenModule(file, throughDescriptor, error);
    if (!handle) {
        t_lastError = error;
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
    const bool failed = dlclose(reinterpret_cast<void *>(module)) != 0;
    if (failed)
        t_lastError = LoaderError();
    if (AnyHeld())
        ReleaseUnusedDescriptors();
    return !failed;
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
