// SPDX-License-Identifier: GPL-3.0-or-later
// The split set on disk (joiner/SplitSetFiles.h): what LookAtSplitSet and DroppedFiles
// read of a set's folder, and the digests JoinDigests makes of what a join writes, checked
// against the set's checksum files.
#include "JoinerTestSupport.h"
#include "TestSupport.h"

#include "joiner/SplitSetFiles.h"
#include "joiner/Unit1.h"
#include "platform/Exceptions.h"
#include "platform/SysCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <span>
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
        std::string path = "(none)";
        const std::string failure = failureOf([&] {
            try {
                split = LookAtSplitSet(inputs);
                JoinFiles(inputs, dir.file("x"), {}, &split.checks);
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
        EXPECT_EQ(split.checks.files, compared);
        EXPECT_EQ(findings, c.findings);
        if (c.failure.empty()) {
            EXPECT_EQ(failure, "(no failure)");
            EXPECT_TRUE(readFile(dir.file("x")) == whole);
        } else {
            EXPECT_EQ(failure, c.failure);
            EXPECT_EQ(path, c.path);
            EXPECT_EQ(describeTree(dir.path()), before);
        }
        ::unlink(dir.file(c.file).c_str());
        writeFile(dir.file("x"), "old");
    }
}

// ---- The digests of what a join writes -----------------------------------------------

TEST(JoinFiles, TheDigestsAreOfTheBytesWrittenWhileAnInputChanges)
{
    TempDir dir;
    const std::string a = pattern(1 << 20, 1), b = pattern(600 * 1024, 2);
    const std::string more = pattern(100 * 1024, 3), other(10 * 1024, 'x');
    // What happens to `a` after its first read, and what the join then writes of it.
    struct Case
    {
        const char* what;
        std::function<void(int fd)> change;
        std::string written;
    } cases[] = {
        {"it grows", [&](int fd) { (void)::pwrite(fd, more.data(), more.size(), a.size()); },
         a + more},
        {"it shrinks", [](int fd) { (void)::ftruncate(fd, 300 * 1024); }, a.substr(0, 300 * 1024)},
        {"bytes ahead and behind change",
         [&](int fd) {
             (void)::pwrite(fd, other.data(), other.size(), 600 * 1024);
             (void)::pwrite(fd, other.data(), other.size(), 0);
         },
         a.substr(0, 600 * 1024) + other + a.substr(610 * 1024)},
    };
    for (const Case& c : cases) {
        // Checksums of what the output gets are met; those of what `a` held are not.
        for (const bool ofTheOutput : {true, false}) {
            SCOPED_TRACE(std::string(c.what) +
                         (ofTheOutput ? "" : ", checked against a as it was"));
            writeFile(dir.file("a"), a);
            writeFile(dir.file("b"), b);
            const std::string part = ofTheOutput ? c.written : a;
            JoinChecks checks;
            checks.parts = {
                {{HashKind::sha256, digestOf(HashKind::sha256, part), "a", dir.file("a")}}, {}};
            checks.whole = {{HashKind::md5, digestOf(HashKind::md5, part + b), "out", "sums"}};
            checks.report = HashKind::sha256;
            platform::SysCallsOverride restore;
            int reads = 0;
            platform::sys.read = [&, real = platform::sys.read](int fd, void* buffer,
                                                                size_t count) {
                if (++reads == 2) {
                    const int input = ::open(dir.file("a").c_str(), O_WRONLY);
                    c.change(input);
                    ::close(input);
                }
                return real(fd, buffer, count);
            };
            const std::string failure = failureOf([&] {
                JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), {}, &checks);
            });
            if (ofTheOutput) {
                EXPECT_EQ(failure, "(no failure)");
                const std::string out = readFile(dir.file("out"));
                EXPECT_TRUE(out == c.written + b);
                EXPECT_EQ(checks.reported, digestOf(HashKind::sha256, out));
            } else {
                EXPECT_EQ(failure, "a のﾁｪｯｸｻﾑが一致しません");
                EXPECT_EQ(listFolder(dir.path()), (Names{"a", "b"}));
            }
            ::unlink(dir.file("out").c_str());
        }
    }
}

TEST(JoinFiles, ACancelOrAFailureWhileHashingLeavesTheOutputAsItWas)
{
    TempDir dir;
    const std::string a = pattern(1 << 20, 1), b = pattern(1 << 20, 2);
    writeFile(dir.file("a"), a);
    writeFile(dir.file("b"), b);
    writeFile(dir.file("out"), "old");
    const Tree before = describeTree(dir.path());
    struct Case
    {
        const char* what;
        std::function<std::string()> join; // its failure, or "(stopped)"
        std::string result;
    };
    const auto checks = [&](const std::string& partA) {
        JoinChecks made;
        made.parts = {{{HashKind::sha1, digestOf(HashKind::sha1, partA), "a", dir.file("a")}}, {}};
        made.whole = {{HashKind::sha256, digestOf(HashKind::sha256, a + b), "out", "sums"}};
        made.report = HashKind::md5;
        return made;
    };
    const Case cases[] = {
        {"a Cancel",
         [&] {
             JoinChecks made = checks(a);
             int calls = 0;
             const auto progress = [&](std::uint64_t, std::uint64_t) {
                 return ++calls < 5;
             };
             return JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), progress, &made)
                        ? std::string("(joined)")
                        : std::string("(stopped)");
         },
         "(stopped)"},
        {"a read failing",
         [&] {
             platform::SysCallsOverride restore;
             failCall(platform::sys.read, EIO, 6);
             JoinChecks made = checks(a);
             return failureOf([&] {
                 JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), {}, &made);
             });
         },
         "I/O ｴﾗｰ (5)"},
        {"the first part's mismatch while the second is copied",
         [&] {
             JoinChecks made = checks(b);
             std::string path;
             const std::string failure = failureOf([&] {
                 try {
                     JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), {}, &made);
                 } catch (const platform::Exception& e) {
                     path = e.path().value_or("");
                     throw;
                 }
             });
             return failure + " at " + path;
         },
         "a のﾁｪｯｸｻﾑが一致しません at " + dir.file("a")},
        {"the digests alone: the first part's mismatch, at the end of the whole",
         [&] {
             JoinChecks made = checks(b);
             JoinDigests digests(&made);
             std::string path;
             const std::string failure = failureOf([&] {
                 try {
                     digests.beginPart(0);
                     for (std::size_t at = 0; at < a.size();) {
                         const std::span<char> buffer = digests.lend();
                         const std::size_t n = std::min(buffer.size(), a.size() - at);
                         std::copy_n(a.data() + at, n, buffer.data());
                         digests.take({buffer.data(), n});
                         at += n;
                     }
                     digests.endPart();
                     digests.endWhole();
                 } catch (const platform::Exception& e) {
                     path = e.path().value_or("");
                     throw;
                 }
             });
             return failure + " at " + path;
         },
         "a のﾁｪｯｸｻﾑが一致しません at " + dir.file("a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.join(), c.result);
        EXPECT_EQ(describeTree(dir.path()), before);
    }
}

} // namespace
