// SPDX-License-Identifier: GPL-3.0-or-later
// The split set on disk (joiner/SplitSetFiles.h): what LookAtSplitSet and DroppedFiles
// read of a set's folder, and a join checked against the set's checksum files.
#include "JoinerTestSupport.h"
#include "TestSupport.h"

#include "joiner/SplitSetFiles.h"
#include "joiner/Unit1.h"
#include "platform/Exceptions.h"
#include "platform/SysCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace testing_support;

namespace {

// ---- The set as its folder has it ---------------------------------------------------

TEST(JoinFiles, ChecksTheSplitSetAgainstItsChecksumFiles)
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
        std::string path = "(none)";
        const std::string failure = failureOf([&] {
            try {
                split = LookAtSplitSet(inputs);
                joined = JoinFiles(inputs, dir.file("x"), {}, split.checks);
            } catch (const platform::Exception& e) {
                path = e.path().value_or("(none)");
                throw;
            }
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
            EXPECT_EQ(failure, c.failure);
            EXPECT_EQ(path, c.path);
            EXPECT_EQ(describeTree(dir.path()), before);
        }
        ::unlink(dir.file(c.file).c_str());
        writeFile(dir.file("x"), "old");
    }
}

} // namespace
