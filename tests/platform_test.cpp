// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/Forms.h"
#include "platform/Language.h"
#include "platform/Start.h"
#include "platform/SysCalls.h"
#include "platform/Text.h"
#include "platform/TextFiles.h"

#include <QCheckBox>
#include <QDialog>
#include <QDropEvent>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// ---- I/O error codes and messages ----------------------------------------------

TEST(Exceptions, ErrnoGivesTheKitsCodeAndMessage)
{
    // Every path lies inside this temporary folder, so the kit's message can depend only on the
    // errno and on whether the named file's folder exists.
    TempDir dir;
    const std::string inFolder = dir.file("missing.txt");
    // The folder "gone" is never created, so the ENOENT row for this path expects code 3 and not
    // the code 2 given when only the file is missing.
    const std::string inMissingFolder = dir.file("gone/missing.txt");
    // Each row pairs an errno and a path with the kit's code and message. Errnos the table does
    // not map, such as EIO and EBUSY, keep the errno as the code and get the generic I/O text with
    // that number in parentheses.
    struct Case
    {
        int err;
        std::string path;
        int code;
        std::string message;
    } cases[] = {
        {ENOENT, inFolder, 2, "ﾌｧｲﾙが見つかりません"},
        {ENOENT, inMissingFolder, 3, "不正なﾌｧｲﾙ名です"},
        {ENOTDIR, inFolder, 3, "不正なﾌｧｲﾙ名です"},
        {ENAMETOOLONG, inFolder, 3, "不正なﾌｧｲﾙ名です"},
        {EMFILE, inFolder, 4, "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます"},
        {ENFILE, inFolder, 4, "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます"},
        {EACCES, inFolder, 5, "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
        {EPERM, inFolder, 5, "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
        {EISDIR, inFolder, 5, "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
        {EROFS, inFolder, 5, "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
        {ENOSPC, inFolder, 101, "ﾃﾞｨｽｸがいっぱいです"},
        {EDQUOT, inFolder, 101, "ﾃﾞｨｽｸがいっぱいです"},
        {EIO, inFolder, EIO, "I/O ｴﾗｰ (5)"},
        {EBUSY, inFolder, EBUSY, "I/O ｴﾗｰ (16)"},
    };
    for (const Case& c : cases) {
        // On a failure the trace prints the errno, which tells the fourteen rows apart.
        SCOPED_TRACE(c.err);
        try {
            // raiseOSError is expected to throw every time. Reaching FAIL means it returned, and
            // any exception type other than EInOutError leaves the test uncaught.
            platform::raiseOSError(c.err, c.path);
            FAIL() << "no exception";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.errorCode(), c.code);
            EXPECT_EQ(e.message(), c.message);
            // className gives the exception's class as a C string, so it is compared with STREQ
            // and not by pointer.
            EXPECT_STREQ(e.className(), "EInOutError");
        }
    }
    // ioErrorMessage also covers codes no errno produces: 100 and 106 have texts of their own, and
    // 32 has none, so it falls back to the numbered generic text.
    EXPECT_EQ(platform::ioErrorMessage(100), "ﾌｧｲﾙの末尾以降を読み込みました");
    EXPECT_EQ(platform::ioErrorMessage(106), "入力値が数値ではありません");
    EXPECT_EQ(platform::ioErrorMessage(32), "I/O ｴﾗｰ (32)");
}

// ---- Hexadecimal text and code page 932 ----------------------------------------

TEST(Text, HexadecimalNumberText)
{
    // IntToHex writes upper-case digits, left-padded with zeros to the width asked.
    EXPECT_EQ(platform::IntToHex(10, 8), "0000000A");
    EXPECT_EQ(platform::IntToHex(255, 8), "000000FF");
    EXPECT_EQ(platform::IntToHex(0xFFFFFFFFu, 8), "FFFFFFFF");
    EXPECT_EQ(platform::IntToHex(0x7E, 4), "007E");
    EXPECT_EQ(platform::IntToHex(0, 4), "0000");
    EXPECT_EQ(platform::IntToHex(0x12345, 4), "12345"); // padded, never cut
    char out[] = "x--------y";
    // writeHex8 writes exactly eight digits at the pointer and no terminator, so the 'x' before
    // and the 'y' after survive unchanged.
    platform::writeHex8(out + 1, 0x2F827E0D);
    EXPECT_STREQ(out, "x2F827E0Dy");
    // Bytes as digests are written, and back from digits of either case.
    const std::string bytes("\x00\x7E\xAB\xFF", 4);
    // Each byte becomes two lower-case digits, including 0x00, so four bytes give eight
    // characters.
    EXPECT_EQ(platform::lowerHexText(bytes), "007eabff");
    // Upper and lower case digits are read alike, and the empty text gives an empty byte string
    // rather than nullopt.
    EXPECT_EQ(platform::bytesOfHex("007eABff"), bytes);
    EXPECT_EQ(platform::bytesOfHex(""), std::string());
    // An odd digit count, a non-hex character, a leading space and a "0x" prefix each make the
    // whole text fail.
    for (const char* other : {"7", "7g", " 7e", "0x7e"})
        EXPECT_EQ(platform::bytesOfHex(other), std::nullopt) << other;
}

TEST(Text, HexToUIntIsStrict)
{
    // ok says whether the parse must succeed. The expected value is compared only when it does.
    struct Case
    {
        std::string text;
        bool ok;
        std::uint32_t value;
    } cases[] = {
        {"7e0dbf09", true, 0x7E0DBF09},
        {"7E", true, 0x7E},
        {"FFFFFFFF", true, 0xFFFFFFFF},
        {"", false, 0},
        {"7G", false, 0},
        {"123456789", false, 0},
        {" 12", false, 0},
        {"+12", false, 0},
        {"0x12", false, 0},
        {"7E:0", false, 0},
        {"\xef\xbd\x81", false, 0},
        {std::string("7\0", 2), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t value = 0;
        // HexToUInt returns success and writes through the reference. The rows show that only one
        // to eight hex digits with nothing else are taken: nine digits would pass 32 bits, and a
        // sign, prefix, space, trailing text, full-width letter or embedded NUL each fail.
        EXPECT_EQ(platform::HexToUInt(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// Sets LC_CTYPE for the scope, as a program's start sets it from the environment.
class CharacterLocale
{
public:
    // setlocale with a null name only queries the current setting. Its text is copied at once
    // because the returned pointer may be overwritten by the next setlocale call.
    explicit CharacterLocale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr))
    {
        // When the locale is absent on this machine, setlocale returns null and leaves LC_CTYPE as
        // it was, so set_ is false and nothing needs undoing.
        set_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    // The saved locale comes back even when an ASSERT leaves the test early.
    ~CharacterLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    bool set() const { return set_; }

private:
    std::string saved_;
    bool set_;
};

// The expected forms are what `ls --quoting-style=shell-escape` prints for names with an
// unprintable byte, and the names themselves where every character prints.
TEST(Text, PrintableNameIsTheNameOrWhatTheShellReads)
{
    // The output depends on LC_CTYPE. Non-ASCII bytes print as themselves only in UTF-8 and only
    // when they form a whole printable character. Otherwise they are escaped as octal inside
    // $'...'.
    struct Case
    {
        std::string name;
        std::string utf8; // in a UTF-8 locale
        std::string c;    // in the C locale
    } cases[] = {
        {"codes.txt", "codes.txt", "codes.txt"},
        {"a b$*?\\\"", "a b$*?\\\"", "a b$*?\\\""}, // the shell would read them, but they print
        {"it's", "it's", "it's"},
        {"", "''", "''"},
        {"a\nb", "'a'$'\\n''b'", "'a'$'\\n''b'"},
        {"\nb", "''$'\\n''b'", "''$'\\n''b'"},
        {"a\tb\r", "'a'$'\\t''b'$'\\r'", "'a'$'\\t''b'$'\\r'"},
        {"\a\b\f\v", "''$'\\a\\b\\f\\v'", "''$'\\a\\b\\f\\v'"},
        {"\x1b[2J", "''$'\\033''[2J'", "''$'\\033''[2J'"},
        {"\x7f", "''$'\\177'", "''$'\\177'"},
        {"part\xFF\xFE.bin", "'part'$'\\377\\376''.bin'", "'part'$'\\377\\376''.bin'"},
        {"é.txt", "é.txt", "''$'\\303\\251''.txt'"},
        {"é\n", "'é'$'\\n'", "''$'\\303\\251\\n'"},
        {"あ", "あ", "''$'\\343\\201\\202'"},
        {"x\xE3\x81", "'x'$'\\343\\201'", "'x'$'\\343\\201'"},            // a character cut short
        {"\xE2\x80\xA8", "''$'\\342\\200\\250'", "''$'\\342\\200\\250'"}, // U+2028 does not print
        {"\xC2\x85", "''$'\\302\\205'", "''$'\\302\\205'"},               // nor does U+0085
        {"a\\b\n", "'a\\b'$'\\n'", "'a\\b'$'\\n'"},
        {"'\n", "''\\'''$'\\n'", "''\\'''$'\\n'"},
        {"\n'", "''$'\\n'\\'''", "''$'\\n'\\'''"},
        {"'a\n'", "''\\''a'$'\\n'\\'''", "''\\''a'$'\\n'\\'''"},
        // coreutils 9.1 puts a needless '' in front of this one, read as the same name.
        {"it's\n", "'it'\\''s'$'\\n'", "'it'\\''s'$'\\n'"},
    };
    // Every case runs twice, first under C.UTF-8 and then under C. The only rows that differ are
    // the ones with valid non-ASCII characters.
    for (const auto& [locale, utf8] : {std::pair{"C.UTF-8", true}, std::pair{"C", false}}) {
        const CharacterLocale scope(locale);
        // ASSERT ends the test if the locale is missing, and scope's destructor still restores the
        // old one.
        ASSERT_TRUE(scope.set()) << locale;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + testing::PrintToString(c.name));
            // For "a\nb" the result joins the quoted 'a', then $'\n', then 'b'; the shell reads
            // that as the original name. Under C, "é.txt" has its two bytes escaped in octal
            // instead of printed.
            EXPECT_EQ(platform::printableName(c.name), utf8 ? c.utf8 : c.c);
        }
    }
}

TEST(Text, ShiftJisLeadBytesAtTheRangeBoundaries)
{
    // Each byte sits just inside or just outside a range, so the cases check both edges of 0x81 to
    // 0x9F and of 0xE0 to 0xFC.
    const std::pair<unsigned char, bool> cases[] = {
        {0x00, false}, {0x5C, false}, {0x7F, false}, {0x80, false}, {0x81, true},  {0x9F, true},
        {0xA0, false}, {0xDF, false}, {0xE0, true},  {0xFC, true},  {0xFD, false}, {0xFF, false},
    };
    for (const auto& [byte, lead] : cases)
        EXPECT_EQ(platform::IsDBCSLeadByte(byte), lead) << int(byte);
}

// ---- The line reader --------------------------------------------------------------

std::vector<std::string> readLines(const std::string& path)
{
    // The reader opens the file when it is constructed, so open failures throw here (see
    // OpenFailures).
    platform::TextReader reader(path);
    std::vector<std::string> lines;
    // atEnd is asked before each readLine, so an empty file yields no lines at all rather than one
    // empty line.
    while (!reader.atEnd())
        lines.emplace_back(reader.readLine());
    reader.close();
    return lines;
}

using Lines = std::vector<std::string>;

TEST(TextFiles, LineEndsCtrlZAndOrdinaryBytes)
{
    // The rules the rows check: CR or CR LF ends a line, a lone LF is an ordinary byte kept in the
    // line, and Ctrl-Z ends the file, so nothing after it is read. A final line end adds no empty
    // line. NUL, tab and 0xFF pass through.
    struct Case
    {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"A\r\nB\r\n", {"A", "B"}},
        {"A\r\nB", {"A", "B"}},
        {"A\rB", {"A", "B"}},
        {"A\nB", {"A\nB"}},
        {"A\r\n\r\n", {"A", ""}},
        {"", {}},
        {"\r", {""}},
        {"\n", {"\n"}},
        {"A\r\r\nB", {"A", "", "B"}},
        {"A\x1a"
         "B\r\n",
         {"A"}},
        {"\x1a"
         "A\r\n",
         {}},
        {"A\r\n\x1a", {"A"}},
        {"A\r\x1a\r\n", {"A"}},
        {std::string("\0\t\xff\r\n", 5), {std::string("\0\t\xff", 3)}},
        {std::string(1000, 'x') + "\r\ny", {std::string(1000, 'x'), "y"}},
    };
    // Each case rewrites the same file name, so a reader that keeps stale data from the previous
    // case would show up.
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        writeFile(dir.file("list.txt"), c.bytes);
        EXPECT_EQ(readLines(dir.file("list.txt")), c.lines);
    }
}

TEST(TextFiles, LinesLongerThanItsBufferComeWhole)
{
    // The reader fills 256 KiB at a time; put a CR LF across the boundary, a huge
    // line, and a Ctrl-Z far into the file.
    const size_t block = 256 * 1024;
    const std::string first(block - 1, 'a');
    const std::string huge(3 * block + 17, 'b');
    TempDir dir;
    // first is block−1 bytes long, so its CR is the last byte of the first buffer and its LF the
    // first byte of the next. That must still count as one line end and not as a CR followed by a
    // line holding only LF. "c" ends at Ctrl-Z, and "ignored" is never read.
    writeFile(dir.file("list.txt"), first + "\r\n" + huge + "\r" + "c\x1a" + "ignored\r\n");
    EXPECT_EQ(readLines(dir.file("list.txt")), (Lines{first, huge, "c"}));

    // Here a lone CR is the buffer's last byte, so the reader must look into the next buffer to
    // see whether an LF follows. It finds Ctrl-Z instead, which yields exactly one line and no
    // empty line after it.
    writeFile(dir.file("cr.txt"), std::string(block - 1, 'a') + "\r" + "\x1a" + "z");
    EXPECT_EQ(readLines(dir.file("cr.txt")), (Lines{std::string(block - 1, 'a')}));
}

TEST(TextFiles, ALineLimitCutsLongLinesAndKeepsTheirEndsAndCount)
{
    // Lines cut to `limit` bytes must be the whole lines cut, whatever stands at the
    // limit or at the buffer's boundary of 256 KiB.
    const size_t block = 256 * 1024;
    // Both lengths put line ends and cut points near or across the 256 KiB buffer boundaries.
    const std::string a(block - 1, 'a'), b(3 * block + 17, 'b');
    const std::string cases[] = {
        "abc\r\nabcd\r\nabcde\rabcdefgh\r\n\r\nx",
        "abcdef\x1a"
        "gh\r\n",
        "abcd\x1a",
        std::string("\0\0\0\0\0\r\n\x1a", 8),
        a + "\r\n" + b + "\r" + "c\x1a" + "ignored\r\n",
        a + "\r" + "\x1a" + "z",
        std::string(block, 'a') + "\r\n" + std::string(block, 'b'),
        std::string(block + 5, 'a') + "\x1a" + "z\r\n",
        b + "\x1a",
        std::string(255, 'x') + "\r\n" + std::string(256, 'y') + "\r\n" + std::string(257, 'z'),
    };
    TempDir dir;
    for (const std::string& bytes : cases) {
        writeFile(dir.file("list.txt"), bytes);
        const Lines whole = readLines(dir.file("list.txt"));
        // A limit of 0 keeps every line but empties it. The limits block and 2·block fall on the
        // buffer boundaries themselves.
        for (const size_t limit : {size_t{0}, size_t{4}, size_t{256}, block, 2 * block}) {
            SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 40)) + " cut to " +
                         std::to_string(limit));
            // The expected lines are the unlimited lines cut with substr. The count and the place
            // where each line ends therefore must not change. For example, with limit 4 "abcde\r"
            // yields "abcd", and the dropped "e" does not start a new line.
            Lines expected;
            for (const std::string& line : whole)
                expected.push_back(line.substr(0, limit));
            // The second constructor argument is the byte limit per line.
            platform::TextReader reader(dir.file("list.txt"), limit);
            Lines lines;
            while (!reader.atEnd())
                lines.emplace_back(reader.readLine());
            reader.close();
            EXPECT_EQ(lines, expected);
        }
    }
}

TEST(TextFiles, OpenFailures)
{
    TempDir dir;
    ::mkdir(dir.file("folder").c_str(), 0755);
    // failureOf runs the lambda and returns the message of what it threw. The reader is only
    // constructed, which is enough to open the file.
    EXPECT_EQ(failureOf([&] { platform::TextReader r(dir.file("none.txt")); }),
              "ﾌｧｲﾙが見つかりません");
    // The file's folder "gone" does not exist, which gives the invalid-name text and not
    // file-not-found.
    EXPECT_EQ(failureOf([&] { platform::TextReader r(dir.file("gone/none.txt")); }),
              "不正なﾌｧｲﾙ名です");
    EXPECT_EQ(failureOf([&] { platform::TextReader r(dir.file("folder")); }),
              "ﾌｧｲﾙへのｱｸｾｽが拒否されました");

    writeFile(dir.file("secret.txt"), "A\r\n");
    ::chmod(dir.file("secret.txt").c_str(), 0);
    EXPECT_EQ(runUnprivileged([&] {
                  return failureOf([&] { platform::TextReader r(dir.file("secret.txt")); });
              }),
              "ﾌｧｲﾙへのｱｸｾｽが拒否されました");
}

TEST(TextFiles, ReadErrorRaises)
{
    TempDir dir;
    writeFile(dir.file("list.txt"), "A\r\nB\r\n");
    // The override object is created before sys.read is made to fail and lives until the test
    // ends.
    platform::SysCallsOverride restore;
    // failCall makes sys.read fail with EIO, so the file opens and the first read fails.
    failCall(platform::sys.read, EIO);
    // The failure shows up as the same text as the EIO row of the errno table.
    EXPECT_EQ(failureOf([&] { readLines(dir.file("list.txt")); }), "I/O ｴﾗｰ (5)");
}

TEST(TextFiles, TellsAListWithLFLineEndsAndNoCR)
{
    const size_t block = 256 * 1024;
    // lfWithoutCR must be true only when an LF was read and no CR appeared anywhere before Ctrl-Z
    // or the end. Either condition may be met in a later buffer.
    struct Case
    {
        std::string bytes;
        bool lfWithoutCR;
    } cases[] = {
        {"#A#\nx\n#B#\n", true},
        {"#A#\r\nx\r\n", false},
        {"#A#\rx\n", false},
        {"#A#", false},
        {"", false},
        {"#A#\x1a\n", false}, // nothing after Ctrl-Z is read
        {std::string(block + 3, 'a') + "\n", true},
        {"a\n" + std::string(block + 3, 'a') + "\r", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 20)));
        writeFile(dir.file("list.txt"), c.bytes);
        // A limit of 1 cuts every line, yet the flag still reflects the bytes that were dropped.
        // In the long case, the LF after a block of 'a's still counts.
        platform::TextReader reader(dir.file("list.txt"), 1);
        while (!reader.atEnd())
            reader.readLine();
        // The flag is read after the last line and before close.
        EXPECT_EQ(reader.lfWithoutCR(), c.lfWithoutCR);
        reader.close();
    }
}

// ---- Drops and the application object ----------------------------------------------

TEST(Drop, QueryCountsCutsAndCopiesPaths)
{
    platform::TMsg seen;
    std::vector<std::string> paths;
    // The hook is called for each message the application sees. Here only drop messages are looked
    // at, and handled is left alone.
    platform::application()->setOnMessage([&](platform::TMsg& msg, bool&) {
        if (msg.message != platform::WM_DROPFILES)
            return;
        seen = msg;
        auto drop = msg.drop();
        // Passing dropFileCount as the index with no buffer returns how many files the drop holds.
        EXPECT_EQ(platform::DragQueryFileA(drop, platform::dropFileCount, nullptr, 0), 2u);
        // With no buffer, the call returns the full length of that path: "/b/c/d.txt" has 10
        // characters.
        EXPECT_EQ(platform::DragQueryFileA(drop, 1, nullptr, 0), 10u);
        char buffer[5];
        // A 5-byte buffer takes at most 4 characters plus the terminator. The return value is the
        // 4 copied, not the path's full length.
        EXPECT_EQ(platform::DragQueryFileA(drop, 1, buffer, sizeof buffer), 4u);
        EXPECT_STREQ(buffer, "/b/c");
        // Index 2 is past the last of the two files, so the call copies nothing and returns 0.
        EXPECT_EQ(platform::DragQueryFileA(drop, 2, buffer, sizeof buffer), 0u);
        for (unsigned i = 0; i < 2; ++i)
            paths.push_back(platform::DragQueryPath(drop, i));
    });
    QWidget window;
    // postDrop only queues the message, so nothing reaches the hook until processEvents runs.
    platform::postDrop(&window, {"/a", "/b/c/d.txt"});
    QApplication::processEvents();
    // Clearing the hook matters because the lambda captures locals that end with this test, while
    // the application object outlives it.
    platform::application()->setOnMessage({});
    // The drop message's number itself is pinned to 563.
    EXPECT_EQ(seen.message, 563u);
    EXPECT_EQ(seen.hwnd, &window);
    EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b/c/d.txt"}));
}

TEST(Drop, LocalFilesDroppedOnAnyControlReachTheHook)
{
    QWidget window;
    auto* box = new QCheckBox(&window);
    // Registering the top-level window makes drops on its child controls arrive as drop messages,
    // as the box and later rows show.
    platform::DragAcceptFiles(&window, true);
    auto* later = new QPushButton(&window); // added after registration
    auto* dialog = new QDialog(&window);    // a window of its own: drops there are its own
    std::vector<std::vector<std::string>> drops;
    platform::application()->setOnMessage([&](platform::TMsg& msg, bool&) {
        if (msg.message != platform::WM_DROPFILES)
            return;
        auto drop = msg.drop();
        std::vector<std::string> paths;
        // The count is asked again on each pass. It stays 2 or 1, because the drop does not change
        // while the hook runs.
        for (unsigned i = 0;
             i < platform::DragQueryFileA(drop, platform::dropFileCount, nullptr, 0); ++i)
            paths.push_back(platform::DragQueryPath(drop, i));
        drops.push_back(paths);
    });
    dropFiles(box, {"/x/one", "/x/two"});
    dropFiles(later, {"/x/three"});
    dropFiles(&window, {"/x/four"});
    // The dialog is expected to send nothing, so drops ends up with three entries and not four.
    dropFiles(dialog, {"/x/five"});

    // A drop of web links only is refused and sends nothing.
    QMimeData mime;
    mime.setUrls({QUrl("https://example.org/a.txt")});
    // The drop holds only a web link and no local file.
    QDropEvent remote(QPointF(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &remote);
    QApplication::processEvents();
    platform::application()->setOnMessage({});

    // The event is refused, so the source may not treat the link as taken.
    EXPECT_FALSE(remote.isAccepted());
    EXPECT_EQ(drops, (std::vector<std::vector<std::string>>{
                         {"/x/one", "/x/two"}, {"/x/three"}, {"/x/four"}}));
}

TEST(Drop, LocalFilesAreTheDecodedBytesOfTheUriList)
{
    char name[256] = {};
    // One byte less than the buffer is passed, and the array starts zeroed, so the name is always
    // terminated even if it is truncated.
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    // This machine's own host name counts as local, just like localhost.
    const QByteArray thisMachine(name);
    using Paths = std::vector<std::string>;
    struct Case
    {
        QByteArray uriList;
        Paths paths;
    } cases[] = {
        {"file:///tmp/part%FF%FE.bin\r\n", {"/tmp/part\xFF\xFE.bin"}},
        {"file:///tmp/%E3%81%82%20%25%2f\r\n", {"/tmp/\xE3\x81\x82 %/"}},
        {"file://localhost/tmp/a\r\nfile://" + thisMachine + "/tmp/b\r\n", {"/tmp/a", "/tmp/b"}},
        {"FILE://LocalHost/tmp/a", {"/tmp/a"}},
        {"file:/tmp/a\r\n", {"/tmp/a"}},
        // Comments, empty lines and LF alone.
        {"# from a file manager\r\nfile:///a\r\n\r\nfile:///b\nfile:///c", {"/a", "/b", "/c"}},
        // A "%" without two hexadecimal digits is itself.
        {"file:///tmp/100%\r\nfile:///tmp/%zz%4\r\n", {"/tmp/100%", "/tmp/%zz%4"}},
        {"file:///tmp/a?x=1#top\r\n", {"/tmp/a"}},
        // Not local files: another machine, a NUL in the name, no path, other schemes.
        {"file://otherhost/tmp/x\r\n", {}},
        {"file:///tmp/a%00b\r\n", {}},
        {"file://\r\nfile:relative\r\nfile://localhost\r\n", {}},
        {"https://example.org/a.txt\r\nsmb://server/share/x\r\n", {}},
        {"file:///a\r\nhttps://example.org/b\r\nfile://otherhost/c\r\nfile:///d\r\n", {"/a", "/d"}},
    };
    QWidget window;
    // Without registration no drop would become a message, and every row would fail alike.
    platform::DragAcceptFiles(&window, true);
    std::vector<Paths> drops;
    platform::application()->setOnMessage([&](platform::TMsg& msg, bool&) {
        if (msg.message != platform::WM_DROPFILES)
            return;
        Paths paths;
        for (unsigned i = 0;
             i < platform::DragQueryFileA(msg.drop(), platform::dropFileCount, nullptr, 0); ++i)
            paths.push_back(platform::DragQueryPath(msg.drop(), i));
        drops.push_back(paths);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uriList.toStdString());
        drops.clear();
        // dropUriList reports whether the drop was accepted, which must hold exactly when at least
        // one entry is a local path. Percent escapes decode to raw bytes (%2f becomes a '/' in the
        // path), and a query or fragment is dropped. An entry holding %00 is rejected whole.
        EXPECT_EQ(dropUriList(&window, c.uriList), !c.paths.empty());
        // All local paths of one list arrive together in a single message. A list with none sends
        // no message at all.
        EXPECT_EQ(drops, c.paths.empty() ? std::vector<Paths>{} : std::vector<Paths>{c.paths});
    }
    // Without a text/uri-list nothing is a local file.
    drops.clear();
    QMimeData text;
    text.setText(QStringLiteral("file:///tmp/a"));
    // Plain text is offered even though it reads as a file URL. Only the uri-list format counts.
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QApplication::processEvents();
    platform::application()->setOnMessage({});
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(drops.empty());
}

TEST(Application, HookSeesMessagesAndCanHandleThem)
{
    QWidget window;
    int shows = 0;
    platform::application()->setOnMessage([&](platform::TMsg& msg, bool& handled) {
        // qtEventMessage maps a Qt event type to the message number the hook sees. Setting handled
        // marks that show as dealt with by the hook.
        if (msg.hwnd == &window && msg.message == platform::qtEventMessage(QEvent::Show)) {
            ++shows;
            handled = true;
        }
    });
    window.show();
    QApplication::processEvents();
    platform::application()->setOnMessage({});
    // The test asks only for at least one Show, leaving the exact count open.
    EXPECT_GE(shows, 1);
}

TEST(Application, FailuresInHandlersAreReportedAndTheProgramGoesOn)
{
    auto* app = platform::application();
    // The title set here becomes the title of each error box below.
    app->setTitle("KIT");
    // The boxes shown while this object lives are read back through seen, checked by title, text,
    // icon and buttons.
    MessageBoxes boxes;

    // A failure in the message hook.
    app->setOnMessage([](platform::TMsg& msg, bool&) {
        if (msg.message == platform::WM_DROPFILES)
            throw platform::EInOutError(2);
    });
    QWidget window;
    platform::postDrop(&window, {"/nowhere"});
    QApplication::processEvents();
    app->setOnMessage({});
    // Exactly one box proves the exception was reported and did not escape processEvents.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "KIT");
    // The report appends "." to the message.
    EXPECT_EQ(boxes.seen[0].text, "ﾌｧｲﾙが見つかりません.");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[0].buttons, QStringList{"OK"});

    // A failure in a click handler; a message that ends in "." gets one more.
    struct Form : QWidget
    {
        // The message already ends in "." and still gets one more, which gives "Done..".
        void Button1Click(QObject*) { throw platform::Exception("Done."); }
        // bad_alloc is reported with the out-of-memory text, under the same title.
        void Button2Click(QObject*) { throw std::bad_alloc(); }
    } form;
    auto* button1 = new QPushButton(&form);
    auto* button2 = new QPushButton(&form);
    // bindClick connects each button's click to the form's member function. The exceptions thrown
    // there end up in the same report as the hook's.
    platform::bindClick(button1, &form, &Form::Button1Click);
    platform::bindClick(button2, &form, &Form::Button2Click);
    button1->click();
    button2->click();
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(boxes.seen[1].text, "Done..");
    EXPECT_EQ(boxes.seen[2].text, "ﾒﾓﾘが足りません.");
    EXPECT_EQ(boxes.seen[2].title, "KIT");
}

TEST(Application, TheFirstFormIsTheMainFormAndClosingItEndsTheLoop)
{
    struct Form : QWidget
    {
        void FormCreate(QObject* sender) { createdWith = sender; }
        QObject* createdWith = nullptr;
    };
    // The pointer starts null, and createForm fills it with the new form, which the test deletes
    // at the end.
    static Form* reference = nullptr;
    auto* app = platform::application();
    app->createForm(reference);
    // FormCreate is called with the form itself as sender.
    EXPECT_EQ(reference->createdWith, reference);
    EXPECT_EQ(app->mainForm(), reference);
    // A zero-delay timer queues the close to run once run() starts its loop. Closing the main form
    // ends that loop, so run returns 0.
    QTimer::singleShot(0, reference, &QWidget::close);
    EXPECT_EQ(app->run(), 0);
    delete reference;
}

TEST(Application, TheTitleNamesTheProgramAndTheMainFormsTaskBarEntry)
{
    struct Form : QWidget
    {
        Form() { setWindowTitle("caption"); }
    };
    static Form* first = nullptr;
    static Form* second = nullptr;
    auto* app = platform::application();
    app->setTitle("KIT");
    // setTitle also sets Qt's application name.
    EXPECT_EQ(QCoreApplication::applicationName(), "KIT");
    app->createForm(first);
    app->createForm(second);
    // Only the main form gets the title as its icon text. Its own caption is kept.
    EXPECT_EQ(first->windowIconText(), "KIT");
    EXPECT_EQ(first->windowTitle(), "caption");
    EXPECT_TRUE(second->windowIconText().isEmpty()); // only the main form's entry
    delete second;
    delete first;
}

TEST(Application, FilesNamedAtStartArriveAsOneDropFromTheRootFolder)
{
    struct Form : QWidget
    {
    };
    static Form* reference = nullptr;
    auto* app = platform::application();
    app->createForm(reference);
    std::vector<std::pair<QObject*, std::vector<std::string>>> drops;
    app->setOnMessage([&](platform::TMsg& msg, bool&) {
        if (msg.message != platform::WM_DROPFILES)
            return;
        std::vector<std::string> paths;
        for (unsigned i = 0;
             i < platform::DragQueryFileA(msg.drop(), platform::dropFileCount, nullptr, 0); ++i)
            paths.push_back(platform::DragQueryPath(msg.drop(), i));
        drops.emplace_back(msg.hwnd, paths);
    });
    // An empty list sends nothing, which is why exactly one drop is seen afterwards.
    app->openWith({});
    // Relative names get the working folder in front without being normalised, so "sub/../a" keeps
    // its "..". Absolute names and raw bytes such as 0xFF pass through unchanged.
    app->openWith({"codes.txt", "/w/part\xFF.bin", "sub/../a"});
    QApplication::processEvents();
    app->setOnMessage({});
    // getcwd with a null buffer allocates the string, which is released with free once it has been
    // copied.
    char* folder = ::getcwd(nullptr, 0);
    const std::string cwd = folder;
    std::free(folder);
    ASSERT_EQ(drops.size(), 1u);
    // The drop is addressed to the main form.
    EXPECT_EQ(drops[0].first, reference);
    EXPECT_EQ(drops[0].second,
              (std::vector<std::string>{cwd + "/codes.txt", "/w/part\xFF.bin", cwd + "/sub/../a"}));
    delete reference;
}

TEST(Application, LastResortReport)
{
    // The address appears as eight upper-case hex digits, so 0x1A2B prints as 00001A2B. The
    // message gets a "." appended.
    EXPECT_EQ(platform::lastResortText("EInOutError", "braskel", reinterpret_cast<void*>(0x1A2B),
                                       "ﾌｧｲﾙが見つかりません"),
              "EInOutErrorがﾓｼﾞｭｰﾙ braskel の\n00001A2B で発生しました。\nﾌｧｲﾙが見つかりません.\n");
    // A 70-byte module name is cut to 63 bytes. "Done." already ends in "." and stays as it is,
    // unlike the handler report's "Done..".
    EXPECT_EQ(platform::lastResortText("Exception", std::string(70, 'm'), nullptr, "Done."),
              "Exceptionがﾓｼﾞｭｰﾙ " + std::string(63, 'm') +
                  " の\n00000000 で発生しました。\nDone.\n");
    // An empty message gets no "." and leaves an empty last line.
    EXPECT_EQ(platform::lastResortText("Exception", "p", nullptr, ""),
              "Exceptionがﾓｼﾞｭｰﾙ p の\n00000000 で発生しました。\n\n");

    MessageBoxes boxes;
    int code = 0;
    try {
        throw platform::EInOutError(5);
    } catch (...) {
        // showLastResort is called inside the catch, where the exception in flight is available.
        // It returns 1, and its box names this test program as the module.
        code = platform::application()->showLastResort();
    }
    EXPECT_EQ(code, 1);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "ｱﾌﾟﾘｹｰｼｮﾝ ｴﾗｰ");
    EXPECT_TRUE(boxes.seen[0].text.startsWith("EInOutErrorがﾓｼﾞｭｰﾙ platform_test の\n"));
    // EInOutError(5) maps to the access-denied text.
    EXPECT_TRUE(boxes.seen[0].text.endsWith(" で発生しました。\nﾌｧｲﾙへのｱｸｾｽが拒否されました.\n"));
}

TEST(Application, ProgramIconIs32By32In16Colours)
{
    // The icon is rendered at 32 by 32 and read pixel by pixel.
    const QImage icon = QApplication::windowIcon().pixmap(32, 32).toImage();
    ASSERT_EQ(icon.size(), QSize(32, 32));
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            colours.insert(icon.pixel(x, y));
    // At most 16 distinct colours are allowed, and more than 2 rules out a blank or two-tone
    // image.
    EXPECT_LE(colours.size(), 16);
    EXPECT_GT(colours.size(), 2);
}

TEST(Application, TheIconComesAtTheSizesATaskBarDrawsAsTheSamePicture)
{
    const QIcon icon = QApplication::windowIcon();
    QList<QSize> sizes = icon.availableSizes();
    // The sizes are sorted so the comparison does not depend on the order the icon lists them.
    std::sort(sizes.begin(), sizes.end(),
              [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes,
              (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    const QImage picture = icon.pixmap(32, 32).toImage();
    // Larger, each pixel of the picture is a square of one colour: nothing is blurred.
    for (const int size : {48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage large = icon.pixmap(size, size).toImage();
        ASSERT_EQ(large.size(), QSize(size, size));
        int differing = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                differing += large.pixel(x, y) != picture.pixel(x * 32 / size, y * 32 / size);
        EXPECT_EQ(differing, 0);
    }
    // At 16 only the size is checked, not the pixels.
    EXPECT_EQ(icon.pixmap(16, 16).size(), QSize(16, 16));
}

// ---- Start-up --------------------------------------------------------------------------

TEST(Start, WhereQtWouldOnlyLookForADisplayServerAndNoneIsNamedItIsNotAsked)
{
    const std::string reason = "DISPLAY and WAYLAND_DISPLAY are not set";
    struct Case
    {
        // An empty platform counts as the default plugin list.
        platform::DisplayEnvironment environment; // QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY
        // nullopt means nothing is missing and Qt may be started. The reason text is returned only
        // when every listed plugin needs a display server (options after ':' are ignored) and
        // neither variable is set.
        std::optional<std::string> reason;
    } cases[] = {
        {{"", "", ""}, reason},
        {{"xcb", "", ""}, reason},
        {{"wayland", "", ""}, reason},
        {{"wayland-egl", "", ""}, reason},
        {{"wayland;xcb", "", ""}, reason},
        {{"xcb:nograb", "", ""}, reason},
        {{"", ":0", ""}, std::nullopt},
        {{"", "", "wayland-0"}, std::nullopt},
        {{"wayland", ":1", ""}, std::nullopt},
        {{"offscreen", "", ""}, std::nullopt},
        {{"vnc:size=800x600", "", ""}, std::nullopt},
        {{"wayland;offscreen", "", ""}, std::nullopt},
        {{"minimal", "", ""}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.platform + " " + c.environment.display + " " +
                     c.environment.waylandDisplay);
        // Setting either variable, or listing offscreen, vnc or minimal anywhere in the list,
        // means there is nothing to report.
        EXPECT_EQ(platform::missingDisplay(c.environment), c.reason);
    }
}

TEST(Start, AMissingWaylandPluginIsTheReasonWhereAWaylandDisplayIsNamed)
{
    TempDir without, with;
    // The files are empty. These rows need only their names in a folder.
    writeFile(without.file("libqxcb.so"), "");
    writeFile(with.file("libqwayland-generic.so"), "");
    const QString withoutPlugin = QString::fromStdString(without.path());
    const QString withPlugin = QString::fromStdString(with.path());
    // The warning stands in for Qt's own failure text, which comes back unchanged unless a Wayland
    // plugin is found missing.
    const std::string warning = "Failed to create wl_display (No such file or directory)";
    const std::string missing = "Qt's Wayland plugin is not installed (package qt6-wayland)";
    struct Case
    {
        platform::DisplayEnvironment environment;
        QStringList folders;
        std::string reason;
    } cases[] = {
        {{"", "", "wayland-0"}, {withoutPlugin}, missing},
        {{"wayland", ":0", "wayland-0"}, {withoutPlugin}, missing},
        {{"", "", "wayland-0"}, {withoutPlugin, withPlugin}, warning},
        {{"", ":0", ""}, {withoutPlugin}, warning},
        {{"", "", "wayland-0"}, {withoutPlugin + "/missing"}, missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folders.join(' ').toStdString() + " " + c.environment.waylandDisplay);
        // The missing-plugin reason applies only when WAYLAND_DISPLAY is set and no listed folder
        // holds a Wayland plugin. A folder that does not exist counts as holding none.
        EXPECT_EQ(platform::platformFailure(c.environment, warning, c.folders), c.reason);
    }

    // Qt's own folder, and those its variables name.
    const QStringList folders = platform::platformPluginFolders();
    // Qt's own plugins folder always appears, with "/platforms" added.
    EXPECT_TRUE(folders.contains(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms"));
    // The QPA path is used as given. Each colon-separated entry of QT_PLUGIN_PATH gets
    // "/platforms", and these come first, in that order.
    qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", withPlugin.toUtf8());
    qputenv("QT_PLUGIN_PATH", ("/kit/one:" + withoutPlugin).toUtf8());
    const QStringList named = platform::platformPluginFolders();
    // Both variables are removed again so later tests see the defaults.
    qunsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
    qunsetenv("QT_PLUGIN_PATH");
    EXPECT_EQ(named.mid(0, 3),
              (QStringList{withPlugin, "/kit/one/platforms", withoutPlugin + "/platforms"}));
}

// ---- The kit's texts by language ----------------------------------------------------

TEST(Language, TheFirstLanguageTheKitHasElseEnglish)
{
    // The language list the kit has texts for in the first nine cases.
    const QList<QLocale::Language> kit{QLocale::Japanese, QLocale::English};
    const struct
    {
        QStringList uiLanguages;
        QList<QLocale::Language> available;
        QLocale::Language language;
    } cases[] = {
        {{"ja-JP", "ja-Jpan-JP", "ja"}, kit, QLocale::Japanese},
        {{"en-US", "en-Latn-US", "en"}, kit, QLocale::English},
        {{"en-GB", "ja"}, kit, QLocale::English},
        {{"de", "de-Latn-DE", "de-DE", "ja", "ja-Jpan-JP", "ja-JP"}, kit, QLocale::Japanese},
        {{"pt-BR", "pt", "en", "ja"}, kit, QLocale::English},
        {{"de-DE", "de-Latn-DE", "de"}, kit, QLocale::English},
        {{"zh-Hans-CN", "ko-KR"}, kit, QLocale::English},
        {{"C"}, kit, QLocale::English},
        {{}, kit, QLocale::English},
        // One more language is one more file of texts.
        {{"de-DE", "de", "ja"},
         {QLocale::Japanese, QLocale::English, QLocale::German},
         QLocale::German},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uiLanguages.join(',').toStdString());
        // The first UI language the kit has wins, even when a language it lacks comes first. "C",
        // an empty list or no match falls back to English.
        EXPECT_EQ(platform::languageOf(c.uiLanguages, c.available), c.language);
    }
}

TEST(Language, ANameKeepsItsBytesInAText)
{
    // The name's bytes are inserted as they are, even when they are not valid UTF-8.
    EXPECT_EQ(platform::withName(QStringLiteral("%1 is missing"), "x\xFF.001"),
              "x\xFF.001 is missing");
    // A "%2" inside the inserted name is left as text and is not substituted again.
    EXPECT_EQ(platform::withName(QStringLiteral("合計ｻｲｽﾞが %1 と違います"), "%2 \x82\xA0.crc"),
              "合計ｻｲｽﾞが %2 \x82\xA0.crc と違います");
}

// The platform's texts, the failures of every program, in the language the locale
// chooses. EachTextInEachLanguage runs it in each locale.
TEST(Application, TextsInTheChosenLanguage)
{
    // These codes cover each errno row's text plus 100, 106 and the unmapped 32.
    QStringList io;
    for (const int code : {2, 3, 4, 5, 100, 101, 106, 32})
        io << QString::fromStdString(platform::ioErrorMessage(code));
    QString lastResortTitle, lastResortText;
    {
        // The inner block ends the box capture before the texts are compared.
        MessageBoxes boxes;
        try {
            throw std::bad_alloc();
        } catch (...) {
            // bad_alloc appears in this report as EOutOfMemory at address 00000000.
            platform::application()->showLastResort();
        }
        ASSERT_EQ(boxes.seen.size(), 1u);
        lastResortTitle = boxes.seen[0].title;
        lastResortText = boxes.seen[0].text;
    }
    // Each entry names what is checked, then the actual text, then the Japanese and English
    // expectations.
    expectTexts({
        {"the I/O failures", io.join(" | "),
         "ﾌｧｲﾙが見つかりません | 不正なﾌｧｲﾙ名です | ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます | "
         "ﾌｧｲﾙへのｱｸｾｽが拒否されました | ﾌｧｲﾙの末尾以降を読み込みました | ﾃﾞｨｽｸがいっぱいです | "
         "入力値が数値ではありません | I/O ｴﾗｰ (32)",
         "File not found | Invalid file name | Too many open files | Access denied | Read past "
         "the end of the file | Disk full | Input is not a number | I/O error (32)"},
        {"the last-resort report's title", lastResortTitle, "ｱﾌﾟﾘｹｰｼｮﾝ ｴﾗｰ", "Application Error"},
        {"its text", lastResortText,
         "EOutOfMemoryがﾓｼﾞｭｰﾙ platform_test の\n00000000 で発生しました。\nﾒﾓﾘが足りません.\n",
         "EOutOfMemory occurred in module platform_test\nat 00000000.\nOut of memory.\n"},
    });
}

TEST(PlatformLanguages, EachTextInEachLanguage)
{
    // The test is named in full, case and test, so it can be run once for each language.
    runInEachLanguage("Application.TextsInTheChosenLanguage");
}

} // namespace
