/*
 * Checks bytes for well-formed UTF-8 and turns a strict decimal field into a double for the
 * results file readers. firstInvalidUtf8 walks each sequence by its lead byte, narrowing the
 * second byte's range to refuse overlong forms, surrogates and code points past U+10FFFF.
 * parseDecimal first checks the whole field's shape by hand, so only the grammar the header gives
 * reaches std::from_chars.
 */
#include "records/FileText.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <system_error>

namespace verimetra {

qsizetype firstInvalidUtf8(const char* data, qsizetype size)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(data);
    const auto* p = begin;
    const auto* end = p + size;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF are never a lead byte and fall to the last branch.
        int more = 0;
        unsigned char low = 0x80; // allowed range of the second byte
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) {
                low = 0xA0; // overlong
            } else if (c == 0xED) {
                high = 0x9F; // surrogates
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) {
                low = 0x90; // overlong
            } else if (c == 0xF4) {
                high = 0x8F; // above U+10FFFF
            }
        } else {
            return p - begin;
        }
        // end - p <= more means fewer than `more` bytes follow the lead, a sequence cut off: for
        // E2 82 at the end, end - p is 2 and more is 2.
        if (end - p <= more || p[1] < low || p[1] > high) {
            return p - begin;
        }
        // Only the second byte has a narrowed range; the later ones need just the 10xxxxxx
        // pattern.
        for (int i = 2; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return p - begin;
            }
        }
        p += more + 1;
    }
    return size;
}

NumberResult parseDecimal(const char* begin, const char* end, double& value)
{
    const char* p = begin;
    if (p < end && (*p == '+' || *p == '-')) {
        ++p;
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    qsizetype digits = 0;
    while (p < end && isDigit(*p)) {
        ++p;
        ++digits;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p)) {
            ++p;
            ++digits;
        }
    }
    // digits counts both sides of the point, so ".5" and "1." pass but "." and "-" do not.
    if (digits == 0) {
        return NumberResult::NotANumber;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) {
            ++p;
        }
        if (p == end || !isDigit(*p)) {
            return NumberResult::NotANumber;
        }
        while (p < end && isDigit(*p)) {
            ++p;
        }
    }
    if (p != end) {
        return NumberResult::NotANumber;
    }

    // std::from_chars takes a minus sign but no plus sign.
    const char* first = (*begin == '+') ? begin + 1 : begin;
    const auto result = std::from_chars(first, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // The largest doubles are written with 15 digits as 1.79769313486232E+308,
        // a little above the largest double. Read such values as the largest
        // double; anything further out, or too small to be told from zero, is
        // refused.
        long double wide = 0;
        const auto wideResult = std::from_chars(first, end, wide, std::chars_format::general);
        // 1.79769313486232e308 lies above DBL_MAX (about 1.7976931348623157e308), so the double
        // read reports out of range; the long double read lets it come back as DBL_MAX.
        constexpr long double largestWritten = 1.79769313486232e308L;
        if (wideResult.ec == std::errc() && wideResult.ptr == end &&
            std::fabs(wide) > static_cast<long double>(DBL_MAX) &&
            std::fabs(wide) <= largestWritten) {
            value = wide < 0 ? -DBL_MAX : DBL_MAX;
            return NumberResult::Ok;
        }
        // An underflow such as 1e-400 also lands here, as its magnitude is not above DBL_MAX.
        return NumberResult::OutOfRange;
    }
    if (result.ec != std::errc() || result.ptr != end) {
        return NumberResult::NotANumber;
    }
    return NumberResult::Ok;
}

} // namespace verimetra
