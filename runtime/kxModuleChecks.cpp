// What the manager checks of a module file before any of its code runs: that it lies in a safe
// location, that it was built for this runtime, and that it is the file its registration pins.

#include "kxModuleChecks.h"

#include "kxModuleChecks_p.h"
#include "kxPluginManager.h"
#include "kxRuntimeVersion.h"

#include <atomic>

namespace kx {

namespace {

// The section kx_add_version_info() writes, and the largest one read.
constexpr const char *kVersionSection = ".kxversion";
constexpr qint64 kMaxVersionSection = 64 * 1024;
constexpr const char *kVersionMagic = "kxVersionInfo/1";

std::atomic<bool> g_checksOn{true};

// "major.minor" of a version text; false when it does not start with two numbers.
bool MajorMinor(const QString &version, int &major, int &minor)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    bool okMajor = false, okMinor = false;
    major = parts.value(0).toInt(&okMajor);
    minor = parts.value(1).toInt(&okMinor);
    return parts.size() >= 2 && okMajor && okMinor && major >= 0 && minor >= 0;
}

QString Shown(const QString &version)
{
    int major = 0, minor = 0;
    return MajorMinor(version, major, minor) ? QStringLiteral("%1.%2").arg(major).arg(minor) : version;
}

QString Hex(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex());
}

} // namespace

namespace detail {

bool ModuleChecksOn()
{
    return g_checksOn.load(std::memory_order_relaxed);
}

void SetModuleChecksOn(bool on)
{
    g_checksOn.store(on, std::memory_order_relaxed);
}

QString UnsafeModuleLocation(TSafeLocations &locations, const TModuleFile &file)
{
    QString where = locations.Check(file.FileName());
    if (where.isEmpty())
        where = file.StatusProblem();  // the file opened is the one looked at
    return where.isEmpty() ? where
                           : QStringLiteral("Module \"%1\" is in an unsafe location: %2").arg(file.FileName(), where);
}

} // namespace detail

TkxRuntimeRecord kxHostRuntime()
{
    return {QStringLiteral(KX_RUNTIME_VERSION_STRING), QStringLiteral(KX_ABI_TAG)};
}

std::optional<TkxRuntimeRecord> kxParseRuntimeRecord(const QByteArray &aVersionText)
{
    const qsizetype end = aVersionText.indexOf('\0');
    const QByteArrayView text = QByteArrayView(aVersionText).first(end < 0 ? aVersionText.size() : end);
    std::optional<QString> version, abi;
    // The record is part of the fixed values, which end where the first string table begins; the
    // lines are looked at in place (this runs before every module load).
    for (qsizetype start = 0, index = 0; start <= text.size(); ++index) {
        qsizetype stop = text.indexOf('\n', start);
        if (stop < 0)
            stop = text.size();
        const QByteArrayView raw = text.sliced(start, stop - start);
        start = stop + 1;
        if (index == 0) {
            if (raw.trimmed() != kVersionMagic)
                return std::nullopt;
            continue;
        }
        if (raw.startsWith('['))
            break;
        const QByteArrayView line = raw.trimmed();
        if (line.startsWith("KxRuntime="))
            version = QString::fromUtf8(line.sliced(10));
        else if (line.startsWith("KxAbi="))
            abi = QString::fromUtf8(line.sliced(6));
    }
    if (!version || !abi)
        return std::nullopt;
    return TkxRuntimeRecord{*version, *abi};
}

std::optional<TkxRuntimeRecord> kxReadRuntimeRecord(const QString &aFileName)
{
    const TModuleFile file(aFileName);
    const std::optional<QByteArray> section = file.Section(kVersionSection, kMaxVersionSection);
    return section ? kxParseRuntimeRecord(*section) : std::nullopt;
}

QString kxRuntimeMismatch(const TkxRuntimeRecord &aModule, const TkxRuntimeRecord &aHost)
{
    if (aModule.Version == aHost.Version && aModule.Abi == aHost.Abi && !aHost.Version.isEmpty())
        return QString();  // the common case, without taking the versions apart
    int moduleMajor = 0, moduleMinor = 0, hostMajor = 0, hostMinor = 0;
    const bool parsed = MajorMinor(aModule.Version, moduleMajor, moduleMinor) &&
                        MajorMinor(aHost.Version, hostMajor, hostMinor);
    if (parsed && moduleMajor == hostMajor && moduleMinor <= hostMinor && aModule.Abi == aHost.Abi)
        return QString();
    QString text = QStringLiteral("built for kx %1 (abi %2), this host runs kx %3")
                       .arg(Shown(aModule.Version), aModule.Abi, Shown(aHost.Version));
    if (aModule.Abi != aHost.Abi)
        text += QStringLiteral(" (abi %1)").arg(aHost.Abi);
    return text;
}

QString kxModuleSha256(const QString &aFileName, QString *aError)
{
    const TModuleFile file(aFileName);
    QString error;
    const QByteArray digest = file.Sha256(error);
    if (aError)
        *aError = error;
    return digest.isEmpty() ? QString() : Hex(digest);
}

// ---- TkxPluginRegistration ------------------------------------------------------------------------

void TkxPluginRegistration::RefuseModule(TkxModuleRefusal aWhy, const QString &aText)
{
    fDiagnostics.Refusal = aWhy;
    throw EkxLoadPluginException(aText);
}

bool TkxPluginRegistration::CheckModuleFile(TkxPluginManager *manager, TModuleFile &file)
{
    if (!detail::ModuleChecksOn())
        return false;
    const QString &name = file.FileName();
    const auto log = [&](const QString &text) {
        if (manager)
            manager->GetPluginEventLog()->Add(FPluginID, text);
    };

    // Where it lies: another user who could have put it there, or could change it, would run
    // code as whoever runs this host.
    TSafeLocations own;
    if (const QString text = detail::UnsafeModuleLocation(manager ? manager->m_locations : own, file);
        !text.isEmpty()) {
        if (!manager || manager->RequireSafeLocations())
            RefuseModule(TkxModuleRefusal::UnsafeLocation, text);
        log(QStringLiteral("Warning: %1; it is loaded, as unsafe locations are allowed").arg(text));
    }
    if (!file.Problem().isEmpty())
        return false;  // the loader refuses it, saying why

    // What it is: the pinned file, hashed through the descriptor it is then loaded through.
    const QString pin = Trim(fModuleSha256).toLower();
    if (!pin.isEmpty()) {
        QString error;
        const QByteArray digest = file.Sha256(error);
        if (digest.isEmpty())
            RefuseModule(TkxModuleRefusal::PinMismatch,
                         QStringLiteral("Module \"%1\" cannot be checked against its pinned SHA-256: %2").arg(name, error));
        if (Hex(digest) != pin)
            RefuseModule(TkxModuleRefusal::PinMismatch,
                         QStringLiteral("Module \"%1\" does not match its pinned SHA-256: pinned %2, the file has %3")
                             .arg(name, pin, Hex(digest)));
    }

    // What it was built for: a module of another runtime fails in the loader's words at best, or
    // crashes on a changed class layout.
    const std::optional<QByteArray> section = file.Section(kVersionSection, kMaxVersionSection);
    const std::optional<TkxRuntimeRecord> record = section ? kxParseRuntimeRecord(*section) : std::nullopt;
    if (!record) {
        log(QStringLiteral("Module \"%1\" records no runtime it was built for (it was not built with kx_add_plugin): "
                           "it is loaded unchecked")
                .arg(name));
    } else if (const QString mismatch = kxRuntimeMismatch(*record, kxHostRuntime()); !mismatch.isEmpty()) {
        RefuseModule(TkxModuleRefusal::Incompatible, QStringLiteral("Module \"%1\" was %2").arg(name, mismatch));
    }
    return !pin.isEmpty();
}

} // namespace kx
