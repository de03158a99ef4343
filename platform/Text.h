// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers on 8-bit text and paths. Those that the joiner's split-set and
// checksum-file readers use are defined here: those readers are built without this
// library (joiner_parts), so that their fuzzers link nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The hexadecimal digits, in upper case as the kit's own numbers are written and in
// lower case as digests are.
inline constexpr char hexDigits[] = "0123456789ABCDEF";
inline constexpr char lowerHexDigits[] = "0123456789abcdef";

// The value of the hexadecimal digit `c` (0-9, A-F, a-f), or -1 for any other byte.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// `bytes` in lower-case hexadecimal, two digits a byte.
inline std::string lowerHexText(std::string_view bytes)
{
    std::string text;
    text.reserve(2 * bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += lowerHexDigits[value >> 4];
        text += lowerHexDigits[value & 0xF];
    }
    return text;
}

// The bytes that `text` writes in hexadecimal, two digits of either case a byte; nothing
// for an odd count of digits or any other byte.
inline std::optional<std::string> bytesOfHex(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigitValue(text[i]), low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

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

// `c` with an ASCII capital letter made small; any other byte as it is.
constexpr char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` hold the same bytes, ASCII letters of either case alike, as schemes,
// host names and file name endings are compared.
constexpr bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// `text` without the bytes at either end that `isBlank` takes for blanks: what a blank
// is, each caller says.
template <class IsBlank> constexpr std::string_view trimmed(std::string_view text, IsBlank isBlank)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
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

// The name of a Linux path without its folder part.
constexpr std::string_view namePart(std::string_view path)
{
    return path.substr(folderPart(path).size());
}

// The characters that part the words of a file's name, before a part's number or a
// sums file's ending: "backup.tar.001", "disk_00", "disk-aa", "Fedora-...-CHECKSUM".
inline constexpr std::string_view nameSeparators = "._-";

constexpr bool isNameSeparator(char c)
{
    return nameSeparators.find(c) != std::string_view::npos;
}

// The folder that holds `path`, as a path to look at: "." for a bare name.
inline std::string folderOf(std::string_view path)
{
    const std::string_view folder = folderPart(path);
    return folder.empty() ? std::string(".") : std::string(folder);
}

// `name` (a path, a file name or any other argument) as messages print it: as it is when
// it is not empty and every byte belongs to a character that is printable in the locale
// of LC_CTYPE, otherwise quoted for the shell as `ls --quoting-style=shell-escape` prints
// it: '' for the empty name, 'bad'$'\n''name' for one with a line break, its other
// unprintable bytes in octal ($'\377'), so that no terminal control or invalid byte
// reaches the terminal and the printed form, pasted into a shell, names the same bytes.
std::string printableName(std::string_view name);

} // namespace platform
