// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "joiner/Checksums.h"
#include "joiner/SplitSets.h"
#include "joiner/Unit1.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/SysCalls.h"

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

namespace {

using Entries = std::vector<std::string>;
using Names = std::set<std::string>;

const std::string accessDenied = "ﾌｧｲﾙへのｱｸｾｽが拒否されました";

// ---- Joining files -----------------------------------------------------------------

TEST(JoinFiles, ConcatenatesInputsByteForByteInListOrder)
{
    TempDir dir;
    writeFile(dir.file("three"), "abc");
    writeFile(dir.file("empty"), "");
    writeFile(dir.file("five"), "12345");
    const std::string raw("A\r\nB\0C\r\n\x1a", 9);
    writeFile(dir.file("raw"), raw);
    const std::string big = pattern(8 * 1024 * 1024 + 3, 1); // more than one in-kernel copy

    struct Case
    {
        Entries inputs;
        std::string expected;
    } cases[] = {
        {{"three", "empty", "five"}, "abc12345"},
        {{"five", "three", "five"}, "12345abc12345"},
        {{"raw", "raw"}, raw + raw},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.inputs));
        Entries paths;
        for (const std::string& name : c.inputs)
            paths.push_back(dir.file(name));
        EXPECT_TRUE(JoinFiles(paths, dir.file("out")));
        EXPECT_EQ(readFile(dir.file("out")), c.expected);
    }
    writeFile(dir.file("big"), big);
    EXPECT_TRUE(JoinFiles({dir.file("five"), dir.file("big")}, dir.file("out")));
    EXPECT_TRUE(readFile(dir.file("out")) == "12345" + big);
    EXPECT_EQ(listFolder(dir.path()), (Names{"three", "empty", "five", "raw", "big", "out"}));
}

TEST(JoinFiles, BadInputStopsTheJoinAndTheOutputKeepsItsContent)
{
    TempDir dir;
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("out"), "old");
    ::mkdir(dir.file("folder").c_str(), 0755);
    ASSERT_EQ(::symlink("out", dir.file("link").c_str()), 0);
    // With a second name the output is written in place: each of these must be found
    // before it is cut.
    ASSERT_EQ(::link(dir.file("out").c_str(), dir.file("hard").c_str()), 0);
    const Names before = listFolder(dir.path());

    struct Case
    {
        std::string input;
        std::string message;
    } cases[] = {
        {"missing", "ﾌｧｲﾙが見つかりません"},
        {"gone/missing", "不正なﾌｧｲﾙ名です"},
        {"folder", accessDenied},
        {"out", "I/O ｴﾗｰ (32)"},
        {"link", "I/O ｴﾗｰ (32)"},
        {"hard", "I/O ｴﾗｰ (32)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(failureOf([&] {
                      JoinFiles({dir.file("a"), dir.file(c.input), dir.file("a")}, dir.file("out"));
                  }),
                  c.message);
        EXPECT_EQ(readFile(dir.file("out")), "old");
        EXPECT_EQ(listFolder(dir.path()), before);
    }
    // Through the link the output is still the same file.
    EXPECT_EQ(failureOf([&] {
                  JoinFiles({dir.file("a"), dir.file("out")}, dir.file("link"));
              }),
              "I/O ｴﾗｰ (32)");
    EXPECT_EQ(readFile(dir.file("out")), "old");
    EXPECT_EQ(listFolder(dir.path()), before);
}

TEST(JoinFiles, AccessIsCheckedAsTheUser)
{
    TempDir dir;
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("secret"), "s");
    ::chmod(dir.file("secret").c_str(), 0);
    writeFile(dir.file("readonly-in"), "ro");
    ::chmod(dir.file("readonly-in").c_str(), 0444);
    writeFile(dir.file("readonly-out"), "old");
    ::chmod(dir.file("readonly-out").c_str(), 0444);
    writeFile(dir.file("roots-out"), "old"); // 0644, owned by the test's user
    ::mkdir(dir.file("closed").c_str(), 0755);
    const Names before = listFolder(dir.path());

    const std::string result = runUnprivileged([&] {
        auto join = [&](const Entries& inputs, const std::string& output) {
            return failureOf([&] { JoinFiles(inputs, output); });
        };
        return join({dir.file("a"), dir.file("secret")}, dir.file("readonly-out")) + "|" +
               join({dir.file("a")}, dir.file("readonly-out")) + "|" +
               join({dir.file("a")}, dir.file("roots-out")) + "|" +
               join({dir.file("a")}, dir.file("closed/new")) + "|" +
               join({dir.file("readonly-in"), dir.file("a")}, dir.file("closed/new"));
    });
    EXPECT_EQ(result, accessDenied + "|" + accessDenied + "|" + accessDenied + "|" + accessDenied +
                          "|" + accessDenied);
    EXPECT_EQ(readFile(dir.file("readonly-out")), "old");
    EXPECT_EQ(readFile(dir.file("roots-out")), "old");
    EXPECT_TRUE(listFolder(dir.file("closed")).empty());
    EXPECT_EQ(listFolder(dir.path()), before);

    // A read-only input is read, not refused.
    EXPECT_EQ(runUnprivileged([&] {
                  return failureOf([&] {
                      JoinFiles({dir.file("readonly-in"), dir.file("a")}, dir.file("joined"));
                  });
              }),
              "(no failure)");
    EXPECT_EQ(readFile(dir.file("joined")), "roabc");
}

TEST(JoinFiles, WhatIsNotAFileIsRefusedAsAnInputAtOnce)
{
    TempDir dir;
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("out"), "old");
    makeFifo(dir.file("fifo")); // no writer: an open that waits would hang here
    makeSocket(dir.file("socket"));
    ASSERT_EQ(::symlink("socket", dir.file("link to socket").c_str()), 0);
    const bool device = makeCharDevice(dir.file("device"), 1, 5);
    const Tree before = describeTree(dir.path());
    const HangGuard guard(30);
    for (const char* input : {"fifo", "socket", "link to socket", "device"}) {
        SCOPED_TRACE(input);
        if (std::string(input) == "device" && !device)
            continue;
        EXPECT_EQ(failureOf([&] {
                      JoinFiles({dir.file("a"), dir.file(input)}, dir.file("out"));
                  }),
                  accessDenied);
        EXPECT_EQ(describeTree(dir.path()), before);
    }
}

// ---- A failure or a kill part-way --------------------------------------------------

// The output takes its name only after the last input is copied.
TEST(JoinFiles, AFailureOrAKillPartWayLeavesTheFolderAsItWas)
{
    TempDir dir;
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("big"), pattern(9 * 1024 * 1024, 6)); // two in-kernel copies
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "replacing a file" : "a new file");
        if (existing)
            writeFile(dir.file("out"), "old");
        const Tree before = describeTree(dir.path());
        {
            platform::SysCallsOverride restore;
            failCall(platform::sys.copyFileRange, ENOSPC, 3); // the second input's copy
            EXPECT_EQ(failureOf([&] {
                          JoinFiles({dir.file("a"), dir.file("a")}, dir.file("out"));
                      }),
                      "ﾃﾞｨｽｸがいっぱいです");
        }
        EXPECT_EQ(describeTree(dir.path()), before);
        const int status = killedAt(platform::sys.copyFileRange, 4, [&] {
            JoinFiles({dir.file("a"), dir.file("big")}, dir.file("out"));
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(describeTree(dir.path()), before);
    }
}

TEST(JoinFiles, ProgressCountsTheHolesOfSparseInputsAsCopied)
{
    TempDir dir;
    const std::string image =
        makeSparse(dir.file("disk.img"), 16 << 20, {{0, pattern(4096, 1)}, {5 << 20, "data"}});
    if (allocated(dir.file("disk.img")) >= std::uint64_t{1} << 20)
        GTEST_SKIP() << "the test folder's file system has no holes";
    std::uint64_t copied = 0, total = 0;
    EXPECT_TRUE(
        JoinFiles({dir.file("disk.img")}, dir.file("out"), [&](std::uint64_t c, std::uint64_t t) {
            copied = c;
            total = t;
            return true;
        }));
    EXPECT_TRUE(readFile(dir.file("out")) == image);
    EXPECT_EQ(copied, total);
    EXPECT_EQ(total, image.size());
}

// The digest of `bytes` in lower-case hexadecimal.
std::string hexDigest(HashKind kind, const std::string& bytes)
{
    Hash hash(kind);
    hash.add(bytes);
    return HexDigest(hash.digest());
}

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
    struct Case
    {
        const char* what;
        std::string file;  // the checksum file
        std::string bytes; // what it holds
        std::string failure;
        std::string path; // the failure's
    } cases[] = {
        {"each part in NAME.sha256", "x.sha256",
         hexDigest(HashKind::sha256, one) + "  x.001\n" + sha + " *x.002\n" +
             hexDigest(HashKind::sha256, three) + "  ./x.003\n",
         "", ""},
        {"a part that does not match", "x.sha256",
         hexDigest(HashKind::sha256, one) + "  x.001\n" + bad + "  x.002\n",
         "x.002 のﾁｪｯｸｻﾑが一致しません", dir.file("x.002")},
        {"the whole in SHA256SUMS", "SHA256SUMS", hexDigest(HashKind::sha256, whole) + "  x\n", "",
         ""},
        {"the whole does not match", "SHA256SUMS", bad + "  x\n", "x のﾁｪｯｸｻﾑが一致しません",
         dir.file("SHA256SUMS")},
        {"a split command's .crc", "x.crc",
         "filename=x\r\nsize=" + std::to_string(whole.size()) +
             "\r\ncrc32=" + hexDigest(HashKind::crc32, whole) + "\r\n",
         "", ""},
        {"an .sfv with a wrong CRC", "x.sfv", "x.001 00000000\n", "x.001 のﾁｪｯｸｻﾑが一致しません",
         dir.file("x.001")},
        {"BSD lines in NAME.md5", "x.md5",
         "MD5 (x.003) = " + hexDigest(HashKind::md5, three) +
             "\nSHA1 (x) = " + hexDigest(HashKind::sha1, whole) + "\n",
         "", ""},
        {"entries of other files", "MD5SUMS", std::string(32, '0') + "  y.001\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file(c.file), c.bytes);
        const Tree before = describeTree(dir.path());
        JoinChecks checks = LookAtSplitSet(inputs).checks;
        std::string path = "(none)";
        const std::string failure = failureOf([&] {
            try {
                JoinFiles(inputs, dir.file("x"), {}, &checks);
            } catch (const platform::Exception& e) {
                path = e.path().value_or("(none)");
                throw;
            }
        });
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

TEST(JoinFiles, CancelLeavesTheOutputAsItWas)
{
    TempDir dir;
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("b"), "12345");
    writeFile(dir.file("out"), "old");
    const Names before = listFolder(dir.path());
    for (int callsAllowed : {0, 1, 2}) {
        SCOPED_TRACE(callsAllowed);
        int calls = 0;
        auto progress = [&](std::uint64_t, std::uint64_t) {
            return calls++ < callsAllowed;
        };
        EXPECT_FALSE(JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), progress));
        EXPECT_FALSE(JoinFiles({dir.file("a"), dir.file("b")}, dir.file("new"), progress));
        EXPECT_EQ(readFile(dir.file("out")), "old");
        EXPECT_EQ(listFolder(dir.path()), before);
    }
}

// The digest of `bytes`, as a checksum file gives it.
std::string digestOf(HashKind kind, const std::string& bytes)
{
    Hash hash(kind);
    hash.add(bytes);
    return hash.digest();
}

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.join(), c.result);
        EXPECT_EQ(describeTree(dir.path()), before);
    }
}

TEST(JoinFiles, ProgressCountsPastFourGiB)
{
    // The kernel copy is faked to report a GiB per call without writing it.
    platform::SysCallsOverride restore;
    platform::sys.copyFileRange = [calls = 0](int, off_t*, int, off_t*, size_t,
                                              unsigned) mutable -> ssize_t {
        return ++calls <= 5 ? ssize_t{1} << 30 : 0;
    };
    TempDir dir;
    writeFile(dir.file("a"), "abc");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    EXPECT_TRUE(JoinFiles({dir.file("a")}, dir.file("out"), [&](std::uint64_t c, std::uint64_t t) {
        seen.emplace_back(c, t);
        return true;
    }));
    const std::uint64_t gib = std::uint64_t{1} << 30;
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                        {0, 3}, {gib, 3}, {2 * gib, 3}, {3 * gib, 3}, {4 * gib, 3}, {5 * gib, 3}}));
}

TEST(JoinFiles, ProgressStepsOfLargeTotals)
{
    const std::uint64_t gib = std::uint64_t{1} << 30;
    EXPECT_EQ(ProgressStep(0, 6 * gib, 1000), 0);
    EXPECT_EQ(ProgressStep(3 * gib, 6 * gib, 1000), 500);
    EXPECT_EQ(ProgressStep(5 * gib - 1, 5 * gib, 1000), 999);
    EXPECT_EQ(ProgressStep(5 * gib, 5 * gib, 1000), 1000);
    EXPECT_EQ(ProgressStep(7 * gib, 5 * gib, 1000), -1); // an input grew meanwhile
    EXPECT_EQ(ProgressStep(0, 0, 1000), -1);             // sizes not known ahead
    EXPECT_EQ(ProgressStep(5, 0, 1000), -1);
}

// ---- Split sets -----------------------------------------------------------------------

using OptionalPaths = std::optional<Entries>;

// The parts FindSplitSet() lists for `dropped` among `names` of the folder /w.
OptionalPaths foundSet(const std::string& dropped, const Entries& names)
{
    const std::optional<SplitSet> set = FindSplitSet("/w/" + dropped, names);
    if (!set)
        return std::nullopt;
    Entries parts;
    for (const std::string& path : set->foundPaths())
        parts.push_back(path.substr(3));
    return parts;
}

TEST(SplitSets, ASetIsFoundFromItsFirstPart)
{
    const Entries none;
    struct Case
    {
        const char* what;
        std::string dropped;
        Entries names; // what else stands in the folder
        OptionalPaths set;
    } cases[] = {
        {"NAME.N from 1", "x.001", {"x.003", "x.002", "other"}, Entries{"x.001", "x.002", "x.003"}},
        {"NAME.N from 0, .000 a part",
         "disk.img.000",
         {"disk.img.001", "disk.img.002"},
         Entries{"disk.img.000", "disk.img.001", "disk.img.002"}},
        {"part 1 dropped, part 0 there",
         "disk.img.001",
         {"disk.img.000", "disk.img.002"},
         Entries{"disk.img.000", "disk.img.001", "disk.img.002"}},
        {"one digit, widening",
         "a.1",
         {"a.2", "a.10", "a.9"},
         Entries{"a.1", "a.2", "a.9", "a.10"}},
        {"other widths are other sets", "a.01", {"a.2", "a.02", "a.003"}, Entries{"a.01", "a.02"}},
        {"NAME.partN in any case",
         "movie.mkv.part01",
         {"movie.mkv.PART02", "movie.mkv.Part03"},
         Entries{"movie.mkv.part01", "movie.mkv.PART02", "movie.mkv.Part03"}},
        {"NAME.part0", "b.part0", {"b.part1"}, Entries{"b.part0", "b.part1"}},
        {"split's letters", "xaa", {"xab", "xac", "xad.txt"}, Entries{"xaa", "xab", "xac"}},
        {"split's letters after a dot",
         "backup.tar.aa",
         {"backup.tar.ab"},
         Entries{"backup.tar.aa", "backup.tar.ab"}},
        {"split -a 3", "partaaa", {"partaab", "partaac"}, Entries{"partaaa", "partaab", "partaac"}},
        {"split's digits", "x00", {"x01", "x02"}, Entries{"x00", "x01", "x02"}},
        {"split's digits from 1", "x01", {"x02"}, Entries{"x01", "x02"}},
        {"a gap: the parts found", "x.001", {"x.002", "x.004"}, Entries{"x.001", "x.002", "x.004"}},
        {"a stem that is not UTF-8",
         "\xFF\xFE.001",
         {"\xFF\xFE.002"},
         Entries{"\xFF\xFE.001", "\xFF\xFE.002"}},
        // No set.
        {"a lone first part", "x.001", {"y.002", "x.001.txt"}, std::nullopt},
        {"a part other than the first", "x.002", {"x.001", "x.003"}, std::nullopt},
        {"letters not all a", "xab", {"xaa", "xac"}, std::nullopt},
        {"a rotated log beside its file", "syslog.1", {"syslog", "syslog.2"}, std::nullopt},
        {"RAR volumes", "a.part1.rar", {"a.part2.rar"}, std::nullopt},
        {"old RAR volumes", "a.r00", {"a.r01"}, std::nullopt},
        {"zip volumes", "a.z01", {"a.z02"}, std::nullopt},
        {"evidence files", "img.E01", {"img.E02"}, std::nullopt},
        {"no number", "readme", {"readme.txt"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entries names = c.names;
        names.push_back(c.dropped);
        EXPECT_EQ(foundSet(c.dropped, names), c.set);
    }
    // Without its file, a rotated log's numbers are a set like any other.
    EXPECT_EQ(foundSet("syslog.1", {"syslog.1", "syslog.2"}), (Entries{"syslog.1", "syslog.2"}));
}

TEST(SplitSets, NumbersWidenAsTheirSchemeWidensThem)
{
    // What split(1) itself names, one byte a part: its letters widen at xyz, its digits
    // at x89, and a prefix that ends in a dot gives big.iso.89, then big.iso.9000.
    TempDir dir(TempDir::Where::memory);
    writeFile(dir.file("input"), pattern(700, 1));
    ::mkdir(dir.file("letters").c_str(), 0755);
    ::mkdir(dir.file("digits").c_str(), 0755);
    ::mkdir(dir.file("iso").c_str(), 0755);
    const std::string shell = "cd " + dir.path() +
                              " && (cd letters && split -b 1 ../input) && (cd digits && split -d "
                              "-b 1 ../input) && (cd iso && split -d -b 1 ../input big.iso.)";
    ASSERT_EQ(std::system(shell.c_str()), 0);
    const std::pair<const char*, const char*> folders[] = {
        {"letters", "xaa"}, {"digits", "x00"}, {"iso", "big.iso.00"}};
    for (const auto& [folder, first] : folders) {
        SCOPED_TRACE(folder);
        const std::set<std::string> made = listFolder(dir.file(folder));
        ASSERT_EQ(made.size(), 700u);
        // In byte order, split's names are in the order it made them.
        const Entries names(made.begin(), made.end());
        const std::optional<SplitSet> set = FindSplitSet(dir.file(folder) + "/" + first, names);
        ASSERT_TRUE(set);
        Entries expected;
        for (const std::string& name : names)
            expected.push_back(dir.file(folder) + "/" + name);
        EXPECT_EQ(set->foundPaths(), expected);
        EXPECT_EQ(set->first, 0u);
        EXPECT_EQ(set->last(), 699u);
    }
    // NAME.N widens by its digits.
    Entries names;
    for (int i = 1; i <= 1000; ++i)
        names.push_back("v." + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i));
    const std::optional<SplitSet> set = FindSplitSet("/w/v.001", names);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->found.size(), 1000u);
    EXPECT_EQ(set->path(999), "/w/v.999");
    EXPECT_EQ(set->path(1000), "/w/v.1000");
}

TEST(SplitSets, WhatSplitWritesIsOneSetFoundWholeUnderItsName)
{
    // split(1) itself, one byte a part, with enough bytes to reach the names a width of
    // its suffixes ends with (z..., 9...; -a 4's letters would take 439,400 files), with
    // and without a suffix length.
    struct Row
    {
        const char* options;
        std::size_t bytes;
        bool digits; // for the prefixes of digits only
    } rows[] = {
        {"-a 2", 676, false},      {"-a 3", 16'901, false},  {"-a 4", 1'000, false},
        {"", 700, false},          {"-d -a 2", 100, false},  {"-d -a 3", 1'000, false},
        {"-d -a 4", 9'001, false}, {"-d", 100, false},       {"-d -a 2", 100, true},
        {"-d -a 3", 1'000, true},  {"-d -a 4", 9'001, true}, {"-d", 100, true},
    };
    // Each prefix with the name of the whole.
    using Prefixes = std::vector<std::pair<const char*, const char*>>;
    const Prefixes anyScheme = {
        {"", "x"}, {"backup.tar.", "backup.tar"}, {"disk.img-", "disk.img"}};
    const Prefixes digitsOnly = {{"disk.img", "disk.img"}, {"part", "part"}};
    struct Made
    {
        std::string command;
        const char* name;
    };
    std::vector<Made> made;
    for (const Row& row : rows)
        for (const auto& [prefix, name] : row.digits ? digitsOnly : anyScheme)
            made.push_back({"split -b 1 " + std::string(row.options) + " ../input " + prefix +
                                " && rm ../input # " + std::to_string(row.bytes),
                            name});
    // split data data: the prefix ends in a letter of the suffixes.
    for (const char* data : {"split -b 1 ../input data && rm ../input # 650",
                             "split -b 1 ../input data && rm ../input # 700",
                             "split -a 2 -b 1 ../input data && rm ../input # 676"})
        made.push_back({data, "data"});

    for (const Made& m : made) {
        SCOPED_TRACE(m.command);
        TempDir dir(TempDir::Where::memory);
        const std::size_t bytes = std::stoul(m.command.substr(m.command.rfind('#') + 1));
        writeFile(dir.file("input"), pattern(bytes, 7));
        const std::string folder = dir.file("parts");
        ::mkdir(folder.c_str(), 0755);
        ASSERT_EQ(std::system(("cd " + folder + " && " + m.command).c_str()), 0);
        const std::set<std::string> standing = listFolder(folder);
        ASSERT_EQ(standing.size(), bytes);
        // In byte order, split's names are in the order it made them.
        const Entries names(standing.begin(), standing.end());
        Entries paths;
        for (const std::string& name : names)
            paths.push_back(folder + "/" + name);

        const std::optional<SplitSet> set = FindSplitSet(paths.front(), names);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->foundPaths(), paths);
        EXPECT_EQ(set->naming.setName(), m.name);
        const std::optional<SplitSet> listed = ListedSplitSet(paths, names);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->naming, set->naming);
        const std::vector<std::optional<std::uint64_t>> sizes(paths.size(), 1);
        EXPECT_TRUE(CheckSplitSet(*listed, paths, sizes, {}, {}).empty());
    }
}

TEST(SplitSets, AListIsCheckedAgainstWhatStandsBesideIt)
{
    using Kind = SplitFinding::Kind;
    using Findings = std::vector<std::pair<Kind, std::string>>;
    struct Case
    {
        const char* what;
        Entries standing; // besides the listed names
        Entries listed;
        std::optional<Findings> findings; // nothing for a list that is no set
    } cases[] = {
        {"a far-off number is no part",
         {"disk.img.2024"},
         {"disk.img.001", "disk.img.002", "disk.img.003"},
         Findings{}},
        {"nor listed with the set", {}, {"disk.img.001", "disk.img.002", "disk.img.2024"}, {}},
        {"rotated logs beside their file",
         {"app.log"},
         {"app.log.3", "app.log.2", "app.log.1"},
         {}},
        {"in either order", {"app.log"}, {"app.log.1", "app.log.3"}, {}},
        {"a rotated log's first stands nowhere", {"app.log"}, {"app.log.2", "app.log.3"}, {}},
        {"an unlisted first part of split's",
         {"xaa"},
         {"xab", "xac", "xad"},
         Findings{{Kind::unlisted, "xaa"}}},
        {"an unlisted part 0 beside a list from 1",
         {"v.000"},
         {"v.001", "v.002"},
         Findings{{Kind::unlisted, "v.000"}}},
        {"unlisted continuations, while each stands",
         {"x.001", "x.002", "x.003", "x.005"},
         {"x.000"},
         Findings{{Kind::unlisted, "x.001"}, {Kind::unlisted, "x.002"}, {Kind::unlisted, "x.003"}}},
        {"a gap and an unlisted last part",
         {"y.004"},
         {"y.001", "y.003"},
         Findings{{Kind::missing, "y.002"}, {Kind::unlisted, "y.004"}}},
        {"split's names read from the first part that stands",
         {"xaa", "xae"},
         {"xac", "xab", "xad"},
         Findings{{Kind::misplaced, "xab"}, {Kind::unlisted, "xaa"}, {Kind::unlisted, "xae"}}},
        {"split's names whose first part stands nowhere", {}, {"xab", "xac"}, {}},
        {"a listed first part read as its drop reads it, not as a later part beside another",
         {"x01"},
         {"x9001", "x9002"},
         Findings{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entries names = c.standing;
        names.insert(names.end(), c.listed.begin(), c.listed.end());
        Entries paths;
        for (const std::string& name : c.listed)
            paths.push_back("/w/" + name);
        const std::optional<SplitSet> set = ListedSplitSet(paths, names);
        ASSERT_EQ(set.has_value(), c.findings.has_value());
        if (!set)
            continue;
        Findings findings;
        const std::vector<std::optional<std::uint64_t>> sizes(paths.size(), 5);
        for (const SplitFinding& f : CheckSplitSet(*set, paths, sizes, {}, {}))
            findings.emplace_back(f.kind, f.name());
        EXPECT_EQ(findings, *c.findings);
    }
    EXPECT_EQ(SplitFindingText(Kind::unlisted, "xaa"), "xaa がﾘｽﾄにありません");
}

TEST(SplitSets, AListThatIsOneSetAndWhatItLacks)
{
    using Kind = SplitFinding::Kind;
    using Sizes = std::vector<std::optional<std::uint64_t>>;
    using Findings = std::vector<std::pair<Kind, std::string>>;
    const std::uint64_t MB = 1000 * 1000;
    struct Case
    {
        const char* what;
        Entries entries;
        Sizes sizes;
        std::optional<std::uint64_t> crcSize;
        Findings findings;
    } cases[] = {
        {"whole", {"p/x.001", "p/x.002", "p/x.003"}, {MB, MB, 5}, {}, {}},
        {"a missing part",
         {"p/x.001", "p/x.003", "p/x.005"},
         {MB, MB, 5},
         {},
         {{Kind::missing, "p/x.002"}, {Kind::missing, "p/x.004"}}},
        {"the first part missing", {"p/x.002"}, {5}, {}, {{Kind::missing, "p/x.001"}}},
        {"from part 0", {"p/d.000", "p/d.002"}, {MB, 5}, {}, {{Kind::missing, "p/d.001"}}},
        {"misplaced",
         {"p/x.002", "p/x.001", "p/x.003"},
         {MB, MB, 5},
         {},
         {{Kind::misplaced, "p/x.001"}}},
        {"listed twice",
         {"p/x.001", "p/x.002", "p/x.002"},
         {MB, MB, MB},
         {},
         {{Kind::misplaced, "p/x.002"}}},
        {"cut short",
         {"p/x.001", "p/x.002", "p/x.003", "p/x.004"},
         {MB, 999'999, MB, 7},
         {},
         {{Kind::size, "p/x.002"}}},
        {"a last part too large",
         {"p/xaa", "p/xab", "p/xac"},
         {1024, 1024, 1025},
         {},
         {{Kind::size, "p/xac"}}},
        {"one part before the last cannot tell a cut",
         {"p/x.001", "p/x.002", "p/x.003"},
         {MB, 999'999, 5},
         {},
         {}},
        {"a line split's sizes ask nothing",
         {"p/x00", "p/x01", "p/x02"},
         {40'123, 39'870, 45'000},
         {},
         {}},
        {"a size that cannot be looked at",
         {"p/x.001", "p/x.002", "p/x.003"},
         {MB, std::nullopt, MB + 1},
         MB,
         {{Kind::size, "p/x.003"}}},
        {"the .crc total", {"p/x.001", "p/x.002"}, {MB, 5}, MB + 6, {{Kind::total, "p/x.crc"}}},
        {"the .crc total met", {"p/x.001", "p/x.002"}, {MB, 5}, MB + 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<SplitSet> set = ListedSplitSet(c.entries, {});
        ASSERT_TRUE(set);
        Findings findings;
        for (const SplitFinding& f : CheckSplitSet(
                 *set, c.entries, c.sizes, "p/" + set->naming.setName() + ".crc", c.crcSize))
            findings.emplace_back(f.kind, f.path);
        EXPECT_EQ(findings, c.findings);
    }
    // Not one set: other folders, other names, other schemes; split(1)'s names without
    // the first part that tells their prefix; numbers that are years, not parts.
    const Entries notOneSet[] = {{"p/x.001", "q/x.002"},
                                 {"p/x.001", "p/y.002"},
                                 {"p/x.001", "p/xab"},
                                 {"p/xab", "p/xac"},
                                 {"p/readme"},
                                 {"p/data", "p/date"},
                                 {"p/log.2023", "p/log.2024"},
                                 {}};
    for (const Entries& entries : notOneSet)
        EXPECT_FALSE(ListedSplitSet(entries, {})) << testing::PrintToString(entries);

    EXPECT_EQ(SplitFindingText(Kind::missing, "x.003"), "x.003 がありません");
    EXPECT_EQ(SplitFindingText(Kind::misplaced, "x.003"), "x.003 の位置が違います");
    EXPECT_EQ(SplitFindingText(Kind::size, "x.003"), "x.003 のｻｲｽﾞが違います");
    EXPECT_EQ(SplitFindingText(Kind::total, "x.crc"), "合計ｻｲｽﾞが x.crc と違います");
}

TEST(SplitSets, TheNameOfTheWhole)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/w/backup.tar.001", "backup.tar"},
        {"/w/backup.tar.aa", "backup.tar"},
        {"/w/movie.mkv.part01", "movie.mkv"},
        {"/w/disk_00", "disk"},
        {"/w/disk-00", "disk"},
        {"/w/x00", "x"},
        {"/w/xaa", "x"},
        {"/w/big.iso.00", "big.iso"},
    };
    for (const auto& [first, name] : cases) {
        const std::optional<SplitSet> set = ListedSplitSet({first}, {});
        ASSERT_TRUE(set) << first;
        EXPECT_EQ(set->naming.setName(), name) << first;
    }
}

// ---- Checksum files ------------------------------------------------------------------

TEST(Checksums, EveryFormatOfChecksumFile)
{
    using Layout = ChecksumFormat::Layout;
    const std::string crcAbc("\x35\x24\x41\xC2", 4);
    const std::string md5Empty = "d41d8cd98f00b204e9800998ecf8427e";
    const std::string sha1Abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
    const auto bytesOf = [](const std::string& hex) {
        std::string digest;
        for (size_t i = 0; i < hex.size(); i += 2)
            digest += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return digest;
    };
    using Entries = std::vector<ChecksumEntry>;
    struct Case
    {
        const char* what;
        ChecksumFormat format;
        std::string bytes;
        Entries entries;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadChecksumFile(c.format, c.bytes), c.entries);
    }
    EXPECT_TRUE(NamesFile("./x.001", "x.001"));
    EXPECT_TRUE(NamesFile("x.001", "x.001"));
    EXPECT_FALSE(NamesFile("X.001", "x.001"));
    EXPECT_FALSE(NamesFile("dir/x.001", "x.001"));
}

TEST(Checksums, TheChecksumFilesOfASet)
{
    using Layout = ChecksumFormat::Layout;
    const Entries names = {"x.001",
                           "x.002",
                           "x.sha256",
                           "notes.txt",
                           "MD5SUMS",
                           "b.sfv",
                           "checksums.sha256",
                           "x.SHA1",
                           "SHA256SUMS.txt",
                           "disk.iso.sha256sum",
                           "Fedora-x86_64-CHECKSUM",
                           "x.crc.bak"};
    const std::vector<ChecksumFile> expected = {
        {"x.sfv", {Layout::sfv, HashKind::crc32, {}}, true},
        {"x.crc", {Layout::crc, HashKind::crc32, {}}, true},
        {"x.md5", {Layout::sums, HashKind::md5, "x"}, true},
        {"x.sha1", {Layout::sums, HashKind::sha1, "x"}, true},
        {"x.sha256", {Layout::sums, HashKind::sha256, "x"}, true},
        {"x.sha512", {Layout::sums, HashKind::sha512, "x"}, true},
        {"Fedora-x86_64-CHECKSUM", {Layout::sums, std::nullopt, {}}, false},
        {"MD5SUMS", {Layout::sums, HashKind::md5, {}}, false},
        {"SHA256SUMS.txt", {Layout::sums, HashKind::sha256, {}}, false},
        {"b.sfv", {Layout::sfv, HashKind::crc32, {}}, false},
        {"checksums.sha256", {Layout::sums, HashKind::sha256, {}}, false},
        {"disk.iso.sha256sum", {Layout::sums, HashKind::sha256, {}}, false},
        {"x.SHA1", {Layout::sums, HashKind::sha1, {}}, false},
    };
    EXPECT_EQ(ChecksumFilesFor("x", names), expected);

    // At most 64 that stand: the set's own first.
    Entries many = {"x.sha256"};
    for (int i = 0; i < 70; ++i)
        many.push_back("f" + std::to_string(100 + i) + ".md5");
    const std::vector<ChecksumFile> read = ChecksumFilesFor("x", many);
    ASSERT_EQ(read.size(), 6u + 63u);
    EXPECT_EQ(read[4].name, "x.sha256");
    EXPECT_EQ(read.back().name, "f162.md5");
}

TEST(Checksums, KnownDigests)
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        const std::optional<CrcRecord> record = ReadCrcRecord(c.bytes);
        if (!c.filename && !c.size && !c.crc32) {
            EXPECT_FALSE(record);
            continue;
        }
        ASSERT_TRUE(record);
        EXPECT_EQ(record->filename, c.filename.value_or(""));
        EXPECT_EQ(record->size, c.size);
        EXPECT_EQ(record->crc32, c.crc32);
    }
}

// ---- Sort by path -------------------------------------------------------------------

TEST(PathOrder, NumberedPartsInTheirTrueOrderUnderEveryLocale)
{
    using List = QStringList;
    const std::pair<List, List> cases[] = {
        {{"disk.img.10", "disk.img.2", "disk.img.1"}, {"disk.img.1", "disk.img.2", "disk.img.10"}},
        {{"movie.part10.rar", "movie.part2.rar", "movie.part12.rar", "movie.part1.rar"},
         {"movie.part1.rar", "movie.part2.rar", "movie.part10.rar", "movie.part12.rar"}},
        {{"backup.120", "backup.010", "backup.001", "backup.002"},
         {"backup.001", "backup.002", "backup.010", "backup.120"}},
        {{"x.10", "x.9"}, {"x.9", "x.10"}},
        // Letter case is ignored, before and after the numbers.
        {{"Part10", "part2", "PART1"}, {"PART1", "part2", "Part10"}},
        {{"/w/b.bin", "/w/A.bin", "/w/c.bin"}, {"/w/A.bin", "/w/b.bin", "/w/c.bin"}},
        {{"/w/c.bin", "/w/a.bin"}, {"/w/a.bin", "/w/c.bin"}},
        {{"/w/B", "/w/a/x", "/w/C"}, {"/w/a/x", "/w/B", "/w/C"}},
        // Equal numbers written otherwise are ordered by their text.
        {{"a7", "a007", "a07"}, {"a007", "a07", "a7"}},
        {{"v07b", "v7a"}, {"v7a", "v07b"}},
        // Digits before other text; a path before the longer paths it begins.
        {{"a/b", "a/1"}, {"a/1", "a/b"}},
        {{"a.bin.1", "a.bin"}, {"a.bin", "a.bin.1"}},
        // Numbers past 64 bits.
        {{"n99999999999999999999999", "n100000000000000000000000"},
         {"n99999999999999999999999", "n100000000000000000000000"}},
        // Full-width digits are digits too.
        {{"p\uFF11\uFF10", "p\uFF12"}, {"p\uFF12", "p\uFF11\uFF10"}},
        {{}, {}},
    };
    for (const char* locale : {"C", "en_US", "ja_JP", "de_DE"}) {
        QCollator collator{QLocale(QString::fromLatin1(locale))};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (const auto& [paths, sorted] : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + paths.join(' ').toStdString());
            List result;
            for (const int i : PathOrder(paths, collator))
                result << paths[i];
            EXPECT_EQ(result, sorted);
        }
        // Paths equal but for letter case keep their order.
        EXPECT_EQ(PathOrder({"/w/a.bin", "/w/A.bin", "/w/a.bin", "/w/A.BIN"}, collator),
                  (std::vector<int>{0, 1, 2, 3}))
            << locale;
    }
}

// ---- The window ------------------------------------------------------------------

// Answers the next save dialog: notes the path it offers in `offered`, then chooses
// `path`, or cancels when `path` is empty.
void answerSaveDialog(const std::string& path, QString* offered = nullptr)
{
    whenModal([=](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!dialog || !name) {
            modal->close();
            return;
        }
        if (offered)
            *offered = name->text().isEmpty() ? QString() : dialog->selectedFiles().value(0);
        if (path.empty()) {
            dialog->reject();
            return;
        }
        // Typed, as the user would: the name field of a shown dialog has the focus, and
        // selectFile() leaves it alone then.
        name->setText(QString::fromStdString(path));
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own, which checks the name
    });
}

class JoinerWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::application()->setTitle(QStringLiteral("PLAVE"));
        form_ = std::make_unique<TMainForm>();
        form_->FormCreate(form_.get());
    }
    void TearDown() override
    {
        EXPECT_EQ(cancelPendingModals(), 0) << "a dialog that was to be answered never showed";
        platform::application()->setOnMessage({});
        form_.reset();
    }

    TMainForm& form() { return *form_; }

    void drop(const Entries& paths)
    {
        platform::postDrop(form_.get(), paths);
        QApplication::processEvents();
    }
    Entries entries()
    {
        Entries texts;
        for (int i = 0; i < form().ListBox_Files->count(); ++i)
            texts.push_back(form().ListBox_Files->item(i)->text().toStdString());
        return texts;
    }
    int selected()
    {
        const auto items = form().ListBox_Files->selectedItems();
        return items.isEmpty() ? -1 : form().ListBox_Files->row(items.first());
    }
    void select(int index) { form().ListBox_Files->setCurrentRow(index); }

    // Clicks Button1, answering the save dialog with `output`.
    void joinInto(const std::string& output)
    {
        answerSaveDialog(output);
        form().Button1->click();
    }

    TempDir dir;

private:
    std::unique_ptr<TMainForm> form_;
};

TEST_F(JoinerWindow, Layout)
{
    EXPECT_EQ(form().objectName(), "MainForm");
    EXPECT_EQ(form().windowTitle(), "PLAVE  リストの順番でファイルを結合");
    EXPECT_EQ(form().size(), QSize(625, 361));
    EXPECT_EQ(form().minimumSize(), form().maximumSize());
    const Qt::WindowFlags flags = form().windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form().font().families().value(0), "ＭＳ Ｐゴシック");
    EXPECT_EQ(form().font().pixelSize(), 12);

    struct Control
    {
        QWidget* widget;
        const char* name;
        QRect geometry;
        QString caption;
    } controls[] = {
        {form().ListBox_Files, "ListBox_Files", {8, 8, 609, 313}, {}},
        {form().Button1, "Button1", {8, 328, 113, 25}, "結合して保存"},
        {form().Button2, "Button2", {136, 328, 113, 25}, "PATH順にソート"},
        {form().Button3, "Button3", {256, 328, 113, 25}, "上に移動"},
        {form().Button4, "Button4", {376, 328, 113, 25}, "下に移動"},
        {form().Button5, "Button5", {504, 328, 113, 25}, "削除"},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->objectName(), c.name);
        EXPECT_EQ(c.widget->geometry(), c.geometry);
        EXPECT_EQ(c.widget->font().pixelSize(), 12);
        EXPECT_TRUE(c.widget->isEnabled());
        if (auto* button = qobject_cast<QPushButton*>(c.widget)) {
            EXPECT_EQ(button->text(), c.caption);
        }
    }
    EXPECT_EQ(form().ListBox_Files->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(form().ListBox_Files->isSortingEnabled());
    EXPECT_EQ(form().ListBox_Files->count(), 0);

    QFileDialog* dialog = form().SaveDialog1;
    EXPECT_EQ(dialog->objectName(), "SaveDialog1");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
}

TEST_F(JoinerWindow, TabMovesFromTheListThroughTheButtons)
{
    form().show();
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    form().ListBox_Files->setFocus();
    std::vector<QWidget*> order{form().ListBox_Files};
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{form().ListBox_Files, form().Button1, form().Button2,
                                            form().Button3, form().Button4, form().Button5}));
}

TEST_F(JoinerWindow, DropsAppendInDropOrderAndKeepTheSelection)
{
    drop({"/w/one", "/w/two"});
    select(1);
    drop({"/w/three", "/w/one", "/w/folder"});
    EXPECT_EQ(entries(), (Entries{"/w/one", "/w/two", "/w/three", "/w/one", "/w/folder"}));
    EXPECT_EQ(selected(), 1);

    // Onto the list itself, as a file manager drops.
    dropFiles(form().ListBox_Files, {QStringLiteral("/w/four")});
    // Paths are taken whole, however long.
    const std::string longPath = "/w/" + std::string(300, 'x');
    drop({longPath});
    EXPECT_EQ(entries(), (Entries{"/w/one", "/w/two", "/w/three", "/w/one", "/w/folder", "/w/four",
                                  longPath}));
    EXPECT_EQ(selected(), 1);
}

TEST_F(JoinerWindow, HookActsOnDropsAndNeverMarksAMessageHandled)
{
    bool anyHandled = false;
    int drops = 0;
    platform::application()->setOnMessage([&](platform::TMsg& msg, bool& handled) {
        form().AppMessage(msg, handled);
        anyHandled = anyHandled || handled;
        drops += msg.message == platform::WM_DROPFILES;
    });
    form().show();
    drop({"/w/a"});
    QTest::mouseClick(form().Button2, Qt::LeftButton);

    platform::TMsg other{&form(), platform::qtEventMessage(QEvent::MouseMove), 1};
    bool handled = false;
    form().AppMessage(other, handled);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(anyHandled);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(entries(), (Entries{"/w/a"}));
}

TEST_F(JoinerWindow, MoveAndDeleteSelected)
{
    const Entries abc{"a", "b", "c"};
    struct Case
    {
        const char* command;
        Entries before;
        int selection;
        Entries after;
        int selectionAfter;
    } cases[] = {
        {"up", abc, 2, {"a", "c", "b"}, 1},
        {"up", abc, 0, abc, 0},
        {"up", abc, -1, abc, -1},
        {"up", {"a"}, 0, {"a"}, 0},
        {"up", {}, -1, {}, -1},
        {"down", abc, 0, {"b", "a", "c"}, 1},
        {"down", abc, 2, abc, 2},
        {"down", abc, -1, abc, -1},
        {"down", {"a"}, 0, {"a"}, 0},
        {"delete", abc, 1, {"a", "c"}, -1},
        {"delete", abc, -1, abc, -1},
        {"delete", {"a"}, 0, {}, -1},
        {"delete", {}, -1, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + testing::PrintToString(c.before) + " at " +
                     std::to_string(c.selection));
        form().ListBox_Files->clear();
        drop(c.before);
        select(c.selection);
        QPushButton* button = std::string(c.command) == "up"     ? form().Button3
                              : std::string(c.command) == "down" ? form().Button4
                                                                 : form().Button5;
        MessageBoxes boxes;
        button->click();
        EXPECT_EQ(entries(), c.after);
        EXPECT_EQ(selected(), c.selectionAfter);
        EXPECT_TRUE(boxes.seen.empty());
    }
}

TEST_F(JoinerWindow, TheUserCannotEmptyTheSelectionOnlyDeleteDoes)
{
    enum Gesture { click, ctrlClick, ctrlSpace, clickBelowTheEntries };
    struct Case
    {
        const char* what;
        std::vector<std::pair<Gesture, int>> gestures; // with the entry they aim at
        int selected;
    } cases[] = {
        {"click", {{click, 1}}, 1},
        {"click twice", {{click, 1}, {click, 1}}, 1},
        {"Ctrl+click on the selected entry", {{click, 1}, {ctrlClick, 1}}, 1},
        {"Ctrl+click on another entry", {{click, 1}, {ctrlClick, 2}}, 2},
        {"Ctrl+click alone", {{ctrlClick, 0}, {ctrlClick, 0}}, 0},
        {"Ctrl+Space", {{click, 1}, {ctrlSpace, 1}}, 1},
        {"a click below the entries", {{click, 2}, {clickBelowTheEntries, 0}}, 2},
    };
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    QWidget* viewport = form().ListBox_Files->viewport();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form().ListBox_Files->clear();
        drop({"a", "b", "c"});
        for (const auto& [gesture, entry] : c.gestures) {
            const QPoint at =
                form().ListBox_Files->visualItemRect(form().ListBox_Files->item(entry)).center();
            switch (gesture) {
            case click:
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
                break;
            case ctrlClick:
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at);
                break;
            case ctrlSpace:
                QTest::keyClick(form().ListBox_Files, Qt::Key_Space, Qt::ControlModifier);
                break;
            case clickBelowTheEntries:
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(at.x(), viewport->height() - 2));
                break;
            }
        }
        EXPECT_EQ(selected(), c.selected);
        EXPECT_EQ(form().ListBox_Files->currentRow(), c.selected);
        // The commands act on the entry that looks selected.
        form().Button5->click();
        Entries left{"a", "b", "c"};
        left.erase(left.begin() + c.selected);
        EXPECT_EQ(entries(), left);
        EXPECT_EQ(selected(), -1);
    }
}

TEST_F(JoinerWindow, SortIgnoresLetterCaseAndKeepsTheSelectedIndex)
{
    struct Case
    {
        Entries before;
        int selection;
        Entries after;
    } cases[] = {
        {{"/w/b.bin", "/w/A.bin", "/w/c.bin"}, -1, {"/w/A.bin", "/w/b.bin", "/w/c.bin"}},
        {{"/w/disk.img.10", "/w/disk.img.2", "/w/disk.img.1"},
         1,
         {"/w/disk.img.1", "/w/disk.img.2", "/w/disk.img.10"}},
        {{"/w/c.bin", "/w/a.bin"}, 0, {"/w/a.bin", "/w/c.bin"}},
        {{"/w/B", "/w/a/x", "/w/C"}, 2, {"/w/a/x", "/w/B", "/w/C"}},
        {{}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.before));
        form().ListBox_Files->clear();
        drop(c.before);
        select(c.selection);
        form().Button2->click();
        EXPECT_EQ(entries(), c.after);
        EXPECT_EQ(selected(), c.selection);
    }
}

TEST_F(JoinerWindow, KeysDoWhatTheButtonsDo)
{
    writeFile(dir.file("a"), "abc");
    form().show();
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    const Entries abc{"a", "b", "c"};
    struct Case
    {
        const char* what;
        QKeyCombination key;
        int selection;
        Entries after;
        int selectionAfter;
    } cases[] = {
        {"Delete deletes", Qt::Key_Delete, 1, {"a", "c"}, -1},
        {"Delete with nothing selected", Qt::Key_Delete, -1, abc, -1},
        {"Ctrl+Up moves up", Qt::CTRL | Qt::Key_Up, 2, {"a", "c", "b"}, 1},
        {"Ctrl+Up at the top", Qt::CTRL | Qt::Key_Up, 0, abc, 0},
        {"Ctrl+Down moves down", Qt::CTRL | Qt::Key_Down, 0, {"b", "a", "c"}, 1},
        {"Ctrl+Down at the bottom", Qt::CTRL | Qt::Key_Down, 2, abc, 2},
        // The list's own keys.
        {"Down selects the next", Qt::Key_Down, 1, abc, 2},
        {"Up selects the one before", Qt::Key_Up, 1, abc, 0},
        {"Home selects the first", Qt::Key_Home, 2, abc, 0},
        {"End selects the last", Qt::Key_End, 0, abc, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form().ListBox_Files->clear();
        drop(abc);
        select(c.selection);
        form().ListBox_Files->setFocus();
        MessageBoxes boxes;
        QTest::keyClick(form().ListBox_Files, c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(entries(), c.after);
        EXPECT_EQ(selected(), c.selectionAfter);
        EXPECT_TRUE(boxes.seen.empty());
    }

    // Ctrl+S joins and saves, from the list or a button, with the same failure report.
    form().ListBox_Files->clear();
    drop({dir.file("a"), dir.file("a")});
    answerSaveDialog(dir.file("out"));
    QTest::keyClick(form().ListBox_Files, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readFile(dir.file("out")), "abcabc");
    drop({dir.file("missing")});
    // The offscreen platform gives the window no focus back when the dialog closes, and
    // may still make the hidden dialog the active window after a while.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        form().activateWindow();
        return QApplication::activeWindow() == &form() &&
               QGuiApplication::focusWindow() == form().windowHandle();
    }));
    form().Button4->setFocus();
    answerSaveDialog(dir.file("out"));
    MessageBoxes boxes([](QMessageBox* b) {
        if (b->icon() == QMessageBox::NoIcon)
            b->defaultButton()->click(); // the overwrite question: Yes
        else
            b->close();
    });
    QTest::keyClick(form().Button4, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].title, "PLAVE");
    EXPECT_EQ(boxes.seen[1].text, "ﾌｧｲﾙが見つかりません.");
    EXPECT_EQ(describeTree(dir.path()), (Tree{{"a", "abc"}, {"out", "abcabc"}}));
}

TEST_F(JoinerWindow, SortKeepsTheScrollPosition)
{
    Entries paths;
    for (int i = 99; i >= 0; --i)
        paths.push_back("/w/" + std::to_string(1000 + i));
    drop(paths);
    form().show();
    QApplication::processEvents();
    select(50);
    QScrollBar* bar = form().ListBox_Files->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(40);
    form().Button2->click();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(selected(), 50);
    EXPECT_EQ(entries()[50], "/w/1050");
}

TEST_F(JoinerWindow, JoinWritesTheListedFilesAndAsksNothingForANewName)
{
    writeFile(dir.file("three"), "abc");
    writeFile(dir.file("empty"), "");
    // A name that is not valid UTF-8 still reaches the file as its bytes.
    const std::string sjis = dir.file("\x82\xa0.bin");
    writeFile(sjis, "12345");
    drop({dir.file("three"), dir.file("empty"), sjis});
    select(1);
    MessageBoxes boxes;
    joinInto(dir.file("out.bin"));
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(readFile(dir.file("out.bin")), "abc12345");
    EXPECT_EQ(entries().size(), 3u);
    EXPECT_EQ(selected(), 1);
}

TEST_F(JoinerWindow, ADroppedNameThatIsNotUtf8IsListedAndJoinedByItsBytes)
{
    writeFile(dir.file("a"), "abc");
    const std::string odd = dir.file("part\xFF\xFE.bin");
    writeFile(odd, std::string("\xFF\xFE\0", 3));
    // As a file manager sends it; a URL of another machine is no local file.
    EXPECT_TRUE(dropUriList(form().ListBox_Files, fileUrl(dir.file("a")) + "\r\n" + fileUrl(odd) +
                                                      "\r\n" + fileUrl(odd, "otherhost") + "\r\n"));
    ASSERT_EQ(entries().size(), 2u);
    EXPECT_EQ(form().ListBox_Files->item(1)->text(),
              QString::fromStdString(dir.file("part")) + QChar(QChar::ReplacementCharacter) +
                  QChar(QChar::ReplacementCharacter) + ".bin");
    MessageBoxes boxes;
    joinInto(dir.file("out"));
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(readFile(dir.file("out")), std::string("abc\xFF\xFE\0", 6));
    EXPECT_EQ(listFolder(dir.path()), (Names{"a", "part\xFF\xFE.bin", "out"}));
}

TEST_F(JoinerWindow, CancelledSaveDialogDoesNothing)
{
    writeFile(dir.file("a"), "abc");
    drop({dir.file("a")});
    const Names before = listFolder(dir.path());
    MessageBoxes boxes;
    joinInto("");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(listFolder(dir.path()), before);
}

TEST_F(JoinerWindow, OverwriteQuestion)
{
    struct Case
    {
        const char* answer;
        std::function<void(QMessageBox*)> act;
        bool joined;
    } cases[] = {
        {"Yes", [](QMessageBox* b) { clickButton(b, "はい(&Y)"); }, true},
        {"Enter", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, true},
        {"No", [](QMessageBox* b) { clickButton(b, "いいえ(&N)"); }, false},
        {"Cancel", [](QMessageBox* b) { clickButton(b, "ｷｬﾝｾﾙ"); }, false},
        {"Esc", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
        {"close box", [](QMessageBox* b) { b->close(); }, false},
    };
    writeFile(dir.file("a"), "abc");
    drop({dir.file("a"), dir.file("a")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        writeFile(dir.file("out"), "old");
        MessageBoxes boxes(c.act);
        joinInto(dir.file("out"));
        ASSERT_EQ(boxes.seen.size(), 1u);
        const MessageBoxes::Seen& question = boxes.seen[0];
        EXPECT_EQ(question.title, "PLAVE");
        EXPECT_EQ(question.text, "上書きしますか?");
        EXPECT_EQ(question.icon, QMessageBox::NoIcon);
        EXPECT_EQ(question.buttons, (QStringList{"はい(&Y)", "いいえ(&N)", "ｷｬﾝｾﾙ"}));
        EXPECT_EQ(question.defaultButton, "はい(&Y)");
        EXPECT_EQ(question.escapeButton, "ｷｬﾝｾﾙ");
        EXPECT_EQ(readFile(dir.file("out")), c.joined ? "abcabc" : "old");
        EXPECT_EQ(listFolder(dir.path()), (Names{"a", "out"}));
    }
}

TEST_F(JoinerWindow, EmptyListGivesAnEmptyOutput)
{
    writeFile(dir.file("existing"), "old");
    MessageBoxes yes([](QMessageBox* b) { b->defaultButton()->click(); });
    joinInto(dir.file("new"));
    joinInto(dir.file("existing"));
    EXPECT_EQ(yes.seen.size(), 1u);
    EXPECT_EQ(readFile(dir.file("new")), "");
    EXPECT_EQ(readFile(dir.file("existing")), "");
}

TEST_F(JoinerWindow, SaveDialogStartsAtThePathConfirmedLast)
{
    writeFile(dir.file("a"), "abc");
    drop({dir.file("a")});
    MessageBoxes yes([](QMessageBox* b) { b->defaultButton()->click(); });
    // Each round: the name chosen (empty: cancel) and the path the dialog offered.
    const std::pair<std::string, std::string> rounds[] = {
        {dir.file("first"), ""},
        {"", dir.file("first")},
        {dir.file("second"), dir.file("first")},
        {"", dir.file("second")},
    };
    for (const auto& [chosen, expected] : rounds) {
        SCOPED_TRACE(chosen);
        QString offered;
        answerSaveDialog(chosen, &offered);
        form().Button1->click();
        EXPECT_EQ(offered.toStdString(), expected);
    }
    EXPECT_TRUE(yes.seen.empty());
}

TEST_F(JoinerWindow, ACancelledSaveDialogLeavesTheNextAsTheLastConfirmedUseLeftIt)
{
    writeFile(dir.file("a"), "abc");
    ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
    drop({dir.file("a")});
    const QString folder = QString::fromStdString(dir.path());
    const QString elsewhere = QString::fromStdString(dir.file("elsewhere"));
    // Each round: what the dialog offers (folder, name), then where the user goes, what
    // is typed, and whether it is confirmed.
    struct Round
    {
        QString offeredFolder, offeredName;
        QString folder, name;
        bool confirmed;
    } rounds[] = {
        {QDir::currentPath(), "", elsewhere, "typed", false},
        {QDir::currentPath(), "", folder, "first", true},
        {folder, "first", elsewhere, "other", false},
        {folder, "first", elsewhere, "second", true},
        {elsewhere, "second", folder, "", false},
        {elsewhere, "second", elsewhere, "second", false},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE((r.folder + "/" + r.name).toStdString());
        QString offeredFolder, offeredName;
        bool typeRowShown = true;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!dialog || !name) {
                modal->close();
                return;
            }
            offeredFolder = dialog->directory().absolutePath();
            offeredName = name->text();
            typeRowShown = false;
            for (const QComboBox* box : modal->findChildren<QComboBox*>())
                typeRowShown = typeRowShown ||
                               (box->isVisible() && box->findText("*", Qt::MatchContains) >= 0);
            for (const char* row : {"fileTypeLabel", "fileTypeCombo"})
                typeRowShown = typeRowShown || modal->findChild<QWidget*>(row)->isVisible();
            dialog->setDirectory(r.folder);
            name->setText(r.name);
            if (r.confirmed)
                static_cast<QDialog*>(dialog)->accept();
            else
                dialog->reject();
        });
        MessageBoxes boxes;
        form().Button1->click();
        EXPECT_EQ(offeredFolder.toStdString(), r.offeredFolder.toStdString());
        EXPECT_EQ(offeredName.toStdString(), r.offeredName.toStdString());
        EXPECT_FALSE(typeRowShown);
        EXPECT_TRUE(boxes.seen.empty());
    }
    EXPECT_EQ(readFile(dir.file("first")), "abc");
    EXPECT_EQ(readFile(dir.file("elsewhere/second")), "abc");
    EXPECT_EQ(listFolder(dir.path()), (Names{"a", "elsewhere", "first"}));
    EXPECT_EQ(listFolder(dir.file("elsewhere")), (Names{"second"}));
}

TEST_F(JoinerWindow, FailureIsReportedOnceAndLeavesListAndOutput)
{
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("out"), "old");
    struct Case
    {
        std::string bad;
        QString report;
    } cases[] = {
        {dir.file("missing"), "ﾌｧｲﾙが見つかりません."},
        {dir.file("out"), "I/O ｴﾗｰ (32)."},
        {dir.path(), "ﾌｧｲﾙへのｱｸｾｽが拒否されました."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        form().ListBox_Files->clear();
        drop({dir.file("a"), c.bad, dir.file("a")});
        select(2);
        MessageBoxes boxes([](QMessageBox* b) {
            if (b->icon() == QMessageBox::NoIcon)
                b->defaultButton()->click(); // the overwrite question: Yes
            else
                b->close();
        });
        joinInto(dir.file("out"));
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[1].title, "PLAVE");
        EXPECT_EQ(boxes.seen[1].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.seen[1].text, c.report);
        EXPECT_EQ(entries(), (Entries{dir.file("a"), c.bad, dir.file("a")}));
        EXPECT_EQ(selected(), 2);
        EXPECT_EQ(readFile(dir.file("out")), "old");
        EXPECT_EQ(listFolder(dir.path()), (Names{"a", "out"}));
    }
}

TEST_F(JoinerWindow, LongJoinShowsProgressAndCancelStopsItSilently)
{
    writeFile(dir.file("a"), pattern(2000, 4));
    writeFile(dir.file("out"), "old");
    drop({dir.file("a")});
    platform::SysCallsOverride restore;
    // A slow disk: ten bytes every 10 ms, two seconds in all.
    platform::sys.copyFileRange = [](int in, off_t* inAt, int out, off_t* outAt, size_t,
                                     unsigned flags) -> ssize_t {
        ::usleep(10000);
        return ::copy_file_range(in, inAt, out, outAt, 10, flags);
    };
    auto progressTitle = std::make_shared<QString>();
    MessageBoxes boxes([progressTitle](QMessageBox* b) {
        if (b->icon() != QMessageBox::NoIcon) {
            b->close();
            return;
        }
        whenModal([progressTitle](QWidget* modal) {
            if (auto* progress = qobject_cast<QProgressDialog*>(modal)) {
                *progressTitle = progress->windowTitle();
                progress->findChild<QPushButton*>()->click();
            }
        });
        b->defaultButton()->click();
    });
    joinInto(dir.file("out"));
    EXPECT_EQ(*progressTitle, "PLAVE");
    EXPECT_EQ(boxes.seen.size(), 1u); // the question only
    EXPECT_EQ(readFile(dir.file("out")), "old");
    EXPECT_EQ(listFolder(dir.path()), (Names{"a", "out"}));
}

TEST_F(JoinerWindow, ProgressWithoutAKnownTotalIsABusyBar)
{
    // Sizes known ahead give a bar that fills; a /proc file reports size 0 and a block
    // device its size nowhere, so the bar only shows that work goes on.
    writeFile(dir.file("a"), pattern(2000, 4));
    const std::pair<std::string, int> cases[] = {{dir.file("a"), 1000}, {"/proc/version", 0}};
    for (const auto& [input, maximum] : cases) {
        SCOPED_TRACE(input);
        form().ListBox_Files->clear();
        drop({input});
        platform::SysCallsOverride restore;
        // A slow disk, through the buffer: two bytes every 10 ms.
        failCall(platform::sys.copyFileRange, EXDEV, 1, everyTime);
        platform::sys.read = [](int fd, void* buffer, size_t count) -> ssize_t {
            ::usleep(10000);
            return ::read(fd, buffer, std::min<size_t>(count, 2));
        };
        int seenMaximum = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* progress =
                    qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
                seenMaximum = progress->maximum();
                progress->findChild<QPushButton*>()->click();
            }
        });
        poll.start(5);
        MessageBoxes boxes;
        joinInto(dir.file("out"));
        EXPECT_EQ(seenMaximum, maximum);
        EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].text.toStdString();
        EXPECT_EQ(listFolder(dir.path()), (Names{"a"}));
    }
}

TEST_F(JoinerWindow, TheExistenceTestLooksAtTheNameAndAFailureToLookAsksNothing)
{
    writeFile(dir.file("a"), "abc");
    drop({dir.file("a")});
    ASSERT_EQ(::symlink("missing", dir.file("dangling").c_str()), 0);
    writeFile(dir.file("out"), "old");
    const Tree before = describeTree(dir.path());
    struct Case
    {
        const char* what;
        std::string output;
        int lstatError; // 0: the look works
        QStringList boxes;
    } cases[] = {
        {"a dangling link is a name that exists",
         dir.file("dangling"),
         0,
         {"上書きしますか?", "ﾌｧｲﾙが見つかりません."}},
        {"the look at an existing file fails", dir.file("out"), EIO, {"I/O ｴﾗｰ (5)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::SysCallsOverride restore;
        if (c.lstatError)
            failCall(platform::sys.lstat, c.lstatError);
        MessageBoxes boxes([](QMessageBox* b) {
            if (b->icon() == QMessageBox::NoIcon)
                b->defaultButton()->click(); // the overwrite question: Yes
            else
                b->close();
        });
        joinInto(c.output);
        QStringList texts;
        for (const auto& box : boxes.seen)
            texts << box.text;
        EXPECT_EQ(texts, c.boxes);
        EXPECT_EQ(describeTree(dir.path()), before);
    }
}

// ---- Split sets in the window ---------------------------------------------------------

TEST_F(JoinerWindow, AFirstPartDroppedAloneListsItsSet)
{
    // x.2024 is no part: a year, far beyond the parts.
    for (const char* name : {"x.001", "x.002", "x.003", "x.2024", "y.001", "notes.txt"})
        writeFile(dir.file(name), name);
    const Tree before = describeTree(dir.path());
    struct Case
    {
        const char* what;
        QStringList dropped;
        Entries listed;
        bool unreadable = false;
    } cases[] = {
        {"a first part", {"x.001"}, {"x.001", "x.002", "x.003"}},
        {"another part", {"x.002"}, {"x.002"}},
        {"a first part alone", {"y.001"}, {"y.001"}},
        {"two files", {"x.001", "x.003"}, {"x.001", "x.003"}},
        {"a folder that cannot be read", {"x.001"}, {"x.001"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form().ListBox_Files->clear();
        platform::SysCallsOverride restore;
        if (c.unreadable)
            failCall(platform::sys.opendir, EACCES);
        QStringList paths;
        for (const QString& name : c.dropped)
            paths << QString::fromStdString(dir.file(name.toStdString()));
        MessageBoxes boxes;
        dropFiles(form().ListBox_Files, paths);
        Entries expected;
        for (const std::string& name : c.listed)
            expected.push_back(dir.file(name));
        EXPECT_EQ(entries(), expected);
        EXPECT_TRUE(boxes.seen.empty());
    }
    EXPECT_EQ(describeTree(dir.path()), before);
}

TEST_F(JoinerWindow, ASplitSetThatLacksAPartIsAskedAboutBeforeTheSaveDialog)
{
    const std::string part = pattern(1024, 3);
    writeFile(dir.file("v.001"), part);
    writeFile(dir.file("v.003"), part);
    writeFile(dir.file("v.004"), "tail");
    drop({dir.file("v.001"), dir.file("v.003"), dir.file("v.004")});
    const std::string question = "分割ﾌｧｲﾙに問題があります:\nv.002 がありません\n結合しますか?";
    struct Case
    {
        const char* answer;
        std::function<void(QMessageBox*)> act;
        bool joined;
    } cases[] = {
        {"No", [](QMessageBox* b) { clickButton(b, "いいえ(&N)"); }, false},
        {"Enter", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, false},
        {"Esc", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
        {"close box", [](QMessageBox* b) { b->close(); }, false},
        {"Yes", [](QMessageBox* b) { clickButton(b, "はい(&Y)"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ::unlink(dir.file("out").c_str());
        MessageBoxes boxes(c.act);
        bool dialogShown = false;
        whenModal([&](QWidget* modal) {
            dialogShown = qobject_cast<QFileDialog*>(modal) != nullptr;
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!dialogShown || !name) {
                modal->close();
                return;
            }
            name->setText(QString::fromStdString(dir.file("out")));
            static_cast<QDialog*>(modal)->accept();
        });
        form().Button1->click();
        if (!c.joined)
            cancelPendingModals();
        ASSERT_EQ(boxes.seen.size(), 1u);
        const MessageBoxes::Seen& box = boxes.seen[0];
        EXPECT_EQ(box.title, "PLAVE");
        EXPECT_EQ(box.text.toStdString(), question);
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(box.buttons, (QStringList{"はい(&Y)", "いいえ(&N)"}));
        EXPECT_EQ(box.defaultButton, "いいえ(&N)");
        EXPECT_EQ(box.escapeButton, "いいえ(&N)");
        EXPECT_EQ(dialogShown, c.joined);
        EXPECT_EQ(readFile(dir.file("out")), c.joined ? part + part + "tail" : "(missing)");
    }
}

TEST_F(JoinerWindow, AQuestionOfManyFindingsFitsOnTheScreen)
{
    // Thirty parts missing between the two listed, then hundreds.
    for (const int last : {32, 700}) {
        SCOPED_TRACE(last);
        const std::string lastPart = "v." + std::to_string(last).insert(0, last < 100, '0');
        writeFile(dir.file("v.001"), "a");
        writeFile(dir.file(lastPart), "b");
        form().ListBox_Files->clear();
        drop({dir.file("v.001"), dir.file(lastPart)});
        QString expected = QStringLiteral("分割ﾌｧｲﾙに問題があります:");
        for (int n = 2; n <= 21; ++n)
            expected += QStringLiteral("\nv.%1 がありません").arg(n, 3, 10, QLatin1Char('0'));
        expected += QStringLiteral("\nほか %1 件\n結合しますか?").arg(last - 2 - 20);
        int height = 0;
        bool buttonsInside = false;
        MessageBoxes boxes([&](QMessageBox* b) {
            height = b->frameGeometry().height();
            buttonsInside = true;
            for (QAbstractButton* button : b->buttons())
                buttonsInside = buttonsInside &&
                                button->mapTo(b, QPoint(0, button->height())).y() <= b->height();
            clickButton(b, "いいえ(&N)");
        });
        form().Button1->click();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, expected);
        EXPECT_GT(height, 0);
        EXPECT_LE(height, 1024);
        EXPECT_TRUE(buttonsInside);
        EXPECT_EQ(listFolder(dir.path()), (Names{"v.001", lastPart}));
        ::unlink(dir.file(lastPart).c_str());
    }
}

TEST_F(JoinerWindow, TheSaveDialogProposesTheNameOfASplitSet)
{
    ::mkdir(dir.file("parts").c_str(), 0755);
    for (const char* name :
         {"parts/backup.tar.001", "parts/backup.tar.002", "parts/xaa", "parts/xab", "single"})
        writeFile(dir.file(name), "abc");
    MessageBoxes yes([](QMessageBox* b) { b->defaultButton()->click(); });
    // Each round: the list, the path the dialog offered, and the name chosen.
    struct Round
    {
        Entries list;
        std::string offered;
        std::string chosen;
    } rounds[] = {
        {{"parts/backup.tar.001", "parts/backup.tar.002"}, "parts/backup.tar", "joined.tar"},
        // The same set again: the path confirmed last.
        {{"parts/backup.tar.001", "parts/backup.tar.002"}, "joined.tar", "joined.tar"},
        // split(1)'s own prefix names nothing: the folder alone.
        {{"parts/xaa", "parts/xab"}, "", "from-x"},
        {{"single"}, "from-x", "single-out"},
        {{"parts/backup.tar.001", "parts/backup.tar.002"}, "parts/backup.tar", ""},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.offered);
        form().ListBox_Files->clear();
        Entries list;
        for (const std::string& name : r.list)
            list.push_back(dir.file(name));
        drop(list);
        QString offered;
        QString offeredFolder;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!dialog || !name) {
                modal->close();
                return;
            }
            offeredFolder = dialog->directory().absolutePath();
            offered = name->text().isEmpty() ? QString() : dialog->selectedFiles().value(0);
            if (r.chosen.empty()) {
                dialog->reject();
                return;
            }
            name->setText(QString::fromStdString(dir.file(r.chosen)));
            static_cast<QDialog*>(dialog)->accept();
        });
        form().Button1->click();
        EXPECT_EQ(offered.toStdString(), r.offered.empty() ? "" : dir.file(r.offered));
        if (r.offered.empty()) {
            EXPECT_EQ(offeredFolder.toStdString(), dir.file("parts"));
        }
    }
    // The only question: replacing joined.tar at the second round.
    ASSERT_EQ(yes.seen.size(), 1u);
    EXPECT_EQ(yes.seen[0].text, "上書きしますか?");
    EXPECT_EQ(readFile(dir.file("joined.tar")), "abcabc");
    EXPECT_EQ(readFile(dir.file("from-x")), "abcabc");
    EXPECT_EQ(readFile(dir.file("single-out")), "abc");
}

TEST_F(JoinerWindow, AChecksumThatDoesNotMatchIsReportedAndLosesNothing)
{
    const std::string one = pattern(2000, 1), two = pattern(700, 2);
    writeFile(dir.file("v.001"), one);
    writeFile(dir.file("v.002"), two);
    writeFile(dir.file("out"), "old");
    drop({dir.file("v.001"), dir.file("v.002")});
    const std::string matching =
        hexDigest(HashKind::md5, one) + "  v.001\n" + hexDigest(HashKind::md5, two) + "  v.002\n";
    const std::string cut = hexDigest(HashKind::md5, one) + "  v.001\n" +
                            hexDigest(HashKind::md5, two.substr(1)) + "  v.002\n";
    for (const std::string& sums : {cut, matching}) {
        const bool matches = sums == matching;
        SCOPED_TRACE(matches ? "matching" : "a cut part");
        writeFile(dir.file("v.md5"), sums);
        const Tree before = describeTree(dir.path());
        MessageBoxes boxes([](QMessageBox* b) {
            if (b->icon() == QMessageBox::NoIcon)
                clickButton(b, "はい(&Y)"); // the overwrite question
            else
                b->close();
        });
        joinInto(dir.file("out"));
        QStringList texts;
        for (const auto& box : boxes.seen)
            texts << box.text;
        if (matches) {
            EXPECT_EQ(texts, QStringList{"上書きしますか?"});
            EXPECT_TRUE(readFile(dir.file("out")) == one + two);
        } else {
            EXPECT_EQ(texts, (QStringList{"上書きしますか?", "v.002 のﾁｪｯｸｻﾑが一致しません."}));
            EXPECT_EQ(boxes.seen.back().title, "PLAVE");
            EXPECT_EQ(boxes.seen.back().icon, QMessageBox::Critical);
            EXPECT_EQ(describeTree(dir.path()), before);
        }
    }
}

TEST_F(JoinerWindow, ChecksumFilesOfEveryNameAndTheSetsOwnThatCannotBeRead)
{
    const std::string one = pattern(2000, 1), two = pattern(700, 2);
    writeFile(dir.file("v.001"), one);
    writeFile(dir.file("v.002"), two);
    drop({dir.file("v.001"), dir.file("v.002")});
    // One line with a tab, one with a single blank; the second part's digest is of the
    // part cut by one byte.
    const std::string cut = hexDigest(HashKind::sha256, one) + "\tv.001\n" +
                            hexDigest(HashKind::sha256, two.substr(1)) + " v.002\n";
    struct Case
    {
        const char* what;
        std::function<void()> make;
        QStringList boxes;
        bool dialogShown;
    } cases[] = {
        {"a FIFO named after the set, refused before the save dialog",
         [&] { makeFifo(dir.file("v.sha256")); },
         {"ﾌｧｲﾙへのｱｸｾｽが拒否されました."},
         false},
        {"checksums.sha256 with a part cut",
         [&] { writeFile(dir.file("checksums.sha256"), cut); },
         {"v.002 のﾁｪｯｸｻﾑが一致しません."},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HangGuard guard(20);
        c.make();
        const Tree before = describeTree(dir.path());
        MessageBoxes boxes;
        bool dialogShown = false;
        whenModal([&](QWidget* modal) {
            dialogShown = qobject_cast<QFileDialog*>(modal) != nullptr;
            if (auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setText(QString::fromStdString(dir.file("out")));
                static_cast<QDialog*>(modal)->accept();
            } else {
                modal->close();
            }
        });
        form().Button1->click();
        if (!c.dialogShown)
            cancelPendingModals();
        QStringList texts;
        for (const auto& box : boxes.seen)
            texts << box.text;
        EXPECT_EQ(texts, c.boxes);
        EXPECT_EQ(dialogShown, c.dialogShown);
        EXPECT_EQ(describeTree(dir.path()), before);
        for (const char* made : {"v.sha256", "checksums.sha256"})
            ::unlink(dir.file(made).c_str());
    }
}

TEST_F(JoinerWindow, QtsOwnTextsFollowTheLocaleAndTheKitsOwnStayAsTheyAre)
{
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("out"), "old");
    drop({dir.file("a")});
    struct Case
    {
        const char* locale;
        QStringList dialog; // title, name label, accept and reject buttons
    } cases[] = {
        {"ja_JP", {"名前を付けて保存", "ファイル名(&N):", "保存", "キャンセル"}},
        {"en_US", {"Save As", "File &name:", "Save", "Cancel"}},
        {"C", {"Save As", "File &name:", "Save", "Cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        platform::application()->useQtTranslations(QLocale(QString::fromLatin1(c.locale)));
        QStringList dialog;
        whenModal([&](QWidget* modal) {
            auto* buttons = modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            auto* label = modal->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!buttons || !label || !name) {
                modal->close();
                return;
            }
            dialog << modal->windowTitle() << label->text()
                   << buttons->button(QDialogButtonBox::Save)->text()
                   << buttons->button(QDialogButtonBox::Cancel)->text();
            name->setText(QString::fromStdString(dir.file("out")));
            static_cast<QDialog*>(modal)->accept();
        });
        MessageBoxes boxes([](QMessageBox* b) { clickButton(b, "ｷｬﾝｾﾙ"); });
        form().Button1->click();
        EXPECT_EQ(dialog, c.dialog);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, "上書きしますか?");
        EXPECT_EQ(boxes.seen[0].buttons, (QStringList{"はい(&Y)", "いいえ(&N)", "ｷｬﾝｾﾙ"}));
        EXPECT_EQ(describeTree(dir.path()), (Tree{{"a", "abc"}, {"out", "old"}}));
    }
    platform::application()->useQtTranslations(QLocale::system());
}

// ---- The task bar ------------------------------------------------------------------
// These tests watch a session bus of their own: ctest runs them under dbus-run-session.

// One launcher entry Update as dbus-monitor prints it.
struct Update
{
    std::string path;
    std::string entry;                             // the entry's URI
    std::map<std::string, std::string> properties; // name: "type value"
};

// Reads the launcher entry Updates from dbus-monitor's output.
std::vector<Update> launcherUpdates(const std::string& log)
{
    std::vector<Update> updates;
    std::istringstream lines(log);
    std::string line, key;
    bool inUpdate = false;
    const auto quoted = [](const std::string& text) {
        const size_t open = text.find('"');
        return text.substr(open + 1, text.rfind('"') - open - 1);
    };
    while (std::getline(lines, line)) {
        const size_t indent = line.find_first_not_of(' ');
        if (indent == 0) {
            inUpdate = line.find("; interface=com.canonical.Unity.LauncherEntry; member=Update") !=
                       std::string::npos;
            if (inUpdate) {
                const size_t path = line.find(" path=") + 6;
                updates.push_back({line.substr(path, line.find(';', path) - path), {}, {}});
            }
        } else if (!inUpdate || indent == std::string::npos) {
            continue;
        } else if (line.compare(indent, 8, "string \"") == 0) {
            if (updates.back().entry.empty())
                updates.back().entry = quoted(line);
            else
                key = quoted(line);
        } else if (line.compare(indent, 8, "variant ") == 0) {
            std::istringstream words(line.substr(indent + 8));
            std::string type, value;
            words >> type >> value;
            updates.back().properties[key] = type + " " + value;
        }
    }
    return updates;
}

// dbus-monitor watching the launcher entry's signals on the session bus from the
// constructor's return, ended by its PID.
class LauncherMonitor
{
public:
    LauncherMonitor()
    {
        posix_spawn_file_actions_t output;
        posix_spawn_file_actions_init(&output);
        posix_spawn_file_actions_addopen(&output, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        const char* argv[] = {"dbus-monitor", "--session",
                              "type='signal',interface='com.canonical.Unity.LauncherEntry'",
                              nullptr};
        const int failed = ::posix_spawnp(&pid_, argv[0], &output, nullptr,
                                          const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&output);
        if (failed)
            throw std::runtime_error("dbus-monitor does not start");
        // It tells its bus name lost once it has become a monitor.
        while (!contains("member=NameLost")) {
            if (!running())
                throw std::runtime_error("dbus-monitor ended (is there a session bus?)");
            ::usleep(10000);
        }
    }
    ~LauncherMonitor()
    {
        if (!running())
            return;
        ::kill(pid_, SIGTERM);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    LauncherMonitor(const LauncherMonitor&) = delete;
    LauncherMonitor& operator=(const LauncherMonitor&) = delete;

    // The Updates seen once one has hidden the progress, or those seen within five
    // seconds when none does.
    std::vector<Update> untilHidden()
    {
        for (int i = 0; i < 500 && running() && !contains("boolean false"); ++i)
            ::usleep(10000);
        return launcherUpdates(readFile(log_));
    }

private:
    bool running()
    {
        if (ended_)
            return false;
        ended_ = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
        return !ended_;
    }
    bool contains(const char* text) const { return readFile(log_).find(text) != std::string::npos; }

    TempDir folder_;
    const std::string log_ = folder_.file("monitor");
    pid_t pid_ = -1;
    bool ended_ = false;
};

// Checks `updates` as those of one join: PLAVE's entry shows a progress that rises by
// whole percents, to the end when `toTheEnd`, and then hides it.
void expectOneJoin(const std::vector<Update>& updates, bool toTheEnd)
{
    ASSERT_GE(updates.size(), 2u) << "no progress shown, or never hidden";
    double before = -1;
    for (size_t i = 0; i < updates.size(); ++i) {
        const Update& update = updates[i];
        SCOPED_TRACE("update " + std::to_string(i));
        EXPECT_EQ(update.path, "/org/talveronkit/Plave");
        EXPECT_EQ(update.entry, "application://org.talveronkit.Plave.desktop");
        if (i + 1 == updates.size()) {
            EXPECT_EQ(update.properties,
                      (std::map<std::string, std::string>{{"progress-visible", "boolean false"}}));
            break;
        }
        ASSERT_EQ(update.properties.size(), 2u) << "the progress was hidden before the end";
        EXPECT_EQ(update.properties.at("progress-visible"), "boolean true");
        const std::string& progress = update.properties.at("progress");
        ASSERT_EQ(progress.rfind("double ", 0), 0u) << progress;
        const double value = std::stod(progress.substr(7));
        EXPECT_GT(value, before);
        EXPECT_LE(value, 1.0);
        EXPECT_NEAR(value * 100, std::round(value * 100), 1e-6) << "not a whole percent";
        before = value;
    }
    if (toTheEnd) {
        EXPECT_EQ(updates[updates.size() - 2].properties.at("progress"), "double 1");
    }
}

// A slow disk: five bytes every 5 ms; its `failAt`-th copy (counting from 1) fails with
// EIO, none when 0. Use it under a platform::SysCallsOverride.
void slowCopy(int failAt = 0)
{
    platform::sys.copyFileRange = [failAt, uses = 0](int in, off_t* inAt, int out, off_t* outAt,
                                                     size_t, unsigned flags) mutable -> ssize_t {
        if (++uses == failAt) {
            errno = EIO;
            return -1;
        }
        ::usleep(5000);
        return ::copy_file_range(in, inAt, out, outAt, 5, flags);
    };
}

const QByteArray noBus = "unix:path=/nonexistent";

class JoinerTaskBar : public JoinerWindow
{
protected:
    void SetUp() override
    {
        JoinerWindow::SetUp();
        // As PLAVE's main() does.
        QGuiApplication::setDesktopFileName(QStringLiteral("org.talveronkit.Plave"));
    }
    void TearDown() override
    {
        QGuiApplication::setDesktopFileName({});
        JoinerWindow::TearDown();
    }

private:
    HangGuard guard_{30};
};

TEST_F(JoinerTaskBar, ProgressRisesByWholePercentsOnTheEntryAndIsHiddenAfterTheJoin)
{
    const std::string bytes = pattern(1000, 5);
    writeFile(dir.file("a"), bytes);
    drop({dir.file("a")});
    LauncherMonitor monitor;
    // Too quick for the progress dialog: nothing is sent.
    joinInto(dir.file("quick"));
    ASSERT_TRUE(readFile(dir.file("quick")) == bytes);

    platform::SysCallsOverride restore;
    slowCopy();
    MessageBoxes boxes;
    joinInto(dir.file("out"));
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(readFile(dir.file("out")) == bytes);
    expectOneJoin(monitor.untilHidden(), true);
}

TEST_F(JoinerTaskBar, ProgressIsHiddenAfterAFailureAndAfterACancel)
{
    writeFile(dir.file("a"), pattern(1000, 6));
    writeFile(dir.file("out"), "old");
    drop({dir.file("a")});
    struct Case
    {
        const char* what;
        int failAt;         // the copy that fails, 0: none
        bool cancel;        // Cancel once half the join is shown
        QStringList errors; // the error boxes shown
    } cases[] = {
        {"a failure", 120, false, {"I/O ｴﾗｰ (5)."}},
        {"a Cancel", 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherMonitor monitor;
        platform::SysCallsOverride restore;
        slowCopy(c.failAt);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (c.cancel && progress && progress->value() >= progress->maximum() / 2)
                progress->findChild<QPushButton*>()->click();
        });
        poll.start(5);
        QStringList errors;
        MessageBoxes boxes([&errors](QMessageBox* b) {
            if (b->icon() == QMessageBox::NoIcon) {
                b->defaultButton()->click(); // the overwrite question: Yes
                return;
            }
            errors << b->text();
            b->close();
        });
        joinInto(dir.file("out"));
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(readFile(dir.file("out")), "old");
        EXPECT_EQ(listFolder(dir.path()), (Names{"a", "out"}));
        expectOneJoin(monitor.untilHidden(), false);
    }
}

TEST_F(JoinerTaskBar, WithoutASessionBusALongJoinGoesOnAsEver)
{
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS") != noBus) {
        // Again in a process of its own, which has never reached a bus: a process keeps
        // the session bus it first looked for. runProgram leaves DISPLAY unset, so no
        // bus can be started for a display either.
        const std::string self = std::filesystem::read_symlink("/proc/self/exe");
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        const Ran run =
            runProgram({"/usr/bin/env", "DBUS_SESSION_BUS_ADDRESS=" + noBus.toStdString(), self,
                        "--gtest_filter=JoinerTaskBar." + name});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
        return;
    }
    const std::string bytes = pattern(1000, 7);
    writeFile(dir.file("a"), bytes);
    drop({dir.file("a")});
    platform::SysCallsOverride restore;
    slowCopy();
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        shown = shown || qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    });
    poll.start(5);
    MessageBoxes boxes;
    joinInto(dir.file("out"));
    EXPECT_TRUE(shown) << "the join was over before its progress showed";
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(readFile(dir.file("out")) == bytes);
    EXPECT_EQ(listFolder(dir.path()), (Names{"a", "out"}));
}

} // namespace
