// SPDX-License-Identifier: GPL-3.0-or-later
// The digests a join makes of what it writes (joiner/JoinDigests.h), compared with the
// digests its checksum files expect: of the bytes written, while an input changes, and
// after a Cancel, a failure or a mismatch on the way.
#include "JoinerTestSupport.h"
#include "TestSupport.h"

#include "joiner/Hash.h"
#include "joiner/JoinDigests.h"
#include "joiner/SplitSetFiles.h"
#include "joiner/Unit1.h"
#include "platform/Exceptions.h"
#include "platform/SysCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testing_support;

namespace {

// Each change to a is run twice. In the first pass the checksums are built from the bytes the
// output actually gets, and the join must pass. In the second they are built from a's bytes before
// the change, and the join must fail and leave nothing behind. So the digests are only right if
// they are made from the bytes written.
TEST(JoinDigests, TheDigestsAreOfTheBytesWrittenWhileAnInputChanges)
{
    TempDir dir;
    // a is 1 MiB and b 600 KiB; the changes land past a's end, at 300 KiB, and at 0 and 600 KiB,
    // so each one falls inside a or right at its end.
    const std::string a = pattern(1 << 20, 1), b = pattern(600 * 1024, 2);
    const std::string more = pattern(100 * 1024, 3), other(10 * 1024, 'x');
    // What happens to `a` after its first read, and what the join then writes of it.
    struct Case
    {
        // Label shown through SCOPED_TRACE.
        const char* what;
        // Applied to a through a descriptor opened for writing, in the middle of the join.
        std::function<void(int fd)> change;
        // The bytes of a that the output is expected to hold. For the third case the original
        // bytes before 600 KiB stay, so the write at 0 does not show, while the write at 600 KiB
        // does.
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
            // Both inputs are rewritten on every pass because the previous pass changed a.
            writeFile(dir.file("a"), a);
            writeFile(dir.file("b"), b);
            // For "it shrinks", part is a's first 300 KiB when checked against the output, else
            // all 1 MiB of a as it was, which the join never writes.
            const std::string part = ofTheOutput ? c.written : a;
            JoinChecks checks;
            // Both entries come from the one checksum file "sums": a's part by SHA-256, and the
            // whole output, part plus b, by MD5. That is why checksumFiles is expected to be just
            // that name.
            checks.expected = {
                {HashKind::sha256, digestOf(HashKind::sha256, part), "a", dir.file("a"), "sums", 0},
                {HashKind::md5, digestOf(HashKind::md5, part + b), "out", "sums", "sums"}};
            // The SHA-256 reported for the output is compared with the output's bytes below.
            checks.report = HashKind::sha256;
            // Restores platform::sys when the pass ends, so the hooked read does not outlive it.
            platform::SysCallsOverride restore;
            int reads = 0;
            // The previous read is kept as real, so the hook adds the change and still reads.
            platform::sys.read = [&, real = platform::sys.read](int fd, void* buffer,
                                                                size_t count) {
                // The pre-increment makes the first call count 1, so the change lands on the
                // second read, after the join has already taken some of a.
                if (++reads == 2) {
                    const int input = ::open(dir.file("a").c_str(), O_WRONLY);
                    c.change(input);
                    ::close(input);
                }
                // The read that triggered the change still runs, after the change, so it already
                // sees the new bytes.
                return real(fd, buffer, count);
            };
            std::optional<JoinResult> joined;
            // failureOf yields "(no failure)" when nothing is thrown, else the failure's message.
            const std::string failure = failureOf([&] {
                joined = JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), {}, checks);
            });
            if (ofTheOutput) {
                EXPECT_EQ(failure, "(no failure)");
                const std::string out = readFile(dir.file("out"));
                // Comparing through EXPECT_TRUE keeps a failure from printing both megabyte
                // strings.
                EXPECT_TRUE(out == c.written + b);
                ASSERT_TRUE(joined);
                EXPECT_EQ(joined->digest, digestOf(HashKind::sha256, out));
                EXPECT_EQ(joined->checksumFiles, Entries{"sums"});
            } else {
                // The mismatch failure names the part a.
                EXPECT_EQ(failure, "a のﾁｪｯｸｻﾑが一致しません");
                // Neither out nor any other file is left: the folder holds only the inputs.
                EXPECT_EQ(listFolder(dir.path()), (Names{"a", "b"}));
            }
            ::unlink(dir.file("out").c_str());
        }
    }
}

// Every case must leave the folder exactly as before, with out still holding "old". The cases are
// a Cancel, a failing read, a part's mismatch, and JoinDigests driven on its own.
TEST(JoinDigests, ACancelOrAFailureWhileHashingLeavesTheOutputAsItWas)
{
    TempDir dir;
    const std::string a = pattern(1 << 20, 1), b = pattern(1 << 20, 2);
    writeFile(dir.file("a"), a);
    writeFile(dir.file("b"), b);
    // A pre-existing output makes any early write, truncation or rename show up in the tree.
    writeFile(dir.file("out"), "old");
    const Tree before = describeTree(dir.path());
    struct Case
    {
        const char* what;
        std::function<std::string()> join; // its failure, or "(stopped)"
        // What join must return for the case to pass.
        std::string result;
    };
    // a's entry expects the SHA-1 of partA and the output's entry the SHA-256 of a+b. Passing b
    // instead of a makes only a's entry wrong.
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
             // Returns true for calls one to four and false on the fifth, so the join is cancelled
             // on its fifth progress report.
             const auto progress = [&](std::uint64_t, std::uint64_t) {
                 return ++calls < 5;
             };
             // An empty result from JoinFiles marks a Cancel.
             return JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), progress, made)
                        ? std::string("(joined)")
                        : std::string("(stopped)");
         },
         "(stopped)"},
        {"a read failing",
         [&] {
             // Restores platform::sys after this case, so later cases read normally.
             platform::SysCallsOverride restore;
             // The sixth read fails with EIO; the expected message carries that error's number.
             failCall(platform::sys.read, EIO, 6);
             JoinChecks made = checks(a);
             return failureOf([&] {
                 JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), {}, made);
             });
         },
         "I/O ｴﾗｰ (5)"},
        {"the first part's mismatch while the second is copied",
         [&] {
             // a's SHA-1 is expected to be b's, so a's part fails. Its failure carries a's path.
             JoinChecks made = checks(b);
             return failureAndPathOf([&] {
                 JoinFiles({dir.file("a"), dir.file("b")}, dir.file("out"), {}, made);
             });
         },
         "a のﾁｪｯｸｻﾑが一致しません at " + dir.file("a")},
        {"the digests alone: the first part's mismatch, at the end of the whole",
         [&] {
             JoinChecks made = checks(b);
             // Driven by hand: beginPart for part 0, lend and take pairs over a's bytes, then
             // endPart and endWhole.
             JoinDigests digests(made);
             return failureAndPathOf([&] {
                 digests.beginPart(0);
                 // Each pass fills at most one lent buffer. The last pass fills only a prefix when
                 // a's size is not a multiple of the buffer's.
                 for (std::size_t at = 0; at < a.size();) {
                     const std::span<char> buffer = digests.lend();
                     const std::size_t n = std::min(buffer.size(), a.size() - at);
                     std::copy_n(a.data() + at, n, buffer.data());
                     // Handing back a prefix of the lent buffer is accepted; the next case shows
                     // that memory of the same size from elsewhere is not.
                     digests.take({buffer.data(), n});
                     at += n;
                 }
                 digests.endPart();
                 // No join runs here, so the unchanged tree only shows that the digests themselves
                 // write nothing.
                 digests.endWhole();
             });
         },
         "a のﾁｪｯｸｻﾑが一致しません at " + dir.file("a")},
        {"the digests alone: a buffer handed back that was not lent",
         [&] {
             const JoinChecks made = checks(a);
             JoinDigests digests(made);
             digests.beginPart(0);
             const std::span<char> lent = digests.lend();
             // The same length as the lent buffer but different memory, so only its address marks
             // it as not lent.
             std::string other(lent.size(), 'x');
             // A logic_error from take yields "(refused)"; a take that returns yields "(taken)".
             try {
                 digests.take(other);
             } catch (const std::logic_error&) {
                 return std::string("(refused)");
             }
             return std::string("(taken)");
         },
         "(refused)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.join(), c.result);
        // Checked after every case, so a case that leaves anything behind fails here rather than
        // in a later one.
        EXPECT_EQ(describeTree(dir.path()), before);
    }
}

// The parts' digests and the whole's, made at once on two threads from the same buffers,
// against what sha256sum and md5sum write and say of the same files.
TEST(JoinDigests, ThePartsAndTheWholeAreHashedOnTwoThreads)
{
    TempDir dir;
    // Sizes no splitter cuts at, each of several buffers; a sparse last part, whose holes
    // both threads hash as zeros.
    writeFile(dir.file("x.001"), pattern(700 * 1024 + 13, 1));
    writeFile(dir.file("x.002"), pattern(600 * 1024 + 1, 2));
    // 1 MiB + 7 bytes, with 4 bytes of data at 4096 and 9000 at 600 KiB; the rest reads as zeros.
    makeSparse(dir.file("x.003"), (1 << 20) + 7, {{4096, "data"}, {600 * 1024, pattern(9000, 3)}});
    const Entries inputs{dir.file("x.001"), dir.file("x.002"), dir.file("x.003")};
    // The buffers of 256 KiB that the whole's data takes at the least: three of x.001,
    // three of x.002 and one for each run of x.003's data.
    constexpr int wholeBuffers = 8;
    // readFile reads x.003's holes as zeros, the same bytes the tools hash.
    const std::string whole = readFile(inputs[0]) + readFile(inputs[1]) + readFile(inputs[2]);
    // What sha256sum and md5sum write of the set and of the whole, as "x" is to hold it.
    const auto sums = [&](const char* tool, const Entries& names) {
        // The tools run inside the folder, so they print the names as given, as a checksum file
        // beside the parts holds them.
        std::vector<std::string> argv{tool};
        argv.insert(argv.end(), names.begin(), names.end());
        const Ran ran = runProgram(argv, {}, dir.path());
        EXPECT_EQ(ran.exitCode, 0) << ran.err;
        return ran.out;
    };
    // `lines` with the digest of `name` made wrong.
    const auto wrong = [](std::string lines, const std::string& name) {
        // The name must be followed directly by a newline, so "x" never matches the line of
        // "x.001".
        const std::size_t at = lines.find("  " + name + "\n");
        // Start of the matched line: one past the previous newline, or 0 for the first line. In
        // "h1  x.001\nh2  x\n", looking up x gives 10, the index of "h2".
        const std::size_t line =
            lines.rfind('\n', at) == std::string::npos ? 0 : lines.rfind('\n', at) + 1;
        // Flips the line's first hex digit between '0' and another value; anything not '0' becomes
        // '0'.
        lines[line] = lines[line] == '0' ? '1' : '0';
        return lines;
    };
    // x holds the whole only while the tools hash it.
    writeFile(dir.file("x"), whole);
    const std::string all = sums("/usr/bin/sha256sum", {"x", "x.001", "x.002", "x.003"});
    const std::string parts = sums("/usr/bin/sha256sum", {"x.001", "x.002", "x.003"});
    const std::string ofWhole = sums("/usr/bin/sha256sum", {"x"});
    const std::string md5OfWhole = sums("/usr/bin/md5sum", {"x"});
    const std::string md5Parts = sums("/usr/bin/md5sum", {"x.001", "x.002", "x.003"});
    // It is reset to "old" so every join has to replace it.
    writeFile(dir.file("x"), "old");

    // What each hash step does, by the hash's kind, besides making the test's own note of
    // the thread it runs on.
    using Step = std::function<void(HashKind)>;
    // Delays only the steps of one kind, so that kind's thread lags behind.
    const auto sleepFor = [](HashKind slow, int milliseconds) {
        return [slow, milliseconds](HashKind kind) {
            if (kind == slow)
                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        };
    };
    // Throws bad_alloc on the step-th step of one kind. The counter sits behind a shared_ptr so
    // every copy of the returned function counts together, and it is atomic because the steps run
    // on hashing threads.
    const auto failAt = [](HashKind failing, int step) {
        return [failing, step, steps = std::make_shared<std::atomic<int>>(0)](HashKind kind) {
            if (kind == failing && ++*steps == step)
                throw std::bad_alloc();
        };
    };
    const std::string mismatch = " のﾁｪｯｸｻﾑが一致しません at ";
    // The expected thread count is two when both the parts' entries and the whole need hashing,
    // and one when only one side does. The two "both wrong" cases are repeated 20 and 5 times and
    // must report the last part's mismatch on every run.
    struct Case
    {
        const char* what;
        Tree files;                     // the checksum files beside the parts
        std::optional<HashKind> report; // as --hash asks
        Step step;
        int cancelAt;        // the progress call that cancels; 0 for none
        std::string result;  // "(joined)", "(stopped)", or the failure and its path
        Entries compared;    // the checksum files a join tells it compared
        std::size_t threads; // that hashed; 0 where a failure may stop one first
        bool cutShort;       // whether each thread was stopped while it lagged
        // Repeats for cases whose outcome depends on how the two threads interleave.
        int runs = 1;
    } cases[] = {
        {"the parts and the whole in SHA256SUMS, as sha256sum writes them",
         {{"SHA256SUMS", all}},
         HashKind::sha256,
         {},
         0,
         "(joined)",
         {"SHA256SUMS"},
         2,
         false},
        {"the parts in x.md5 and the whole in SHA256SUMS",
         {{"x.md5", md5Parts}, {"SHA256SUMS", ofWhole}},
         std::nullopt,
         {},
         0,
         "(joined)",
         {"x.md5", "SHA256SUMS"},
         2,
         false},
        {"--hash beside the parts' entries",
         {{"x.sha256", parts}},
         HashKind::md5,
         {},
         0,
         "(joined)",
         {"x.sha256"},
         2,
         false},
        {"the parts' entries alone: one thread",
         {{"x.sha256", parts}},
         std::nullopt,
         {},
         0,
         "(joined)",
         {"x.sha256"},
         1,
         false},
        {"the whole's entry and --hash alone: one thread",
         {{"SHA256SUMS", ofWhole}},
         HashKind::md5,
         {},
         0,
         "(joined)",
         {"SHA256SUMS"},
         1,
         false},
        {"a part's mismatch found while the whole's thread lags",
         {{"x.md5", wrong(md5Parts, "x.001")}, {"SHA256SUMS", ofWhole}},
         std::nullopt,
         sleepFor(HashKind::sha256, 20),
         0,
         "x.001" + mismatch + inputs[0],
         {},
         0,
         true},
        {"the last part and the whole both wrong",
         {{"SHA256SUMS", wrong(wrong(all, "x.003"), "x")}},
         std::nullopt,
         {},
         0,
         "x.003" + mismatch + inputs[2],
         {},
         0,
         false,
         20},
        {"the last part and the whole both wrong, the parts' thread behind",
         {{"x.md5", wrong(md5Parts, "x.003")}, {"SHA256SUMS", wrong(ofWhole, "x")}},
         std::nullopt,
         sleepFor(HashKind::md5, 2),
         0,
         "x.003" + mismatch + inputs[2],
         {},
         0,
         false,
         5},
        {"a Cancel while both threads hold work",
         {{"SHA256SUMS", all}},
         HashKind::md5,
         [](HashKind) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); },
         3,
         "(stopped)",
         {},
         0,
         true},
        {"the parts' hash fails",
         {{"x.md5", md5Parts}, {"SHA256SUMS", ofWhole}},
         std::nullopt,
         failAt(HashKind::md5, 2),
         0,
         platform::outOfMemoryMessage() + " at (none)",
         {},
         0,
         false},
        {"the whole's hash fails",
         {{"x.md5", md5Parts}, {"SHA256SUMS", ofWhole}},
         std::nullopt,
         failAt(HashKind::sha256, 2),
         0,
         platform::outOfMemoryMessage() + " at (none)",
         {},
         0,
         false},
    };
    const HangGuard guard(120); // the join waits for the hashing threads
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeTree(dir.path(), c.files);
        const Tree before = describeTree(dir.path());
        for (int run = 0; run < c.runs; ++run) {
            SCOPED_TRACE("run " + std::to_string(run + 1));
            std::mutex mutex;
            std::map<std::thread::id, int> steps; // by the thread that made them
            // Both hashing threads call this at once, so the per-thread count is kept under the
            // mutex before the case's own step runs.
            hashStep = [&](HashKind kind) {
                {
                    const std::lock_guard lock(mutex);
                    ++steps[std::this_thread::get_id()];
                }
                if (c.step)
                    c.step(kind);
            };
            std::optional<JoinResult> joined;
            std::string result;
            try {
                // The checks come from LookAtSplitSet over the parts; the case overrides only
                // report.
                SplitSetFiles split = LookAtSplitSet(inputs);
                split.checks.report = c.report;
                JoinProgress progress;
                if (c.cancelAt > 0)
                    progress = [&, calls = 0](std::uint64_t, std::uint64_t) mutable {
                        return ++calls < c.cancelAt;
                    };
                joined = JoinFiles(inputs, dir.file("x"), progress, split.checks);
                result = joined ? "(joined)" : "(stopped)";
            } catch (...) {
                // A failure without a path, like the bad_alloc cases, shows as "(none)".
                const platform::Failure failure =
                    platform::describeFailure(std::current_exception());
                result = failure.message + " at " + failure.path.value_or("(none)");
            }
            // The hook refers to this run's mutex and map, so it is cleared before they go out of
            // scope.
            hashStep = nullptr;
            EXPECT_EQ(result, c.result);
            // No step runs on the test's own thread: all hashing runs on other threads.
            EXPECT_FALSE(steps.contains(std::this_thread::get_id()));
            if (c.threads > 0) {
                EXPECT_EQ(steps.size(), c.threads);
            }
            if (c.cutShort) {
                // Fewer than the 8 buffers' worth of steps means the thread stopped before the
                // end.
                for (const auto& [thread, made] : steps)
                    EXPECT_LT(made, wholeBuffers) << "a thread hashed on to the end";
            }
            if (!joined) {
                // On a Cancel or a failure, x still holds "old" and the checksum files are as
                // made.
                EXPECT_EQ(describeTree(dir.path()), before);
                continue;
            }
            EXPECT_TRUE(readFile(dir.file("x")) == whole);
            Entries compared;
            for (const std::string& name : c.compared)
                compared.push_back(dir.file(name));
            // The checksum files' full paths, in the order the case lists them.
            EXPECT_EQ(joined->checksumFiles, compared);
            if (c.report) {
                // The output's bytes are the whole's, as checked above.
                ASSERT_TRUE(joined->digest);
                // Two spaces and the name after the hex digest give the tool's line for x.
                EXPECT_EQ(HexDigest(*joined->digest) + "  x\n",
                          *c.report == HashKind::md5 ? md5OfWhole : ofWhole);
            } else {
                EXPECT_EQ(joined->digest, std::nullopt);
            }
            // Restores x so the next run must replace it again.
            writeFile(dir.file("x"), "old");
        }
        // Removes this case's checksum files so the next case's tree holds only its own.
        for (const auto& [name, bytes] : c.files)
            ::unlink(dir.file(name).c_str());
    }
}

} // namespace
