/*
 * Converts bytes to Base64 text and back. Both directions rest on kAlphabet: the encoder indexes
 * it directly, the decoder uses the reverse table built from it at compile time. Each works
 * through a small lambda that keeps its position between calls, the column in one case and the
 * current group in the other.
 */
#include "kxBase64_p.h"

#include <array>

namespace kx {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kLineLength = 76;
constexpr signed char kPad = -2;
// Both markers must stay negative, because the decoder takes any value from 0 up as a digit.
constexpr signed char kSkip = -1;

constexpr std::array<signed char, 256> MakeDecodeTable()
{
    std::array<signed char, 256> table{};
    // Zero is the value of "A", so unused entries need an explicit marker.
    for (auto &v : table)
        v = kSkip;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    table['='] = kPad;
    return table;
}
constexpr std::array<signed char, 256> kDecode = MakeDecodeTable();

} // namespace

QByteArray Base64Encode(QByteArrayView data)
{
    const qsizetype groups = (data.size() + 2) / 3;
    const qsizetype chars = groups * 4;
    QByteArray out;
    // Exact size: 57 bytes make 19 groups, 76 characters and one line break, 78 in all.
    out.reserve(chars + (chars / kLineLength) * 2);
    int column = 0;
    auto put = [&](char c) {
        out.append(c);
        if (++column == kLineLength) {
            out.append("\r\n", 2);
            column = 0;
        }
    };
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    const qsizetype n = data.size();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    if (n - i == 1) {
        // The missing low bytes count as zero: the single byte 1 becomes "AQ==", and the bytes 1
        // and 2 become "AQI=".
        const unsigned v = unsigned(p[i]) << 16;
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put('=');
        put('=');
    } else if (n - i == 2) {
        const unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8);
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put('=');
    }
    return out;
}

QByteArray Base64Decode(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size() / 4 * 3 + 3);
    signed char group[4];
    int count = 0;
    auto flush = [&] {
        // "=" (kPad) in the first two places makes the group meaningless.
        if (count < 2 || group[0] < 0 || group[1] < 0) {
            count = 0;
            return;
        }
        const unsigned v = (unsigned(group[0]) << 18) | (unsigned(group[1]) << 12) |
                           (count > 2 && group[2] >= 0 ? unsigned(group[2]) << 6 : 0u) |
                           (count > 3 && group[3] >= 0 ? unsigned(group[3]) : 0u);
        out.append(char(v >> 16));
        // A "=" in third place ends the group's output, whatever stands fourth.
        if (count > 2 && group[2] >= 0) {
            out.append(char((v >> 8) & 0xFF));
            if (count > 3 && group[3] >= 0)
                out.append(char(v & 0xFF));
        }
        count = 0;
    };
    for (const char c : text) {
        const signed char v = kDecode[static_cast<unsigned char>(c)];
        if (v == kSkip)
            continue;
        group[count++] = v;
        if (count == 4)
            flush();
    }
    // Handles an unfinished last group; with nothing pending it adds nothing.
    flush();
    return out;
}

} // namespace kx
