// SPDX-License-Identifier: GPL-3.0-or-later
#include "Checksums.h"

#include "platform/Text.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Every kind of digest, once.
struct KindName
{
    HashKind kind;
    std::string_view name; // as --hash, the sums files and OpenSSL name it
    std::string_view tag;  // as BSD lines name it; none for CRC-32, which sums files lack
    std::size_t size;      // the digest's bytes
};
constexpr KindName kindNames[] = {
    {HashKind::crc32, "crc32", "", 4},          {HashKind::md5, "md5", "MD5", 16},
    {HashKind::sha1, "sha1", "SHA1", 20},       {HashKind::sha256, "sha256", "SHA256", 32},
    {HashKind::sha512, "sha512", "SHA512", 64},
};

const KindName& kindName(HashKind kind)
{
    return *std::find_if(std::begin(kindNames), std::end(kindNames),
                         [kind](const KindName& k) { return k.kind == kind; });
}

// The bytes that the hexadecimal `text` writes, of either case; nothing unless it is
// exactly the digest of `kind`.
std::optional<std::string> digestOf(std::string_view text, HashKind kind)
{
    if (text.size() != 2 * DigestSize(kind))
        return std::nullopt;
    return platform::bytesOfHex(text);
}

// A checksum line's blanks: the space and the tab.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Calls `line` with each line of `bytes`, without its LF or CR LF; a byte-order mark at
// the start is left out.
template <class Line> void forEachLine(std::string_view bytes, Line line)
{
    if (bytes.starts_with(byteOrderMark))
        bytes.remove_prefix(byteOrderMark.size());
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find('\n'), bytes.size());
        std::string_view text = bytes.substr(0, end);
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
        if (text.ends_with('\r'))
            text.remove_suffix(1);
        line(text);
    }
}

// A name written with sha256sum's escapes (\\, \n, and the \r of newer sha256sum) as
// it is; nothing for an escape that is none of them.
std::optional<std::string> unescaped(std::string_view name)
{
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            text += name[i];
            continue;
        }
        if (++i == name.size())
            return std::nullopt;
        if (name[i] == '\\')
            text += '\\';
        else if (name[i] == 'n')
            text += '\n';
        else if (name[i] == 'r')
            text += '\r';
        else
            return std::nullopt;
    }
    return text;
}

// An .sfv line: a name, which may hold spaces, then the CRC-32; ";" begins a comment.
std::optional<ChecksumEntry> sfvLine(std::string_view line)
{
    line = platform::trimmed(line, isBlank);
    if (line.empty() || line.front() == ';')
        return std::nullopt;
    const std::size_t blank = line.find_last_of(" \t");
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::string_view name = platform::trimmed(line.substr(0, blank), isBlank);
    const std::optional<std::string> digest = digestOf(line.substr(blank + 1), HashKind::crc32);
    if (name.empty() || !digest)
        return std::nullopt;
    return ChecksumEntry{HashKind::crc32, std::string(name), *digest};
}

// The kind of a GNU line's digest of `digits` hexadecimal digits.
std::optional<HashKind> kindOfLength(std::size_t digits)
{
    for (const KindName& k : kindNames)
        if (!k.tag.empty() && 2 * DigestSize(k.kind) == digits)
            return k.kind;
    return std::nullopt;
}

// A sums file's line, as sha256sum -c reads it: blanks before it skipped, then with a
// leading "\" an escaped name; BSD's `SHA256 (name) = HASH`, or GNU's HASH, one blank or
// tab, a " " (text) or "*" (binary) that may be left out, and the name. In a file named
// after a set, a digest alone is the whole set's.
std::optional<ChecksumEntry> sumsLine(std::string_view line, const ChecksumFormat& format)
{
    while (!line.empty() && isBlank(line.front()))
        line.remove_prefix(1);
    const bool escaped = line.starts_with('\\');
    if (escaped)
        line.remove_prefix(1);
    const auto named = [&](HashKind of, std::string_view name,
                           std::string_view hex) -> std::optional<ChecksumEntry> {
        const std::optional<std::string> digest = digestOf(hex, of);
        std::optional<std::string> text =
            escaped ? unescaped(name) : std::optional<std::string>(name);
        if (!digest || !text || text->empty())
            return std::nullopt;
        return ChecksumEntry{of, std::move(*text), *digest};
    };
    // BSD: the name runs to the last ") = ".
    for (const KindName& k : kindNames) {
        if (k.tag.empty() || !line.starts_with(k.tag) ||
            !line.substr(k.tag.size()).starts_with(" ("))
            continue;
        const std::size_t close = line.rfind(") = ");
        if (close == std::string_view::npos || close < k.tag.size() + 2)
            return std::nullopt;
        return named(k.kind, line.substr(k.tag.size() + 2, close - k.tag.size() - 2),
                     line.substr(close + 4));
    }
    // GNU.
    const std::size_t blank = line.find_first_of(" \t");
    const std::string_view hex = line.substr(0, blank);
    const std::optional<HashKind> kind = format.kind ? format.kind : kindOfLength(hex.size());
    if (blank != std::string_view::npos && kind) {
        std::string_view name = line.substr(blank + 1);
        if (name.starts_with(' ') || name.starts_with('*'))
            name.remove_prefix(1);
        if (auto entry = named(*kind, name, hex))
            return entry;
    }
    // A digest alone.
    if (!format.whole.empty() && format.kind && !escaped)
        if (const std::optional<std::string> digest =
                digestOf(platform::trimmed(line, isBlank), *format.kind))
            return ChecksumEntry{*format.kind, format.whole, *digest};
    return std::nullopt;
}

// Whether `text` ends in `suffix`, ASCII letters of either case alike.
bool endsIgnoringCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() &&
           platform::equalIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// The format of a checksum file named `name` other than the set's own, by its ending:
// .sfv; .md5 ... .sha512; or SUMS, SUM, SUMS.txt or SUM.txt (CHECKSUM and CHECKSUMS among
// them), whose GNU lines are of the kind that the word before that ending names, after
// the last ".", "-" or "_" (MD5SUMS, disk.iso.sha256sum, sha256sum.txt), or of the kind
// each digest's length gives where that word is empty or CHECK (SUMS, CHECKSUMS). Nothing
// for a name that ends otherwise, or whose word names another algorithm (B2SUMS,
// SHA384SUMS, data.bin.b2sum): no digest of one the kit does not compute is compared as
// one of another kind.
std::optional<ChecksumFormat> formatOfName(std::string_view name)
{
    using Layout = ChecksumFormat::Layout;
    if (endsIgnoringCase(name, ".sfv"))
        return ChecksumFormat{Layout::sfv, HashKind::crc32, {}};
    for (const KindName& k : kindNames)
        if (!k.tag.empty() && name.size() > k.name.size() && endsIgnoringCase(name, k.name) &&
            name[name.size() - k.name.size() - 1] == '.')
            return ChecksumFormat{Layout::sums, k.kind, {}};
    for (const std::string_view ending : {"SUMS.txt", "SUM.txt", "SUMS", "SUM"}) {
        if (!endsIgnoringCase(name, ending))
            continue;
        std::string_view word = name.substr(0, name.size() - ending.size());
        word.remove_prefix(word.find_last_of(platform::nameSeparators) + 1); // npos + 1: all
        if (word.empty() || platform::equalIgnoringCase(word, "CHECK"))
            return ChecksumFormat{Layout::sums, std::nullopt, {}};
        for (const KindName& k : kindNames)
            if (!k.tag.empty() && platform::equalIgnoringCase(word, k.name))
                return ChecksumFormat{Layout::sums, k.kind, {}};
        return std::nullopt;
    }
    return std::nullopt;
}

// The entry of one line of a checksum file of `format`, if it has one; a .crc record is
// read whole, not by lines.
std::optional<ChecksumEntry> lineEntry(const ChecksumFormat& format, std::string_view line)
{
    return format.layout == ChecksumFormat::Layout::sfv ? sfvLine(line) : sumsLine(line, format);
}

} // namespace

std::optional<HashKind> HashKindNamed(std::string_view name)
{
    for (const KindName& k : kindNames)
        if (k.name == name)
            return k.kind;
    return std::nullopt;
}

std::string_view HashKindName(HashKind kind)
{
    return kindName(kind).name;
}

std::size_t DigestSize(HashKind kind)
{
    return kindName(kind).size;
}

std::string HexDigest(std::string_view digest)
{
    return platform::lowerHexText(digest);
}

std::string Crc32Digest(std::uint32_t crc)
{
    std::string digest;
    for (int shift = 24; shift >= 0; shift -= 8)
        digest += static_cast<char>((crc >> shift) & 0xFF);
    return digest;
}

std::uint32_t Crc32Value(std::string_view digest)
{
    std::uint32_t crc = 0;
    for (const char byte : digest)
        crc = crc << 8 | static_cast<unsigned char>(byte);
    return crc;
}

std::vector<ChecksumFile> ChecksumFilesFor(std::string_view setName,
                                           const std::vector<std::string>& names)
{
    using Layout = ChecksumFormat::Layout;
    std::vector<ChecksumFile> files;
    const std::string name(setName);
    if (!name.empty()) {
        files.push_back({name + ".sfv", {Layout::sfv, HashKind::crc32, {}}, true});
        files.push_back({name + ".crc", {Layout::crc, HashKind::crc32, {}}, true});
        for (const KindName& k : kindNames)
            if (!k.tag.empty())
                files.push_back(
                    {name + "." + std::string(k.name), {Layout::sums, k.kind, name}, true});
    }
    // The set's own that stand count against the most read; the others fill what is left.
    std::size_t standing = 0;
    std::vector<ChecksumFile> others;
    for (const std::string& other : names) {
        if (std::any_of(files.begin(), files.end(),
                        [&](const ChecksumFile& own) { return own.name == other; }))
            ++standing;
        else if (std::optional<ChecksumFormat> format = formatOfName(other))
            others.push_back({other, std::move(*format), false});
    }
    std::sort(others.begin(), others.end(),
              [](const ChecksumFile& a, const ChecksumFile& b) { return a.name < b.name; });
    others.resize(
        std::min(others.size(), checksumFileCount - std::min(standing, checksumFileCount)));
    files.insert(files.end(), std::make_move_iterator(others.begin()),
                 std::make_move_iterator(others.end()));
    return files;
}

std::vector<ChecksumEntry> ReadChecksumFile(ChecksumFormat format, std::string_view bytes)
{
    std::vector<ChecksumEntry> entries;
    if (bytes.size() > checksumFileLimit)
        return entries;
    switch (format.layout) {
    case ChecksumFormat::Layout::crc:
        if (const std::optional<CrcRecord> record = ReadCrcRecord(bytes))
            if (std::optional<ChecksumEntry> entry = CrcEntry(*record))
                entries.push_back(std::move(*entry));
        break;
    case ChecksumFormat::Layout::sfv:
    case ChecksumFormat::Layout::sums:
        forEachLine(bytes, [&](std::string_view line) {
            if (auto entry = lineEntry(format, line))
                entries.push_back(std::move(*entry));
        });
        break;
    }
    return entries;
}

bool HasEntryFor(const ChecksumFormat& format, std::string_view bytes, std::string_view name)
{
    if (name.empty() || bytes.size() > checksumFileLimit)
        return false;
    const auto namesIt = [&](const ChecksumEntry& entry) {
        return NamesFile(entry.name, name);
    };
    // Where the name need not stand as it is on its line (an escaped name, the whole's
    // digest alone, a .crc record), every line is read.
    if (format.layout == ChecksumFormat::Layout::crc ||
        name.find_first_of("\\\n\r") != std::string_view::npos ||
        (!format.whole.empty() && NamesFile(format.whole, name))) {
        const std::vector<ChecksumEntry> entries = ReadChecksumFile(format, bytes);
        return std::any_of(entries.begin(), entries.end(), namesIt);
    }
    for (std::size_t at = bytes.find(name); at != std::string_view::npos;) {
        const std::size_t from = bytes.rfind('\n', at) + 1; // npos + 1: the first line
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
        std::string_view line = bytes.substr(from, end - from);
        if (from == 0 && line.starts_with(byteOrderMark))
            line.remove_prefix(byteOrderMark.size());
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (const std::optional<ChecksumEntry> entry = lineEntry(format, line);
            entry && namesIt(*entry))
            return true;
        at = end == bytes.size() ? std::string_view::npos : bytes.find(name, end + 1);
    }
    return false;
}

std::optional<CrcRecord> ReadCrcRecord(std::string_view bytes)
{
    if (bytes.size() > checksumFileLimit)
        return std::nullopt;
    CrcRecord record;
    bool any = false;
    forEachLine(bytes, [&](std::string_view line) {
        if (line.starts_with("filename=")) {
            record.filename = line.substr(9);
            any = true;
        } else if (line.starts_with("size=")) {
            if (const std::optional<std::uint64_t> size = platform::decimalValue(line.substr(5))) {
                record.size = size;
                any = true;
            }
        } else if (line.starts_with("crc32=")) {
            if (const std::optional<std::string> digest =
                    digestOf(line.substr(6), HashKind::crc32)) {
                record.crc32 = Crc32Value(*digest);
                any = true;
            }
        }
    });
    return any ? std::optional<CrcRecord>(record) : std::nullopt;
}

std::optional<ChecksumEntry> CrcEntry(const CrcRecord& record)
{
    if (!record.crc32 || record.filename.empty())
        return std::nullopt;
    return ChecksumEntry{HashKind::crc32, record.filename, Crc32Digest(*record.crc32)};
}

std::string SumsLine(std::string_view digest, std::string_view name)
{
    std::string escaped;
    for (const char c : name) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    const bool needsEscapes = escaped.size() != name.size();
    // Appended piece by piece: g++ 12 at -O3 wrongly warns of overlapping memory
    // (-Wrestrict) where a char pointer is added in front of a temporary string.
    std::string line = needsEscapes ? "\\" : "";
    line += HexDigest(digest);
    line += "  ";
    line += escaped;
    return line;
}

std::string_view FileNamed(std::string_view name)
{
    if (name.starts_with("./"))
        name.remove_prefix(2);
    return name;
}
