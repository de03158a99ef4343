// SPDX-License-Identifier: GPL-3.0-or-later
// Checksum files on their bytes alone (joiner/Checksums.h): every format, which files a
// set has, the CRC record of a split command; and the digests Hash makes.
#include "JoinerTestSupport.h"

#include "joiner/Checksums.h"
#include "joiner/Hash.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Checks the checksum reader on raw bytes. ReadChecksumFile and HasEntryFor are run over the sfv,
// .crc and GNU or BSD sums layouts. NamesFile is checked on how it matches a listed name,
// ChecksumFilesFor on which candidate files it picks for a set and in what order, ReadCrcRecord on
// a split command's record, and Hash on its digests. Each table row gives a format, the file's
// bytes and the entries expected. Each expected entry is then searched for alone with HasEntryFor,
// which must agree with the full read. The "abc" digests used here are the same values
// Hash.KnownDigests computes.
TEST(Checksums, EveryFormatOfChecksumFile)
{
    using Layout = ChecksumFormat::Layout;
    // The CRC-32 as four raw bytes, the same value the sfv rows write in hex as 352441c2.
    const std::string crcAbc("\x35\x24\x41\xC2", 4);
    const std::string md5Empty = "d41d8cd98f00b204e9800998ecf8427e";
    const std::string sha1Abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
    // Turns an expected hex digest into the raw bytes an entry holds, since the sums rows compare
    // entries in bytes, not text.
    const auto bytesOf = [](const std::string& hex) {
        return platform::bytesOfHex(hex).value();
    };
    using ChecksumEntries = std::vector<ChecksumEntry>;
    // The third member of each ChecksumFormat is the set's name. Only the "digest alone" row sets
    // it, because a bare digest line counts only in a file named after a set.
    struct Case
    {
        const char* what;
        ChecksumFormat format;
        std::string bytes;
        ChecksumEntries entries;
    } cases[] = {
        {"sfv, comments, spaces in names, CR LF, upper case",
         {Layout::sfv, HashKind::crc32, {}},
         "; made by a tool\r\nx.001 352441c2\r\nmy movie.mkv.002   352441C2\r\n\r\n  ; "
         "indented\r\n",
         {{HashKind::crc32, "x.001", crcAbc}, {HashKind::crc32, "my movie.mkv.002", crcAbc}}},
        {"sfv lines that do not parse",
         {Layout::sfv, HashKind::crc32, {}},
         "x.001 35244\nx.002\n352441c2\nx.003 352441cg\nx.004 352441c2\n",
         {{HashKind::crc32, "x.004", crcAbc}}},
        {"a split command's .crc",
         {Layout::crc, HashKind::crc32, {}},
         "filename=backup.tar\r\nsize=3\r\ncrc32=352441C2\r\n",
         {{HashKind::crc32, "backup.tar", crcAbc}}},
        {"a .crc without its crc32",
         {Layout::crc, HashKind::crc32, {}},
         "filename=a\nsize=3\n",
         {}},
        {"GNU lines: text, binary, a byte-order mark, upper case",
         {Layout::sums, HashKind::sha1, {}},
         "\xEF\xBB\xBF" + sha1Abc + "  x.001\n" + sha1Abc + " *x.002\n" +
             "A9993E364706816ABA3E25717850C26C9CD0D89D  x.003\n",
         {{HashKind::sha1, "x.001", bytesOf(sha1Abc)},
          {HashKind::sha1, "x.002", bytesOf(sha1Abc)},
          {HashKind::sha1, "x.003", bytesOf(sha1Abc)}}},
        {"GNU lines: escaped names",
         {Layout::sums, HashKind::md5, {}},
         "\\" + md5Empty + "  back\\\\slash\\nnew line\n\\" + md5Empty + "  bad\\t\n" + md5Empty +
             "  plain\\name\n",
         {{HashKind::md5, "back\\slash\nnew line", bytesOf(md5Empty)},
          {HashKind::md5, "plain\\name", bytesOf(md5Empty)}}},
        {"GNU lines of another length, or without the blank, do not parse",
         {Layout::sums, HashKind::sha256, {}},
         sha1Abc + "  x.001\n" + md5Empty + md5Empty + "x.002\n",
         {}},
        {"BSD lines, whatever the file",
         {Layout::sums, HashKind::sha256, {}},
         "SHA1 (x.001) = " + sha1Abc + "\r\nMD5 (a (1).bin) = " + md5Empty +
             "\nSHA1 (x.002) = 12\n" + "\\MD5 (a\\nb) = " + md5Empty + "\n",
         {{HashKind::sha1, "x.001", bytesOf(sha1Abc)},
          {HashKind::md5, "a (1).bin", bytesOf(md5Empty)},
          {HashKind::md5, "a\nb", bytesOf(md5Empty)}}},
        {"GNU lines as sha256sum -c reads them: one blank, a tab, blanks before, \\r",
         {Layout::sums, HashKind::sha1, {}},
         sha1Abc + " x.001\n" + sha1Abc + "\tx.002\n" + sha1Abc + "\t*x.003\n \t" + sha1Abc +
             "  x.004\n \\" + sha1Abc + "  car\\rriage\n",
         {{HashKind::sha1, "x.001", bytesOf(sha1Abc)},
          {HashKind::sha1, "x.002", bytesOf(sha1Abc)},
          {HashKind::sha1, "x.003", bytesOf(sha1Abc)},
          {HashKind::sha1, "x.004", bytesOf(sha1Abc)},
          {HashKind::sha1, "car\rriage", bytesOf(sha1Abc)}}},
        {"a digest alone, in a file named after the set, is the set's",
         {Layout::sums, HashKind::sha1, "backup.tar"},
         " " + sha1Abc + " \r\n" + md5Empty + "\n",
         {{HashKind::sha1, "backup.tar", bytesOf(sha1Abc)}}},
        {"in any other file it is nothing", {Layout::sums, HashKind::sha1, {}}, sha1Abc + "\n", {}},
        {"a file whose name tells no kind: each digest's length tells it",
         {Layout::sums, std::nullopt, {}},
         md5Empty + "  a\n" + sha1Abc + " *b\n352441c2  c\n",
         {{HashKind::md5, "a", bytesOf(md5Empty)}, {HashKind::sha1, "b", bytesOf(sha1Abc)}}},
        {"BSD lines between the armour of a signed message",
         {Layout::sums, std::nullopt, {}},
         "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n# x.iso: 3 bytes\nSHA1 (x.iso) = " +
             sha1Abc +
             "\n-----BEGIN PGP SIGNATURE-----\n\niQIzBAEBCAAdFiEE\n-----END PGP SIGNATURE-----\n",
         {{HashKind::sha1, "x.iso", bytesOf(sha1Abc)}}},
        {"more than 1 MiB",
         {Layout::sfv, HashKind::crc32, {}},
         "x.001 352441c2\n" + std::string(1024 * 1024, ';'),
         {}},
    };
    // Rows to read closely. In the sfv row that does not parse, only x.004 has both a name and
    // exactly eight hex digits. An escaped GNU line starts with a backslash, and an unknown escape
    // such as \t drops the line; without that leading backslash, a backslash stays in the name.
    // BSD lines take their kind from the tag, whatever the file's kind. A file over 1 MiB yields
    // nothing, not even its valid first line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadChecksumFile(c.format, c.bytes), c.entries);
        // The search for one file's entry finds what the whole read finds.
        for (const ChecksumEntry& entry : c.entries)
            EXPECT_TRUE(HasEntryFor(c.format, c.bytes, FileNamed(entry.name))) << entry.name;
        // "x.00" is a prefix of every x.00N name, so a match must cover the whole name, never just
        // its start.
        EXPECT_FALSE(HasEntryFor(c.format, c.bytes, "x.00"));
    }
    // A name found where it is no entry's, or only part of one.
    const std::string sha256 = std::string(64, 'a');
    const std::pair<std::string, bool> lines[] = {
        {sha256 + "  data.001\n", false},
        {sha256 + "  my data\n", false},
        {"# data\n" + sha256 + "  x\n", false},
        {sha256 + "  ./data\r\n", true},
        {"\xEF\xBB\xBF" + sha256 + "  data", true},
        {"data " + sha256 + "\n", false},
        {"SHA256 (data) = " + sha256 + "\n", true},
        {"BLAKE2b (data) = " + sha256 + sha256 + "\n", false},
    };
    // "data.001" and "my data" merely contain the name, and a comment naming it does not count.
    // "./data" followed by CR LF matches, and so does a line with a BOM and no final newline. A
    // name before the digest is not a GNU line. A SHA256 tag matches, but a BLAKE2b tag does not,
    // whatever name it carries.
    for (const auto& [bytes, found] : lines)
        EXPECT_EQ(HasEntryFor({Layout::sums, std::nullopt, {}}, bytes, "data"), found) << bytes;
    // NamesFile accepts a leading "./" but compares case-sensitively and refuses a name in another
    // folder.
    EXPECT_TRUE(NamesFile("./x.001", "x.001"));
    EXPECT_TRUE(NamesFile("x.001", "x.001"));
    EXPECT_FALSE(NamesFile("X.001", "x.001"));
    EXPECT_FALSE(NamesFile("dir/x.001", "x.001"));
}

// Given a folder listing, ChecksumFilesFor returns the set's own candidates first, flagged true
// and carrying the stem, whether or not they are listed. Every other listed checksum file follows
// in byte order, with its kind taken from its name where the name gives one.
TEST(Checksums, TheChecksumFilesOfASet)
{
    using Layout = ChecksumFormat::Layout;
    // Left out of the result: the parts themselves, notes.txt, x.crc.bak, and the sums of
    // unsupported algorithms.
    const Entries names = {
        "x.001", "x.002", "x.sha256", "notes.txt", "MD5SUMS", "b.sfv", "checksums.sha256", "x.SHA1",
        "SHA256SUMS.txt", "disk.iso.sha256sum", "Fedora-x86_64-CHECKSUM", "x.crc.bak",
        // Sums of an algorithm the kit does not compute.
        "B2SUMS", "b2sums.txt", "BLAKE2SUMS", "data.bin.b2sum", "SM3SUMS", "SHA384SUMS",
        "SHA3-256SUMS", "xxh64sums.txt",
        // Sums whose kind the name gives, or each digest's length.
        "sha256sum.txt", "md5sum.txt", "CHECKSUMS", "checksums.txt", "SUMS", "Sha512Sums"};
    // The own candidates come first: x.sfv, x.crc, x.md5, x.sha1, x.sha256 and x.sha512, of which
    // only x.sha256 is listed. The others are sorted by byte, so capitals come first: "SUMS" sorts
    // before "Sha512Sums", and "x.SHA1" sorts last. x.SHA1 is not the set's own, since its
    // extension is not lower case. A name that tells no kind gets nullopt.
    const std::vector<ChecksumFile> expected = {
        {"x.sfv", {Layout::sfv, HashKind::crc32, {}}, true},
        {"x.crc", {Layout::crc, HashKind::crc32, {}}, true},
        {"x.md5", {Layout::sums, HashKind::md5, "x"}, true},
        {"x.sha1", {Layout::sums, HashKind::sha1, "x"}, true},
        {"x.sha256", {Layout::sums, HashKind::sha256, "x"}, true},
        {"x.sha512", {Layout::sums, HashKind::sha512, "x"}, true},
        {"CHECKSUMS", {Layout::sums, std::nullopt, {}}, false},
        {"Fedora-x86_64-CHECKSUM", {Layout::sums, std::nullopt, {}}, false},
        {"MD5SUMS", {Layout::sums, HashKind::md5, {}}, false},
        {"SHA256SUMS.txt", {Layout::sums, HashKind::sha256, {}}, false},
        {"SUMS", {Layout::sums, std::nullopt, {}}, false},
        {"Sha512Sums", {Layout::sums, HashKind::sha512, {}}, false},
        {"b.sfv", {Layout::sfv, HashKind::crc32, {}}, false},
        {"checksums.sha256", {Layout::sums, HashKind::sha256, {}}, false},
        {"checksums.txt", {Layout::sums, std::nullopt, {}}, false},
        {"disk.iso.sha256sum", {Layout::sums, HashKind::sha256, {}}, false},
        {"md5sum.txt", {Layout::sums, HashKind::md5, {}}, false},
        {"sha256sum.txt", {Layout::sums, HashKind::sha256, {}}, false},
        {"x.SHA1", {Layout::sums, HashKind::sha1, {}}, false},
    };
    EXPECT_EQ(ChecksumFilesFor("x", names), expected);

    // At most 64 that stand: the set's own first.
    Entries many = {"x.sha256"};
    // Adds f100.md5 to f169.md5: seventy files besides the set's own.
    for (int i = 0; i < 70; ++i)
        many.push_back("f" + std::to_string(100 + i) + ".md5");
    const std::vector<ChecksumFile> read = ChecksumFilesFor("x", many);
    // Six own candidates plus 63 others. x.sha256 and those 63 are the 64 listed files kept, so
    // seven of the seventy .md5 files are dropped.
    ASSERT_EQ(read.size(), 6u + 63u);
    // In the order sfv, crc, md5, sha1, sha256, sha512, x.sha256 sits at index 4.
    EXPECT_EQ(read[4].name, "x.sha256");
    // The 63rd kept file is f162.md5, because its number is 100 + 62.
    EXPECT_EQ(read.back().name, "f162.md5");
}

// Each kind's digest of "abc" is fed in two pieces, "a" and "bc", so the digest must not depend on
// how the input is split.
TEST(Hash, KnownDigests)
{
    const std::pair<HashKind, std::string> cases[] = {
        {HashKind::crc32, "352441c2"},
        {HashKind::md5, "900150983cd24fb0d6963f7d28e17f72"},
        {HashKind::sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {HashKind::sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {HashKind::sha512, "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                           "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& [kind, hex] : cases) {
        Hash hash(kind);
        hash.add("a");
        hash.add("bc");
        EXPECT_EQ(HexDigest(hash.digest()), hex);
        // Zeros added as a hole read the same as zeros added as bytes.
        Hash holes(kind), bytes(kind);
        holes.addZeros(200000);
        bytes.add(std::string(200000, '\0'));
        EXPECT_EQ(holes.digest(), bytes.digest());
    }
}

// ReadCrcRecord reads key=value lines in any order. A field that is missing or does not parse
// stays nullopt, and if none of the three fields is read, there is no record at all.
TEST(Checksums, TheCrcRecordOfASplitCommand)
{
    struct Case
    {
        std::string bytes;
        std::optional<std::string> filename;
        std::optional<std::uint64_t> size;
        std::optional<std::uint32_t> crc32;
    } cases[] = {
        {"filename=backup.tar\r\nsize=123456789\r\ncrc32=ABCDEF12\r\n", "backup.tar", 123456789,
         0xABCDEF12},
        {"\xEF\xBB\xBF"
         "filename=a b.bin\nsize=0\ncrc32=00ff00ff",
         "a b.bin", 0, 0x00FF00FF},
        {"size=12x\ncrc32=XYZ\nfilename=f", "f", std::nullopt, std::nullopt},
        {"nothing here\r\n", std::nullopt, std::nullopt, std::nullopt},
        {"size=5\n" + std::string(1024 * 1024, ' '), std::nullopt, std::nullopt, std::nullopt},
    };
    // Second case: the BOM is skipped, there is no final newline, and the hex is lower case. Third
    // case: "12x" and "XYZ" are rejected, yet the filename is read even though it comes last. Last
    // case: the record is over 1 MiB, so there is no record although "size=5" leads it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        const std::optional<CrcRecord> record = ReadCrcRecord(c.bytes);
        if (!c.filename && !c.size && !c.crc32) {
            EXPECT_FALSE(record);
            continue;
        }
        ASSERT_TRUE(record);
        // An absent filename is compared as an empty string.
        EXPECT_EQ(record->filename, c.filename.value_or(""));
        EXPECT_EQ(record->size, c.size);
        EXPECT_EQ(record->crc32, c.crc32);
    }
}

} // namespace
