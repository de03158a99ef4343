// SPDX-License-Identifier: GPL-3.0-or-later
// The join itself (JoinFiles): its bytes, its refusals and failures, a kill part-way,
// a cancel and its progress; and the order Sort by path gives (PathOrder). The split set
// on disk is split_set_files_test.cpp's, the digests a join checks join_digests_test.cpp's,
// the window's tests joiner_window_test.cpp's.
#include "JoinerTestSupport.h"
#include "TestSupport.h"

#include "joiner/Unit1.h"
#include "platform/Files.h"
#include "platform/SysCalls.h"

#include <QCollator>
#include <QLocale>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

// The refusal text that several cases below expect. Unreadable inputs, outputs the user may not
// write, and inputs that are not regular files are all compared against this one message.
const std::string accessDenied = "ﾌｧｲﾙへのｱｸｾｽが拒否されました";

// ---- Joining files -----------------------------------------------------------------

TEST(JoinFiles, ConcatenatesInputsByteForByteInListOrder)
{
    // Every case joins into the same "out", so each case also overwrites the previous case's
    // output. The expected text shows that an existing output is replaced whole, not appended to.
    TempDir dir;
    writeFile(dir.file("three"), "abc");
    writeFile(dir.file("empty"), "");
    writeFile(dir.file("five"), "12345");
    // The explicit length of 9 keeps the embedded NUL, which a plain C string would end at. The CR
    // LF pairs and the trailing \x1a show that no text-mode translation touches the bytes.
    const std::string raw("A\r\nB\0C\r\n\x1a", 9);
    writeFile(dir.file("raw"), raw);
    // 8 MiB plus 3 bytes is an odd size. It is not a multiple of any power-of-two chunk, so the
    // last copy ends on a short remainder.
    const std::string big = pattern(8 * 1024 * 1024 + 3, 1); // more than one in-kernel copy

    struct Case
    {
        // Names resolved against dir, in the order given. A name may repeat, as "five" does in the
        // second case, and is then read twice.
        Entries inputs;
        std::string expected;
    } cases[] = {
        {{"three", "empty", "five"}, "abc12345"},
        {{"five", "three", "five"}, "12345abc12345"},
        {{"raw", "raw"}, raw + raw},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // PrintToString shows which list of names failed, since every case shares the same
        // assertions.
        SCOPED_TRACE(testing::PrintToString(c.inputs));
        Entries paths;
        for (const std::string& name : c.inputs)
            paths.push_back(dir.file(name));
        EXPECT_TRUE(JoinFiles(paths, dir.file("out")));
        EXPECT_EQ(readFile(dir.file("out")), c.expected);
    }
    writeFile(dir.file("big"), big);
    EXPECT_TRUE(JoinFiles({dir.file("five"), dir.file("big")}, dir.file("out")));
    // EXPECT_TRUE on a comparison, rather than EXPECT_EQ, keeps a mismatch from printing eight
    // megabytes of both strings.
    EXPECT_TRUE(readFile(dir.file("out")) == "12345" + big);
    // Exactly the six names remain, so the joins left no temporary entry beside "out".
    EXPECT_EQ(listFolder(dir.path()), (Names{"three", "empty", "five", "raw", "big", "out"}));
}

// Each case puts the bad input between two good copies of "a". The join has therefore already read
// "a" when it meets the failure, yet the output must still read "old".
TEST(JoinFiles, BadInputStopsTheJoinAndTheOutputKeepsItsContent)
{
    TempDir dir;
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("out"), "old");
    ::mkdir(dir.file("folder").c_str(), 0755);
    // "link" is a symlink to "out". It is used below both as an input and as the output name.
    ASSERT_EQ(::symlink("out", dir.file("link").c_str()), 0);
    // With a second name the output is written in place: each of these must be found
    // before it is cut.
    ASSERT_EQ(::link(dir.file("out").c_str(), dir.file("hard").c_str()), 0);
    // Taken after both links exist. Each case must leave the same names, so no link is replaced
    // and no temporary file is left behind.
    const Names before = listFolder(dir.path());

    // Each case pairs the bad input, as a name in dir, with the failure text JoinFiles must report
    // for it.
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
        // failureOf runs the lambda and yields the text of the reported failure. The last three
        // cases name the output file itself as an input, through its own name, a symlink and a
        // hard link, and all give the same I/O message.
        EXPECT_EQ(failureOf([&] {
                      JoinFiles({dir.file("a"), dir.file(c.input), dir.file("a")}, dir.file("out"));
                  }),
                  c.message);
        // "out" still holds "old" in every case, including when it would be written in place
        // through its second name. The refusal therefore comes before the output is cut.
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

// runUnprivileged runs the joins as a user without the test's own rights. Mode bits and ownership
// then decide, and the lambda's string comes back to the test.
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
    // With 0644 and another owner, the unprivileged user may read "roots-out" but not write it.
    writeFile(dir.file("roots-out"), "old"); // 0644, owned by the test's user
    ::mkdir(dir.file("closed").c_str(), 0755);
    const Names before = listFolder(dir.path());

    // The five messages are joined with "|" so that one comparison shows which join did not fail
    // as expected.
    const std::string result = runUnprivileged([&] {
        auto join = [&](const Entries& inputs, const std::string& output) {
            return failureOf([&] { JoinFiles(inputs, output); });
        };
        // The first join meets both an unreadable input and a read-only output and reports one
        // message. The last has a readable input but an output it may not create.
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
    // Nothing was created in "closed" by either of the two joins aimed at it.
    EXPECT_TRUE(listFolder(dir.file("closed")).empty());
    EXPECT_EQ(listFolder(dir.path()), before);

    // A read-only input is read, not refused.
    EXPECT_EQ(runUnprivileged([&] {
                  // Mode 0444 grants read to everyone, so this join succeeds, and failureOf
                  // reports "(no failure)".
                  return failureOf([&] {
                      JoinFiles({dir.file("readonly-in"), dir.file("a")}, dir.file("joined"));
                  });
              }),
              "(no failure)");
    // "roabc" is the two inputs in list order: the read-only file first, then "a".
    EXPECT_EQ(readFile(dir.file("joined")), "roabc");
}

// Each non-file input is refused with the access message before any output is made. HangGuard
// limits how long the test may block, since a FIFO with no writer would hold an open that waits.
TEST(JoinFiles, WhatIsNotAFileIsRefusedAsAnInputAtOnce)
{
    TempDir dir;
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("out"), "old");
    makeFifo(dir.file("fifo")); // no writer: an open that waits would hang here
    makeSocket(dir.file("socket"));
    ASSERT_EQ(::symlink("socket", dir.file("link to socket").c_str()), 0);
    // makeCharDevice reports whether it could make the node. When it could not, the device case is
    // skipped rather than failed.
    const bool device = makeCharDevice(dir.file("device"), 1, 5);
    // describeTree records every entry with its contents. Each refusal must leave the whole tree,
    // "out" included, exactly as it was.
    const Tree before = describeTree(dir.path());
    const HangGuard guard(30);
    // "link to socket" checks that a symlink is judged by what it points to, not refused or
    // accepted for being a link.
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
    // Nine MiB makes the join of "big" need more than one copy call, so the kill below can land
    // part-way through it.
    writeFile(dir.file("big"), pattern(9 * 1024 * 1024, 6)); // two in-kernel copies
    // The first pass writes "out" before taking its snapshot. Each pass compares against its own
    // snapshot, taken after that setup.
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "replacing a file" : "a new file");
        if (existing)
            writeFile(dir.file("out"), "old");
        const Tree before = describeTree(dir.path());
        {
            // SysCallsOverride restores platform::sys when the block ends, so the injected ENOSPC
            // does not reach the kill that follows.
            platform::SysCallsOverride restore;
            // ENOSPC is injected at the third copyFileRange call, which by the note is the second
            // input's copy. The first "a" has by then been copied, and the folder must still look
            // untouched.
            failCall(platform::sys.copyFileRange, ENOSPC, 3); // the second input's copy
            EXPECT_EQ(failureOf([&] {
                          JoinFiles({dir.file("a"), dir.file("a")}, dir.file("out"));
                      }),
                      "ﾃﾞｨｽｸがいっぱいです");
        }
        EXPECT_EQ(describeTree(dir.path()), before);
        // killedAt runs the join and returns its wait status. The process must have died by
        // SIGKILL at copyFileRange's fourth call, with no chance to clean up.
        const int status = killedAt(platform::sys.copyFileRange, 4, [&] {
            JoinFiles({dir.file("a"), dir.file("big")}, dir.file("out"));
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // Even without any cleanup the tree is unchanged. Nothing the join made had a visible name
        // while it worked, and an existing "out" was never replaced part-way.
        EXPECT_EQ(describeTree(dir.path()), before);
    }
}

TEST(JoinFiles, ProgressCountsTheHolesOfSparseInputsAsCopied)
{
    TempDir dir;
    // makeSparse makes a 16 MiB file holding data only at offset 0 (4096 bytes) and at 5 MiB. It
    // returns the full expected content, with zeros where the holes are.
    const std::string image =
        makeSparse(dir.file("disk.img"), 16 << 20, {{0, pattern(4096, 1)}, {5 << 20, "data"}});
    // One MiB or more allocated means the file system filled the holes with blocks. There is then
    // nothing sparse to count, so the test is skipped rather than failed.
    if (allocated(dir.file("disk.img")) >= std::uint64_t{1} << 20)
        GTEST_SKIP() << "the test folder's file system has no holes";
    std::uint64_t copied = 0, total = 0;
    // The callback keeps only the last (copied, total) report. Returning true lets the join go on.
    EXPECT_TRUE(
        JoinFiles({dir.file("disk.img")}, dir.file("out"), [&](std::uint64_t c, std::uint64_t t) {
            copied = c;
            total = t;
            return true;
        }));
    EXPECT_TRUE(readFile(dir.file("out")) == image);
    // The last report has copied equal to total, and total is the file's full 16 MiB. Bytes in
    // holes, though never copied as data, are therefore counted as done.
    EXPECT_EQ(copied, total);
    EXPECT_EQ(total, image.size());
}

TEST(JoinFiles, CancelLeavesTheOutputAsItWas)
{
    TempDir dir;
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("b"), "12345");
    writeFile(dir.file("out"), "old");
    const Names before = listFolder(dir.path());
    // The callback returns true for its first callsAllowed reports and false after, so cancels are
    // tried at the first, second and third report. calls is shared by both joins of a round, so
    // the second join starts past the allowance and is cancelled at its first report.
    for (int callsAllowed : {0, 1, 2}) {
        SCOPED_TRACE(callsAllowed);
        int calls = 0;
        auto progress = [&](std::uint64_t, std::uint64_t) {
            return calls++ < callsAllowed;
        };
        // A cancel makes JoinFiles return false both when replacing "out" and when creating "new".
        // Afterwards "out" still reads "old" and "new" does not exist.
        EXPECT_FALSE(JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), progress));
        EXPECT_FALSE(JoinFiles({dir.file("a"), dir.file("b")}, dir.file("new"), progress));
        EXPECT_EQ(readFile(dir.file("out")), "old");
        EXPECT_EQ(listFolder(dir.path()), before);
    }
}

TEST(JoinFiles, ProgressCountsPastFourGiB)
{
    // The kernel copy is faked to report a GiB per call without writing it.
    platform::SysCallsOverride restore;
    // The fake ignores its descriptors and reports 2^30 bytes for each of its first five calls,
    // then 0 for the end. The three-byte input therefore seems to yield 5 GiB without a byte being
    // written.
    platform::sys.copyFileRange = [calls = 0](int, off_t*, int, off_t*, size_t,
                                              unsigned) mutable -> ssize_t {
        return ++calls <= 5 ? ssize_t{1} << 30 : 0;
    };
    TempDir dir;
    writeFile(dir.file("a"), "abc");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    // Every report is kept in order, so the test sees each step and not only the last.
    EXPECT_TRUE(JoinFiles({dir.file("a")}, dir.file("out"), [&](std::uint64_t c, std::uint64_t t) {
        seen.emplace_back(c, t);
        return true;
    }));
    const std::uint64_t gib = std::uint64_t{1} << 30;
    // The first report, (0, 3), comes before any copy. The total stays 3, the input's size known
    // ahead, while copied climbs to 5 GiB. It passes 4 GiB, 2^32, where a 32-bit count would start
    // again from zero.
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                        {0, 3}, {gib, 3}, {2 * gib, 3}, {3 * gib, 3}, {4 * gib, 3}, {5 * gib, 3}}));
}

TEST(JoinFiles, ProgressStepsOfLargeTotals)
{
    const std::uint64_t gib = std::uint64_t{1} << 30;
    // ProgressStep maps copied out of total onto 0 to 1000. For example, 3 GiB of 6 GiB gives 500.
    EXPECT_EQ(ProgressStep(0, 6 * gib, 1000), 0);
    EXPECT_EQ(ProgressStep(3 * gib, 6 * gib, 1000), 500);
    // (5 GiB − 1) × 1000 ÷ 5 GiB is just under 1000, so the step is 999. Steps round down and
    // reach 1000 only when every byte is copied. The product, about 5.4 × 10^12, needs 64 bits.
    EXPECT_EQ(ProgressStep(5 * gib - 1, 5 * gib, 1000), 999);
    EXPECT_EQ(ProgressStep(5 * gib, 5 * gib, 1000), 1000);
    // -1 marks a step that cannot be shown on a filling bar: copied beyond total here, and an
    // unknown total in the next two.
    EXPECT_EQ(ProgressStep(7 * gib, 5 * gib, 1000), -1); // an input grew meanwhile
    EXPECT_EQ(ProgressStep(0, 0, 1000), -1);             // sizes not known ahead
    EXPECT_EQ(ProgressStep(5, 0, 1000), -1);
}

// ---- Sort by path -------------------------------------------------------------------

TEST(PathOrder, NumberedPartsInTheirTrueOrderUnderEveryLocale)
{
    using List = QStringList;
    // Each pair is an unsorted list and the order PathOrder must give. The "a7" cases show that,
    // once numbers compare equal, plain text decides: "a007" comes before "a07" because '0' sorts
    // before '7'.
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
    // The same expected orders must hold under four locales. Numbered parts must not be reordered
    // by a locale's collation rules.
    for (const char* locale : {"C", "en_US", "ja_JP", "de_DE"}) {
        // The collator is case-insensitive, as the letter-case cases require. The final check
        // shows that paths differing only in case keep their list order.
        QCollator collator{QLocale(QString::fromLatin1(locale))};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (const auto& [paths, sorted] : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + paths.join(' ').toStdString());
            List result;
            // PathOrder returns indices into the list, not a sorted copy, so the result is rebuilt
            // from them.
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

} // namespace
