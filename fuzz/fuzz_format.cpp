// Format with a fuzzed pattern and fuzzed arguments. Input: the pattern (UTF-8) up to the first
// NUL byte, then arguments, each a kind byte followed by its value: 0 text (a length byte and
// that many bytes), 1 a signed, 2 an unsigned 64-bit integer, 3 a double (8 bytes each).

#include "kxFuzzSupport.h"
#include "kxSysUtils.h"

#include <cstring>

namespace {

template <typename T>
bool Take(const std::uint8_t *&p, const std::uint8_t *end, T &value)
{
    if (std::size_t(end - p) < sizeof(T))
        return false;
    std::memcpy(&value, p, sizeof(T));
    p += sizeof(T);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::uint8_t *end = data + size;
    const std::uint8_t *nul = static_cast<const std::uint8_t *>(std::memchr(data, 0, size));
    const std::uint8_t *p = nul ? nul + 1 : end;
    const QString pattern = kxfuzz::Text(data, std::size_t((nul ? nul : end) - data));
    QList<kx::FormatArg> args;
    while (p < end && args.size() < 64) {
        const std::uint8_t kind = *p++ % 4;
        if (kind == 0) {
            std::uint8_t length = 0;
            if (!Take(p, end, length) || std::size_t(end - p) < length)
                break;
            args.append(kxfuzz::Text(p, length));
            p += length;
        } else if (kind == 1) {
            std::int64_t v = 0;
            if (!Take(p, end, v))
                break;
            args.append(static_cast<long long>(v));
        } else if (kind == 2) {
            std::uint64_t v = 0;
            if (!Take(p, end, v))
                break;
            args.append(static_cast<unsigned long long>(v));
        } else {
            double v = 0;
            if (!Take(p, end, v))
                break;
            args.append(v);
        }
    }
    try {
        const QString out = kx::Format(pattern, args);
        // No directive may produce more than its capped width or precision plus the number.
        KX_FUZZ_CHECK(out.size() <= pattern.size() * 200001 + 64);
    } catch (const kx::EConvertError &) {
    }
    return 0;
}
