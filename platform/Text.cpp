#include "Text.h"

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
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            return false;
        v = v << 4 | digit;
    }
    value = v;
    return true;
}

} // namespace platform
