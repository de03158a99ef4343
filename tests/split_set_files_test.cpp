// SPDX-License-Identifier: GPL-3.0-or-later
// The split set on disk (joiner/SplitSetFiles.h): what LookAtSplitSet and DroppedFiles
// read of a set's folder, and a join checked against the set's checksum files.
#include "JoinerTestSupport.h"
#include "TestSupport.h"

#include "joiner/SplitSetFiles.h"
#include "joiner/Unit1.h"
#include "platform/SysCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace testing_support;

namespace {

// ---- The set as its folder has it ---------------------------------------------------

TEST(SplitSetFiles, ChecksTheSplitSetAgainstItsChecksumFiles)
{
    TempDir dir;
    // Sizes no splitter cuts at, so that the parts ask nothing.
    const std::string one = pattern(3001, 1), two = pattern(1000, 2);
    writeFile(dir.file("x.001"), one);
    writeFile(dir.file("x.002"), two);
    // A sparse last part: its holes count as zeros.
    const std::string three = makeSparse(dir.file("x.003"), 1 << 20, {{4096, "data"}});
    writeFile(dir.file("x"), "old");
    const std::string whole = one + two + three;
    const std::string bad(64, '0');
    const std::string sha = hexDigest(HashKind::sha256, two);
    const Entries inputs{dir.file("x.001"), dir.file("x.002"), dir.file("x.003")};

    // A drop of the first part lists the set as its folder has it; a drop of another part,
    // or of one whose folder cannot be read, lists that part alone.
    EXPECT_EQ(DroppedFiles(inputs[0]), inputs);
    EXPECT_EQ(DroppedFiles(inputs[1]), Entries{inputs[1]});
    {
        platform::SysCallsOverride restore;
        failCall(platform::sys.opendir, EACCES);
        EXPECT_EQ(DroppedFiles(inputs[0]), Entries{inputs[0]});
    }

    const HangGuard guard(30); // a FIFO opened as a checksum file would wait for a writer
    struct Case
    {
        const char* what;
        std::string file;  // the checksum file
        std::string bytes; // what it holds; "<fifo>" makes a FIFO of that name
        std::string failure;
        std::string path; // the failure's
        Entries compared; // the checksum files whose entries the join compares
        Entries findings; // what the list lacks as a set, as the window tells it
    } cases[] = {
        {"each part in NAME.sha256",
         "x.sha256",
         hexDigest(HashKind::sha256, one) + "  x.001\n" + sha + " *x.002\n" +
             hexDigest(HashKind::sha256, three) + "  ./x.003\n",
         "",
         "",
         {"x.sha256"},
         {}},
        {"a part that does not match",
         "x.sha256",
         hexDigest(HashKind::sha256, one) + "  x.001\n" + bad + "  x.002\n",
         "x.002 のﾁｪｯｸｻﾑが一致しません",
         dir.file("x.002"),
         {"x.sha256"},
         {}},
        {"the whole in SHA256SUMS",
         "SHA256SUMS",
         hexDigest(HashKind::sha256, whole) + "  x\n",
         "",
         "",
         {"SHA256SUMS"},
         {}},
        {"the whole does not match",
         "SHA256SUMS",
         bad + "  x\n",
         "x のﾁｪｯｸｻﾑが一致しません",
         dir.file("SHA256SUMS"),
         {"SHA256SUMS"},
         {}},
        {"a split command's .crc",
         "x.crc",
         "filename=x\r\nsize=" + std::to_string(whole.size()) +
             "\r\ncrc32=" + hexDigest(HashKind::crc32, whole) + "\r\n",
         "",
         "",
         {"x.crc"},
         {}},
        {"an .sfv with a wrong CRC",
         "x.sfv",
         "x.001 00000000\n",
         "x.001 のﾁｪｯｸｻﾑが一致しません",
         dir.file("x.001"),
         {"x.sfv"},
         {}},
        {"BSD lines in NAME.md5",
         "x.md5",
         "MD5 (x.003) = " + hexDigest(HashKind::md5, three) +
             "\nSHA1 (x) = " + hexDigest(HashKind::sha1, whole) + "\n",
         "",
         "",
         {"x.md5"},
         {}},
        {"entries of other files", "MD5SUMS", std::string(32, '0') + "  y.001\n", "", "", {}, {}},
        // A list with findings cannot match the whole's digest: it is not compared.
        {"a .crc whose total is not the parts'",
         "x.crc",
         "filename=x\nsize=" + std::to_string(whole.size() + 1) + "\ncrc32=00000000\n",
         "",
         "",
         {},
         {"合計ｻｲｽﾞが x.crc と違います"}},
        {"the set's own checksum file that is no file",
         "x.sha256",
         "<fifo>",
         "ﾌｧｲﾙへのｱｸｾｽが拒否されました",
         dir.file("x.sha256"),
         {},
         {}},
        {"another checksum file that is no file", "SHA1SUMS", "<fifo>", "", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes == "<fifo>")
            makeFifo(dir.file(c.file));
        else
            writeFile(dir.file(c.file), c.bytes);
        const Tree before = describeTree(dir.path());
        SplitSetFiles split;
        std::optional<JoinResult> joined;
        const std::string failure = failureAndPathOf([&] {
            split = LookAtSplitSet(inputs);
            joined = JoinFiles(inputs, dir.file("x"), {}, split.checks);
        });
        Entries compared, findings;
        for (const std::string& name : c.compared)
            compared.push_back(dir.file(name));
        for (const SplitFinding& finding : split.findings)
            findings.push_back(SplitFindingText(finding.kind, finding.name()));
        EXPECT_EQ(ChecksumFilesOf(split.checks), compared);
        EXPECT_EQ(findings, c.findings);
        if (c.failure.empty()) {
            EXPECT_EQ(failure, "(no failure)");
            EXPECT_TRUE(readFile(dir.file("x")) == whole);
            ASSERT_TRUE(joined);
            EXPECT_EQ(joined->checksumFiles, compared);
            EXPECT_EQ(joined->digest, std::nullopt);
        } else {
            EXPECT_EQ(failure, c.failure + " at " + c.path);
            EXPECT_EQ(describeTree(dir.path()), before);
        }
        ::unlink(dir.file(c.file).c_str());
        writeFile(dir.file("x"), "old");
    }
}

// Looks at `parts` as a set, into `split`, and joins them into `output`, checked: the
// failure's message and path, or "(no failure)"; `compared` is told the checksum files
// the join compared.
std::string checkedJoin(const Entries& parts, const std::string& output, SplitSetFiles* split,
                        Entries* compared)
{
    compared->clear();
    return failureAndPathOf([&] {
        *split = LookAtSplitSet(parts);
        if (const std::optional<JoinResult> result = JoinFiles(parts, output, {}, split->checks))
            *compared = result->checksumFiles;
    });
}

// The paths of what stands in `folder` but for `except`, in byte order.
Entries partsIn(const std::string& folder, const Names& except)
{
    Entries parts;
    for (const std::string& name : listFolder(folder))
        if (!except.contains(name))
            parts.push_back(folder + "/" + name);
    return parts;
}

// Changes one bit of the byte at `offset` of `path`.
void flipByte(const std::string& path, std::size_t offset)
{
    std::string bytes = readFile(path);
    bytes[offset] = static_cast<char>(bytes[offset] ^ 1);
    writeFile(path, bytes);
}

TEST(SplitSetFiles, ReadingsThatTieAreTheSetTheChecksumFilesName)
{
    // What split(1) writes where its prefix ends in a character of its suffixes, with
    // the whole's digest in a checksum file: the set is the one it names.
    struct Case
    {
        const char* split; // its options and prefix
        std::string setName;
        std::string sums;    // the checksum file, beside the parts
        std::string content; // its text, %s the whole's digest
        std::string named;   // the whole, as it names it
    } cases[] = {
        {"-a 3 -b 100 ../input data", "data", "data.sha256", "%s\n", "data"},
        {"-a 3 -b 100 ../input data", "data", "SHA256SUMS", "%s  other\n%s  data\n", "data"},
        {"-a 4 -b 100 ../input data", "data", "data.sha256", "%s  data\n", "data"},
        {"-d -a 3 -b 100 ../input file1", "file1", "file1.sha256", "%s\n", "file1"},
        {"-d -b 100 ../input disk0", "disk0", "disk0.sha256", "%s *disk0\n", "disk0"},
        {"-d -b 100 ../input disk0", "disk0", "SHA256SUMS", "%s  ./disk0\n", "./disk0"},
    };
    const std::string whole = pattern(1000, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.split) + " beside " + c.sums);
        TempDir dir;
        writeFile(dir.file("input"), whole);
        const std::string folder = dir.file("parts");
        ::mkdir(folder.c_str(), 0755);
        runIn(folder, std::string("split ") + c.split);
        std::string content = c.content;
        for (std::size_t at; (at = content.find("%s")) != std::string::npos;)
            content.replace(at, 2, hexDigest(HashKind::sha256, whole));
        writeFile(folder + "/" + c.sums, content);
        const Entries parts = partsIn(folder, {c.sums});
        ASSERT_EQ(parts.size(), 10u);

        EXPECT_EQ(DroppedFiles(parts.front()), parts);
        SplitSetFiles split;
        Entries compared;
        const std::string out = dir.file("out");
        EXPECT_EQ(checkedJoin(parts, out, &split, &compared), "(no failure)");
        ASSERT_TRUE(split.set);
        EXPECT_EQ(split.set->naming.setName(), c.setName);
        EXPECT_EQ(compared, Entries{folder + "/" + c.sums});
        EXPECT_TRUE(readFile(out) == whole);

        ::unlink(out.c_str());
        flipByte(parts[3], 7);
        const Tree before = describeTree(dir.path());
        EXPECT_EQ(checkedJoin(parts, out, &split, &compared),
                  c.named + " のﾁｪｯｸｻﾑが一致しません at " + folder + "/" + c.sums);
        EXPECT_EQ(describeTree(dir.path()), before);
    }
}

TEST(SplitSetFiles, SumsOfOtherAlgorithmsArePassedOverAndTheirOwnAreRead)
{
    // The parts of data.bin, written by split; the sums files written by the tools that
    // write them, of the whole and its parts.
    TempDir dir;
    const std::string whole = pattern(4000, 5);
    const std::string folder = dir.file("parts");
    ::mkdir(folder.c_str(), 0755);
    writeFile(folder + "/data.bin", whole);
    runIn(folder, "split -d -a 3 --numeric-suffixes=1 -b 1000 data.bin data.bin.");
    const std::string sumsOf = "data.bin data.bin.0*";
    struct Case
    {
        const char* file;
        std::string command; // writes it
        bool read;           // its entries are compared
    } cases[] = {
        {"B2SUMS", "b2sum " + sumsOf, false},
        {"b2sums.txt", "b2sum " + sumsOf, false},
        {"BLAKE2SUMS", "b2sum " + sumsOf, false},
        {"data.bin.b2sum", "b2sum data.bin", false},
        {"SM3SUMS", "cksum -a sm3 --untagged " + sumsOf, false},
        {"SHA384SUMS", "sha384sum " + sumsOf, false},
        {"CHECKSUM", "cksum -a blake2b " + sumsOf, false},
        {"sha256sum.txt", "sha256sum " + sumsOf, true},
        {"md5sum.txt", "md5sum " + sumsOf, true},
    };
    for (const Case& c : cases)
        runIn(folder, c.command + " >" + c.file);
    runIn(folder, "sha256sum " + sumsOf + " >right.sha256 && rm data.bin");
    const Entries parts = {folder + "/data.bin.001", folder + "/data.bin.002",
                           folder + "/data.bin.003", folder + "/data.bin.004"};
    const std::string out = dir.file("out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string sums = folder + "/" + c.file;
        // Each alone beside the set: read for its own algorithm, passed over for another.
        for (const Case& other : cases)
            if (&other != &c)
                ::rename((folder + "/" + other.file).c_str(), dir.file(other.file).c_str());
        ::rename((folder + "/right.sha256").c_str(), dir.file("right.sha256").c_str());
        SplitSetFiles split;
        Entries compared;
        EXPECT_EQ(checkedJoin(parts, out, &split, &compared), "(no failure)");
        EXPECT_EQ(compared, c.read ? Entries{sums} : Entries{});
        EXPECT_TRUE(readFile(out) == whole);
        ::unlink(out.c_str());

        // A flipped byte is caught by the file's own digests, or else by a SHA256SUMS
        // beside it.
        if (!c.read)
            ::rename(dir.file("right.sha256").c_str(), (folder + "/right.sha256").c_str());
        const std::string part = folder + "/data.bin.002";
        flipByte(part, 10);
        const Tree before = describeTree(dir.path());
        EXPECT_EQ(checkedJoin(parts, out, &split, &compared),
                  "data.bin.002 のﾁｪｯｸｻﾑが一致しません at " + part);
        EXPECT_EQ(describeTree(dir.path()), before);
        flipByte(part, 10);
        for (const Case& other : cases)
            if (&other != &c)
                ::rename(dir.file(other.file).c_str(), (folder + "/" + other.file).c_str());
        if (c.read)
            ::rename(dir.file("right.sha256").c_str(), (folder + "/right.sha256").c_str());
    }
}

} // namespace
