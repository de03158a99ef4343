// SPDX-License-Identifier: GPL-3.0-or-later
// The checksum files that come with split files (.sfv, a split command's .crc, .md5,
// .sha1, .sha256, .sha512, MD5SUMS and its kin): the kinds of digest and how the files
// write them. Reading a checksum file works on its bytes alone; nothing here opens a
// file. The hashes that make the digests are Hash.h's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class HashKind { crc32, md5, sha1, sha256, sha512 };

// The kind named as `--hash` and the sums files name it: crc32, md5, sha1, sha256, sha512.
std::optional<HashKind> HashKindNamed(std::string_view name);
// The name of `kind`, as HashKindNamed() reads it; OpenSSL's name of the algorithm too.
std::string_view HashKindName(HashKind kind);
// The bytes of a digest of `kind`.
std::size_t DigestSize(HashKind kind);
// `digest` in lower-case hexadecimal, as checksum files and sha256sum write it.
std::string HexDigest(std::string_view digest);
// A CRC-32 as a digest: its four bytes, the most significant first, as .sfv and .crc
// files write it in hexadecimal; and the CRC-32 of such a digest.
std::string Crc32Digest(std::uint32_t crc);
std::uint32_t Crc32Value(std::string_view digest);

// One line of a checksum file: what the named file's digest must be.
struct ChecksumEntry
{
    HashKind kind;
    std::string name;   // as the file writes it, its "\" escapes undone
    std::string digest; // the digest's bytes
    bool operator==(const ChecksumEntry&) const = default;
};

// How a checksum file is written, told by its name: .sfv lines `name CRC32`; a split
// command's NAME.crc record; sums files (NAME.md5 ... NAME.sha512, MD5SUMS, SHA256SUMS,
// sha256sum.txt, checksums.sha256, disk.iso.sha256sum, a distribution's ...-CHECKSUM) in
// GNU lines `HASH  name`, `HASH *name`, `HASH name`, `HASH<TAB>name`, `\HASH  escaped
// name`, or BSD lines `SHA256 (name) = HASH` (a BSD line of another algorithm is passed
// over).
struct ChecksumFormat
{
    enum class Layout { sfv, crc, sums } layout;
    // The kind of a sums file's GNU lines where its name tells it; else each line's
    // digest tells it by its length.
    std::optional<HashKind> kind;
    // In a file named after a set, its name: a line that is a digest alone, of the kind
    // the name tells, is the digest of that whole set, as download pages give it.
    std::string whole;

    bool operator==(const ChecksumFormat&) const = default;
};

// One checksum file that may come with a set: its name in the set's folder, and whether
// it is named after the set.
struct ChecksumFile
{
    std::string name;
    ChecksumFormat format;
    bool named;

    bool operator==(const ChecksumFile&) const = default;
};

// The most checksum files read for one set.
inline constexpr std::size_t checksumFileCount = 64;

// The checksum files of the set named `setName` among `names`, the names in its folder,
// in the order they are read: NAME.sfv, NAME.crc, NAME.md5, NAME.sha1, NAME.sha256 and
// NAME.sha512, whether or not `names` holds them (a folder, which is no name there, is
// still to be refused); then each other name that ends, in any letter case, in .sfv,
// .md5, .sha1, .sha256, .sha512, SUMS, SUM, SUMS.txt, SUM.txt, CHECKSUM or CHECKSUMS, in
// byte order, but for those whose name gives an algorithm the kit does not compute
// (B2SUMS, SHA384SUMS, data.bin.b2sum); at most checksumFileCount of them standing among
// `names`.
std::vector<ChecksumFile> ChecksumFilesFor(std::string_view setName,
                                           const std::vector<std::string>& names);

// The most a checksum file holds: a larger one is no checksum file.
inline constexpr std::size_t checksumFileLimit = 1024 * 1024;

// The entries of a checksum file's `bytes`, each line read on its own. Lines may end in
// CR LF, a UTF-8 byte-order mark is skipped, blanks and tabs before a digest are
// skipped, hexadecimal digits are of either case, and a line that does not parse is
// passed over. Nothing for a file of more than checksumFileLimit bytes.
std::vector<ChecksumEntry> ReadChecksumFile(ChecksumFormat format, std::string_view bytes);

// Whether ReadChecksumFile() finds an entry for the file `name` in `bytes`. Only the lines
// where `name` stands are read, where it can stand nowhere else: a large sums file of
// other files is passed over at the speed of a search.
bool HasEntryFor(const ChecksumFormat& format, std::string_view bytes, std::string_view name);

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
// The entry a .crc record gives of the whole: its CRC-32, where it records one and the
// file's name.
std::optional<ChecksumEntry> CrcEntry(const CrcRecord& record);

// The line sha256sum and its kin write for the file `name` whose digest is `digest`:
// the digest in lower-case hexadecimal, two blanks and the name; a name that holds "\",
// a line feed or a carriage return escaped, the line then beginning with "\".
std::string SumsLine(std::string_view digest, std::string_view name);

// The name of the file a checksum file's `name` names, compared as bytes: `name` with a
// leading "./" left out.
std::string_view FileNamed(std::string_view name);
// Whether a checksum file's `name` names the file `file`.
inline bool NamesFile(std::string_view name, std::string_view file)
{
    return FileNamed(name) == file;
}
