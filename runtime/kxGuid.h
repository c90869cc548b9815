#pragma once
/// \file
/// TGUID and IUnknown: the identity and the three first operations of every interface that crosses
/// a module boundary.

#include "kxPluginHostExport.h"

#include <QString>

#include <cstdint>

namespace kx {

/// A 128-bit interface or class identifier.
struct TGUID {
    std::uint32_t D1 = 0;     ///< first 8 hex digits
    std::uint16_t D2 = 0;     ///< next 4 hex digits
    std::uint16_t D3 = 0;     ///< next 4 hex digits
    std::uint8_t D4[8] = {};  ///< last 16 hex digits, as bytes in text order

    /// Parses registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional) at compile
    /// time or run time; an invalid text gives the null GUID.
    static constexpr TGUID FromString(const char *text)
    {
        TGUID g;
        const char *p = text;
        if (*p == '{')
            ++p;
        auto hex = [&p](int digits, bool &ok) -> std::uint32_t {
            std::uint32_t v = 0;
            for (int i = 0; i < digits; ++i, ++p) {
                const char c = *p;
                int d = -1;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
                if (d < 0) { ok = false; return 0; }
                v = v * 16 + std::uint32_t(d);
            }
            return v;
        };
        bool ok = true;
        auto dash = [&p, &ok] { if (*p == '-') ++p; else ok = false; };
        g.D1 = hex(8, ok); dash();
        g.D2 = std::uint16_t(hex(4, ok)); dash();
        g.D3 = std::uint16_t(hex(4, ok)); dash();
        g.D4[0] = std::uint8_t(hex(2, ok)); g.D4[1] = std::uint8_t(hex(2, ok)); dash();
        for (int i = 2; i < 8; ++i)
            g.D4[i] = std::uint8_t(hex(2, ok));
        return ok ? g : TGUID{};
    }
    /// FromString for a QString; an invalid text gives the null GUID.
    static TGUID FromString(const QString &text) { return FromString(text.toLatin1().constData()); }

    /// Registry form with braces and upper-case digits.
    KXPLUGINHOST_EXPORT QString ToString() const;
    /// Whether every part is zero (also the result of an invalid text).
    constexpr bool IsNull() const { return *this == TGUID{}; }
    /// Whether both identifiers are the same.
    constexpr bool operator==(const TGUID &o) const
    {
        if (D1 != o.D1 || D2 != o.D2 || D3 != o.D3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (D4[i] != o.D4[i])
                return false;
        return true;
    }
};

/// Result code of QueryInterface.
using HRESULT = std::int32_t;
/// The object implements the interface asked for.
inline constexpr HRESULT S_OK = 0;
/// The object does not implement the interface asked for.
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

/// Identifier of IUnknown, which every interface answers.
inline constexpr TGUID IID_IUnknown = TGUID::FromString("{00000000-0000-0000-C000-000000000046}");

/// Slots 0 to 2 of every interface. No interface of the library controls the lifetime of the
/// object behind it: AddRef and Release return -1 and do nothing. The destructor is protected and
/// not virtual, so it takes no slot and nobody deletes an object through an interface.
class IUnknown {
public:
    /// Stores the object's implementation of `iid` in `*obj` and returns S_OK, or clears `*obj`
    /// and returns E_NOINTERFACE.
    virtual HRESULT QueryInterface(const TGUID &iid, void **obj) = 0;
    /// @{
    /// No-ops kept for the layout of the interface table: they return -1.
    virtual std::int32_t AddRef() = 0;
    virtual std::int32_t Release() = 0;
    /// @}

protected:
    ~IUnknown() = default;
};

/// Asks `unknown` for interface I (identified by `iid`); null when it does not implement it.
template <typename I>
I *QueryAs(IUnknown *unknown, const TGUID &iid)
{
    void *obj = nullptr;
    if (unknown && unknown->QueryInterface(iid, &obj) == S_OK)
        return static_cast<I *>(obj);
    return nullptr;
}

} // namespace kx
