// Registry hives: the input is the hive file of HKEY_CURRENT_USER. Its keys are walked and their
// values read; then one value is written, and the hive the writer saved must read again and hold it.

#include "kxFuzzSupport.h"
#include "kxRegistry.h"

#include <vector>

namespace {

// Reads the tree below `path`, without recursion, up to 100 keys (opening a key by its path costs
// its depth, so a whole deep tree would only slow the fuzzer down); returns the keys seen.
int Walk(const QString &path)
{
    int keys = 0;
    std::vector<QString> pending{path};
    while (!pending.empty() && keys < 100) {
        const QString key = pending.back();
        pending.pop_back();
        kx::TRegistry reg;
        if (!reg.OpenKeyReadOnly(key))
            continue;
        ++keys;
        for (const QString &name : reg.GetValueNames()) {
            try {
                if (reg.GetDataType(name) == kx::rdInteger)
                    (void)reg.ReadInteger(name);
                else
                    (void)reg.ReadString(name);
            } catch (const kx::ERegistryException &) {
            }
        }
        for (const QString &sub : reg.GetKeyNames())
            pending.push_back(key + QLatin1Char('\\') + sub);
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("KX_REGISTRY_DIR", kxfuzz::Folder().toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString hive = kx::TRegistry::HiveFile(kx::HKEY_CURRENT_USER);
    kxfuzz::WriteInput(hive, data, size);
    try {
        Walk(QStringLiteral("\\"));
    } catch (const kx::ERegistryException &) {
        return 0;  // a damaged hive is reported, and never written
    }
    try {
        kx::TRegistry reg;
        if (!reg.OpenKey(QStringLiteral("\\Software\\Fuzz"), true))
            return 0;
        reg.WriteString(QStringLiteral("Value"), QStringLiteral("written"));
    } catch (const kx::ERegistryException &) {
        return 0;  // a limit of the hive was reached
    }
    // Read the saved file afresh (a new file: the cache cannot answer).
    QFile saved(hive);
    KX_FUZZ_CHECK(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    saved.close();
    kxfuzz::WriteInput(hive, reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    kx::TRegistry check;
    KX_FUZZ_CHECK(check.OpenKeyReadOnly(QStringLiteral("\\Software\\Fuzz")));
    KX_FUZZ_CHECK(check.ReadString(QStringLiteral("Value")) == QLatin1String("written"));
    return 0;
}
