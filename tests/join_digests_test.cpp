// SPDX-License-Identifier: GPL-3.0-or-later
// The digests a join makes of what it writes (joiner/JoinDigests.h), compared with the
// digests its checksum files expect: of the bytes written, while an input changes, and
// after a Cancel, a failure or a mismatch on the way.
#include "JoinerTestSupport.h"
#include "TestSupport.h"

#include "joiner/JoinDigests.h"
#include "joiner/Unit1.h"
#include "platform/Exceptions.h"
#include "platform/SysCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

using namespace testing_support;

namespace {

TEST(JoinDigests, TheDigestsAreOfTheBytesWrittenWhileAnInputChanges)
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
            checks.expected = {
                {HashKind::sha256, digestOf(HashKind::sha256, part), "a", dir.file("a"), "sums", 0},
                {HashKind::md5, digestOf(HashKind::md5, part + b), "out", "sums", "sums"}};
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
            std::optional<JoinResult> joined;
            const std::string failure = failureOf([&] {
                joined = JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), {}, checks);
            });
            if (ofTheOutput) {
                EXPECT_EQ(failure, "(no failure)");
                const std::string out = readFile(dir.file("out"));
                EXPECT_TRUE(out == c.written + b);
                ASSERT_TRUE(joined);
                EXPECT_EQ(joined->digest, digestOf(HashKind::sha256, out));
                EXPECT_EQ(joined->checksumFiles, Entries{"sums"});
            } else {
                EXPECT_EQ(failure, "a のﾁｪｯｸｻﾑが一致しません");
                EXPECT_EQ(listFolder(dir.path()), (Names{"a", "b"}));
            }
            ::unlink(dir.file("out").c_str());
        }
    }
}

TEST(JoinDigests, ACancelOrAFailureWhileHashingLeavesTheOutputAsItWas)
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
        made.expected = {
            {HashKind::sha1, digestOf(HashKind::sha1, partA), "a", dir.file("a"), "sums", 0},
            {HashKind::sha256, digestOf(HashKind::sha256, a + b), "out", "sums", "sums"}};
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
             return JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), progress, made)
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
                 JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), {}, made);
             });
         },
         "I/O ｴﾗｰ (5)"},
        {"the first part's mismatch while the second is copied",
         [&] {
             JoinChecks made = checks(b);
             std::string path;
             const std::string failure = failureOf([&] {
                 try {
                     JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), {}, made);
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
             JoinDigests digests(made);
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
