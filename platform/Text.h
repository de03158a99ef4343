// Small helpers on 8-bit text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// `value` in upper-case hexadecimal, padded on the left with "0" to at least `digits`.
std::string IntToHex(std::uint32_t value, int digits);

// Writes IntToHex(value, 8) to the 8 bytes at `out`, for records built in place.
inline void writeHex8(char* out, std::uint32_t value)
{
    constexpr char digits[] = "0123456789ABCDEF";
    for (int i = 7; i >= 0; --i) {
        out[i] = digits[value & 0xF];
        value >>= 4;
    }
}

// Appends IntToHex(value, 8) to `out`.
inline void appendHex8(std::string& out, std::uint32_t value)
{
    const size_t at = out.size();
    out.resize(at + 8);
    writeHex8(out.data() + at, value);
}

// Parses `text` as hexadecimal digits (0-9, A-F, a-f) only: no sign, no prefix, no
// blanks, at most 8 digits. Returns false for anything else, the empty text included.
bool HexToUInt(std::string_view text, std::uint32_t& value);

// Whether `byte` begins a double-byte character of code page 932 (Shift-JIS).
constexpr bool IsDBCSLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

} // namespace platform
