// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers on 8-bit text and paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char hexDigits[] = "0123456789ABCDEF";

// `value` in upper-case hexadecimal, padded on the left with "0" to at least `digits`.
std::string IntToHex(std::uint32_t value, int digits);

// Writes IntToHex(value, 8) to the 8 bytes at `out`, for records built in place.
inline void writeHex8(char* out, std::uint32_t value)
{
    for (int i = 7; i >= 0; --i) {
        out[i] = hexDigits[value & 0xF];
        value >>= 4;
    }
}

// Parses `text` as hexadecimal digits (0-9, A-F, a-f) only: no sign, no prefix, no
// blanks, at most 8 digits. Returns false for anything else, the empty text included.
bool HexToUInt(std::string_view text, std::uint32_t& value);

// The number that `digits`, decimal digits only, writes: no sign, no blanks, any
// leading zeros. Nothing for anything else, the empty text included, or a number past
// 64 bits.
constexpr std::optional<std::uint64_t> decimalValue(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9' || __builtin_mul_overflow(value, 10u, &value) ||
            __builtin_add_overflow(value, static_cast<unsigned>(c - '0'), &value))
            return std::nullopt;
    }
    return value;
}

// Whether `byte` begins a double-byte character of code page 932 (Shift-JIS).
constexpr bool IsDBCSLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The folder part of a Linux path: everything up to and including its last "/", or
// nothing for a bare name, which lives in the working folder.
constexpr std::string_view folderPart(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// `name` (a path, a file name or any other argument) as messages print it: as it is when
// it is not empty and every byte belongs to a character that is printable in the locale
// of LC_CTYPE, otherwise quoted for the shell as `ls --quoting-style=shell-escape` prints
// it: '' for the empty name, 'bad'$'\n''name' for one with a line break, its other
// unprintable bytes in octal ($'\377'), so that no terminal control or invalid byte
// reaches the terminal and the printed form, pasted into a shell, names the same bytes.
std::string printableName(std::string_view name);

} // namespace platform
