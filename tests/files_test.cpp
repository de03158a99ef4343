// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's promises, tested on the layer itself: what writing an output does
// with what stands at its name, under either link rule, and what a replaced file keeps
// (owner, mode, ACL and other extended attributes); and that a failure, a stop or a kill
// leaves the folder as it was, every call of the layer failing in turn. The copy between
// two files has its own tests, copy_engine_test.cpp.
#include "FileLayerSupport.h"
#include "TestSupport.h"

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/OutputFile.h"
#include "platform/SysCalls.h"
#include "platform/TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <ostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {
// The link rule as test names show it.
void PrintTo(Links links, std::ostream* out)
{
    *out << (links == Links::follow ? "links followed" : "links replaced");
}
} // namespace platform

using namespace testing_support;
using platform::Links;

namespace {

// Compared as exact strings. diskFull is expected wherever a write runs out of space or moves
// nothing. accessDenied is expected where what stands at a name may not be written.
const std::string accessDenied = "ﾌｧｲﾙへのｱｸｾｽが拒否されました";
const std::string diskFull = "ﾃﾞｨｽｸがいっぱいです";

// Permission, set-ID and sticky bits (07777 keeps all four octal digits), or 0 when stat fails, so
// a missing file reads as mode 0.
mode_t modeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t newFileMode()
{
    // A umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A new file asks for 0666 less the mask: with a umask of 022 that is 0644.
    return 0666 & ~mask;
}

// The attribute that holds a file's ACL.
const std::string acl = "system.posix_acl_access";

// Gives the file at `path` the extended attributes `attributes`, beside those it has.
bool setAttributes(const std::string& path, const Attributes& attributes)
{
    // Stops at the first failure and returns false, leaving any attributes set before it in place.
    // Flag 0 lets setxattr either create or replace a name.
    for (const auto& [name, value] : attributes)
        if (::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    return true;
}

// The message a failure of a call with `err` on `path` shows.
std::string messageFor(int err, const std::string& path)
{
    // The expected text comes from the layer's own raising for `err`, so it matches the real
    // failure in whatever language the messages are in.
    return failureOf([&] { platform::raiseOSError(err, path); });
}

// Makes open() refuse unnamed files, as file systems without O_TMPFILE do.
void withoutUnnamedFiles()
{
    // The real open is captured, so every other flag combination still reaches it. O_TMPFILE is
    // tested as a whole mask because it shares a bit with O_DIRECTORY.
    platform::sys.open = [open = platform::sys.open](const char* path, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return open(path, flags, mode);
    };
}

// Takes /proc away, through which an unnamed file would be named.
void withoutProc()
{
    // Only access() is faked: any path under /proc/ reports ENOENT, and every other path goes to
    // the real call.
    platform::sys.access = [access = platform::sys.access](const char* path, int mode) {
        if (std::string(path).starts_with("/proc/")) {
            errno = ENOENT;
            return -1;
        }
        return access(path, mode);
    };
}

// ---- Outputs, under either link rule -------------------------------------------------

class OutputFile : public testing::TestWithParam<Links>
{
protected:
    Links links() const { return GetParam(); }
    bool follows() const { return GetParam() == Links::follow; }
    platform::OutputTarget target(const std::string& path) const
    {
        return platform::OutputTarget(path, links());
    }
};

// Each TEST_P below runs twice, once per link rule, with LinksFollowed or LinksReplaced at the end
// of its name.
INSTANTIATE_TEST_SUITE_P(LinkRules, OutputFile, testing::Values(Links::follow, Links::replace),
                         [](const testing::TestParamInfo<Links>& info) {
                             return info.param == Links::follow ? "LinksFollowed" : "LinksReplaced";
                         });

TEST_P(OutputFile, ANewFileAppearsOnlyOnCommitWithTheModeOfANewFile)
{
    TempDir dir;
    const std::string path = dir.file("out.bin");
    {
        platform::OutputFile out(target(path));
        out.write("abc", 3);
        EXPECT_FALSE(exists(path));
        // Before commit, listFolder finds no name in the folder at all, so nothing is visible
        // while the bytes are being written.
        EXPECT_TRUE(listFolder(dir.path()).empty());
        out.commit();
    }
    EXPECT_EQ(readFile(path), "abc");
    EXPECT_EQ(listFolder(dir.path()), (Names{"out.bin"}));
    // A new file gets 0666 less the umask, not some mode of its own choosing.
    EXPECT_EQ(modeOf(path), newFileMode());
}

TEST_P(OutputFile, AnExistingFileKeepsItsContentUntilCommitAndItsModeAfter)
{
    TempDir dir;
    const std::string path = dir.file("out.bin");
    // 0640 differs from the usual new-file mode, so finding it after the commit shows the old mode
    // was carried over.
    writeFile(path, "old");
    ::chmod(path.c_str(), 0640);
    {
        platform::OutputFile out(target(path));
        out.write("new!", 4);
        EXPECT_EQ(readFile(path), "old");
    } // no commit: nothing changes
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(listFolder(dir.path()), (Names{"out.bin"}));

    // Committed, the new bytes take the name, and no leftover name stands beside it.
    platform::OutputFile out(target(path));
    out.write("new!", 4);
    out.commit();
    EXPECT_EQ(readFile(path), "new!");
    EXPECT_EQ(listFolder(dir.path()), (Names{"out.bin"}));
    EXPECT_EQ(modeOf(path), 0640u);
}

TEST_P(OutputFile, AUsersOwnSetIdFileKeepsItsBitsWhenReplaced)
{
    // Written as a user without CAP_FSETID, whose writes clear the bits, to a file of
    // that user's own.
    for (const mode_t mode : {04755u, 02755u, 06750u}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string path = dir.file("out.bin");
        const std::string result = runUnprivileged([&] {
            writeFile(path, "old");
            if (::chmod(path.c_str(), mode) != 0)
                return std::string("chmod failed");
            const ino_t old = inodeOf(path);
            const std::string failure = failureOf([&] {
                platform::OutputFile out(target(path));
                out.write(std::string(100'000, 'n').data(), 100'000);
                out.commit();
            });
            // The inode tells a replaced file from one written in place: a different inode means a
            // new file now holds the name.
            return failure + (inodeOf(path) == old ? " in place" : " replaced");
        });
        EXPECT_EQ(result, "(no failure) replaced");
        // The file was replaced, yet the set-ID bits are back, so they were given to the new file
        // after its last write.
        EXPECT_EQ(modeOf(path), mode);
        EXPECT_EQ(describeTree(dir.path()), (Tree{{"out.bin", std::string(100'000, 'n')}}));
    }
}

TEST_P(OutputFile, WhatStandsAtTheNameStaysWhatItIs)
{
    // The result: whether an existence test finds the name (the joiner's question),
    // then the write's failure.
    const std::string written = "exists|(no failure)";
    const std::string ioError40 = "exists|I/O ｴﾗｰ (40)";
    // The flag each NameCase takes, written as nobody or !nobody so the rows read plainly.
    const bool nobody = true;
    const bool follow = follows();
    // kept: the name still has its old inode, whether written in place or left alone; replaced: a
    // new file took the name.
    const auto kept = NameCase::kept, replaced = NameCase::replaced;
    const std::vector<NameCase> cases = {
        {"no file yet",
         [](auto&) { return true; },
         !nobody,
         "absent|(no failure)",
         {{"out", "new"}},
         NameCase::none},
        {"a regular file",
         [](auto& d) { return writeFile(d.file("out"), "old"), true; },
         !nobody,
         written,
         {{"out", "new"}},
         replaced},
        {"a file with a second hard link: written in place",
         [](auto& d) {
             writeFile(d.file("out"), "old");
             // With a second hard link, replacing would split the two names apart, so the file is
             // written through and both names read new.
             return ::link(d.file("out").c_str(), d.file("hard").c_str()) == 0;
         },
         !nobody,
         written,
         {{"out", "new"}, {"hard", "new"}},
         kept},
        {"a link to a file elsewhere",
         [](auto& d) {
             ::mkdir(d.file("elsewhere").c_str(), 0755);
             writeFile(d.file("elsewhere/real"), "old");
             // Followed, the link stays and its target gets the bytes. Replaced, the link gives
             // way to a regular file and the target keeps old.
             return ::symlink("elsewhere/real", d.file("out").c_str()) == 0;
         },
         !nobody, written,
         follow ? Tree{{"out", "-> elsewhere/real"},
                       {"elsewhere", "<folder>"},
                       {"elsewhere/real", "new"}}
                : Tree{{"out", "new"}, {"elsewhere", "<folder>"}, {"elsewhere/real", "old"}},
         follow ? kept : replaced},
        {"a dangling link",
         [](auto& d) { return ::symlink("missing", d.file("out").c_str()) == 0; },
         !nobody,
         follow ? "exists|ﾌｧｲﾙが見つかりません" : written,
         {{"out", follow ? "-> missing" : "new"}},
         follow ? kept : replaced},
        {"a link loop",
         [](auto& d) {
             // Followed, resolving the loop fails and both links stay. Replaced, out becomes a
             // file, and loop is left pointing at it.
             return ::symlink("loop", d.file("out").c_str()) == 0 &&
                    ::symlink("out", d.file("loop").c_str()) == 0;
         },
         !nobody,
         follow ? ioError40 : written,
         {{"out", follow ? "-> loop" : "new"}, {"loop", "-> out"}},
         follow ? kept : replaced},
        {"a FIFO without a reader",
         [](auto& d) { return makeFifo(d.file("out")), true; },
         !nobody,
         follow ? "exists|I/O ｴﾗｰ (6)" : "exists|" + accessDenied,
         {{"out", "<fifo>"}},
         kept},
        {"a device node",
         [](auto& d) { return makeCharDevice(d.file("out"), 1, 3); },
         !nobody,
         follow ? written : "exists|" + accessDenied,
         {{"out", "<char 1:3>"}},
         kept},
        {"a socket",
         [](auto& d) { return makeSocket(d.file("out")), true; },
         !nobody,
         "exists|" + accessDenied,
         {{"out", "<socket>"}},
         kept},
        {"a folder",
         [](auto& d) { return ::mkdir(d.file("out").c_str(), 0755) == 0; },
         !nobody,
         "absent|" + accessDenied,
         {{"out", "<folder>"}},
         kept},
        {"a writable file in a folder the user may not write: written in place",
         [](auto& d) {
             writeFile(d.file("out"), "old");
             // The file is writable by everyone, but the folder is not writable by the other user,
             // so no new name can be made beside it and the file must be written in place.
             return ::chmod(d.file("out").c_str(), 0666) == 0 &&
                    ::chmod(d.path().c_str(), 0755) == 0;
         },
         nobody,
         written,
         {{"out", "new"}},
         kept},
        {"another user's writable file in a sticky folder: written in place",
         [](auto& d) {
             writeFile(d.file("out"), "old");
             // In a sticky folder, a user may not rename over a file owned by someone else, so the
             // writable file is written in place.
             return ::chmod(d.file("out").c_str(), 0666) == 0 &&
                    ::chmod(d.path().c_str(), 01777) == 0;
         },
         nobody,
         written,
         {{"out", "new"}},
         kept},
        {"a file whose owner the user cannot give a new file: written in place",
         [](auto& d) {
             writeFile(d.file("out"), "old");
             // The folder's owner changes while the file's does not, so a replacement made by the
             // user could not carry the file's owner; the file is written in place.
             return ::chmod(d.file("out").c_str(), 0666) == 0 &&
                    ::chown(d.path().c_str(), 65534, 65534) == 0;
         },
         nobody,
         written,
         {{"out", "new"}},
         kept},
        {"a file the user may not write",
         [](auto& d) {
             writeFile(d.file("out"), "old");
             // Read-only to the other user, who is not its owner: the write is refused and old
             // stays.
             return ::chmod(d.file("out").c_str(), 0444) == 0;
         },
         nobody,
         "exists|" + accessDenied,
         {{"out", "old"}},
         kept},
    };
    checkNameCases(cases, "out", {{"in", "new"}}, [&](const TempDir& dir) {
        const std::string out = dir.file("out");
        // Whether FileExists finds the name is taken before the write, then joined with the
        // write's failure text, to match the exists| and absent| strings above.
        const std::string exists = platform::FileExists(out) ? "exists|" : "absent|";
        return exists + failureOf([&] { copyInto(out, links(), {dir.file("in")}); });
    });
}

TEST_P(OutputFile, ANewFileInAFolderTheUserMayNotWriteIsRefused)
{
    TempDir dir;
    ::mkdir(dir.file("closed").c_str(), 0755); // writable by its owner, root, only
    const Tree before = describeTree(dir.path());
    EXPECT_EQ(runUnprivileged([&] {
                  // Constructing the output alone must fail: the refusal comes when the output is
                  // opened, before any byte is written.
                  return failureOf(
                      [&] { platform::OutputFile out(target(dir.file("closed/new.bin"))); });
              }),
              accessDenied);
    // The refused open leaves no file behind, not even a hidden one.
    EXPECT_EQ(describeTree(dir.path()), before);
}

TEST_P(OutputFile, FailuresLeaveTheFolderAsItWas)
{
    using platform::sys;
    TempDir dir;
    writeFile(dir.file("out"), "old");
    writeFile(dir.file("in"), "abc");
    writeFile(dir.file("list"), "line 1\r\nline 2\r\n");
    ::mkdir(dir.file("folder").c_str(), 0755);
    // Every case is compared with this one snapshot, so each failure must undo everything it did
    // before the next case runs.
    const Tree before = describeTree(dir.path());
    const std::string out = dir.file("out");
    // A copy of `in`, or the lines of `list`, into `out`.
    const auto copy = [&] {
        copyInto(out, links(), {dir.file("in")});
    };
    const auto lines = [&] {
        writeLines(out, links(), dir.file("list"));
    };
    struct Case
    {
        const char* what;
        std::function<void()> fault;
        std::function<void()> write;
        std::string message;
    } cases[] = {
        {"a missing folder", [] {},
         [&] { platform::OutputFile file(target(dir.file("gone/out"))); }, "不正なﾌｧｲﾙ名です"},
        {"a folder", [] {}, [&] { platform::OutputFile file(target(dir.file("folder"))); },
         accessDenied},
        {"copy: disk full", [] { failCall(sys.copyFileRange, ENOSPC); }, copy, diskFull},
        {"copy: read error", [] { failCall(sys.copyFileRange, EIO); }, copy, "I/O ｴﾗｰ (5)"},
        {"buffer: disk full",
         [] {
             failCall(sys.copyFileRange, EXDEV, 1, everyTime);
             failCall(sys.write, ENOSPC);
         },
         copy, diskFull},
        {"buffer: nothing written",
         [] {
             failCall(sys.copyFileRange, EXDEV, 1, everyTime);
             // A write that returns 0 moves nothing. It is reported as a full disk, so the copy
             // does not retry forever.
             sys.write = [](int, const void*, size_t) -> ssize_t {
                 return 0;
             };
         },
         copy, diskFull},
        {"buffer: read error",
         [] {
             failCall(sys.copyFileRange, EXDEV, 1, everyTime);
             failCall(sys.read, EIO);
         },
         copy, "I/O ｴﾗｰ (5)"},
        {"lines: disk full", [] { failCall(sys.write, ENOSPC); }, lines, diskFull},
        {"lines: read error", [] { failCall(sys.read, EIO); }, lines, "I/O ｴﾗｰ (5)"},
        {"the rename", [] { failCall(sys.rename, EXDEV); }, lines, "I/O ｴﾗｰ (18)"},
        {"the flush", [] { failCall(sys.fsync, EIO); }, copy, "I/O ｴﾗｰ (5)"},
        // A close that fails has still closed the descriptor.
        {"the close",
         [] {
             sys.close = [](int fd) {
                 ::close(fd);
                 errno = EIO;
                 return -1;
             };
         },
         lines, "I/O ｴﾗｰ (5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The override puts every faked call back when the case ends, so faults do not carry over
        // from one case to the next.
        platform::SysCallsOverride restore;
        c.fault();
        EXPECT_EQ(failureOf(c.write), c.message);
        EXPECT_EQ(describeTree(dir.path()), before);
    }
}

TEST_P(OutputFile, AKillPartWayLeavesTheFolderAsItWas)
{
    TempDir dir;
    writeFile(dir.file("big"), pattern(9 * MiB, 6)); // two in-kernel copies
    std::string list;
    for (int i = 0; i < 20000; ++i)
        list += "line " + std::to_string(i) + "\r\n"; // several pieces of the writer's
    writeFile(dir.file("list"), list);
    const std::string out = dir.file("out");
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "replacing a file" : "a new file");
        if (existing)
            writeFile(out, "old");
        else
            ::unlink(out.c_str());
        const Tree before = describeTree(dir.path());
        const int copied = killedAt(platform::sys.copyFileRange, 2,
                                    [&] { copyInto(out, links(), {dir.file("big")}); });
        // The wait status must show death by SIGKILL, not a normal exit or a reported failure.
        EXPECT_TRUE(WIFSIGNALED(copied) && WTERMSIG(copied) == SIGKILL) << copied;
        // No cleanup ran in the killed process, so nothing may have been given a name before the
        // commit.
        EXPECT_EQ(describeTree(dir.path()), before);
        const int written =
            killedAt(platform::sys.write, 2, [&] { writeLines(out, links(), dir.file("list")); });
        EXPECT_TRUE(WIFSIGNALED(written) && WTERMSIG(written) == SIGKILL) << written;
        EXPECT_EQ(describeTree(dir.path()), before);
    }
}

TEST_P(OutputFile, AFailedUnlinkLeavesNothingEither)
{
    TempDir dir;
    writeFile(dir.file("in"), "abc");
    writeFile(dir.file("out"), "old");
    const Tree before = describeTree(dir.path());
    platform::SysCallsOverride restore;
    // unlink fails from here to the end of the test, so a name left behind could not be removed by
    // unlink; the tree must still match.
    failCall(platform::sys.unlink, EIO, 1, everyTime);
    {
        platform::SysCallsOverride fault;
        // The inner override adds a failing copy on top of the failing unlink, and takes it away
        // again at the closing brace.
        failCall(platform::sys.copyFileRange, ENOSPC);
        EXPECT_EQ(failureOf([&] { copyInto(dir.file("out"), links(), {dir.file("in")}); }),
                  diskFull);
    }
    Recorder stop;
    stop.allowed = 1;
    for (const char* output : {"out", "new"}) {
        SCOPED_TRACE(output);
        // A stopped copy returns false. For an existing output and for a new one alike, nothing
        // may be left behind.
        EXPECT_FALSE(copyInto(dir.file(output), links(), {dir.file("in")}, &stop));
    }
    EXPECT_EQ(describeTree(dir.path()), before);
}

TEST_P(OutputFile, WithoutUnnamedFilesAHiddenNameIsUsedAndRemoved)
{
    TempDir dir;
    writeFile(dir.file("in"), "abc");
    writeFile(dir.file("out"), "old");
    const Tree before = describeTree(dir.path());
    // At each copied report it lists the folder while the hidden file still exists, then returns
    // goOn to let the copy continue or stop it.
    struct Watcher : platform::CopyObserver
    {
        explicit Watcher(const TempDir& dir) : dir(dir) {}
        bool copied(std::uint64_t, std::uint64_t) override
        {
            seen = listFolder(dir.path());
            return goOn;
        }
        bool skipped(std::uint64_t, std::uint64_t) override { return goOn; }
        const TempDir& dir;
        bool goOn = false;
        std::set<std::string> seen;
    };
    const std::pair<const char*, void (*)()> environments[] = {
        {"no O_TMPFILE", withoutUnnamedFiles},
        {"no /proc to name an unnamed file through", withoutProc},
    };
    for (const auto& [what, takeAway] : environments) {
        SCOPED_TRACE(what);
        platform::SysCallsOverride restore;
        takeAway();
        // Stopped: the hidden file that stood beside the output is gone.
        Watcher stopped(dir);
        EXPECT_FALSE(copyInto(dir.file("out"), links(), {dir.file("in")}, &stopped));
        // Three names: in, out, and the hidden file beside out.
        ASSERT_EQ(stopped.seen.size(), 3u);
        EXPECT_EQ(stopped.seen.count("in") + stopped.seen.count("out"), 2u);
        EXPECT_TRUE(std::any_of(stopped.seen.begin(), stopped.seen.end(),
                                [](const std::string& name) { return name.starts_with(".out."); }));
        EXPECT_EQ(describeTree(dir.path()), before);
        // Completed: it has become the output, with the mode the old one had.
        ::chmod(dir.file("out").c_str(), 0640);
        Watcher completed(dir);
        completed.goOn = true;
        EXPECT_TRUE(copyInto(dir.file("out"), links(), {dir.file("in")}, &completed));
        EXPECT_EQ(describeTree(dir.path()), (Tree{{"in", "abc"}, {"out", "abc"}}));
        EXPECT_EQ(modeOf(dir.file("out")), 0640u);
        // A new file gets the mode of a new file, not the hidden file's private one.
        EXPECT_TRUE(copyInto(dir.file("new"), links(), {dir.file("in")}));
        EXPECT_EQ(modeOf(dir.file("new")), newFileMode());
        ::unlink(dir.file("new").c_str());
        // out is put back to old for the next environment.
        writeFile(dir.file("out"), "old");
    }
}

TEST(FileLayer, EachFailingCallIsReportedAndChangesNothing)
{
    TempDir dir;
    const std::string a = pattern(200 * 1024, 5);
    writeFile(dir.file("a"), a);
    // Its size reads 0: it is read through the buffer, not copied in the kernel.
    const std::string version = readFile("/proc/version");
    // Holes are seeked over, and a final hole is made by cutting the output to length.
    const std::string sparse = makeSparse(dir.file("sparse"), 1 << 20, {{4096, "data"}});
    const std::vector<std::string> inputs{dir.file("a"), "/proc/version", dir.file("sparse")};
    // Enough lines that the writer writes them in several pieces.
    std::string list, lines;
    // list and lines are built the same way: lines is what the writer must produce from list.
    for (int i = 0; i < 9000; ++i) {
        list += "line " + std::to_string(i) + "\r\n";
        lines += "line " + std::to_string(i) + "\r\n";
    }
    writeFile(dir.file("list"), list);
    // PLAVE's output is a link, followed, to an existing file; BRASKEL's an existing file.
    ASSERT_EQ(::symlink("real", dir.file("link").c_str()), 0);
    // The file has an attribute and a set-user-ID bit, and the folder's default ACL gives
    // a new file an ACL that the file lacks: each is read, given or taken away, the bit
    // given again after the last write.
    const std::string unsupported = attributesUnsupported(dir.path());
    Attributes attributes;
    if (unsupported.empty()) {
        attributes = {{"user.xdg.comment", "old"}};
        ASSERT_TRUE(setfacl({"-d", "-m", "u:65534:r", dir.path()}));
    } else {
        std::cout << "[ SKIPPED  ] failing the calls that give a new file attributes: the "
                     "test folder's file system: "
                  << unsupported << "\n";
    }
    // Puts real back to old, mode 04600, no ACL and the chosen attributes. It runs before the
    // snapshot and after each attempt.
    const auto reset = [&] {
        const std::string real = dir.file("real");
        writeFile(real, "old");
        ::chmod(real.c_str(), 04600);
        ::removexattr(real.c_str(), acl.c_str());
        setAttributes(real, attributes);
    };
    reset();
    const Tree before = describeTree(dir.path());
    const Names names = listFolder(dir.path());

    std::set<std::string> used;
    // Four runs: with and without unnamed files, each as a join through the link and as an index
    // written at real itself.
    for (const bool unnamedFiles : {true, false}) {
        for (const Links links : {Links::follow, Links::replace}) {
            const bool follow = links == Links::follow;
            SCOPED_TRACE(std::string(unnamedFiles ? "unnamed files" : "no unnamed files") +
                         (follow ? ", a join" : ", an index"));
            const std::string output = dir.file(follow ? "link" : "real");
            // Followed, the link's target real receives the three inputs joined together;
            // replaced, real receives the lines.
            const std::string whole = follow ? a + version + sparse : lines;
            const std::set<std::string> hit = forEachFailingCall(
                {ENOSPC, EIO, EACCES, EMFILE, EINTR},
                [&] {
                    platform::SysCallsOverride restore;
                    if (!unnamedFiles)
                        withoutUnnamedFiles();
                    return failureOf([&] {
                        if (follow)
                            copyInto(output, links, inputs);
                        else
                            writeLines(output, links, dir.file("list"));
                    });
                },
                [&](const std::string& message, int err) {
                    // Either the output is whole, or its failure shows and nothing changed.
                    if (message == "(no failure)") {
                        // On success, real holds everything and no extra name remains, not even a
                        // hidden one.
                        EXPECT_TRUE(readFile(dir.file("real")) == whole);
                        EXPECT_EQ(listFolder(dir.path()), names);
                    } else {
                        EXPECT_NE(err, EINTR) << "an interrupted call is made again";
                        // The message must be the layer's own for that errno, and it must name
                        // real, not the link or a hidden name.
                        EXPECT_EQ(message, messageFor(err, dir.file("real")));
                        EXPECT_EQ(describeTree(dir.path()), before);
                    }
                    // The set-user-ID bit and the attributes must survive both success and
                    // failure.
                    EXPECT_EQ(modeOf(dir.file("real")), 04600u);
                    EXPECT_EQ(attributesOf(dir.file("real")), attributes);
                    reset();
                });
            used.insert(hit.begin(), hit.end());
        }
    }
    // A hidden name is removed only after a failure or a stop. Where its removal fails
    // there is nothing more to do: the name stays, and the stop is all that is told.
    const std::set<std::string> hit = forEachFailingCall(
        {ENOSPC, EIO, EACCES, EMFILE, EINTR},
        [&] {
            platform::SysCallsOverride restore;
            withoutUnnamedFiles();
            Recorder stop;
            stop.allowed = 1;
            // Every run must end stopped whatever call fails; a fault must never turn a stop into
            // a completed copy.
            return copyInto(dir.file("link"), Links::follow, inputs, &stop) ? "(completed)"
                                                                            : "(stopped)";
        },
        [&](const std::string& result, int err) {
            EXPECT_EQ(result, "(stopped)");
            // As it was, or with the one hidden name whose removal failed.
            const Names left = listFolder(dir.path());
            if (left.size() > names.size()) {
                EXPECT_NE(err, EINTR) << "an interrupted call is made again";
                ASSERT_EQ(left.size(), names.size() + 1);
                const std::string hidden = *left.begin(); // a dot sorts first
                EXPECT_TRUE(hidden.starts_with(".real.")) << hidden;
                ::unlink(dir.file(hidden).c_str());
            }
            EXPECT_EQ(describeTree(dir.path()), before);
        },
        {"unlink"});
    used.insert(hit.begin(), hit.end());
    // A folder read: all its names, or none when it cannot be read; the failed close of a
    // folder that was read whole loses nothing.
    const auto hitReading = forEachFailingCall(
        {ENOSPC, EIO, EACCES, EMFILE, EINTR},
        [&] {
            const auto read = platform::namesInFolder(dir.path());
            if (!read)
                return std::string("(cannot be read)");
            const Names names(read->begin(), read->end());
            // (some) would mean a read cut the list short without reporting it.
            return std::string(names == listFolder(dir.path()) ? "(all)" : "(some)");
        },
        [&](const std::string& result, int err) {
            if (result != "(all)") {
                EXPECT_EQ(result, "(cannot be read)");
                EXPECT_NE(err, EINTR) << "an interrupted call is made again";
            }
        },
        {"opendir", "readdir", "closedir"});
    used.insert(hitReading.begin(), hitReading.end());
    // A copy that hands its bytes to a tap before it writes them: what it handed over is
    // what it wrote, or its failure shows and nothing changed.
    const auto hitHandingOver = forEachFailingCall(
        {ENOSPC, EIO, EACCES, EMFILE, EINTR},
        [&] {
            HandOver handOver;
            const std::string failure = failureOf(
                [&] { copyInto(dir.file("link"), Links::follow, inputs, nullptr, &handOver); });
            // Success is checked beyond the message: the tap must have seen, in its lent buffer,
            // exactly the bytes now in real.
            if (failure == "(no failure)" &&
                (!handOver.inLentBuffer || handOver.seen != readFile(dir.file("real"))))
                return std::string("(other bytes handed over)");
            return failure;
        },
        [&](const std::string& message, int err) {
            if (message == "(no failure)") {
                EXPECT_TRUE(readFile(dir.file("real")) == a + version + sparse);
            } else {
                EXPECT_NE(err, EINTR) << "an interrupted call is made again";
                EXPECT_EQ(message, messageFor(err, dir.file("real")));
                EXPECT_EQ(describeTree(dir.path()), before);
            }
            reset();
        },
        {"read", "write", "lseek", "ftruncate"});
    used.insert(hitHandingOver.begin(), hitHandingOver.end());
    // The sweep has made every call of the file layer fail somewhere.
    std::set<std::string> every;
    for (const Fault& fault : everyCall())
        every.insert(fault.call);
    // On a file system without extended attributes, the three attribute calls are never made, so
    // they are dropped from the expected set.
    if (!unsupported.empty())
        for (const char* call : {"fgetxattr", "fsetxattr", "fremovexattr"})
            every.erase(call);
    // used is the union of every sweep's failing calls; its equality with everyCall() shows that
    // every call of the layer was failed somewhere.
    EXPECT_EQ(used, every);
}

TEST(OutputFile, AFifoWithAReaderIsWrittenInto)
{
    TempDir dir;
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("b"), "12345");
    makeFifo(dir.file("out"));
    const HangGuard guard(30);
    // The reader is there before the copy; what it writes fits the pipe's buffer.
    const int reader = ::open(dir.file("out").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(copyInto(dir.file("out"), Links::follow, {dir.file("a"), dir.file("b")}));
    char buffer[64];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    // A read that fails returns -1, which is clamped to a size of 0, so the string check fails
    // instead of building a string from a negative length.
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "abc12345");
    EXPECT_EQ(describeTree(dir.path()), (Tree{{"a", "abc"}, {"b", "12345"}, {"out", "<fifo>"}}));
}

// ---- What a replaced output keeps --------------------------------------------------

// Attributes a browser and a file manager give a file.
const Attributes desktopAttributes = {
    {"user.xdg.origin.url", "https://example.org/disk.img"},
    {"user.xdg.tags", "backup,2026"},
    {"user.xdg.comment", "ﾊﾞｯｸｱｯﾌﾟ"},
};

// What another user may do with the file at `path`.
std::string whatNobodyMayDo(const std::string& path)
{
    return runUnprivileged([&] {
        // Each access check runs as the unprivileged user, so ACL entries for that user count. The
        // result is one of readwrite, read-, -write or --.
        return std::string(::access(path.c_str(), R_OK) == 0 ? "read" : "-") +
               (::access(path.c_str(), W_OK) == 0 ? "write" : "-");
    });
}

TEST(FileAttributes, AReplacedFileKeepsExactlyTheOldOnes)
{
    using platform::sys;
    {
        TempDir probe;
        if (const std::string reason = attributesUnsupported(probe.path()); !reason.empty())
            GTEST_SKIP() << "the test folder's file system: " << reason;
    }
    const std::string done = "(no failure)";
    const bool nobody = true;
    const auto kept = NameCase::kept, replaced = NameCase::replaced;
    // Each makes "out", with attributes, in a folder that holds "in".
    const auto withAcl = [](const TempDir& d) {
        const std::string out = d.file("out");
        writeFile(out, "old");
        return ::chmod(out.c_str(), 0600) == 0 && setfacl({"-m", "u:65534:r", out}) &&
               setAttributes(out, desktopAttributes);
    };
    // A folder whose default ACL lets another user write new files, and an output
    // without an ACL in it.
    const auto underDefaultAcl = [](const TempDir& d) {
        const std::string out = d.file("out");
        if (!setfacl({"-d", "-m", "u:65534:rw", d.path()}))
            return false;
        writeFile(out, "old");
        // EXPECT, not ASSERT: an ASSERT cannot stand in a lambda that returns bool.
        EXPECT_TRUE(attributesOf(out).contains(acl)) << "the folder gives a new file its ACL";
        return setfacl({"-b", out}) && setAttributes(out, desktopAttributes);
    };
    // What the file has afterwards: the old file's attributes, none, or those but one.
    const auto same = [](Attributes old) {
        return old;
    };
    const auto none = [](Attributes) {
        return Attributes{};
    };
    const auto without = [](const std::string& name) {
        return [name](Attributes old) {
            old.erase(name);
            return old;
        };
    };
    struct Case
    {
        const char* what;
        std::function<bool(const TempDir&)> make; // false: this user may not
        std::function<void()> fault;
        bool asNobody; // run by the unprivileged user
        std::string result;
        NameCase::Inode inode;
        std::function<Attributes(Attributes)> attributes;
    } cases[] = {
        {"an ACL that lets another user read", withAcl, {}, !nobody, done, replaced, same},
        {"a browser's and a file manager's attributes",
         [](auto& d) {
             writeFile(d.file("out"), "old");
             return setAttributes(d.file("out"), desktopAttributes);
         },
         {},
         !nobody,
         done,
         replaced,
         same},
        {"an unprivileged user's file, joined by its owner",
         [](auto& d) {
             const std::string out = d.file("out");
             writeFile(out, "old");
             return ::chown(out.c_str(), 65534, 65534) == 0 && ::chmod(out.c_str(), 0640) == 0 &&
                    setfacl({"-m", "u:1:r", out}) && setAttributes(out, desktopAttributes);
         },
         {},
         nobody,
         done,
         replaced,
         same},
        {"a folder with a default ACL over an output without one",
         underDefaultAcl,
         {},
         !nobody,
         done,
         replaced,
         same},
        {"an attribute that cannot be set: written in place", withAcl,
         [] { failCall(sys.fsetxattr, EPERM); }, !nobody, done, kept, same},
        {"an ACL from the folder that cannot be taken away: written in place", underDefaultAcl,
         [] { failCall(sys.fremovexattr, EPERM); }, !nobody, done, kept, same},
        {"a capability its unprivileged owner cannot give: written in place, where the write "
         "drops it",
         [](auto& d) {
             const std::string out = d.file("out");
             // CAP_NET_BIND_SERVICE, permitted and effective.
             const std::string capability =
                 std::string("\x01\0\0\x02\0\x04\0\0", 8) + std::string(12, '\0');
             writeFile(out, "old");
             return ::chown(out.c_str(), 65534, 65534) == 0 && ::chmod(out.c_str(), 0644) == 0 &&
                    setAttributes(out, desktopAttributes) &&
                    setAttributes(out, {{"security.capability", capability}});
         },
         {},
         nobody,
         done,
         kept,
         without("security.capability")},
        {"attributes its owner may not read: written in place",
         [](auto& d) {
             const std::string out = d.file("out");
             writeFile(out, "old");
             return setAttributes(out, desktopAttributes) &&
                    ::chown(out.c_str(), 65534, 65534) == 0 && ::chmod(out.c_str(), 0200) == 0;
         },
         {},
         nobody,
         done,
         kept,
         same},
        {"a full disk when an attribute is set: nothing changes, rather than a cut file", withAcl,
         [] { failCall(sys.fsetxattr, ENOSPC); }, !nobody, diskFull, kept, same},
        {"a file system that cannot list attributes: replaced, with none", withAcl,
         [] { failCall(sys.flistxattr, ENOTSUP, 1, everyTime); }, !nobody, done, replaced, none},
        {"a failure part-way: nothing changes", withAcl,
         [] {
             failCall(sys.copyFileRange, ENOSPC, 1, everyTime);
             failCall(sys.write, ENOSPC, 1, everyTime);
         },
         !nobody, diskFull, kept, same},
    };
    for (const Case& c : cases) {
        // A join writes a link's target, an index the name itself; either has the same
        // bytes here.
        for (const Links links : {Links::follow, Links::replace}) {
            SCOPED_TRACE(std::string(c.what) +
                         (links == Links::follow ? ", a join" : ", an index"));
            TempDir dir;
            const std::string out = dir.file("out");
            writeFile(dir.file("in"), "new\r\n");
            // A case the current user may not set up is skipped with a note, not failed.
            if (!c.make(dir)) {
                std::cout << "[ SKIPPED  ] " << c.what << ": cannot be made as this user\n";
                continue;
            }
            struct stat before, after;
            ASSERT_EQ(::stat(out.c_str(), &before), 0);
            const Attributes old = attributesOf(out);
            // Without any attributes, the case would not test keeping them.
            ASSERT_FALSE(old.empty());
            // What the unprivileged user may do before the write, compared afterwards, so the
            // ACL's effect is checked and not only its bytes.
            const std::string mayDo = whatNobodyMayDo(out);
            const auto attempt = [&] {
                platform::SysCallsOverride restore;
                if (c.fault)
                    c.fault();
                return failureOf([&] {
                    if (links == Links::follow)
                        copyInto(out, links, {dir.file("in")});
                    else
                        writeLines(out, links, dir.file("in"));
                });
            };
            // The attempt runs as the unprivileged user where the case says so; either way it
            // returns the failure text.
            EXPECT_EQ(c.asNobody ? runUnprivileged(attempt) : attempt(), c.result);
            EXPECT_EQ(describeTree(dir.path()),
                      (Tree{{"in", "new\r\n"}, {"out", c.result == done ? "new\r\n" : "old"}}));
            ASSERT_EQ(::stat(out.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino == before.st_ino, c.inode == kept);
            // Mode, owner and group must stay the same, whether the file was replaced or written
            // in place.
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            const Attributes expected = c.attributes(old);
            EXPECT_EQ(attributesOf(out), expected);
            // Access is compared only where every old attribute is expected back, since a dropped
            // attribute could change it.
            if (expected == old) {
                EXPECT_EQ(whatNobodyMayDo(out), mayDo);
            }
        }
    }
}

} // namespace
