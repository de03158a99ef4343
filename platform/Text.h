// Small helpers on 8-bit text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// `value` in upper-case hexadecimal, padded on the left with "0" to at least `digits`.
std::string IntToHex(std::uint32_t value, int digits);

// Appends IntToHex(value, 8) to `out` without building a temporary string.
void appendHex8(std::string& out, std::uint32_t value);

// Parses `text` as hexadecimal digits (0-9, A-F, a-f) only: no sign, no prefix, no
// blanks, at most 8 digits. Returns false for anything else, the empty text included.
bool HexToUInt(std::string_view text, std::uint32_t& value);

// Whether `byte` begins a double-byte character of code page 932 (Shift-JIS).
constexpr bool IsDBCSLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

} // namespace platform
