// The three programs on the command line, run as a shell runs them, with no display.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

const std::string plave = PLAVE_PROGRAM;
const std::string ruxmod = RUXMOD_PROGRAM;
const std::string braskel = BRASKEL_PROGRAM;

// One index record: the title padded to 48 bytes, the start line and the count.
std::string record(const std::string& title, const std::string& fields)
{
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
    const Ran ran = runProgram({plave, "-o", "out", "a", sjis, odd, "a"}, {}, dir.path());
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(readFile(dir.file("out")) == a + b + "tail" + a);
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> argv{plave, "-f", "-o", c.output};
        argv.insert(argv.end(), c.inputs.begin(), c.inputs.end());
        const Ran ran = runProgram(argv, {}, dir.path());
        EXPECT_EQ(ran.exitCode, 1);
        EXPECT_EQ(ran.err, c.message);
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
    const std::string output = "; " + sjisComment +
                               "\r\n"
                               "30000DBF 0009    # 7E0DBF09\r\n"
                               "\r\n"
                               "7E:0D\n"
                               "30010100 00FF    # 7F0100FF\r"
                               "2F820000 007E    # 0000007E";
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
    const std::string list = "#A#\r\n\"B\"\r\n.end\r\n";
    writeFile(dir.file("one/codes.txt"), list);
    writeFile(dir.file(odd + "/codes.txt"), list);
    const std::string headerMarked = record("A", "00000001 | $00000002");
    const std::string quotedTitle = record("B", "00000002 | $00000002");
    for (const auto& [option, index] :
         {std::pair{"--header-marked", headerMarked}, std::pair{"--quoted-title", quotedTitle}}) {
        SCOPED_TRACE(option);
        const Ran ran = runProgram(
            {braskel, option, "one/codes.txt", "missing.txt", odd + "/codes.txt"}, {}, dir.path());
        EXPECT_EQ(ran.exitCode, 1);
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
        {{plave, "--version"}, 0, "plave 1.0.0\n", ""},
        {{ruxmod, "-v"}, 0, "ruxmod 1.0.0\n", ""},
        {{braskel, "--version"}, 0, "braskel 1.0.0\n", ""},
        {{plave, "--help"}, 0, "Usage: " + plave + " [options] [FILE...]\n", ""},
        {{ruxmod, "-h"}, 0, "Usage: " + ruxmod + " [options]\n", ""},
        {{braskel, "--help"}, 0, "Usage: " + braskel + " [options] [LIST...]\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.argv));
        const Ran ran = runProgram(c.argv);
        EXPECT_EQ(ran.exitCode, c.exitCode);
        EXPECT_TRUE(ran.out.starts_with(c.out)) << ran.out;
        EXPECT_EQ(ran.err, c.err);
    }
}

} // namespace
