// The text conversions: integers, floats, currency, booleans, dates, and variants holding text,
// with their results converted back to text.

#include "kxFuzzSupport.h"
#include "kxVariant.h"

#include <cmath>

// Decodes the input once and passes the same text to each conversion in turn. Integers must
// survive a trip through text unchanged, a parsed float must be finite, and a variant's date must
// be valid in Qt too. Refused text is a normal outcome, while a failed check aborts the process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = kxfuzz::Text(data, size);
    std::int32_t i32 = 0;
    if (kx::TryStrToInt(text, i32))
        KX_FUZZ_CHECK(kx::StrToInt(kx::IntToStr(i32)) == i32);
    std::int64_t i64 = 0;
    if (kx::TryStrToInt64(text, i64))
        KX_FUZZ_CHECK(kx::StrToInt64(kx::IntToStr(i64)) == i64);
    double d = 0;
    if (kx::TryStrToFloat(text, d)) {
        KX_FUZZ_CHECK(std::isfinite(d));
        (void)kx::FloatToStr(d);
    }
    bool b = false;
    (void)kx::TryStrToBool(text, b);
    try {
        (void)kx::CurrToStr(kx::StrToCurr(text));
    } catch (const kx::Exception &) {
    }
    kx::TDateTime dt = 0;
    if (kx::TryStrToDateTime(text, dt)) {
        try {
            (void)kx::DateTimeToStr(dt);
        } catch (const kx::EConvertError &) {
        }
    }
    const kx::Variant v(text);
    // Each conversion gets its own try block, so a text refused as an integer still reaches the
    // later ones.
    const auto tryConvert = [](auto &&convert) {
        try {
            convert();
        } catch (const kx::Exception &) {
        }
    };
    tryConvert([&] { (void)v.ToInt(); });
    tryConvert([&] { (void)v.ToInt64(); });
    tryConvert([&] { (void)v.ToDouble(); });
    tryConvert([&] { (void)v.ToCurrency(); });
    tryConvert([&] { (void)v.ToBool(); });
    tryConvert([&] {
        const kx::TDateTime date = v.ToDateTime();
        // The finite test comes first, so DateTimeToQt is not called with a NaN or an infinity.
        KX_FUZZ_CHECK(std::isfinite(date) && kx::DateTimeToQt(date).isValid());
        (void)kx::Variant::FromDateTime(date).ToString();
    });
    return 0;
}
