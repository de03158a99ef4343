// SPDX-License-Identifier: GPL-3.0-or-later
// The checksum files that come with split files (.sfv, a split command's .crc, .md5,
// .sha1, .sha256, .sha512, MD5SUMS and its kin) and the hashes that check a join
// against them. Reading a checksum file works on its bytes alone; nothing here opens a
// file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class HashKind { crc32, md5, sha1, sha256, sha512 };

// The kind named as `--hash` and the sums files name it: crc32, md5, sha1, sha256, sha512.
std::optional<HashKind> HashKindNamed(std::string_view name);
// The bytes of a digest of `kind`.
std::size_t DigestSize(HashKind kind);
// `digest` in lower-case hexadecimal.
std::string HexDigest(std::string_view digest);

// One line of a checksum file: what the named file's digest must be.
struct ChecksumEntry
{
    HashKind kind;
    std::string name;   // as the file writes it, its "\" escapes undone
    std::string digest; // the digest's bytes
    bool operator==(const ChecksumEntry&) const = default;
};

// How a checksum file is written, told by its name: NAME.sfv lines `name CRC32`; a split
// command's NAME.crc record; sums files (NAME.md5 ... NAME.sha512, MD5SUMS ... SHA512SUMS)
// in GNU lines `HASH  name`, `HASH *name`, `\HASH  escaped name`, or BSD lines
// `SHA256 (name) = HASH`.
struct ChecksumFormat
{
    enum class Layout { sfv, crc, sums } layout;
    HashKind kind; // of a sums file's GNU lines
};

// The checksum files that may come with the set named `setName`, by name, in the order
// they are read, with their formats.
std::vector<std::pair<std::string, ChecksumFormat>> ChecksumFilesFor(std::string_view setName);

// The most a checksum file holds: a larger one is no checksum file.
inline constexpr std::size_t checksumFileLimit = 1024 * 1024;

// The entries of a checksum file's `bytes`. Lines may end in CR LF, a UTF-8 byte-order
// mark is skipped, hexadecimal digits are of either case, and a line that does not parse
// is passed over. Nothing for a file of more than checksumFileLimit bytes.
std::vector<ChecksumEntry> ReadChecksumFile(ChecksumFormat format, std::string_view bytes);

// What a split command's NAME.crc file records of the whole: lines filename=, size= and
// crc32=. Nothing for a file of more than checksumFileLimit bytes or one that records none
// of them.
struct CrcRecord
{
    std::string filename;
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> crc32;
};
std::optional<CrcRecord> ReadCrcRecord(std::string_view bytes);

// The line sha256sum and its kin write for the file `name` whose digest is `digest`:
// the digest in lower-case hexadecimal, two blanks and the name; a name that holds "\",
// a line feed or a carriage return escaped, the line then beginning with "\".
std::string SumsLine(std::string_view digest, std::string_view name);

// Whether a checksum file's `name` names the file `file`: as bytes, a leading "./" left
// out.
bool NamesFile(std::string_view name, std::string_view file);

// A digest in the making: OpenSSL's for MD5 and the SHA family, zlib's CRC-32.
class Hash
{
public:
    explicit Hash(HashKind kind);
    ~Hash();
    Hash(Hash&&) noexcept;
    Hash& operator=(Hash&&) noexcept;

    HashKind kind() const { return kind_; }
    void add(std::string_view bytes);
    // Adds `count` zero bytes: a hole of a sparse file.
    void addZeros(std::uint64_t count);
    // The digest of what was added; the hash starts again from nothing.
    std::string digest();

private:
    struct Context;

    HashKind kind_;
    std::unique_ptr<Context> context_;
};
