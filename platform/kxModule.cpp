#include "kxModule.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <dlfcn.h>
#include <link.h>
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
