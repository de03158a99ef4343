// SPDX-License-Identifier: GPL-3.0-or-later
// The three programs on the command line, run as a shell runs them, with no display.
#include "TestSupport.h"

#include "platform/Start.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

// Runs the built plave, ruxmod and braskel executables as child processes through runProgram. Each
// run is checked on its exit code, standard output and standard error, byte for byte, and on its
// folder afterwards through describeTree or listFolder. The tests cover joining and its checks on
// parts and checksum files, RUXMOD's conversion of standard input, braskel's list indexing, and
// replacing an output while keeping its ACL and extended attributes. They also cover usage, help
// and version, starting without a display, names quoted as a shell reads them, and messages per
// locale. Each Launch builder below sets one group of launch options, and each row sets its folder
// just before it runs.
const std::string plave = PLAVE_PROGRAM;
const std::string ruxmod = RUXMOD_PROGRAM;
const std::string braskel = BRASKEL_PROGRAM;

// One index record: the title padded to 48 bytes, the start line and the count.
std::string record(const std::string& title, const std::string& fields)
{
    // For example, record("A", "00000001 | $00000002") gives "A", then 47 blanks, then "|
    // $00000001 | $00000002\r\n".
    return title + std::string(48 - title.size(), ' ') + "| $" + fields + "\r\n";
}

TEST(PlaveCommand, JoinsInOrderByteForByteWhateverTheNames)
{
    TempDir dir;
    const std::string a = pattern(3 * 1024 * 1024 + 7, 1), b = pattern(5, 2);
    const std::string sjis = "\x83\x70\x81\x5b\x83\x67"; // a Shift-JIS name
    const std::string odd = "part\xFF\xFE.bin";          // not valid UTF-8
    writeFile(dir.file("a"), a);
    writeFile(dir.file(sjis), b);
    writeFile(dir.file(odd), "tail");
    // "a" is named twice and the names are raw bytes, one of them not valid UTF-8; the join takes
    // them in the order given.
    const Ran ran = runProgram({plave, "-o", "out", "a", sjis, odd, "a"}, {}, dir.path());
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out, "");
    // Compared as a bool, so a failure does not print strings of several MiB.
    EXPECT_TRUE(readFile(dir.file("out")) == a + b + "tail" + a);
    // Only the inputs and out remain, so the join left no temporary file behind.
    EXPECT_EQ(listFolder(dir.path()), (std::set<std::string>{"a", sjis, odd, "out"}));
}

TEST(PlaveCommand, ReplacesAnExistingOutputOnlyWithForce)
{
    TempDir dir;
    writeFile(dir.file("a"), "new");
    writeFile(dir.file("out"), "old");
    Ran ran = runProgram({plave, "-o", "out", "a"}, {}, dir.path());
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.err, "plave: out: exists; --force replaces it.\n");
    EXPECT_EQ(readFile(dir.file("out")), "old");
    // --output is the long form of -o; with --force, out gets the new content and a is untouched.
    ran = runProgram({plave, "--force", "--output", "out", "a"}, {}, dir.path());
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(describeTree(dir.path()), (Tree{{"a", "new"}, {"out", "new"}}));
}

TEST(PlaveCommand, AFailureNamesItsFileWithTheWindowsMessageAndLeavesNothing)
{
    TempDir dir;
    writeFile(dir.file("a"), "abc");
    writeFile(dir.file("out"), "old");
    struct Case
    {
        std::vector<std::string> inputs;
        std::string output;
        std::string message;
    } cases[] = {
        {{"a", "missing"}, "new", "plave: missing: ﾌｧｲﾙが見つかりません.\n"},
        {{"a", "out"}, "out", "plave: out: I/O ｴﾗｰ (32).\n"},
        {{"a"}, "gone/new", "plave: gone/new: 不正なﾌｧｲﾙ名です.\n"},
    };
    // Cases: a missing input, an input that is the output itself, and an output in a folder that
    // does not exist. Every run passes -f, so each refusal comes from the failure itself, not from
    // out already existing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> argv{plave, "-f", "-o", c.output};
        argv.insert(argv.end(), c.inputs.begin(), c.inputs.end());
        const Ran ran = runProgram(argv, {}, dir.path());
        EXPECT_EQ(ran.exitCode, 1);
        EXPECT_EQ(ran.err, c.message);
        // After each failure the folder is as it was: out keeps "old", and no partial output or
        // new file stays.
        EXPECT_EQ(describeTree(dir.path()), (Tree{{"a", "abc"}, {"out", "old"}}));
    }
}

TEST(RuxmodCommand, ConvertsStandardInputKeepingEveryOtherByteAndEachLineEnd)
{
    const std::string sjisComment = "\x96\xb3\x8c\xc0HP"; // 無限HP in Shift-JIS
    const std::string input = "; " + sjisComment +
                              "\r\n"
                              "7E0DBF09 " +
                              sjisComment +
                              "\r\n"
                              "\r\n"
                              "7E:0D\n"
                              "\t7f0100ff\r"
                              "7E";
    // A converted line gets its new form followed by "# " and the original eight hex digits in
    // capitals; any text after the code is dropped. Comment lines, blank lines and "7E:0D" pass
    // through unchanged. Each line keeps its own end, whether CR LF, LF or CR. The last line,
    // "7E", has no end: it is padded to 0000007E and gets no end added.
    const std::string output = "; " + sjisComment +
                               "\r\n"
                               "30000DBF 0009    # 7E0DBF09\r\n"
                               "\r\n"
                               "7E:0D\n"
                               "30010100 00FF    # 7F0100FF\r"
                               "2F820000 007E    # 0000007E";
    // The input arrives on standard input, and the result must come back on standard output alone.
    const Ran ran = runProgram({ruxmod, "--convert"}, input);
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out, output);
}

TEST(BraskelCommand, IndexesEachListInEitherLayoutAndPrintsWhere)
{
    TempDir dir;
    const std::string odd = "\xFF\xFE"; // a folder whose name is not valid UTF-8
    makeTree(dir.path(), {{"one", "<folder>"}, {odd, "<folder>"}});
    // The list holds both kinds of title, so each layout picks its own: "#A#" under
    // --header-marked and "B" under --quoted-title.
    const std::string list = "#A#\r\n\"B\"\r\n.end\r\n";
    writeFile(dir.file("one/codes.txt"), list);
    writeFile(dir.file(odd + "/codes.txt"), list);
    const std::string headerMarked = record("A", "00000001 | $00000002");
    const std::string quotedTitle = record("B", "00000002 | $00000002");
    for (const auto& [option, index] :
         {std::pair{"--header-marked", headerMarked}, std::pair{"--quoted-title", quotedTitle}}) {
        SCOPED_TRACE(option);
        // missing.txt fails alone; the list after it is still indexed, and exit code 1 reports the
        // failure.
        const Ran ran = runProgram(
            {braskel, option, "one/codes.txt", "missing.txt", odd + "/codes.txt"}, {}, dir.path());
        EXPECT_EQ(ran.exitCode, 1);
        // Each index written is printed on its own line, as the list's folder plus TALVERON.TXT,
        // with raw bytes kept.
        EXPECT_EQ(ran.out, "one/TALVERON.TXT\n" + odd + "/TALVERON.TXT\n");
        EXPECT_EQ(ran.err, "braskel: missing.txt: ﾌｧｲﾙが見つかりません.\n");
        EXPECT_EQ(describeTree(dir.path()), (Tree{{"one", "<folder>"},
                                                  {"one/codes.txt", list},
                                                  {"one/TALVERON.TXT", index},
                                                  {odd, "<folder>"},
                                                  {odd + "/codes.txt", list},
                                                  {odd + "/TALVERON.TXT", index}}));
    }
}

TEST(Commands, AReplacedOutputOrIndexKeepsItsAclAndAttributes)
{
    TempDir dir;
    // attributesUnsupported gives the reason the folder's file system cannot hold these
    // attributes, or an empty string if it can.
    if (const std::string reason = attributesUnsupported(dir.path()); !reason.empty())
        GTEST_SKIP() << "the test folder's file system: " << reason;
    const std::string index = record("A", "00000001 | $00000000");
    writeFile(dir.file("a"), "new");
    writeFile(dir.file("codes.txt"), "#A#\r\n");
    const std::string comment = "user.xdg.comment";
    const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
        {{plave, "--force", "-o", "out", "a"}, "out"},
        {{braskel, "--header-marked", "codes.txt"}, "TALVERON.TXT"},
    };
    for (const auto& [argv, output] : runs) {
        SCOPED_TRACE(output);
        const std::string path = dir.file(output);
        // Private to its owner, but for the other user its ACL lets read.
        writeFile(path, "old");
        // Mode 0600 keeps others out, so any read by another user depends on the ACL entry for
        // user 65534 set next.
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        ASSERT_TRUE(setfacl({"-m", "u:65534:r", path}));
        ASSERT_EQ(::setxattr(path.c_str(), comment.c_str(), "kept", 4, 0), 0);
        const Attributes before = attributesOf(path);
        // The ACL and the comment, the two entries the replaced file must carry again.
        ASSERT_EQ(before.size(), 2u);
        const ino_t inode = inodeOf(path);
        const Ran ran = runProgram(argv, {}, dir.path());
        EXPECT_EQ(ran.exitCode, 0);
        EXPECT_EQ(ran.err, "");
        // A new inode shows the output was replaced by a new file rather than rewritten in place,
        // so the attributes had to be carried over.
        EXPECT_NE(inodeOf(path), inode);
        EXPECT_EQ(attributesOf(path), before);
        const std::string content = output == "out" ? "new" : index;
        // With mode 0600, this read by an unprivileged user succeeds only if the ACL came along.
        EXPECT_EQ(runUnprivileged([&] { return readFile(path); }), content);
    }
}

TEST(Commands, UsageErrorsHelpAndVersionNeedNoDisplay)
{
    struct Case
    {
        std::vector<std::string> argv;
        int exitCode;
        std::string out; // what standard output begins with
        std::string err;
    } cases[] = {
        {{plave, "-x"},
         2,
         "",
         "plave: Unknown option 'x'.\nTry 'plave --help' for more information.\n"},
        {{plave, "-o"},
         2,
         "",
         "plave: Missing value after '-o'.\nTry 'plave --help' for more information.\n"},
        {{plave, "--force", "a"},
         2,
         "",
         "plave: --force goes with --output.\nTry 'plave --help' for more information.\n"},
        {{braskel, "--header-marked", "--quoted-title", "l"},
         2,
         "",
         "braskel: --header-marked and --quoted-title exclude each other.\n"
         "Try 'braskel --help' for more information.\n"},
        {{braskel, "--quoted-title"},
         2,
         "",
         "braskel: No LIST to index.\nTry 'braskel --help' for more information.\n"},
        {{ruxmod, "codes.txt"},
         2,
         "",
         "ruxmod: RUXMOD takes no files: it converts standard input with --convert.\n"
         "Try 'ruxmod --help' for more information.\n"},
        {{plave, "--version"}, 0, "plave 1.0.0\nCopyright (C) 2026", ""},
        {{ruxmod, "-V"}, 0, "ruxmod 1.0.0\nCopyright (C) 2026", ""},
        {{braskel, "--version"}, 0, "braskel 1.0.0\nCopyright (C) 2026", ""},
        {{plave, "--help"}, 0, "Usage: " + plave + " [options] [FILE...]\n", ""},
        {{ruxmod, "-h"}, 0, "Usage: " + ruxmod + " [options]\n", ""},
        {{braskel, "--help"}, 0, "Usage: " + braskel + " [options] [LIST...]\n", ""},
    };
    // Usage errors exit 2 with nothing on standard output and a hint naming the program; --help
    // and --version exit 0, and -V and -h are their short forms.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.argv));
        // Help prints the program as it was invoked, so its Usage line holds the full path given
        // by PLAVE_PROGRAM and its kin.
        const Ran ran = runProgram(c.argv);
        EXPECT_EQ(ran.exitCode, c.exitCode);
        EXPECT_TRUE(ran.out.starts_with(c.out)) << ran.out;
        EXPECT_EQ(ran.err, c.err);
    }
}

// The two lines of a program that cannot open its window.
std::string noWindow(const std::string& program, const std::string& reason)
{
    // For example, noWindow("plave", "no screen") gives "plave: cannot open a window: no
    // screen\nTry 'plave --help' for the command line.\n".
    return program + ": cannot open a window: " + reason + "\nTry '" + program +
           " --help' for the command line.\n";
}

std::string usage(const std::string& program, const std::string& message)
{
    // A usage error's two lines; for example, usage("plave", "No FILE to join.") is what plave
    // writes when given no FILE.
    return program + ": " + message + "\nTry '" + program + " --help' for more information.\n";
}

// An X11 display number that no server on this machine takes.
std::string freeDisplay()
{
    // Walks up from :99 past every display that has an X socket file; with X99 and X100 present it
    // returns ":101". A socket file left behind by a dead server also counts as taken.
    int n = 99;
    while (exists("/tmp/.X11-unix/X" + std::to_string(n)))
        ++n;
    return ":" + std::to_string(n);
}

// A private runtime folder, as a desktop session gives each user, so that Qt has nothing
// to warn about it.
class RuntimeFolder
{
public:
    RuntimeFolder() { ::chmod(dir_.path().c_str(), 0700); }
    // An assignment ready for a Launch's environment list, as the Wayland and offscreen rows pass
    // it.
    std::string variable() const { return "XDG_RUNTIME_DIR=" + dir_.path(); }

private:
    TempDir dir_;
};

// How a row starts its program, beyond what runProgram() does anyway.
Launch environment(std::vector<std::string> variables, unsigned timeout = 60)
{
    // Each builder returns a default Launch with only its own fields set. A row that needs two
    // groups sets the second by hand, as the /dev/null row does.
    Launch launch;
    launch.environment = std::move(variables);
    launch.timeout = timeout;
    return launch;
}

Launch input(std::string bytes, bool pipe = false)
{
    Launch launch;
    launch.input = std::move(bytes);
    launch.inputPipe = pipe;
    return launch;
}

Launch inputFrom(std::string file, off_t offset = 0)
{
    Launch launch;
    launch.inputFile = std::move(file);
    // The child's standard input starts at offset, so StandardInputIsReadFromWhereItStands can
    // test a join that reads on from there.
    launch.inputOffset = offset;
    return launch;
}

Launch outputTo(std::string file)
{
    Launch launch;
    // Standard output goes to this file. The "appended" row expects the file's old bytes to stay
    // ahead of the output, and /dev/full stands in for a full disk.
    launch.outputFile = std::move(file);
    return launch;
}

Launch closedOutput()
{
    Launch launch;
    // Paired with --help and with --convert, to show that writing to a closed standard output ends
    // with exit 1 and an I/O message on standard error.
    launch.closedOutput = true;
    return launch;
}

Launch noArguments()
{
    Launch launch;
    // The row that uses this still lists braskel in argv, and the message it expects still names
    // braskel.
    launch.noArguments = true;
    return launch;
}

// How the programs start and end on the command line, run as a shell runs them: each row
// in a folder of its own, with a standard input of its own (a file unless told), the
// environment of runProgram() and no display unless the row names one.
TEST(Commands, StartWindowlessAndUseStandardStreamsAndPrintNames)
{
    // Lives for the whole test, so its folder stays while every row that names it runs.
    const RuntimeFolder runtime;
    const std::string display = freeDisplay();
    const std::string wlDisplayFailure = "Failed to create wl_display (No such file or directory)";
    // Where Qt's Wayland plugin is missing, that is the reason given.
    const std::string waylandReason = platform::platformFailure(
        {{}, {}, "kit-test-none"}, wlDisplayFailure, platform::platformPluginFolders());
    const std::string list = "#A#\r\n\"B\"\r\n.end\r\n";
    const std::string version = " 1.0.0\n"
                                "Copyright (C) 2026 the Talveron Kit maintainers.\n"
                                "License GPLv3+: GNU GPL version 3 or later "
                                "<https://gnu.org/licenses/gpl.html>.\n"
                                "This is free software: you are free to change and redistribute "
                                "it.\n"
                                "There is NO WARRANTY, to the extent permitted by law.\n";
    const std::string missing = ": ﾌｧｲﾙが見つかりません.\n";
    // before and after are folder trees as describeTree gives them, with "<folder>" marking a
    // folder, and exitCode -1 is what the offscreen row expects once its time-out of 3 ends it. An
    // input "-" is standard input, while "./-" is a file named -. Writing "-o -" into one of its
    // own inputs, or reading a standard input that is the output, fails with the I/O message. A
    // character device may be both input and output.
    struct Row
    {
        const char* what;
        std::vector<std::string> argv;
        Launch launch; // but for its folder
        Tree before;
        int exitCode;
        std::string out;
        std::string err;
        Tree after;
    } rows[] = {
        // ---- Starting without a display
        {"plave, no display",
         {plave},
         {},
         {},
         1,
         "",
         noWindow("plave", "DISPLAY and WAYLAND_DISPLAY are not set"),
         {}},
        {"plave with files, no display",
         {plave, "a", "b"},
         {},
         {{"a", "1"}, {"b", "2"}},
         1,
         "",
         noWindow("plave", "DISPLAY and WAYLAND_DISPLAY are not set"),
         {{"a", "1"}, {"b", "2"}}},
        {"ruxmod, no display",
         {ruxmod},
         {},
         {},
         1,
         "",
         noWindow("ruxmod", "DISPLAY and WAYLAND_DISPLAY are not set"),
         {}},
        {"braskel with a list, no display",
         {braskel, "codes.txt"},
         {},
         {{"codes.txt", list}},
         1,
         "",
         noWindow("braskel", "DISPLAY and WAYLAND_DISPLAY are not set"),
         {{"codes.txt", list}}},
        {"no arguments at all, not even the program's name",
         {braskel},
         noArguments(),
         {},
         1,
         "",
         noWindow("braskel", "DISPLAY and WAYLAND_DISPLAY are not set"),
         {}},
        {"X11 or Wayland asked for, neither named",
         {ruxmod},
         environment({"QT_QPA_PLATFORM=wayland;xcb"}),
         {},
         1,
         "",
         noWindow("ruxmod", "DISPLAY and WAYLAND_DISPLAY are not set"),
         {}},
        {"an X11 display without a server",
         {plave, "a"},
         environment({"DISPLAY=" + display}),
         {{"a", "1"}},
         1,
         "",
         noWindow("plave", "could not connect to display " + display),
         {{"a", "1"}}},
        {"a Wayland display without a server",
         {braskel},
         environment({"WAYLAND_DISPLAY=kit-test-none", runtime.variable()}),
         {},
         1,
         "",
         noWindow("braskel", waylandReason),
         {}},
        {"a platform plugin that does not exist",
         {ruxmod},
         environment({"QT_QPA_PLATFORM=kit-test-none"}),
         {},
         1,
         "",
         noWindow("ruxmod", "Could not find the Qt platform plugin \"kit-test-none\" in \"\""),
         {}},
        {"offscreen starts its window as before, until the time-out ends it",
         {ruxmod},
         environment({"QT_QPA_PLATFORM=offscreen", runtime.variable()}, 3),
         {},
         -1,
         "",
         "",
         {}},

        // ---- Standard streams
        {"-o OUT --force without FILE",
         {plave, "-o", "out", "--force"},
         {},
         {{"out", "old"}},
         2,
         "",
         usage("plave", "No FILE to join."),
         {{"out", "old"}}},
        {"-o - without FILE",
         {plave, "-o", "-"},
         input("in"),
         {},
         2,
         "",
         usage("plave", "No FILE to join."),
         {}},
        {"-o - writes standard output",
         {plave, "-o", "-", "a", "b"},
         {},
         {{"a", "A"}, {"b", "B"}},
         0,
         "AB",
         "",
         {{"a", "A"}, {"b", "B"}}},
        {"an input - reads standard input, a pipe too",
         {plave, "-o", "out", "a", "-", "a"},
         input("IN", true),
         {{"a", "A"}},
         0,
         "",
         "",
         {{"a", "A"}, {"out", "AINA"}}},
        {"./- names a file called -",
         {plave, "-o", "-", "./-", "-"},
         input("in"),
         {{"-", "dash"}},
         0,
         "dashin",
         "",
         {{"-", "dash"}}},
        {"-o - appended to a file",
         {plave, "-o", "-", "a", "b"},
         outputTo("c"),
         {{"a", "A"}, {"b", "B"}, {"c", "old"}},
         0,
         "",
         "",
         {{"a", "A"}, {"b", "B"}, {"c", "oldAB"}}},
        {"-o - into one of the inputs",
         {plave, "-o", "-", "b", "a"},
         outputTo("a"),
         {{"a", "abc"}, {"b", "B"}},
         1,
         "",
         "plave: a: I/O ｴﾗｰ (32).\n",
         {{"a", "abc"}, {"b", "B"}}},
        {"standard input that is the output",
         {plave, "-o", "out", "--force", "-"},
         inputFrom("out"),
         {{"out", "old"}},
         1,
         "",
         "plave: (standard input): I/O ｴﾗｰ (32).\n",
         {{"out", "old"}}},
        {"a terminal, or any character device, is read and written at once",
         {plave, "-o", "-", "-"},
         [] {
             // Both streams are the same character device, yet, unlike the regular file in the row
             // before, the run succeeds.
             Launch launch = inputFrom("/dev/null");
             launch.outputFile = "/dev/null";
             return launch;
         }(),
         {},
         0,
         "",
         "",
         {}},
        {"-o - into a full disk",
         {plave, "-o", "-", "a"},
         outputTo("/dev/full"),
         {{"a", "A"}},
         1,
         "",
         "plave: (standard output): ﾃﾞｨｽｸがいっぱいです.\n",
         {{"a", "A"}}},

        // ---- Names in messages
        {"an empty name is the file named",
         {plave, "-o", "x9", "a", ""},
         {},
         {{"a", "A"}},
         1,
         "",
         "plave: ''" + missing,
         {{"a", "A"}}},
        {"a line break in a name",
         {plave, "-o", "out", "bad\nname"},
         {},
         {},
         1,
         "",
         "plave: 'bad'$'\\n''name'" + missing,
         {}},
        {"bytes that are not UTF-8",
         {plave, "-o", "out", "part\xFF.bin"},
         environment({"LC_ALL=C.UTF-8"}),
         {},
         1,
         "",
         "plave: 'part'$'\\377''.bin'" + missing,
         {}},
        {"a UTF-8 name in a UTF-8 locale",
         {plave, "-o", "out", "ü.bin"},
         environment({"LC_ALL=C.UTF-8"}),
         {},
         1,
         "",
         "plave: ü.bin" + missing,
         {}},
        {"a UTF-8 name in the C locale",
         {plave, "-o", "out", "ü.bin"},
         environment({"LC_ALL=C"}),
         {},
         1,
         "",
         "plave: ''$'\\303\\274''.bin'" + missing,
         {}},
        {"an unknown option in a UTF-8 locale",
         {plave, "--ü"},
         environment({"LC_ALL=C.UTF-8"}),
         {},
         2,
         "",
         usage("plave", "Unknown option 'ü'."),
         {}},
        {"an unknown option in the C locale",
         {plave, "--ü"},
         environment({"LC_ALL=C"}),
         {},
         2,
         "",
         usage("plave", "Unknown option ''$'\\303\\274'."),
         {}},
        {"a failing list is named as given",
         {braskel, "--header-marked", "x\x1b[2Jy"},
         {},
         {},
         1,
         "",
         "braskel: 'x'$'\\033''[2Jy'" + missing,
         {}},

        // ---- Help and version
        {"-v is no option",
         {ruxmod, "-v"},
         {},
         {},
         2,
         "",
         usage("ruxmod", "Unknown option 'v'."),
         {}},
        {"-V", {plave, "-V"}, {}, {}, 0, "plave" + version, "", {}},
        {"--version", {braskel, "--version"}, {}, {}, 0, "braskel" + version, "", {}},
        {"--version into a full disk",
         {braskel, "--version"},
         outputTo("/dev/full"),
         {},
         1,
         "",
         "braskel: (standard output): ﾃﾞｨｽｸがいっぱいです.\n",
         {}},
        {"--help with standard output closed",
         {ruxmod, "--help"},
         closedOutput(),
         {},
         1,
         "",
         "ruxmod: (standard output): I/O ｴﾗｰ (9).\n",
         {}},

        // ---- Lists
        {"two lists of one folder",
         {braskel, "--quoted-title", "one/a.txt", "two/c.txt", "./one/b.txt"},
         {},
         {{"one", "<folder>"},
          {"one/a.txt", "\"A\"\r\n.end\r\n"},
          {"one/b.txt", "\"B\"\r\n.end\r\n"},
          {"two", "<folder>"},
          {"two/c.txt", "\"C\"\r\n.end\r\n"}},
         1,
         "one/TALVERON.TXT\ntwo/TALVERON.TXT\n",
         "braskel: ./one/b.txt: ./one/TALVERON.TXT was written by an earlier LIST of this run.\n",
         {{"one", "<folder>"},
          {"one/a.txt", "\"A\"\r\n.end\r\n"},
          {"one/b.txt", "\"B\"\r\n.end\r\n"},
          {"one/TALVERON.TXT", record("A", "00000001 | $00000002")},
          {"two", "<folder>"},
          {"two/c.txt", "\"C\"\r\n.end\r\n"},
          {"two/TALVERON.TXT", record("C", "00000001 | $00000002")}}},
        {"a list with LF line ends",
         {braskel, "--header-marked", "lf.txt"},
         {},
         {{"lf.txt", "#A#\nx\n#B#\n"}},
         0,
         "TALVERON.TXT\n",
         "braskel: lf.txt: warning: no CR in the list, so its LF line ends are read as bytes of "
         "one line.\n",
         {{"lf.txt", "#A#\nx\n#B#\n"}, {"TALVERON.TXT", record("A", "00000001 | $00000000")}}},
    };
    // The rows are not const, because each row's launch gets its folder and core setting here.
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh folder per row, so no row sees another row's files.
        TempDir dir;
        makeTree(dir.path(), row.before);
        row.launch.folder = dir.path();
        // An abort would leave a core dump in the folder.
        row.launch.allowCore = true;
        const Ran ran = runProgram(row.argv, row.launch);
        EXPECT_EQ(ran.exitCode, row.exitCode);
        EXPECT_EQ(ran.out, row.out);
        EXPECT_EQ(ran.err, row.err);
        // Any extra entry here, such as a core dump or a leftover temporary file, fails the row.
        EXPECT_EQ(describeTree(dir.path()), row.after);
    }
}

// Platforms that start without a screen, or cannot start, whatever else Qt warns of
// first: each program says why no window opens and exits with 1, without a crash or a
// core dump. XDG_RUNTIME_DIR is unset, so that Qt warns of it first.
TEST(Commands, NoWindowWithoutAScreenOrAGraphicsDevice)
{
    struct Row
    {
        std::string program;
        std::string platform;
        std::string reason;
    } rows[] = {
        {plave, "linuxfb:fb=/nonexistent", "no screen"},
        {ruxmod, "linuxfb:fb=/nonexistent", "no screen"},
        {braskel, "linuxfb:fb=/nonexistent", "no screen"},
        {braskel, "eglfs", "Could not find DRM device!"},
    };
    // Whether any /dev/dri/card* node exists; QDir::System is what makes entryList include device
    // files.
    const bool drmDevice = !QDir(QStringLiteral("/dev/dri"))
                                .entryList({QStringLiteral("card*")}, QDir::System)
                                .isEmpty();
    for (const Row& row : rows) {
        // The program's name without its folder, since the message names it that way; "/x/plave"
        // gives "plave".
        const std::string name = row.program.substr(row.program.rfind('/') + 1);
        SCOPED_TRACE(name + " on " + row.platform);
        // The eglfs row expects no DRM device, so on a machine with one it is skipped, with a note
        // on standard output.
        if (row.platform == "eglfs" && drmDevice) {
            std::cout << "skipped: eglfs on " << name
                      << ": this machine has a DRM device (/dev/dri/card*)\n";
            continue;
        }
        TempDir dir;
        Launch launch;
        launch.folder = dir.path();
        launch.allowCore = true;
        // env unsets XDG_RUNTIME_DIR and sets the platform before starting the program, so Qt's
        // runtime-folder warning comes before the failure this test checks.
        const Ran ran = runProgram({"/usr/bin/env", "-u", "XDG_RUNTIME_DIR",
                                    "QT_QPA_PLATFORM=" + row.platform, row.program},
                                   launch);
        EXPECT_EQ(ran.exitCode, 1);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, noWindow(name, row.reason));
        EXPECT_TRUE(listFolder(dir.path()).empty()); // no core dump
    }
}

// The message after "PROGRAM: PATH: " follows the locale; names, the command line's own
// English messages and warnings, exit codes and what the programs write do not.
TEST(Commands, FailureLinesInEachLanguage)
{
    // --help and --version as the tests' own locale has them.
    std::vector<std::pair<std::vector<std::string>, Ran>> asTheyAre;
    // The reference outputs, taken once under the tests' own locale, against which each language
    // row below is compared.
    for (const std::string& program : {plave, ruxmod, braskel})
        for (const char* option : {"--help", "--version"})
            asTheyAre.push_back({{program, option}, runProgram({program, option})});
    for (const LanguageRow& row : languageRows()) {
        SCOPED_TRACE(describe(row));
        const auto text = [&row](const std::string& japanese, const std::string& english) {
            return row.japanese ? japanese : english;
        };
        TempDir dir;
        writeFile(dir.file("a"), "abc");
        writeFile(dir.file("v.001"), "1");
        // With v.001 and v.003 but no v.002, the join reports v.002 as missing.
        writeFile(dir.file("v.003"), "3");
        writeFile(dir.file("codes.txt"), "x\r\n");
        // An index already in the top folder; the failing codes.txt run must leave it untouched.
        writeFile(dir.file("TALVERON.TXT"), record("A", "00000001 | $00000002"));
        ASSERT_EQ(::mkdir(dir.file("empty").c_str(), 0755), 0);
        // The same bytes as codes.txt, but in a folder with no index. This run only warns and
        // writes an empty index, while codes.txt fails.
        writeFile(dir.file("empty/codes.txt"), "x\r\n");
        const Tree before = describeTree(dir.path());
        // Only the part after "PROGRAM: PATH: " follows the language. The "exists" line, the usage
        // lines and braskel's warning are English in every row, even where the error line just
        // before the warning is not.
        struct Run
        {
            std::vector<std::string> argv;
            Launch launch;
            int exitCode;
            std::string err;
        } runs[] = {
            {{plave, "-o", "new", "a", "missing"},
             {},
             1,
             text("plave: missing: ﾌｧｲﾙが見つかりません.\n", "plave: missing: File not found.\n")},
            {{plave, "-o", "new", "v.001", "v.003"},
             {},
             1,
             text("plave: v.002: v.002 がありません.\n", "plave: v.002: v.002 is missing.\n")},
            {{plave, "-o", "a", "a"}, {}, 1, "plave: a: exists; --force replaces it.\n"},
            {{plave, "-o", "new"},
             {},
             2,
             "plave: No FILE to join.\nTry 'plave --help' for more information.\n"},
            {{braskel, "--quoted-title", "codes.txt", "empty/codes.txt"},
             {},
             1,
             text("braskel: codes.txt: codes.txt にｴﾝﾄﾘがありません.\n",
                  "braskel: codes.txt: No entries in codes.txt.\n") +
                 "braskel: empty/codes.txt: warning: no entry in the quoted-title layout, so the "
                 "index is empty.\n"},
            {{ruxmod, "--convert"},
             closedOutput(),
             1,
             text("ruxmod: (standard output): I/O ｴﾗｰ (9).\n",
                  "ruxmod: (standard output): I/O error (9).\n")},
        };
        for (Run& run : runs) {
            SCOPED_TRACE(run.argv[1]);
            // The folder and locale come from the language row, so they are set on each run here.
            run.launch.folder = dir.path();
            run.launch.locale = row.locale;
            const Ran ran = runProgram(run.argv, run.launch);
            EXPECT_EQ(ran.exitCode, run.exitCode);
            EXPECT_EQ(ran.err, run.err);
        }
        Tree after = before;
        // The one change expected is empty/TALVERON.TXT, written empty.
        after["empty/TALVERON.TXT"] = "";
        EXPECT_EQ(describeTree(dir.path()), after);

        Launch launch;
        launch.locale = row.locale;
        // Help and version must not change with the locale; they must match the references byte
        // for byte.
        for (const auto& [argv, reference] : asTheyAre) {
            SCOPED_TRACE(argv[1]);
            const Ran ran = runProgram(argv, launch);
            EXPECT_EQ(ran.exitCode, 0);
            EXPECT_EQ(ran.out, reference.out);
            EXPECT_EQ(ran.err, "");
        }
    }
}

TEST(PlaveCommand, StandardInputIsReadFromWhereItStandsHolesIncluded)
{
    TempDir dir;
    // A file with a hole, as a disk image has: the join must not start over at its start.
    const std::string head = pattern(8192, 3), tail = pattern(4096, 4);
    writeFile(dir.file("image"), head);
    {
        FILE* f = std::fopen(dir.file("image").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // Writing past the end leaves a hole from 8192 up to 4 MiB, which reads as zeros; the file
        // ends at 4 MiB plus 4096 bytes.
        ASSERT_EQ(std::fseek(f, 4 * 1024 * 1024, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), f), tail.size());
        ASSERT_EQ(std::fclose(f), 0);
    }
    const std::string image = readFile(dir.file("image"));
    // Offset 0 is the start, 100 falls inside head, and 8197 lies in the hole, 5 bytes past head.
    for (const off_t offset : {off_t(0), off_t(100), off_t(8192 + 5)}) {
        SCOPED_TRACE(offset);
        Launch launch = inputFrom("image", offset);
        launch.folder = dir.path();
        // -f is needed because each offset replaces the out written at the one before.
        const Ran ran = runProgram({plave, "-f", "-o", "out", "-"}, launch);
        EXPECT_EQ(ran.exitCode, 0);
        EXPECT_EQ(ran.err, "");
        // For example, with offset 100, out must be the image minus its first 100 bytes, hole
        // zeros included.
        EXPECT_TRUE(readFile(dir.file("out")) == image.substr(static_cast<size_t>(offset)));
    }
}

} // namespace

namespace {

// A digest as sha256sum and its kin print it for `file` in `folder`.
std::string sumsOf(const char* program, const std::string& file, const std::string& folder)
{
    // The coreutils program's standard output, such as "<digest>  out\n". For a name with a line
    // break or backslash, it prints the escaped form led by a backslash, and plave must print the
    // same.
    return runProgram({"/usr/bin/" + std::string(program), file}, {}, folder).out;
}

TEST(PlaveCommand, APartMissingOrAChecksumThatDoesNotMatchStopsTheJoin)
{
    const std::string sha1Abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
    // Row notes. Beside app.log, the numbered logs are no set and join as named. "disk.img.2024"
    // goes unchecked, and "abcde" passes although disk.img.sha1 holds the digest of "abc". Split's
    // x0a to x0e, and xaa beside the named parts, are reported as left out. With a part missing,
    // --force-parts skips the whole's check but still checks each part that has an entry.
    struct Row
    {
        const char* what;
        std::vector<std::string> argv; // after the program
        Tree before;
        int exitCode;
        std::string err;
        Tree after; // but for `before`
    } rows[] = {
        {"a missing part",
         {"-o", "out", "p/x.001", "p/x.003"},
         {{"p", "<folder>"}, {"p/x.001", "abc"}, {"p/x.003", "de"}},
         1,
         "plave: p/x.002: x.002 がありません.\n",
         {}},
        {"a name printed as the shell reads it",
         {"-o", "out", "p/\xFF.001", "p/\xFF.003"},
         {{"p", "<folder>"}, {"p/\xFF.001", "abc"}, {"p/\xFF.003", "de"}},
         1,
         "plave: 'p/'$'\\377''.002': ''$'\\377''.002' がありません.\n",
         {}},
        {"joined all the same with --force-parts",
         {"-o", "out", "--force-parts", "p/x.001", "p/x.003"},
         {{"p", "<folder>"}, {"p/x.001", "abc"}, {"p/x.003", "de"}},
         0,
         "",
         {{"out", "abcde"}}},
        {"rotated logs beside their file are no set",
         {"-o", "all.log", "p/app.log.3", "p/app.log.2", "p/app.log.1"},
         {{"p", "<folder>"},
          {"p/app.log", "now"},
          {"p/app.log.1", "one"},
          {"p/app.log.2", "two"},
          {"p/app.log.3", "three"}},
         0,
         "",
         {{"all.log", "threetwoone"}}},
        {"nor with a gap",
         {"-o", "all.log", "p/app.log.1", "p/app.log.3"},
         {{"p", "<folder>"},
          {"p/app.log", "now"},
          {"p/app.log.1", "one"},
          {"p/app.log.3", "three"}},
         0,
         "",
         {{"all.log", "onethree"}}},
        {"one part named, more beside it",
         {"-o", "out", "p/x.000"},
         {{"p", "<folder>"},
          {"p/x.000", "a"},
          {"p/x.001", "b"},
          {"p/x.002", "c"},
          {"p/x.004", "e"}},
         1,
         "plave: p/x.001: x.001 がﾘｽﾄにありません.\nplave: p/x.002: x.002 がﾘｽﾄにありません.\n",
         {}},
        {"joined as named with --force-parts",
         {"-o", "out", "--force-parts", "p/x.000"},
         {{"p", "<folder>"}, {"p/x.000", "a"}, {"p/x.001", "b"}},
         0,
         "",
         {{"out", "a"}}},
        {"a part left out of the middle while it stands",
         {"-o", "out", "p/x.001", "p/x.003"},
         {{"p", "<folder>"}, {"p/x.001", "a"}, {"p/x.002", "b"}, {"p/x.003", "c"}},
         1,
         "plave: p/x.002: x.002 がﾘｽﾄにありません.\n",
         {}},
        {"split -x's first ten beside the rest",
         {"-o", "out", "p/x00", "p/x01", "p/x02", "p/x03", "p/x04", "p/x05", "p/x06", "p/x07",
          "p/x08", "p/x09"},
         {{"p", "<folder>"},
          {"p/x00", "0"},
          {"p/x01", "1"},
          {"p/x02", "2"},
          {"p/x03", "3"},
          {"p/x04", "4"},
          {"p/x05", "5"},
          {"p/x06", "6"},
          {"p/x07", "7"},
          {"p/x08", "8"},
          {"p/x09", "9"},
          {"p/x0a", "a"},
          {"p/x0b", "b"},
          {"p/x0c", "c"},
          {"p/x0d", "d"},
          {"p/x0e", "e"}},
         1,
         "plave: p/x0a: x0a がﾘｽﾄにありません.\nplave: p/x0b: x0b がﾘｽﾄにありません.\n"
         "plave: p/x0c: x0c がﾘｽﾄにありません.\nplave: p/x0d: x0d がﾘｽﾄにありません.\n"
         "plave: p/x0e: x0e がﾘｽﾄにありません.\n",
         {}},
        {"split's first part beside the list",
         {"-o", "out", "p/xab", "p/xac"},
         {{"p", "<folder>"}, {"p/xaa", "a"}, {"p/xab", "b"}, {"p/xac", "c"}},
         1,
         "plave: p/xaa: xaa がﾘｽﾄにありません.\n",
         {}},
        {"a far-off number joins as named, unchecked",
         {"-o", "out", "p/disk.img.001", "p/disk.img.002", "p/disk.img.2024"},
         {{"p", "<folder>"},
          {"p/disk.img.001", "ab"},
          {"p/disk.img.002", "c"},
          {"p/disk.img.2024", "de"},
          {"p/disk.img.sha1", sha1Abc + "  disk.img\n"}},
         0,
         "",
         {{"out", "abcde"}}},
        {"--force-parts with a part missing leaves the whole unchecked",
         {"-o", "out", "--force-parts", "p/x.001", "p/x.003"},
         {{"p", "<folder>"},
          {"p/x.001", "ab"},
          {"p/x.003", "de"},
          {"p/x.sha1", "03de6c570bfe24bfc328ccd7ca46b76eadaf4334  x\n"
                       "600ccd1b71569232d01d110bc63e906beab04d8c  x.003\n"}},
         0,
         "",
         {{"out", "abde"}}},
        {"but not the parts",
         {"-o", "out", "--force-parts", "p/x.001", "p/x.003"},
         {{"p", "<folder>"},
          {"p/x.001", "ab"},
          {"p/x.003", "dE"},
          {"p/x.sha1", "03de6c570bfe24bfc328ccd7ca46b76eadaf4334  x\n"
                       "600ccd1b71569232d01d110bc63e906beab04d8c  x.003\n"}},
         1,
         "plave: p/x.003: x.003 のﾁｪｯｸｻﾑが一致しません.\n",
         {}},
        {"--force-parts on a whole set checks the whole",
         {"-o", "out", "--force-parts", "p/x.001", "p/x.002"},
         {{"p", "<folder>"},
          {"p/x.001", "ab"},
          {"p/x.002", "C"},
          {"p/SHA1SUMS", "SHA1 (x) = " + sha1Abc + "\n"}},
         1,
         "plave: p/SHA1SUMS: x のﾁｪｯｸｻﾑが一致しません.\n",
         {}},
        {"--force-parts without --output",
         {"--force-parts", "p/x.001"},
         {},
         2,
         "plave: --force-parts goes with --output.\nTry 'plave --help' for more information.\n",
         {}},
        {"a part's checksum",
         {"-o", "out", "p/x.001", "p/x.002"},
         {{"p", "<folder>"},
          {"p/x.001", "abc"},
          {"p/x.002", "de"},
          {"p/x.sha1", sha1Abc + "  x.001\n" + sha1Abc + "  x.002\n"}},
         1,
         "plave: p/x.002: x.002 のﾁｪｯｸｻﾑが一致しません.\n",
         {}},
        {"the whole's checksum",
         {"-o", "out", "p/x.001", "p/x.002"},
         {{"p", "<folder>"},
          {"p/x.001", "ab"},
          {"p/x.002", "c"},
          {"p/SHA1SUMS", "SHA1 (x) = " + std::string(40, '0') + "\n"}},
         1,
         "plave: p/SHA1SUMS: x のﾁｪｯｸｻﾑが一致しません.\n",
         {}},
        {"checksums that match",
         {"-o", "out", "p/x.001", "p/x.002"},
         {{"p", "<folder>"}, {"p/x.001", "ab"}, {"p/x.002", "c"}, {"p/x.sfv", "x.001 9e83486d\n"}},
         0,
         "",
         {{"out", "abc"}}},
        {"--hash with an unknown name",
         {"-o", "out", "--hash", "sha3", "a"},
         {{"a", "abc"}},
         2,
         "plave: --hash takes crc32, md5, sha1 or sha256.\nTry 'plave --help' for more "
         "information.\n",
         {}},
        {"--hash without --output",
         {"--hash", "md5", "a"},
         {{"a", "abc"}},
         2,
         "plave: --hash goes with --output.\nTry 'plave --help' for more information.\n",
         {}},
        {"a failed join prints no digest",
         {"-o", "out", "--hash", "md5", "a", "missing"},
         {{"a", "abc"}},
         1,
         "plave: missing: ﾌｧｲﾙが見つかりません.\n",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        makeTree(dir.path(), row.before);
        std::vector<std::string> argv{plave};
        argv.insert(argv.end(), row.argv.begin(), row.argv.end());
        const Ran ran = runProgram(argv, {}, dir.path());
        EXPECT_EQ(ran.exitCode, row.exitCode);
        // No row writes to standard output; every --hash row fails, and a failed join prints no
        // digest.
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, row.err);
        Tree after = row.before;
        // insert keeps each entry of before, so row.after adds files without replacing any.
        after.insert(row.after.begin(), row.after.end());
        EXPECT_EQ(describeTree(dir.path()), after);
    }
}

TEST(PlaveCommand, EveryChecksumFileADownloadBringsIsRead)
{
    // The parts hold "abc" and "defg"; the second, with one byte flipped, "deFg".
    const std::string a = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string b = "4c8a43980498636e9c1d1595fa5d115af7937c2422dfe68a2520a52b7a5fb4de";
    const std::string whole = "7d1a54127b222502f5b79b5fb0803061152a44f92b37e23c6527baf665d4da9a";
    const std::string md5a = "900150983cd24fb0d6963f7d28e17f72";
    const std::string md5b = "025e4da7edac35ede583f5e8d51aa7ec";
    const std::string sha1a = "a9993e364706816aba3e25717850c26c9cd0d89d";
    const std::string sha1b = "107ecb6890eeee99d9ccc06e711631349a7dd72b";
    const std::string mismatch = "x.002 のﾁｪｯｸｻﾑが一致しません.\n";
    // The stem defaults to "x"; only the last row sets "c\rr", so its parts are named with a
    // carriage return in them.
    struct Row
    {
        const char* what;
        std::string file; // the checksum file beside the parts
        std::string bytes;
        std::string flipped; // what a flipped byte in x.002 makes plave say
        std::string stem = "x";
    } rows[] = {
        {"one blank", "x.sha256", a + " x.001\n" + b + " x.002\n", "plave: p/x.002: " + mismatch},
        {"a tab", "x.sha256", a + "\tx.001\n" + b + "\t*x.002\n", "plave: p/x.002: " + mismatch},
        {"blanks before", "x.sha256", "  " + a + "  x.001\n\t" + b + "  x.002\r\n",
         "plave: p/x.002: " + mismatch},
        {"the whole's digest alone", "x.sha256", whole + "\n",
         "plave: p/x.sha256: x のﾁｪｯｸｻﾑが一致しません.\n"},
        {"checksums.sha256", "checksums.sha256", a + "  x.001\n" + b + "  x.002\n",
         "plave: p/x.002: " + mismatch},
        {"NAME.sha256sum", "disk.iso.sha256sum", a + "  x.001\n" + b + " *x.002\n",
         "plave: p/x.002: " + mismatch},
        {"SHA256SUMS.txt", "SHA256SUMS.txt", a + "  x.001\n" + b + "  x.002\n",
         "plave: p/x.002: " + mismatch},
        {"a distribution's CHECKSUM, signed", "Fedora-39-x86_64-CHECKSUM",
         "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n# x: 7 bytes\nSHA256 (x.001) = " + a +
             "\nSHA256 (x.002) = " + b +
             "\n-----BEGIN PGP SIGNATURE-----\n\niQIzBAEBCAAdFiEE\n-----END PGP SIGNATURE-----\n",
         "plave: p/x.002: " + mismatch},
        {"MD5SUMS", "MD5SUMS", md5a + "  x.001\n" + md5b + "  x.002\n",
         "plave: p/x.002: " + mismatch},
        {"an extension in capitals", "x.SHA1", sha1a + "  x.001\n" + sha1b + "  x.002\n",
         "plave: p/x.002: " + mismatch},
        {"a name with a carriage return, escaped", "SHA256SUMS",
         "\\" + a + "  c\\rr.001\n\\" + b + "  c\\rr.002\n",
         "plave: 'p/c'$'\\r''r.002': 'c'$'\\r''r.002' のﾁｪｯｸｻﾑが一致しません.\n", "c\rr"},
    };
    for (const Row& row : rows) {
        // Each row runs twice: with "defg" the join writes "abcdefg"; with "deFg" the run must
        // exit 1, print the row's message, and leave no out.
        for (const bool flip : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (flip ? ", flipped" : ""));
            TempDir dir;
            const Tree before = {{"p", "<folder>"},
                                 {"p/" + row.stem + ".001", "abc"},
                                 {"p/" + row.stem + ".002", flip ? "deFg" : "defg"},
                                 {"p/" + row.file, row.bytes}};
            makeTree(dir.path(), before);
            const Ran ran =
                runProgram({plave, "-o", "out", "p/" + row.stem + ".001", "p/" + row.stem + ".002"},
                           {}, dir.path());
            EXPECT_EQ(ran.exitCode, flip ? 1 : 0);
            // In the whole's-digest row, the mismatch is reported against x.sha256 and the set
            // name x, because neither part has an entry of its own.
            EXPECT_EQ(ran.err, flip ? row.flipped : "");
            Tree after = before;
            if (!flip)
                after.insert({"out", "abcdefg"});
            EXPECT_EQ(describeTree(dir.path()), after);
        }
    }
    // Among 65 checksum files, the set's own is read first.
    TempDir dir;
    const std::string p = dir.file("p");
    ::mkdir(p.c_str(), 0777);
    // Creates 65 empty .md5 files, a10 to a74; with x.sha256 the folder holds 66 checksum files.
    for (int i = 10; i < 75; ++i)
        writeFile(p + "/a" + std::to_string(i) + ".md5", "");
    writeFile(p + "/x.001", "abc");
    writeFile(p + "/x.002", "deFg");
    // Holds only x.002's entry, which "deFg" fails, so the mismatch is caught only if x.sha256 is
    // read in spite of the crowd.
    writeFile(p + "/x.sha256", b + "  x.002\n");
    const Ran ran = runProgram({plave, "-o", "out", "p/x.001", "p/x.002"}, {}, dir.path());
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.err, "plave: p/x.002: " + mismatch);
    EXPECT_FALSE(exists(dir.file("out")));
}

TEST(PlaveCommand, TheSetsOwnChecksumFileIsNeverPassedOverUnread)
{
    const std::string sums =
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  x.001\n";
    const std::string denied = "ﾌｧｲﾙへのｱｸｾｽが拒否されました.\n";
    struct Row
    {
        const char* what;
        std::function<void(const std::string& folder)> make;
        int exitCode;
        std::string err;
    } rows[] = {
        {"unreadable, named after the set",
         [&](const std::string& p) {
             // Mode 0 denies reading to any user whom permissions bind, which is why the runs go
             // through runUnprivileged.
             writeFile(p + "/x.sha256", sums);
             ::chmod((p + "/x.sha256").c_str(), 0);
         },
         1, "plave: p/x.sha256: " + denied},
        {"another unreadable one is passed over",
         [&](const std::string& p) {
             // SHA256SUMS is not the set's own name, so the same unreadable file is skipped and
             // the join succeeds.
             writeFile(p + "/SHA256SUMS", sums);
             ::chmod((p + "/SHA256SUMS").c_str(), 0);
         },
         0, ""},
        {"a FIFO so named, refused at once",
         [](const std::string& p) { makeFifo(p + "/x.sha256"); }, 1,
         "plave: p/x.sha256: " + denied},
        {"a folder so named", [](const std::string& p) { ::mkdir((p + "/x.md5").c_str(), 0755); },
         1, "plave: p/x.md5: " + denied},
        {"a link that leads nowhere",
         [](const std::string& p) { (void)::symlink("gone", (p + "/x.sfv").c_str()); }, 1,
         "plave: p/x.sfv: ﾌｧｲﾙが見つかりません.\n"},
        {"larger than 1 MiB: passed over",
         [&](const std::string& p) {
             // The sums plus 1 MiB of '#' make the file just over 1 MiB, so even the set's own
             // file is skipped and the join goes on unchecked.
             writeFile(p + "/x.sha256", sums + std::string(1 << 20, '#'));
         },
         0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const std::string p = dir.file("p");
        ::mkdir(p.c_str(), 0777);
        writeFile(p + "/x.001", "abc");
        writeFile(p + "/x.002", "defg");
        row.make(p);
        // Taken after make, so the checksum file made for the row counts as part of before.
        const Tree before = describeTree(dir.path());
        // As a user whom permissions bind.
        const std::string result = runUnprivileged([&] {
            Launch launch;
            launch.folder = dir.path();
            // Bounds every run: opening a FIFO for reading waits for a writer, so the FIFO row
            // could otherwise hang.
            launch.timeout = 20;
            const Ran ran = runProgram({plave, "-o", "out", "p/x.001", "p/x.002"}, launch);
            // runUnprivileged hands back one string, so the exit code and standard error travel
            // together and are compared as one.
            return std::to_string(ran.exitCode) + " " + ran.err;
        });
        EXPECT_EQ(result, std::to_string(row.exitCode) + " " + row.err);
        Tree after = before;
        // Only a successful run may add out, and it must hold the two parts joined.
        if (row.exitCode == 0)
            after.insert({"out", "abcdefg"});
        EXPECT_EQ(describeTree(dir.path()), after);
    }
}

TEST(PlaveCommand, HashPrintsTheOutputsDigestAsSha256sumDoes)
{
    TempDir dir;
    writeFile(dir.file("a"), pattern(100000, 3));
    writeFile(dir.file("b"), "tail");
    // Holds a line break and a backslash, both of which coreutils prints escaped.
    const std::string odd = "new\nline\\name";
    for (const auto& [kind, program] :
         {std::pair{"sha256", "sha256sum"}, {"sha1", "sha1sum"}, {"md5", "md5sum"}}) {
        for (const std::string& out : {std::string("out"), odd}) {
            SCOPED_TRACE(std::string(kind) + " of " + out);
            const Ran ran =
                runProgram({plave, "-o", out, "--force", "--hash", kind, "a", "b"}, {}, dir.path());
            EXPECT_EQ(ran.exitCode, 0);
            EXPECT_EQ(ran.err, "");
            EXPECT_EQ(ran.out, sumsOf(program, out, dir.path()));
        }
    }
    // CRC-32, as split commands and .sfv files give it.
    writeFile(dir.file("abc"), "abc");
    Ran ran = runProgram({plave, "-o", "crc", "--hash", "crc32", "abc"}, {}, dir.path());
    EXPECT_EQ(ran.exitCode, 0);
    // "352441c2" is the CRC-32 of "abc", as in Hash.KnownDigests, printed in sha256sum's layout:
    // digest, two blanks, name.
    EXPECT_EQ(ran.out, "352441c2  crc\n");
    // With the output on standard output, the digest goes to standard error.
    ran = runProgram({plave, "-o", "-", "--hash", "sha256", "abc"}, {}, dir.path());
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.out, "abc");
    // The name "-" stands for standard output, the form sha256sum prints for standard input.
    EXPECT_EQ(ran.err, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  -\n");
}

} // namespace
