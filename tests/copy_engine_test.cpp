// SPDX-License-Identifier: GPL-3.0-or-later
// The copy between two files (platform/CopyEngine.cpp), tested on the file layer: in the
// kernel, through a buffer where the kernel cannot, over the holes of sparse inputs, and
// through the buffers of a tap that takes the bytes; what its observer hears, and the
// writeback it starts.
#include "FileLayerSupport.h"
#include "TestSupport.h"

#include "platform/OutputFile.h"
#include "platform/SysCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace testing_support;
using platform::Links;

namespace {

TEST(CopyEngine, SparseInputsStaySparseAndReadBackTheSame)
{
    TempDir dir;
    // A disk image split in parts: data at the start and in the middle, a final hole;
    // then a part that ends in data at an odd length.
    const std::string part1 =
        makeSparse(dir.file("disk.img.1"), 16 * MiB,
                   {{0, pattern(4096, 1)}, {5 * MiB + 512, pattern(9000, 2)}});
    const std::string part2 = makeSparse(dir.file("disk.img.2"), 8 * MiB + 5, {{8 * MiB, "tail!"}});
    writeFile(dir.file("note"), "abc");
    if (allocated(dir.file("disk.img.1")) >= static_cast<std::uint64_t>(MiB))
        GTEST_SKIP() << "the test folder's file system has no holes";
    const std::vector<std::string> inputs{dir.file("disk.img.1"), dir.file("note"),
                                          dir.file("disk.img.2"), dir.file("disk.img.1")};
    const std::string joined = part1 + "abc" + part2 + part1;

    // A new output, and one written in place (it has a second name).
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "written in place" : "a new output");
        if (inPlace) {
            writeFile(dir.file("out"), pattern(3 * MiB, 7));
            ASSERT_EQ(::link(dir.file("out").c_str(), dir.file("other name").c_str()), 0);
        }
        Recorder first;
        EXPECT_TRUE(copyInto(dir.file("out"), Links::follow, {dir.file("disk.img.1")}, &first));
        EXPECT_TRUE(first.bytesSeen(part1) == part1) << "holes are told as skipped";
        EXPECT_TRUE(std::any_of(first.ranges.begin(), first.ranges.end(),
                                [](const Recorder::Range& r) { return r.hole; }));
        EXPECT_TRUE(copyInto(dir.file("out"), Links::follow, inputs));
        EXPECT_TRUE(readFile(dir.file("out")) == joined);
        EXPECT_LT(allocated(dir.file("out")), static_cast<std::uint64_t>(MiB));
        // A tap is handed the data, and the holes as zeros, which stay holes.
        HandOver handOver;
        EXPECT_TRUE(copyInto(dir.file("out"), Links::follow, inputs, nullptr, &handOver));
        EXPECT_TRUE(handOver.inLentBuffer);
        EXPECT_TRUE(handOver.seen == joined);
        EXPECT_TRUE(readFile(dir.file("out")) == joined);
        EXPECT_LT(allocated(dir.file("out")), static_cast<std::uint64_t>(MiB));
        ::unlink(dir.file("out").c_str());
        ::unlink(dir.file("other name").c_str());
    }

    // Where the file system cannot tell where data lies, every byte is copied.
    platform::SysCallsOverride restore;
    platform::sys.lseek = [lseek = platform::sys.lseek](int fd, off_t offset, int whence) -> off_t {
        if (whence == SEEK_DATA || whence == SEEK_HOLE) {
            errno = EINVAL;
            return -1;
        }
        return lseek(fd, offset, whence);
    };
    Recorder whole;
    EXPECT_TRUE(copyInto(dir.file("out"), Links::follow, {dir.file("disk.img.2")}, &whole));
    EXPECT_TRUE(whole.bytesSeen(part2) == part2);
    EXPECT_TRUE(std::none_of(whole.ranges.begin(), whole.ranges.end(),
                             [](const Recorder::Range& r) { return r.hole; }));
    EXPECT_TRUE(copyInto(dir.file("out"), Links::follow, inputs));
    EXPECT_TRUE(readFile(dir.file("out")) == joined);
    EXPECT_EQ(listFolder(dir.path()), (Names{"disk.img.1", "disk.img.2", "note", "out"}));
}

TEST(CopyEngine, ThroughABufferWhereTheKernelCannotAndSurvivingShortTransfers)
{
    using platform::sys;
    // Every other call of a fake is interrupted before it moves a byte.
    auto interrupted = [every = false]() mutable {
        every = !every;
        if (every)
            errno = EINTR;
        return every;
    };
    struct Case
    {
        const char* name;
        std::function<void()> fault;
        bool buffered; // whether every byte passes through the buffer
    } cases[] = {
        {"in the kernel", [] {}, false},
        {"cross-device", [] { failCall(sys.copyFileRange, EXDEV, 1, everyTime); }, true},
        {"no system call", [] { failCall(sys.copyFileRange, ENOSYS, 1, everyTime); }, true},
        {"not supported", [] { failCall(sys.copyFileRange, EOPNOTSUPP, 1, everyTime); }, true},
        {"invalid", [] { failCall(sys.copyFileRange, EINVAL, 1, everyTime); }, true},
        {"reports the end at once",
         [] {
             sys.copyFileRange = [](int, off_t*, int, off_t*, size_t, unsigned) -> ssize_t {
                 return 0;
             };
         },
         true},
        {"gives up midway",
         [interrupted] {
             sys.copyFileRange = [interrupted](int in, off_t*, int out, off_t*, size_t,
                                               unsigned) mutable -> ssize_t {
                 if (interrupted())
                     return -1;
                 if (::lseek(in, 0, SEEK_CUR) >= 1000) {
                     errno = EXDEV;
                     return -1;
                 }
                 return ::copy_file_range(in, nullptr, out, nullptr, 333, 0);
             };
         },
         false},
    };
    TempDir dir;
    const std::string first = pattern(300 * 1024 + 17, 2);
    const std::string second = pattern(5, 3);
    writeFile(dir.file("first"), first);
    writeFile(dir.file("second"), second);
    // Its size reads 0, yet it has bytes to read.
    const std::string version = "/proc/version";
    const std::string versionBytes = readFile(version);
    ASSERT_FALSE(versionBytes.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SysCallsOverride restore;
        c.fault();
        sys.read = [interrupted](int fd, void* buffer, size_t count) mutable -> ssize_t {
            return interrupted() ? -1 : ::read(fd, buffer, std::min<size_t>(count, 7000));
        };
        sys.write = [interrupted](int fd, const void* buffer, size_t count) mutable -> ssize_t {
            return interrupted() ? -1 : ::write(fd, buffer, std::min<size_t>(count, 5000));
        };
        // What the kernel copies, by calls and by bytes.
        int kernelCopies = 0;
        std::uint64_t kernelBytes = 0;
        sys.copyFileRange = [&, copy = sys.copyFileRange](int in, off_t* inAt, int out,
                                                          off_t* outAt, size_t count,
                                                          unsigned flags) {
            ++kernelCopies;
            const ssize_t copied = copy(in, inAt, out, outAt, count, flags);
            kernelBytes += copied > 0 ? static_cast<std::uint64_t>(copied) : 0;
            return copied;
        };
        // What the observer hears is what was copied, for the kernel's copies and the
        // buffer's alike; the kernel copies what it can.
        Recorder heard;
        EXPECT_TRUE(copyInto(dir.file("out"), Links::follow, {dir.file("first")}, &heard));
        EXPECT_TRUE(heard.bytesSeen(first) == first);
        EXPECT_TRUE(readFile(dir.file("out")) == first);
        EXPECT_EQ(kernelBytes == 0, c.buffered);
        EXPECT_TRUE(copyInto(dir.file("out"), Links::follow,
                             {dir.file("first"), dir.file("second"), version}));
        EXPECT_TRUE(readFile(dir.file("out")) == first + second + versionBytes);
        // A tap is handed every byte in a buffer it lent, before the byte is written and
        // before the observer hears of it, and the kernel copies none.
        HandOver handOver;
        int writesNotTaken = 0;
        sys.write = [&, write = sys.write](int fd, const void* buffer, size_t count) {
            const auto* bytes = static_cast<const char*>(buffer);
            if (bytes < handOver.taken.data() ||
                bytes + count > handOver.taken.data() + handOver.taken.size())
                ++writesNotTaken;
            return write(fd, buffer, count);
        };
        struct Behind : platform::CopyObserver
        {
            explicit Behind(const HandOver& tap) : tap(tap) {}
            bool copied(std::uint64_t, std::uint64_t length) override
            {
                told += length;
                behind = behind && told <= tap.seen.size();
                return true;
            }
            bool skipped(std::uint64_t offset, std::uint64_t length) override
            {
                return copied(offset, length);
            }
            const HandOver& tap;
            std::uint64_t told = 0;
            bool behind = true;
        } observer(handOver);
        kernelCopies = 0;
        EXPECT_TRUE(copyInto(dir.file("out"), Links::follow,
                             {dir.file("first"), dir.file("second"), version}, &observer,
                             &handOver));
        EXPECT_TRUE(handOver.inLentBuffer);
        EXPECT_TRUE(handOver.seen == first + second + versionBytes);
        EXPECT_TRUE(readFile(dir.file("out")) == handOver.seen);
        EXPECT_EQ(kernelCopies, 0);
        EXPECT_EQ(writesNotTaken, 0);
        EXPECT_TRUE(observer.behind);
        EXPECT_EQ(observer.told, handOver.seen.size());
    }

    // Handing the bytes over, a failed read names the input and a failed write the
    // output, which keeps what it had.
    const std::pair<std::function<void()>, std::string> failures[] = {
        {[] { failCall(sys.read, EIO); }, dir.file("first")},
        {[] { failCall(sys.write, EIO); }, dir.file("out")},
    };
    for (const auto& [fault, path] : failures) {
        SCOPED_TRACE(path);
        platform::SysCallsOverride restore;
        fault();
        HandOver handOver;
        EXPECT_EQ(failureAndPathOf([&] {
                      copyInto(dir.file("out"), Links::follow, {dir.file("first")}, nullptr,
                               &handOver);
                  }),
                  "I/O ｴﾗｰ (5) at " + path);
        EXPECT_TRUE(readFile(dir.file("out")) == first + second + versionBytes);
        EXPECT_EQ(listFolder(dir.path()), (Names{"first", "out", "second"}));
    }
}

TEST(CopyEngine, TheWritebackOfAReplacingOutputStartsDuringTheCopy)
{
    TempDir dir;
    const std::string big = pattern(20 * MiB + 3, 8);
    writeFile(dir.file("big"), big);
    struct Case
    {
        const char* what;
        std::function<void()> make; // what stands at "out" first
        bool writeback;
    } cases[] = {
        {"replacing a file", [&] { writeFile(dir.file("out"), "old"); }, true},
        {"a new file", [&] { ::unlink(dir.file("out").c_str()); }, false},
        {"written in place",
         [&] {
             writeFile(dir.file("out"), "old");
             ::link(dir.file("out").c_str(), dir.file("hard").c_str());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        platform::SysCallsOverride restore;
        std::vector<std::pair<off_t, off_t>> ranges;
        platform::sys.syncFileRange = [&, real = platform::sys.syncFileRange](
                                          int fd, off_t offset, off_t count, unsigned flags) {
            ranges.emplace_back(offset, count);
            return real(fd, offset, count, flags);
        };
        EXPECT_TRUE(copyInto(dir.file("out"), Links::follow, {dir.file("big")}));
        EXPECT_TRUE(readFile(dir.file("out")) == big);
        if (c.writeback) {
            // One range after another from the start, each started after it was copied.
            ASSERT_GE(ranges.size(), 2u);
            off_t next = 0;
            for (const auto& [offset, count] : ranges) {
                EXPECT_EQ(offset, next);
                next = offset + count;
            }
            EXPECT_LE(next, static_cast<off_t>(big.size()));
        } else {
            EXPECT_TRUE(ranges.empty());
        }
        ::unlink(dir.file("hard").c_str());
    }
    // An index is not flushed, so its writeback is not started either.
    writeFile(dir.file("out"), "old");
    writeFile(dir.file("list"), pattern(20 * MiB, 9));
    platform::SysCallsOverride restore;
    const auto uses = failCall(platform::sys.syncFileRange, EIO, 1, everyTime);
    EXPECT_EQ(failureOf([&] { writeLines(dir.file("out"), Links::replace, dir.file("list")); }),
              "(no failure)");
    EXPECT_EQ(*uses, 0);
}

} // namespace
