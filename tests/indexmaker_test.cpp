// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "indexmaker/Unit1.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/SysCalls.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

namespace {

std::string spaces(size_t n)
{
    return std::string(n, ' ');
}

// One index record: the title padded to 48 bytes, the start line and the counts.
std::string record(const std::string& title, const std::string& fields)
{
    // The fields string arrives with its start line and counts already joined by " | $". With one
    // start line and one count it is 20 bytes, so the record is 48 + 3 + 20 + 2 = 73 bytes, the
    // size the tests check as 2 * 73. Titles passed here are at most 48 bytes.
    return title + spaces(48 - title.size()) + "| $" + fields + "\r\n";
}

// Lets a table row or the memory-limit child choose at run time which of the two scanners reads
// the list.
enum class Mode { HeaderMarked, QuotedTitle };

void scan(Mode mode, const std::string& path)
{
    if (mode == Mode::HeaderMarked)
        ScanHeaderMarkedList(path);
    else
        ScanQuotedTitleList(path);
}

// Writes `list` as a code list, scans it and returns the index's bytes.
std::string indexOf(Mode mode, const std::string& list)
{
    // Each call gets a fresh folder, so an index left by an earlier case can never be read back as
    // this one's.
    TempDir dir;
    writeFile(dir.file("codes.txt"), list);
    scan(mode, dir.file("codes.txt"));
    // Only the list and the index may remain, so a temporary file left behind by the writer fails
    // the case.
    EXPECT_EQ(listFolder(dir.path()), (std::set<std::string>{"TALVERON.TXT", "codes.txt"}));
    return readFile(dir.file("TALVERON.TXT"));
}

// ---- Index path and title field ----------------------------------------------------

TEST(IndexPath, FolderPartOfALinuxPath)
{
    // The index goes into the folder part of the path, everything up to and including the last
    // '/'. A path with no '/' gives the bare name, and backslash and colon are ordinary bytes on
    // this side.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/user/codes/list.txt", "/home/user/codes/TALVERON.TXT"},
        {"/list.txt", "/TALVERON.TXT"},
        {"/a/b.dir/list", "/a/b.dir/TALVERON.TXT"},
        {"/a\\b/C:list.txt", "/a\\b/TALVERON.TXT"}, // backslash and colon are ordinary
        {"list.txt", "TALVERON.TXT"},
    };
    for (const auto& [path, index] : cases)
        EXPECT_EQ(IndexPath(path), index) << path;
}

TEST(IndexPath, TheWindowsWalk)
{
    // WindowsIndexPath keeps the folder part with its final backslash and adds one more, so "C:\\"
    // becomes "C:\\\\". A drive with no backslash gets one, and a bare name gets a leading one.
    // The last two cases show that a backslash which is the second byte of a double-byte character
    // does not end a folder name.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Codes\\list.txt", "C:\\Codes\\TALVERON.TXT"},
        {"C:\\list.txt", "C:\\\\TALVERON.TXT"},
        {"\\\\server\\share\\list.txt", "\\\\server\\share\\TALVERON.TXT"},
        {"C:list.txt", "C:\\TALVERON.TXT"},
        {"list.txt", "\\TALVERON.TXT"},
        {"\\list.txt", "\\\\TALVERON.TXT"},
        // 0x95 0x5C is one Shift-JIS character whose second byte is a backslash.
        {"C:\\\x95\x5C\\list.txt", "C:\\\x95\x5C\\TALVERON.TXT"},
        {"C:\\\x95\x5C", "C:\\\\TALVERON.TXT"},
    };
    for (const auto& [path, index] : cases)
        EXPECT_EQ(WindowsIndexPath(path), index) << path;
}

TEST(TitleField, CutAtTheSecondMarkerAndPaddedTo48Bytes)
{
    // Longer than the 48-byte field, so its expected field is its first 48 bytes.
    const std::string title60(60, 't');
    // In the first pair "Infinite Money" is the 14 bytes between the markers, padded with 34
    // spaces to 48. Without a second marker the whole field is blank. The marker is only looked
    // for in the first 256 bytes, so the 300-byte title gives blanks too.
    const std::pair<std::string, std::string> cases[] = {
        {"#Infinite Money#Ver.1", "Infinite Money" + spaces(34)},
        {"#Infinite Money", spaces(48)},
        {"##", spaces(48)},
        {"#", spaces(48)},
        {"#" + std::string(300, 'x') + "#", spaces(48)},
        {"#" + title60 + "#", title60.substr(0, 48)},
        {"#" + std::string(48, 'a') + "#", std::string(48, 'a')},
        {"#" + std::string(47, 'a') + "#", std::string(47, 'a') + " "},
        {"#" + std::string(49, 'a') + "#", std::string(48, 'a')},
        // The second marker as byte 256 is found, as byte 257 it is not.
        {"#" + std::string(254, 'a') + "#", std::string(48, 'a')},
        {"#" + std::string(255, 'a') + "#", spaces(48)},
        // Byte 48 begins a double-byte character: only that byte stays.
        {"#" + std::string(47, 'a') + "\x82\xa0#", std::string(47, 'a') + "\x82"},
        {std::string("#A\0\tB#", 6), std::string("A\0\tB", 4) + spaces(44)},
    };
    // The field is cut by bytes, not characters, and NUL or tab bytes inside the title are kept as
    // they stand.
    for (const auto& [line, field] : cases)
        EXPECT_EQ(TitleField(line, '#'), field) << line;
    // The marker is a parameter: with '"', text after the closing quote is dropped, and a '#'
    // between the quotes is ordinary text.
    EXPECT_EQ(TitleField("\"Max Money\"x", '"'), "Max Money" + spaces(39));
    EXPECT_EQ(TitleField("\"Max#Money\"", '"'), "Max#Money" + spaces(39));
}

// ---- The two scanners --------------------------------------------------------------

TEST(ScanHeaderMarkedList, ExampleList)
{
    const std::string list = "[Game]\r\n#Infinite HP#\r\na code line\r\n#Max Money#Ver.2\r\n"
                             "a code line\r\na code line\r\n";
    const std::string expected =
        record("Infinite HP", "00000002 | $00000002") + record("Max Money", "00000004 | $00000002");
    EXPECT_EQ(indexOf(Mode::HeaderMarked, list), expected);
    // Two records, each with one start line and one count, at 73 bytes apiece.
    EXPECT_EQ(expected.size(), 2 * 73u);
}

TEST(ScanQuotedTitleList, ExampleListAndARepeatedEnd)
{
    const std::string list = "\"Infinite HP\"\r\na code line\r\n.end\r\n\r\n\"Max Money\"\r\n"
                             "a code line\r\n\"not a header\"\r\n.end\r\n";
    const std::string expected =
        record("Infinite HP", "00000001 | $00000003") + record("Max Money", "00000005 | $00000004");
    EXPECT_EQ(indexOf(Mode::QuotedTitle, list), expected);

    const std::string longer = record("Max Money", "00000005 | $00000004 | $00000005");
    EXPECT_EQ(longer.size(), 85u);
    // The earlier records stay in front; the second ".end" adds a record and replaces none.
    EXPECT_EQ(indexOf(Mode::QuotedTitle, list + ".end\r\n"), expected + longer);
}

TEST(Scanners, Edges)
{
    // Each row names the layout, the bytes of the list and the exact index expected. "" means the
    // index is written with no bytes, since indexOf still expects TALVERON.TXT to exist.
    struct Case
    {
        const char* what;
        Mode mode;
        std::string list;
        std::string index;
    } cases[] = {
        {"one header only", Mode::HeaderMarked, "#Solo#\r\n",
         record("Solo", "00000001 | $00000000")},
        {"no header line", Mode::HeaderMarked, "abc\r\n def\r\n", ""},
        {"empty list", Mode::HeaderMarked, "", ""},
        {"header on the last line", Mode::HeaderMarked, "x\r\n#A#\r\n#B#",
         record("A", "00000002 | $00000001") + record("B", "00000003 | $00000000")},
        {"LF line ends make one line", Mode::HeaderMarked, "#A#\nx\n#B#\n",
         record("A", "00000001 | $00000000")},
        {"marker not at the first byte", Mode::HeaderMarked, " #A#\r\n\t#B#\r\n", ""},
        {"no second marker", Mode::HeaderMarked, "#Open\r\nx\r\n",
         record("", "00000001 | $00000001")},
        {"lone CR and CR LF", Mode::HeaderMarked, "#A#\rx\r\n\r\n#B#\r",
         record("A", "00000001 | $00000003") + record("B", "00000004 | $00000000")},
        {"Ctrl-Z ends the list", Mode::HeaderMarked, "#A#\r\nx\x1a\r\n#B#\r\n",
         record("A", "00000001 | $00000001")},
        {"NUL and Shift-JIS bytes pass", Mode::HeaderMarked,
         std::string("#\x83\x51\x81\x5b\x83\x80\0#\r\n", 11),
         record(std::string("\x83\x51\x81\x5b\x83\x80\0", 7), "00000001 | $00000000")},
        {"entry without .end", Mode::QuotedTitle, "\"A\"\r\n.end\r\n\"B\"\r\nx\r\n",
         record("A", "00000001 | $00000002")},
        {"no .end at all", Mode::QuotedTitle, "\"A\"\r\nx\r\n\"B\"\r\n", ""},
        {".end before any entry", Mode::QuotedTitle, ".end\r\n\"A\"\r\n.end\r\n",
         record("A", "00000002 | $00000002")},
        {"title beginning .end", Mode::QuotedTitle, "\".endless\"\r\nx\r\n.end\r\n",
         record(".endless", "00000001 | $00000001") +
             record(".endless", "00000001 | $00000001 | $00000003")},
        {".END and a blank before .end end nothing", Mode::QuotedTitle,
         "\"A\"\r\n.END\r\n .end\r\n.endx\r\n", record("A", "00000001 | $00000004")},
        {"no second quote", Mode::QuotedTitle, "\"Open\r\n.end\r\n",
         record("", "00000001 | $00000002")},
        {"LF line ends make one line", Mode::QuotedTitle, "\"A\"\n.end\n", ""},
    };
    for (const Case& c : cases) {
        // The rows fix these rules. A lone CR ends a line as CR LF does, but a lone LF does not.
        // Ctrl-Z ends the list. A marker counts only as the first byte. ".end" is a case-sensitive
        // prefix at byte 0, so ".endx" and a title ".endless" end an entry while ".END" and "
        // .end" do not. An entry never closed writes nothing.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(indexOf(c.mode, c.list), c.index);
    }
}

TEST(Scanners, AMegabyteLineCountsAsOneLine)
{
    const std::string big(3 << 20, 'x');
    EXPECT_EQ(indexOf(Mode::HeaderMarked, "#A#\r\n" + big + "\r\n#B#\r\nx\r\n"),
              record("A", "00000001 | $00000002") + record("B", "00000003 | $00000001"));
}

// Appends `bytes` to the file at `path`, and before them a hole of `zeros` NUL bytes
// that takes no room on disk.
void appendAfterHole(const std::string& path, size_t zeros, const std::string& bytes)
{
    // Reading the current size first makes the hole start exactly where the file now ends.
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Growing the file with truncate fills the new range with zero bytes without writing them, so
    // a 64 MiB line costs neither time nor disk space.
    ASSERT_EQ(::truncate(path.c_str(), st.st_size + static_cast<off_t>(zeros)), 0);
    // Opened in append mode after the truncate, so the bytes land after the hole.
    FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close is checked before the write's result, so the stream is closed even when the write
    // came up short.
    ASSERT_EQ(std::fclose(f), 0);
    ASSERT_TRUE(written);
}

TEST(Scanners, LinesFarLongerThanTheReadersBufferFitASmallMemoryLimit)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow "
                    "memory, so no limit of the address space can be set";
#endif
    // Lines of 64 MiB, scanned in a child whose address space may grow by 16 MiB only.
    const size_t longLine = 64 << 20;
    // The child's limit is the parent's current size plus this 16 MiB, a quarter of one long line.
    // A scanner that held a whole line in memory cannot fit.
    const size_t headroom = 16 << 20;
    struct Case
    {
        Mode mode;
        std::string head, middle, tail;
        std::string index;
    } cases[] = {
        // The second marker lies past byte 256 of the long header line.
        {Mode::HeaderMarked, "#A#\r\n#", "#Z#\r\n#C#\r\nx\r\n", "",
         record("A", "00000001 | $00000001") + record("", "00000002 | $00000001") +
             record("C", "00000003 | $00000001")},
        // A long ordinary line, then a long ".end" line that a Ctrl-Z cuts.
        {Mode::QuotedTitle, "\"A\"\r\n\"", "\r\n.end", "\x1a.end\r\n",
         record("A", "00000001 | $00000003")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        TempDir dir;
        const std::string list = dir.file("codes.txt");
        writeFile(list, c.head);
        appendAfterHole(list, longLine, c.middle);
        if (!c.tail.empty())
            appendAfterHole(list, longLine, c.tail);

        // The first number in /proc/self/statm is the process's whole virtual size in pages, the
        // size the forked child starts from.
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0;
        statm >> pages;
        ASSERT_GT(pages, 0u);
        // For example, 50000 pages of 4096 bytes give 204800000 + 16777216 = 221577216 bytes.
        const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
        // The limit is set in a child, so this test process keeps its own address space.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(60); // a child that hangs dies and fails the test
            // Soft and hard limit are both set, so the scan cannot raise the limit again.
            const rlimit as{limit, limit};
            // Distinct exit codes let the parent tell a limit that could not be set (2), memory
            // that ran out (3) and any other exception (4).
            if (::setrlimit(RLIMIT_AS, &as) != 0)
                ::_exit(2);
            try {
                scan(c.mode, list);
            } catch (const std::bad_alloc&) {
                ::_exit(3);
            } catch (...) {
                ::_exit(4);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Only a normal exit with 0 passes. The alarm's signal or any of the codes above shows in
        // the printed wait status.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        // The child wrote the index into the shared folder before exiting, so the parent reads it
        // from there.
        EXPECT_EQ(readFile(dir.file("TALVERON.TXT")), c.index);
        EXPECT_EQ(listFolder(dir.path()), (std::set<std::string>{"TALVERON.TXT", "codes.txt"}));
    }
}

TEST(Scanners, ScanningTwiceGivesTheSameIndex)
{
    TempDir dir;
    writeFile(dir.file("codes.txt"), "#A#\r\nx\r\n#B#\r\n");
    ScanHeaderMarkedList(dir.file("codes.txt"));
    const std::string first = readFile(dir.file("TALVERON.TXT"));
    // A second scan beside an index it wrote itself must give the same 146 bytes, not append to
    // them.
    ScanHeaderMarkedList(dir.file("codes.txt"));
    EXPECT_EQ(readFile(dir.file("TALVERON.TXT")), first);
    EXPECT_EQ(first.size(), 2 * 73u);
}

TEST(Scanners, TellTheIndexPathBeforeAnythingIsWrittenAndReturnIt)
{
    TempDir dir;
    const std::string list = dir.file("codes.txt"), index = dir.file("TALVERON.TXT");
    writeFile(list, "#A#\r\n\"B\"\r\n.end\r\n");
    // Both scanners take the list, a callback told the index path, and the policy for a list
    // without entries, and both are checked the same way.
    for (const auto scanner : {ScanHeaderMarkedList, ScanQuotedTitleList}) {
        writeFile(index, "earlier index\r\n");
        std::vector<std::string> told;
        // The callback records each path it is told and then throws, so the scan must stop before
        // it touches the folder.
        const auto refuse = [&](const std::string& path) {
            told.push_back(path);
            throw platform::Exception("refused");
        };
        // failureOf returns the message of what was thrown, here the callback's own.
        EXPECT_EQ(failureOf([&] { scanner(list, refuse, NoEntries::emptyIndex); }), "refused");
        EXPECT_EQ(told, std::vector<std::string>{index});
        // The earlier index is unchanged, which shows the callback ran before any write.
        EXPECT_EQ(describeTree(dir.path()),
                  (Tree{{"TALVERON.TXT", "earlier index\r\n"}, {"codes.txt", readFile(list)}}));

        // This callback does not throw. It checks that, at the moment it is told, the folder still
        // holds only the list and the earlier index.
        const ScanResult scan = scanner(
            list,
            [&](const std::string& path) {
                told.push_back(path);
                EXPECT_EQ(describeTree(dir.path()), (Tree{{"TALVERON.TXT", "earlier index\r\n"},
                                                          {"codes.txt", readFile(list)}}));
            },
            NoEntries::emptyIndex);
        EXPECT_EQ(told, (std::vector<std::string>{index, index}));
        // The returned ScanResult names the same path the callback was told.
        EXPECT_EQ(scan.indexPath, index);
        EXPECT_FALSE(scan.lfWithoutCR);
        EXPECT_NE(readFile(index), "earlier index\r\n");

        // A list that cannot be opened is refused before anyone is told.
        EXPECT_EQ(failureOf([&] { scanner(dir.file("gone.txt"), refuse, NoEntries::emptyIndex); }),
                  "ﾌｧｲﾙが見つかりません");
        // Opening the list fails before the callback is reached, so the count of paths told stays
        // at 2.
        EXPECT_EQ(told.size(), 2u);
    }

    // With LF-only line ends the list is one line, which the result flags with lfWithoutCR. No
    // entry is found, and since no index stands beside the list the index is written empty.
    writeFile(list, "\"A\"\n.end\n");
    ::unlink(index.c_str());
    const ScanResult lf = ScanQuotedTitleList(list);
    EXPECT_TRUE(lf.lfWithoutCR);
    EXPECT_EQ(readFile(index), "");
}

// ---- Failures leave the folder exactly as it was ---------------------------------------

// A folder with a code list and an earlier index.
struct Folder
{
    // Declared first, so it is built before `list` and `index`, whose initializers call dir.file.
    TempDir dir;
    std::string list = dir.file("codes.txt");
    std::string index = dir.file("TALVERON.TXT");

    Folder()
    {
        // A quoted-title list with one entry, beside an index whose bytes every failure below must
        // leave alone.
        writeFile(list, "\"A\"\r\n.end\r\n");
        writeFile(index, "earlier index\r\n");
    }

    void expectUntouched() const
    {
        EXPECT_EQ(readFile(index), "earlier index\r\n");
        // Listing the folder also catches a temporary or extra file left behind.
        EXPECT_EQ(listFolder(dir.path()), (std::set<std::string>{"TALVERON.TXT", "codes.txt"}));
    }
};

TEST(ScannerFailures, MissingListFolderAndTheIndexItself)
{
    Folder f;
    EXPECT_EQ(failureOf([&] { ScanQuotedTitleList(f.dir.file("gone.txt")); }),
              "ﾌｧｲﾙが見つかりません");
    // A missing file and a missing folder are reported with different messages.
    EXPECT_EQ(failureOf([&] { ScanQuotedTitleList(f.dir.file("gone/list.txt")); }),
              "不正なﾌｧｲﾙ名です");
    // A dropped folder: its index would go to the parent, whose index stays.
    ::mkdir(f.dir.file("sub").c_str(), 0755);
    // A folder given as the list sends its index to the parent, where the earlier index stands.
    // The scan fails with the access message, and neither index changes.
    writeFile(f.dir.file("sub/TALVERON.TXT"), "sub index");
    EXPECT_EQ(failureOf([&] { ScanHeaderMarkedList(f.dir.file("sub")); }),
              "ﾌｧｲﾙへのｱｸｾｽが拒否されました");
    EXPECT_EQ(readFile(f.dir.file("sub/TALVERON.TXT")), "sub index");
    ::unlink(f.dir.file("sub/TALVERON.TXT").c_str());
    ::rmdir(f.dir.file("sub").c_str());

    // The index itself, by its name or through a link, is never scanned.
    const std::string refused = "TALVERON.TXT自身からｲﾝﾃﾞｯｸｽは作れません";
    // The index given directly as the list is refused with a message of its own.
    EXPECT_EQ(failureOf([&] { ScanQuotedTitleList(f.index); }), refused);
    // The link has a different name, so the refusal goes by what the link points at, not by the
    // name alone.
    ASSERT_EQ(::symlink("TALVERON.TXT", f.dir.file("link.txt").c_str()), 0);
    EXPECT_EQ(failureOf([&] { ScanHeaderMarkedList(f.dir.file("link.txt")); }), refused);
    ::unlink(f.dir.file("link.txt").c_str());
    f.expectUntouched();
}

TEST(ScannerFailures, AccessDeniedForAnUnprivilegedUser)
{
    Folder f;
    ::chmod(f.list.c_str(), 0);
    // With the list's mode at 0, the scan run as another user cannot open it. The mode is restored
    // afterwards so later steps can read the list.
    EXPECT_EQ(runUnprivileged([&] { return failureOf([&] { ScanQuotedTitleList(f.list); }); }),
              "ﾌｧｲﾙへのｱｸｾｽが拒否されました");
    ::chmod(f.list.c_str(), 0644);

    // The folder, like the earlier index, may not be written by that user.
    ::chmod(f.dir.path().c_str(), 0755);
    // At 0755, and owned by this test's user, the folder lets the other user read the list but not
    // create a file beside it.
    EXPECT_EQ(runUnprivileged([&] { return failureOf([&] { ScanQuotedTitleList(f.list); }); }),
              "ﾌｧｲﾙへのｱｸｾｽが拒否されました");
    // A read-only index in a folder that may be written is refused too.
    ::chmod(f.dir.path().c_str(), 0777);
    ::chmod(f.index.c_str(), 0444);
    // The folder is now writable by anyone, so only the index's 0444 mode refuses the write.
    EXPECT_EQ(runUnprivileged([&] { return failureOf([&] { ScanQuotedTitleList(f.list); }); }),
              "ﾌｧｲﾙへのｱｸｾｽが拒否されました");
    f.expectUntouched();
}

// The list is closed, and the index complete, before the index takes its name.
TEST(ScannerFailures, AFailureOrAKillPartWayLeavesTheFolderAsItWas)
{
    Folder f;
    // Longer than the reader's buffer and the writer's, so that both work in pieces.
    std::string list;
    // 20000 entries of 17 to 21 bytes each make a list of roughly 400 KB.
    for (int i = 0; i < 20000; ++i)
        list += "\"Entry " + std::to_string(i) + "\"\r\n.end\r\n";
    writeFile(f.list, list);
    // The whole folder, names and bytes, is recorded, so a temporary file left behind or a changed
    // index shows up.
    const Tree before = describeTree(f.dir.path());
    struct Case
    {
        const char* what;
        std::function<void()> fault;
        std::string message;
    } cases[] = {
        {"the list's second read", [] { failCall(platform::sys.read, EIO, 2); }, "I/O ｴﾗｰ (5)"},
        // A close that fails has still closed the descriptor.
        {"the list's close",
         [] {
             // The first close, the list's, really closes the descriptor but reports EIO. Every
             // later close goes to the real call, counted by the lambda's own mutable `calls`.
             platform::sys.close = [close = platform::sys.close, calls = 0](int fd) mutable {
                 if (++calls > 1)
                     return close(fd);
                 close(fd);
                 errno = EIO;
                 return -1;
             };
         },
         "I/O ｴﾗｰ (5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores every replaced system call when the case ends, so an injected failure never
        // reaches the next case.
        platform::SysCallsOverride restore;
        c.fault();
        // Each injected failure surfaces as the I/O message, and the folder must match the
        // snapshot exactly.
        EXPECT_EQ(failureOf([&] { ScanQuotedTitleList(f.list); }), c.message);
        EXPECT_EQ(describeTree(f.dir.path()), before);
    }
    // Killed at the second piece of the index it writes.
    const int status = killedAt(platform::sys.write, 2, [&] { ScanQuotedTitleList(f.list); });
    // The scan must die from SIGKILL rather than finish. The unchanged folder then shows that a
    // half-written index never took the index's name.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(describeTree(f.dir.path()), before);
}

// ---- The index and its list -----------------------------------------------------------

TEST(ScannerOutput, AnIndexThatIsALinkToItsOwnListIsReplacedAndTheListKept)
{
    TempDir dir;
    const std::string list = "\"A\"\r\n.end\r\n";
    writeFile(dir.file("codes.txt"), list);
    // The index name is a link to the list itself.
    ASSERT_EQ(::symlink("codes.txt", dir.file("TALVERON.TXT").c_str()), 0);
    // The scan succeeds: failureOf gives "(no failure)" when nothing is thrown.
    EXPECT_EQ(failureOf([&] { ScanQuotedTitleList(dir.file("codes.txt")); }), "(no failure)");
    // The link is replaced by a regular file that holds the index, and the list keeps its bytes.
    EXPECT_EQ(describeTree(dir.path()),
              (Tree{{"codes.txt", list}, {"TALVERON.TXT", record("A", "00000001 | $00000002")}}));
}

TEST(ScannerFailures, WhatIsNotAFileIsRefusedAsACodeListAtOnce)
{
    Folder f;
    makeFifo(f.dir.file("fifo.txt")); // no writer: an open that waits would hang here
    makeSocket(f.dir.file("socket.txt"));
    // A character device may not be creatable without privilege; the flag lets that case be
    // skipped.
    const bool device = makeCharDevice(f.dir.file("device.txt"), 1, 5);
    const Tree before = describeTree(f.dir.path());
    const HangGuard guard(30);
    for (const char* name : {"fifo.txt", "socket.txt", "device.txt"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "device.txt" && !device)
            continue;
        // Each kind is refused at once with the access message and leaves the folder unchanged.
        EXPECT_EQ(failureOf([&] { ScanHeaderMarkedList(f.dir.file(name)); }),
                  "ﾌｧｲﾙへのｱｸｾｽが拒否されました");
        EXPECT_EQ(describeTree(f.dir.path()), before);
    }
}

TEST(ScannerFailures, TheIndexDroppedItselfIsRefusedEvenWhenItCannotBeLookedAt)
{
    Folder f;
    const Tree before = describeTree(f.dir.path());
    platform::SysCallsOverride restore;
    // Every lstat and stat call fails with EIO, from the first one on.
    failCall(platform::sys.lstat, EIO, 1, everyTime);
    failCall(platform::sys.stat, EIO, 1, everyTime);
    // With nothing it can look at, the index is still recognised by its path and refused with its
    // own message.
    EXPECT_EQ(failureOf([&] { ScanQuotedTitleList(f.index); }),
              "TALVERON.TXT自身からｲﾝﾃﾞｯｸｽは作れません");
    // The real list is not refused by its name; the failing look surfaces as the I/O error
    // instead.
    EXPECT_EQ(failureOf([&] { ScanQuotedTitleList(f.list); }), "I/O ｴﾗｰ (5)");
    EXPECT_EQ(describeTree(f.dir.path()), before);
}

// ---- The window ---------------------------------------------------------------------------

class IndexMakerWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        // Message boxes take this title, as the failure tests check.
        platform::application()->setTitle("BRASKEL");
        // FormCreate sets the window up before it is shown; processEvents lets the showing finish.
        form.FormCreate(&form);
        form.show();
        QApplication::processEvents();
    }
    // Clears any message hook a test installed, so the hook cannot outlive that test's locals.
    void TearDown() override { platform::application()->setOnMessage({}); }

    TMainForm form;
};

TEST_F(IndexMakerWindow, LooksAsDesigned)
{
    EXPECT_EQ(form.windowTitle(), "Talveron.txt Maker");
    EXPECT_EQ(form.size(), QSize(427, 273));
    // Equal minimum and maximum sizes keep the window at a fixed size.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form.font().pixelSize(), 12);
    QCheckBox* box = form.findChild<QCheckBox*>("CheckBox_CaseQoxIni");
    ASSERT_EQ(box, form.CheckBox_CaseQoxIni);
    EXPECT_EQ(box->geometry(), QRect(113, 128, 201, 17));
    EXPECT_EQ(box->text(), "Case of QOX's Codelist.ini");
    EXPECT_FALSE(box->isChecked());
    // The check box is the window's only child widget.
    EXPECT_EQ(form.findChildren<QWidget*>().size(), 1);
}

TEST_F(IndexMakerWindow, TheCheckBoxAtTheMomentOfTheDropPicksTheLayout)
{
    TempDir dir;
    const QString list = QString::fromStdString(dir.file("codes.txt"));
    writeFile(dir.file("codes.txt"), "#A#\r\n\"B\"\r\n.end\r\n");

    form.CheckBox_CaseQoxIni->setChecked(true);
    dropFiles(form.CheckBox_CaseQoxIni, {list});
    EXPECT_EQ(readFile(dir.file("TALVERON.TXT")), record("A", "00000001 | $00000002"));

    form.CheckBox_CaseQoxIni->setChecked(false);
    dropFiles(&form, {list});
    EXPECT_EQ(readFile(dir.file("TALVERON.TXT")), record("B", "00000002 | $00000002"));
    // A successful drop leaves no modal dialog open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(IndexMakerWindow, OnlyTheFirstOfThreeDroppedFilesIsIndexed)
{
    // Three separate folders, so an index written beside the second or third list would show.
    TempDir first, second, third;
    for (const TempDir* d : {&first, &second, &third})
        writeFile(d->file("codes.txt"), "\"A\"\r\n.end\r\n");
    dropFiles(&form, {QString::fromStdString(first.file("codes.txt")),
                      QString::fromStdString(second.file("codes.txt")),
                      QString::fromStdString(third.file("codes.txt"))});
    EXPECT_EQ(readFile(first.file("TALVERON.TXT")), record("A", "00000001 | $00000002"));
    EXPECT_FALSE(exists(second.file("TALVERON.TXT")));
    EXPECT_FALSE(exists(third.file("TALVERON.TXT")));
}

TEST_F(IndexMakerWindow, ALongPathIsTakenWhole)
{
    TempDir dir;
    std::string folder = dir.path();
    // Four folders with 80-byte names make the path longer than 300 bytes, which the assert below
    // confirms.
    for (int i = 0; i < 4; ++i) {
        folder += "/" + std::string(80, static_cast<char>('a' + i));
        ::mkdir(folder.c_str(), 0755);
    }
    const std::string list = folder + "/codes.txt";
    ASSERT_GT(list.size(), 300u);
    writeFile(list, "\"A\"\r\n.end\r\n");
    dropFiles(&form, {QString::fromStdString(list)});
    EXPECT_EQ(readFile(folder + "/TALVERON.TXT"), record("A", "00000001 | $00000002"));
}

TEST_F(IndexMakerWindow, AListInAFolderNamedWithBytesThatAreNotUtf8IsIndexedThere)
{
    TempDir dir;
    // Bytes 0xFF 0xFE never occur in UTF-8. The folder is found only if the path is kept as bytes
    // from the file URL through to the file system.
    const std::string folder = dir.file("\xFF\xFE");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeFile(folder + "/codes.txt", "\"A\"\r\n.end\r\n");
    MessageBoxes boxes;
    // A text/uri-list with a comment line and a file URL whose host is localhost; dropUriList
    // reports whether the drop was accepted.
    EXPECT_TRUE(
        dropUriList(&form, "# dropped\r\n" + fileUrl(folder + "/codes.txt", "localhost") + "\r\n"));
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(readFile(folder + "/TALVERON.TXT"), record("A", "00000001 | $00000002"));
    EXPECT_EQ(listFolder(folder), (std::set<std::string>{"TALVERON.TXT", "codes.txt"}));
    // The index is written inside the folder named with those bytes, not beside it.
    EXPECT_EQ(listFolder(dir.path()), (std::set<std::string>{"\xFF\xFE"}));
}

TEST_F(IndexMakerWindow, AFailedDropIsReportedAndTheWindowGoesOn)
{
    TempDir dir;
    MessageBoxes boxes;
    // The drop on the check box names a missing file. One critical box shows the message with a
    // full stop added, under the application's title.
    dropFiles(form.CheckBox_CaseQoxIni, {QString::fromStdString(dir.file("missing.txt"))});
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "BRASKEL");
    EXPECT_EQ(boxes.seen[0].text, "ﾌｧｲﾙが見つかりません.");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    // A missing list writes nothing at all.
    EXPECT_TRUE(listFolder(dir.path()).empty());

    // The window keeps working after a failure, and no further box appears.
    writeFile(dir.file("codes.txt"), "\"A\"\r\n.end\r\n");
    dropFiles(&form, {QString::fromStdString(dir.file("codes.txt"))});
    EXPECT_EQ(readFile(dir.file("TALVERON.TXT")), record("A", "00000001 | $00000002"));
    EXPECT_EQ(boxes.seen.size(), 1u);
}

TEST_F(IndexMakerWindow, OnlyDropMessagesAreActedOnAndNoneIsMarkedHandled)
{
    TempDir dir;
    writeFile(dir.file("codes.txt"), "\"A\"\r\n.end\r\n");
    const std::string list = dir.file("codes.txt");

    // Every message of a real session: shows, clicks, paints, and one drop.
    bool anyHandled = false;
    int drops = 0;
    // The hook passes every message the application dispatches to the form's AppMessage. It
    // records whether any message was marked handled and how many were drops.
    platform::application()->setOnMessage([&](platform::TMsg& msg, bool& handled) {
        form.AppMessage(msg, handled);
        anyHandled = anyHandled || handled;
        drops += msg.message == platform::WM_DROPFILES;
    });
    // Two clicks leave the box unchecked again, so the drop below is read quoted-title.
    QTest::mouseClick(form.CheckBox_CaseQoxIni, Qt::LeftButton);
    QTest::mouseClick(form.CheckBox_CaseQoxIni, Qt::LeftButton);
    // Clicks alone write no index.
    EXPECT_FALSE(exists(dir.file("TALVERON.TXT")));
    dropFiles(&form, {QString::fromStdString(list)});
    EXPECT_FALSE(anyHandled);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(readFile(dir.file("TALVERON.TXT")), record("A", "00000001 | $00000002"));

    // Another message that carries a drop in its first parameter is not a drop.
    ::unlink(dir.file("TALVERON.TXT").c_str());
    // This hook keeps real drops from reaching AppMessage. For each drop it builds a mouse-move
    // message that carries the drop's wParam.
    platform::application()->setOnMessage([&](platform::TMsg& msg, bool&) {
        if (msg.message != platform::WM_DROPFILES)
            return;
        platform::TMsg other{&form, platform::qtEventMessage(QEvent::MouseMove), msg.wParam};
        bool handled = false;
        form.AppMessage(other, handled);
        EXPECT_FALSE(handled);
    });
    // Had AppMessage acted on the wParam alone, an index would appear; only the list may remain.
    platform::postDrop(&form, {list});
    QApplication::processEvents();
    EXPECT_EQ(listFolder(dir.path()), (std::set<std::string>{"codes.txt"}));
}

TEST_F(IndexMakerWindow, ScreenReadersAreToldWhatTheWindowIsFor)
{
    const QString use = "ｺｰﾄﾞﾘｽﾄをﾄﾞﾛｯﾌﾟするか Ctrl+O で開くと、隣に TALVERON.TXT を書きます";
    for (QWidget* widget : std::vector<QWidget*>{&form, form.CheckBox_CaseQoxIni}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        // The window and its check box give the same description.
        EXPECT_EQ(accessible->text(QAccessible::Description), use);
    }
    // With no role given, accessibleText returns the check box's caption here.
    EXPECT_EQ(accessibleText(form.CheckBox_CaseQoxIni), "Case of QOX's Codelist.ini");
}

TEST_F(IndexMakerWindow, CtrlOOpensAListWhichSetsTheBoxAndIsIndexedAsADrop)
{
    TempDir dir;
    const std::string headerMarked = "#A#\r\nx\r\n#B#\r\n";
    writeFile(dir.file("codes.txt"), "\"A\"\r\n.end\r\n");
    writeFile(dir.file("header.txt"), headerMarked);
    writeFile(dir.file("none.txt"), "x\r\n");
    // The window must be active for Ctrl+O to reach it.
    ASSERT_TRUE(activateWindow(&form));
    MessageBoxes boxes;
    FileDialogSeen seen;
    // answerFileDialog answers the next file dialog with these paths and records its title, mode
    // and starting folder in `seen`.
    answerFileDialog({dir.file("codes.txt")}, &seen);
    QTest::keyClick(form.CheckBox_CaseQoxIni, Qt::Key_O, Qt::ControlModifier);
    QApplication::processEvents(); // the drop
    EXPECT_EQ(seen.title, "ｺｰﾄﾞﾘｽﾄを開く");
    EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFile);
    // The first dialog starts in the current folder.
    EXPECT_EQ(seen.folder, QDir::currentPath());
    // A quoted-title list leaves the box unchecked.
    EXPECT_FALSE(form.CheckBox_CaseQoxIni->isChecked());
    Tree indexed{{"codes.txt", "\"A\"\r\n.end\r\n"},
                 {"header.txt", headerMarked},
                 {"none.txt", "x\r\n"},
                 {"TALVERON.TXT", record("A", "00000001 | $00000002")}};
    EXPECT_EQ(describeTree(dir.path()), indexed);
    EXPECT_TRUE(boxes.seen.empty());

    // A header-marked list, the box unchecked: the box follows the list before the scan,
    // as for a start with it. Where the last list was confirmed.
    ASSERT_TRUE(activateWindow(&form));
    answerFileDialog({dir.file("header.txt")}, &seen);
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QApplication::processEvents();
    // The dialog now starts in the folder of the list last chosen.
    EXPECT_EQ(seen.folder, QString::fromStdString(dir.path()));
    EXPECT_TRUE(form.CheckBox_CaseQoxIni->isChecked());
    indexed["TALVERON.TXT"] =
        record("A", "00000001 | $00000002") + record("B", "00000003 | $00000000");
    EXPECT_EQ(describeTree(dir.path()), indexed);
    EXPECT_TRUE(boxes.seen.empty());

    // A list that names no layout leaves the box as it is; a failure is reported as a
    // drop's.
    ASSERT_TRUE(activateWindow(&form));
    answerFileDialog({dir.file("none.txt")}, &seen);
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QApplication::processEvents();
    // none.txt holds neither marker, so the box stays checked. The scan finds no entry, and the
    // index with bytes is kept.
    EXPECT_TRUE(form.CheckBox_CaseQoxIni->isChecked());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "BRASKEL");
    EXPECT_EQ(boxes.seen[0].text, "none.txt にｴﾝﾄﾘがありません.");
    EXPECT_EQ(describeTree(dir.path()), indexed);

    // Cancelled, nothing happens.
    ASSERT_TRUE(activateWindow(&form));
    // An empty answer stands for a cancelled dialog.
    answerFileDialog({}, &seen);
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QApplication::processEvents();
    // A cancel does not change the remembered starting folder.
    EXPECT_EQ(seen.folder, QString::fromStdString(dir.path()));
    EXPECT_TRUE(form.CheckBox_CaseQoxIni->isChecked());
    EXPECT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(describeTree(dir.path()), indexed);
}

// A path typed into the dialog shows the name field's pop-up of completions; Enter
// accepts the dialog, and the next key is the window's, not the pop-up's.
TEST_F(IndexMakerWindow, AfterAPathIsTypedIntoTheDialogTheNextKeyReachesTheWindow)
{
    TempDir dir;
    for (const char* name : {"codes.txt", "codes2.txt"})
        writeFile(dir.file(name), "\"A\"\r\n.end\r\n");
    bool popupShown = false;
    ASSERT_TRUE(activateWindow(&form));
    // typeIntoFileDialog types the path into the next dialog's name field and notes whether the
    // completion pop-up showed. Ctrl+O then opens that dialog.
    typeIntoFileDialog(dir.file("codes.txt"), popupShown);
    pressOnWindow(&form, Qt::CTRL | Qt::Key_O);
    EXPECT_TRUE(popupShown);
    EXPECT_EQ(readFile(dir.file("TALVERON.TXT")), record("A", "00000001 | $00000002"));
    ASSERT_TRUE(activateWindow(&form));
    form.CheckBox_CaseQoxIni->setFocus();
    // Space toggles the focused box only if it reaches the window; a pop-up still open would take
    // it.
    pressOnWindow(&form, Qt::Key_Space);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(form.CheckBox_CaseQoxIni->isChecked());
}

// The texts of the window, its dialog and its failures in the language the locale
// chooses; the check box's caption within the box. EachTextInEachLanguage runs it in
// each locale.
TEST_F(IndexMakerWindow, TextsInTheChosenLanguage)
{
    TempDir dir;
    writeFile(dir.file("codes.txt"), "x\r\n");
    writeFile(dir.file("TALVERON.TXT"), record("A", "00000001 | $00000002"));
    const Tree before = describeTree(dir.path());
    QStringList failures;
    {
        // Each box is closed as soon as it shows, so the drops go on without waiting for a user.
        MessageBoxes boxes([](QMessageBox* b) { b->close(); });
        for (const char* name : {"codes.txt", "TALVERON.TXT"})
            dropFiles(&form, {QString::fromStdString(dir.file(name))});
        for (const MessageBoxes::Seen& box : boxes.seen)
            failures << box.text;
    }
    EXPECT_EQ(describeTree(dir.path()), before);
    ASSERT_TRUE(activateWindow(&form));
    FileDialogSeen seen;
    // The dialog is cancelled; only its title is wanted.
    answerFileDialog({}, &seen);
    pressOnWindow(&form, Qt::CTRL | Qt::Key_O);

    const QString use =
        QStringLiteral("ｺｰﾄﾞﾘｽﾄをﾄﾞﾛｯﾌﾟするか Ctrl+O で開くと、隣に TALVERON.TXT を書きます");
    const QString useEn =
        QStringLiteral("Drop a code list here or open one with Ctrl+O to write TALVERON.TXT "
                       "beside it");
    // Each row holds a label, the value shown, and the texts expected in the two languages.
    expectTexts({
        {"the window's title", form.windowTitle(), "Talveron.txt Maker", "Talveron.txt Maker"},
        {"the check box", form.CheckBox_CaseQoxIni->text(), "Case of QOX's Codelist.ini",
         "Case of QOX's Codelist.ini"},
        {"the window's accessible description", accessibleText(&form, QAccessible::Description),
         use, useEn},
        {"the check box's", accessibleText(form.CheckBox_CaseQoxIni, QAccessible::Description), use,
         useEn},
        {"the failures", failures.join(" | "),
         "codes.txt にｴﾝﾄﾘがありません. | TALVERON.TXT自身からｲﾝﾃﾞｯｸｽは作れません.",
         "No entries in codes.txt. | TALVERON.TXT itself cannot be indexed."},
        {"the title of Ctrl+O's dialog", seen.title, "ｺｰﾄﾞﾘｽﾄを開く", "Open Code List"},
    });
    // The caption must fit the box's fixed width in whichever language is chosen.
    EXPECT_LE(form.CheckBox_CaseQoxIni->sizeHint().width(), form.CheckBox_CaseQoxIni->width());
    EXPECT_EQ(form.size(), QSize(427, 273));
}

TEST(IndexMakerLanguages, EachTextInEachLanguage)
{
    // Runs the test named by this string once per locale.
    runInEachLanguage("IndexMakerWindow.TextsInTheChosenLanguage");
}

// ---- A list without entries ----------------------------------------------------------------

// A list that holds no entry in the layout it is read in never empties an index that has
// bytes; beside no index, or an empty one, a drop writes the empty index, and a start
// with the list writes nothing. The window and the command line alike.
TEST(NoEntries, AnIndexWithBytesStaysAndAStartWithTheListWritesNothing)
{
    // A good index of one entry, which no drop or command may replace with an empty one.
    const std::string good = record("A", "00000001 | $00000002");
    const std::string missing = "codes.txt にｴﾝﾄﾘがありません";
    const std::string lfWarning = "braskel: codes.txt: warning: no CR in the list, so its LF line "
                                  "ends are read as bytes of one line.\n";
    // The warning for a list without entries where the empty index is still written; it names the
    // layout that was read.
    const auto emptyWarning = [](const char* layout) {
        return "braskel: codes.txt: warning: no entry in the " + std::string(layout) +
               " layout, so the index is empty.\n";
    };
    // `before` and `after` describe the folder apart from the list. `atStart` starts the window
    // with the list instead of dropping it. `failure` is the window's message without its full
    // stop. `commandErr` is the command line's whole standard error.
    struct Row
    {
        const char* what;
        std::string list;
        bool headerMarked;
        Tree before; // besides the list
        bool atStart;
        std::string failure; // nothing for none
        Tree after;          // besides the list
        std::string commandErr;
    } rows[] = {
        {"the wrong layout over a good index",
         "#A#\r\nx\r\n",
         false,
         {{"TALVERON.TXT", good}},
         false,
         missing,
         {{"TALVERON.TXT", good}},
         "braskel: codes.txt: " + missing + ".\n"},
        {"no marked line over a good index",
         "x\r\n\"A\"\r\n.end\r\n",
         true,
         {{"TALVERON.TXT", good}},
         false,
         missing,
         {{"TALVERON.TXT", good}},
         "braskel: codes.txt: " + missing + ".\n"},
        {"a link to a good index",
         "x\r\n",
         true,
         {{"old", good}, {"TALVERON.TXT", "-> old"}},
         false,
         missing,
         {{"old", good}, {"TALVERON.TXT", "-> old"}},
         "braskel: codes.txt: " + missing + ".\n"},
        {"LF line ends over a good index",
         "\"A\"\n.end\n",
         false,
         {{"TALVERON.TXT", good}},
         false,
         missing,
         {{"TALVERON.TXT", good}},
         lfWarning + "braskel: codes.txt: " + missing + ".\n"},
        {"no index yet",
         "x\r\n",
         true,
         {},
         false,
         "",
         {{"TALVERON.TXT", ""}},
         emptyWarning("header-marked")},
        {"an empty index",
         "x\r\n",
         false,
         {{"TALVERON.TXT", ""}},
         false,
         "",
         {{"TALVERON.TXT", ""}},
         emptyWarning("quoted-title")},
        {"a link to an empty index, replaced",
         "x\r\n",
         false,
         {{"old", ""}, {"TALVERON.TXT", "-> old"}},
         false,
         "",
         {{"old", ""}, {"TALVERON.TXT", ""}},
         emptyWarning("quoted-title")},
        {"LF line ends beside no index",
         "#A#\n",
         true,
         {},
         false,
         "",
         {{"TALVERON.TXT", record("A", "00000001 | $00000000")}},
         lfWarning},
        {"LF line ends and no entry beside no index",
         "\"A\"\n.end\n",
         false,
         {},
         false,
         "",
         {{"TALVERON.TXT", ""}},
         lfWarning + emptyWarning("quoted-title")},
        {"a quoted title without .end opened at start beside no index",
         "\"A\"\r\nx\r\n",
         false,
         {},
         true,
         missing,
         {},
         emptyWarning("quoted-title")},
        {"a list without markers opened at start over a good index",
         "x\r\n",
         false,
         {{"TALVERON.TXT", good}},
         true,
         missing,
         {{"TALVERON.TXT", good}},
         "braskel: codes.txt: " + missing + ".\n"},
    };
    platform::application()->setTitle("BRASKEL");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // withList adds the list, so the tree comparisons cover every file in the folder.
        const auto withList = [&](Tree tree) {
            tree["codes.txt"] = row.list;
            return tree;
        };
        // The list and what stands beside it: files, and links as "-> target".
        const auto prepare = [&](const TempDir& dir) {
            // A value like "-> old" becomes a symlink to "old"; any other value becomes a file
            // with those bytes.
            for (const auto& [name, what] : withList(row.before)) {
                if (what.starts_with("-> "))
                    ASSERT_EQ(::symlink(what.substr(3).c_str(), dir.file(name).c_str()), 0);
                else
                    writeFile(dir.file(name), what);
            }
        };
        {
            SCOPED_TRACE("the window");
            TempDir dir;
            prepare(dir);
            MessageBoxes boxes;
            TMainForm* form = nullptr;
            // A start lets StartWindow choose the layout from the list and create the global
            // MainForm. Otherwise a new form gets the row's layout from its check box and a posted
            // drop.
            if (row.atStart) {
                StartWindow(*platform::application(), {dir.file("codes.txt")});
                form = MainForm;
            } else {
                form = new TMainForm;
                form->FormCreate(form);
                form->CheckBox_CaseQoxIni->setChecked(row.headerMarked);
                platform::postDrop(form, {dir.file("codes.txt")});
            }
            // Delivers the drop, whether posted here or by the start.
            QApplication::processEvents();
            // The hook is cleared before the form is deleted, so no later message reaches a
            // deleted form.
            platform::application()->setOnMessage({});
            delete form;
            MainForm = nullptr;
            QStringList texts;
            for (const auto& box : boxes.seen)
                texts << box.text;
            // A failure shows as exactly one box with a full stop appended; success shows none.
            EXPECT_EQ(texts, row.failure.empty()
                                 ? QStringList()
                                 : QStringList{QString::fromStdString(row.failure) + "."});
            EXPECT_EQ(describeTree(dir.path()), withList(row.after));
        }
        {
            SCOPED_TRACE("the command line");
            TempDir dir;
            prepare(dir);
            // Runs the program in the prepared folder, naming the row's layout as an option.
            const Ran ran =
                runProgram({BRASKEL_PROGRAM,
                            row.headerMarked ? "--header-marked" : "--quoted-title", "codes.txt"},
                           {}, dir.path());
            EXPECT_EQ(ran.err, row.commandErr);
            // A failure is recognised by the no-entries message in standard error. Warnings alone
            // still exit 0 and print the index's name.
            const bool failed = row.commandErr.find(missing) != std::string::npos;
            EXPECT_EQ(ran.exitCode, failed ? 1 : 0);
            EXPECT_EQ(ran.out, failed ? "" : "TALVERON.TXT\n");
            // A start is the window's alone: the command line is told the layout.
            EXPECT_EQ(describeTree(dir.path()),
                      withList(row.atStart && !failed ? Tree{{"TALVERON.TXT", ""}} : row.after));
        }
    }
}

// The look at what stands at the index path fails closed: where it fails otherwise than
// with "no such file", an index that cannot be seen may have bytes, so a list without
// entries is refused with that failure and nothing is written.
TEST(NoEntries, AFailedLookAtTheIndexRaisesAndChangesNothing)
{
    const std::string good = record("A", "00000001 | $00000002");
    const struct
    {
        int err;
        const char* message;
    } faults[] = {
        {EIO, "I/O ｴﾗｰ (5)"},
        {EACCES, "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
        {ELOOP, "I/O ｴﾗｰ (40)"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.message);
        TempDir dir;
        writeFile(dir.file("codes.txt"), "x\r\n");
        writeFile(dir.file("TALVERON.TXT"), good);
        const Tree before = describeTree(dir.path());
        platform::SysCallsOverride restore;
        // Only the look at the index, by its path and following links, fails.
        platform::sys.stat = [stat = platform::sys.stat, index = dir.file("TALVERON.TXT"),
                              err = fault.err](const char* path, struct stat* status) {
            // Every other path goes to the real stat, so the list itself is still read.
            if (path != index)
                return stat(path, status);
            errno = err;
            return -1;
        };
        // Both layouts read "x\r\n" and find no entry, so each must look at the index before
        // writing anything.
        for (const Mode mode : {Mode::HeaderMarked, Mode::QuotedTitle}) {
            EXPECT_EQ(failureOf([&] { scan(mode, dir.file("codes.txt")); }), fault.message);
            EXPECT_EQ(describeTree(dir.path()), before);
        }
        // The same through the window: one box with the failure's message and a full stop.
        TMainForm form;
        form.FormCreate(&form);
        MessageBoxes boxes;
        platform::postDrop(&form, {dir.file("codes.txt")});
        QApplication::processEvents();
        platform::application()->setOnMessage({});
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].text, QString::fromUtf8(fault.message) + ".");
        EXPECT_EQ(describeTree(dir.path()), before);
    }

    // A link to an index in a folder the user may not enter: the window and the command
    // line alike. Only "no such file" means that no index stands.
    TempDir dir;
    // At 0700 another user cannot follow the link into this folder.
    ASSERT_EQ(::mkdir(dir.file("private").c_str(), 0700), 0);
    writeFile(dir.file("private/index"), good);
    ASSERT_EQ(::symlink("private/index", dir.file("TALVERON.TXT").c_str()), 0);
    writeFile(dir.file("codes.txt"), "x\r\n");
    const Tree before = describeTree(dir.path());
    // For that user the look at the index fails with EACCES rather than "no such file", so the
    // list without entries is refused.
    EXPECT_EQ(runUnprivileged(
                  [&] { return failureOf([&] { ScanQuotedTitleList(dir.file("codes.txt")); }); }),
              "ﾌｧｲﾙへのｱｸｾｽが拒否されました");
    EXPECT_EQ(describeTree(dir.path()), before);
    // The command line reports the same failure against the index's name, exits with 1 and prints
    // nothing on standard output.
    EXPECT_EQ(runUnprivileged([&] {
                  const Ran ran =
                      runProgram({BRASKEL_PROGRAM, "--header-marked", "codes.txt"}, {}, dir.path());
                  return std::to_string(ran.exitCode) + " [" + ran.out + "] " + ran.err;
              }),
              "1 [] braskel: TALVERON.TXT: ﾌｧｲﾙへのｱｸｾｽが拒否されました.\n");
    EXPECT_EQ(describeTree(dir.path()), before);
}

// ---- Starting with a list ("Open with") ---------------------------------------------------

TEST(LayoutOf, TheFirstLineThatBeginsWithEitherMarkerTells)
{
    struct Case
    {
        const char* what;
        std::string list;
        // nullopt when no line begins with either marker.
        std::optional<ListLayout> layout;
    } cases[] = {
        {"a header line first", "[Game]\r\n#A#\r\n\"B\"\r\n", ListLayout::headerMarked},
        {"a quoted title first", "x\r\n\"A\"\r\n#1 comment\r\n.end\r\n", ListLayout::quotedTitle},
        {"a quoted title that holds #", "\"#A#\"\r\n", ListLayout::quotedTitle},
        {"a blank before a marker hides it", " #A#\r\n\"B\"\r\n", ListLayout::quotedTitle},
        {"neither marker", "a\r\n b\r\n", std::nullopt},
        {"an empty list", "", std::nullopt},
        {"LF line ends make one line, of its first byte", "#A#\n\"B\"\n", ListLayout::headerMarked},
        {"LF line ends make one line", "x\n#A#\n", std::nullopt},
        {"nothing after Ctrl-Z is read", "x\r\n\x1a#A#\r\n", std::nullopt},
        {"after a long line", std::string(300000, 'x') + "\r\n\"A\"\r\n", ListLayout::quotedTitle},
    };
    // One folder serves all cases, since each case rewrites codes.txt.
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("codes.txt"), c.list);
        // Only a marker at a line's first byte counts, with lines split as the scanners split
        // them. A 300000-byte line before the marker does not end the search.
        EXPECT_EQ(LayoutOf(dir.file("codes.txt")), c.layout);
    }
    // A missing list throws rather than returning nullopt.
    EXPECT_EQ(failureOf([&] { LayoutOf(dir.file("gone.txt")); }), "ﾌｧｲﾙが見つかりません");
}

// The start main() makes with lists named, on this test's application object.
class IndexMakerStart : public testing::Test
{
protected:
    void SetUp() override { platform::application()->setTitle("BRASKEL"); }
    // Deletes the window the start created. Tests also call this between starts, and the second
    // call when the test ends is harmless because MainForm is then null.
    void TearDown() override
    {
        platform::application()->setOnMessage({});
        delete MainForm;
        MainForm = nullptr;
    }

    // Starts the window with `lists` and lets their drop arrive.
    void start(const std::vector<std::string>& lists)
    {
        // StartWindow creates MainForm and posts a drop of the lists; processEvents delivers it.
        StartWindow(*platform::application(), lists);
        QApplication::processEvents();
    }

    // The index that `braskel OPTION LIST` writes for `list`, in a folder of its own,
    // warning of nothing but `warning`.
    static std::string commandIndex(const char* option, const std::string& list,
                                    const std::string& warning = {})
    {
        // A folder of its own keeps the command's index away from the fixture's.
        TempDir other;
        writeFile(other.file("codes.txt"), list);
        const Ran ran = runProgram({BRASKEL_PROGRAM, option, "codes.txt"}, {}, other.path());
        EXPECT_EQ(ran.exitCode, 0);
        EXPECT_EQ(ran.out, "TALVERON.TXT\n");
        EXPECT_EQ(ran.err, warning);
        return readFile(other.file("TALVERON.TXT"));
    }

    TempDir dir;
    // The list's content, not its name, decides the layout.
    std::string list = dir.file("Codelist.ini");
    std::string index = dir.file("TALVERON.TXT");
};

TEST_F(IndexMakerStart, AHeaderMarkedListChecksTheBoxAndThenTheUsersChoiceCounts)
{
    const std::string codes = "[QOX]\r\n"
                              "#Infinite HP#\r\n"
                              "7E0DBF09\r\n"
                              "#Max Money#Ver.2\r\n"
                              "\"7E0100FF\"\r\n"
                              "7E010127\r\n";
    const std::string headerMarked =
        record("Infinite HP", "00000002 | $00000002") + record("Max Money", "00000004 | $00000002");
    writeFile(list, codes);
    start({list});
    ASSERT_NE(MainForm, nullptr);
    // The '#' line, the first with a marker, checked the box before the scan.
    EXPECT_TRUE(MainForm->CheckBox_CaseQoxIni->isChecked());
    EXPECT_EQ(readFile(index), headerMarked);
    // The window's index matches what the command line writes with the header-marked option.
    EXPECT_EQ(readFile(index), commandIndex("--header-marked", codes));

    // The user unchecks the box: a drop of the same list now reads it as quoted-title,
    // which finds no entry there and leaves the index it has.
    MainForm->CheckBox_CaseQoxIni->setChecked(false);
    MessageBoxes boxes;
    dropFiles(MainForm, {QString::fromStdString(list)});
    // The drop does not switch the box back.
    EXPECT_FALSE(MainForm->CheckBox_CaseQoxIni->isChecked());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Codelist.ini にｴﾝﾄﾘがありません.");
    EXPECT_EQ(readFile(index), headerMarked);
    // Beside no index, the empty one, with a warning.
    EXPECT_EQ(commandIndex("--quoted-title", codes,
                           "braskel: codes.txt: warning: no entry in the quoted-title layout, so "
                           "the index is empty.\n"),
              "");
}

TEST_F(IndexMakerStart, AQuotedTitleListLeavesTheBoxOffAndThenTheUsersChoiceCounts)
{
    // Read quoted-title, "#1 ..." is an ordinary line inside the entry, and "#Max Money#" after
    // ".end" opens nothing.
    const std::string codes = "\"Infinite HP\"\r\n"
                              "#1 7E0DBF09\r\n"
                              ".end\r\n"
                              "#Max Money#\r\n";
    writeFile(list, codes);
    start({list});
    EXPECT_FALSE(MainForm->CheckBox_CaseQoxIni->isChecked());
    EXPECT_EQ(readFile(index), record("Infinite HP", "00000001 | $00000003"));
    EXPECT_EQ(readFile(index), commandIndex("--quoted-title", codes));

    MainForm->CheckBox_CaseQoxIni->setChecked(true);
    dropFiles(MainForm, {QString::fromStdString(list)});
    EXPECT_EQ(readFile(index),
              record("", "00000002 | $00000002") + record("Max Money", "00000004 | $00000000"));
    EXPECT_EQ(readFile(index), commandIndex("--header-marked", codes));
}

TEST_F(IndexMakerStart, WithoutEitherMarkerOrAListToReadTheBoxStaysAsItStarts)
{
    // A list without entries writes no index at start: it is reported.
    writeFile(list, "no entries\r\n");
    MessageBoxes boxes;
    start({list});
    // With no marker the box keeps its starting state, unchecked.
    EXPECT_FALSE(MainForm->CheckBox_CaseQoxIni->isChecked());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "BRASKEL");
    EXPECT_EQ(boxes.seen[0].text, "Codelist.ini にｴﾝﾄﾘがありません.");
    EXPECT_EQ(describeTree(dir.path()), (Tree{{"Codelist.ini", "no entries\r\n"}}));
    // Deletes the window so the next start makes a fresh one; `boxes` keeps counting across
    // starts.
    TearDown();

    // A missing list also leaves the box unchecked and is reported.
    start({dir.file("gone.ini")});
    EXPECT_FALSE(MainForm->CheckBox_CaseQoxIni->isChecked());
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].text, "ﾌｧｲﾙが見つかりません.");
    TearDown();

    // A start with no list opens the window and writes nothing.
    start({});
    EXPECT_FALSE(MainForm->CheckBox_CaseQoxIni->isChecked());
    EXPECT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(listFolder(dir.path()), (std::set<std::string>{"Codelist.ini"}));
}

} // namespace
