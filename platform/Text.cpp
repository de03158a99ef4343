// SPDX-License-Identifier: GPL-3.0-or-later
#include "Text.h"

#include <cctype>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <utility>

namespace platform {

std::string IntToHex(std::uint32_t value, int digits)
{
    char text[8];
    int n = 0;
    do {
        text[7 - n++] = hexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string result;
    if (digits > n)
        result.assign(static_cast<size_t>(digits - n), '0');
    result.append(text + 8 - n, static_cast<size_t>(n));
    return result;
}

bool HexToUInt(std::string_view text, std::uint32_t& value)
{
    if (text.empty() || text.size() > 8)
        return false;
    std::uint32_t v = 0;
    for (const char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return false;
        v = v << 4 | static_cast<unsigned>(digit);
    }
    value = v;
    return true;
}

namespace {

// One character of a name: its length in bytes and whether the locale prints it.
struct Character
{
    size_t length;
    bool printable;
};

// The character at `at`. A byte that begins no valid character of the locale, or an
// incomplete one at the end, is one unprintable character of its own.
Character characterAt(std::string_view name, size_t at, std::mbstate_t& state)
{
    if (MB_CUR_MAX == 1)
        return {1, std::isprint(static_cast<unsigned char>(name[at])) != 0};
    wchar_t wide;
    const size_t n = std::mbrtowc(&wide, name.data() + at, name.size() - at, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
        state = {};
        return {1, false};
    }
    return {n, std::iswprint(static_cast<wint_t>(wide)) != 0};
}

bool isPrintable(std::string_view name)
{
    std::mbstate_t state{};
    for (size_t at = 0; at < name.size();) {
        const Character c = characterAt(name, at, state);
        if (!c.printable)
            return false;
        at += c.length;
    }
    return true;
}

// The letter of a control character's escape in $'...', or 0 when it is written in octal.
char escapeLetter(char byte)
{
    switch (byte) {
    case '\a':
        return 'a';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    case '\v':
        return 'v';
    default:
        return 0;
    }
}

// `name` in single quotes, with each single quote as '\'' and each run of unprintable
// characters in a $'...' part of its own.
std::string shellEscaped(std::string_view name)
{
    std::string out = "'";
    bool escaping = false; // inside a $'...' part
    std::mbstate_t state{};
    for (size_t at = 0; at < name.size();) {
        const Character c = characterAt(name, at, state);
        const std::string_view bytes = name.substr(at, c.length);
        at += c.length;
        if (bytes == "'") {
            out += "'\\''";
            escaping = false;
        } else if (c.printable) {
            if (std::exchange(escaping, false))
                out += "''";
            out += bytes;
        } else {
            if (!std::exchange(escaping, true))
                out += "'$'";
            for (const char byte : bytes) {
                out += '\\';
                if (const char letter = escapeLetter(byte)) {
                    out += letter;
                    continue;
                }
                const auto value = static_cast<unsigned char>(byte);
                out += static_cast<char>('0' + (value >> 6));
                out += static_cast<char>('0' + ((value >> 3) & 7));
                out += static_cast<char>('0' + (value & 7));
            }
        }
    }
    return out + "'";
}

} // namespace

std::string printableName(std::string_view name)
{
    if (!name.empty() && isPrintable(name))
        return std::string(name);
    return shellEscaped(name);
}

} // namespace platform
