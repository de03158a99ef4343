// SPDX-License-Identifier: GPL-3.0-or-later
// Split sets on path bytes alone (joiner/SplitSets.h): finding a set from one part,
// split(1)'s names as they widen, a list checked against what stands beside it, and the
// name of the whole.
#include "JoinerTestSupport.h"
#include "TestSupport.h"

#include "joiner/SplitSets.h"
#include "joiner/Unit1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

using namespace testing_support;

namespace {

using OptionalPaths = std::optional<Entries>;

// The parts FindSplitSet() lists for `dropped` among `names` of the folder /w.
OptionalPaths foundSet(const std::string& dropped, const Entries& names)
{
    // The dropped part is given as a path under the folder /w, while `names` stays bare, as a
    // listing of that folder would give it.
    const std::optional<SplitSet> set = FindSplitSet("/w/" + dropped, names);
    if (!set)
        return std::nullopt;
    // foundPaths() come back with the "/w/" prefix, so substr(3) cuts its three bytes to compare
    // against the bare names of the cases.
    Entries parts;
    for (const std::string& path : set->foundPaths())
        parts.push_back(path.substr(3));
    return parts;
}

// split(1)'s first `count` names after `prefix`, in its order, with suffixes of `width`
// characters of `alphabet`, which widen as split widens them when it is given no -a
// (`widens`, of two characters only).
Entries splitNames(const std::string& prefix, std::string_view alphabet, int count,
                   std::size_t width = 2, bool widens = true)
{
    // Each suffix is a number written in `alphabet` as its digits, so the base is the alphabet's
    // size: 26 for letters, 10 for decimal, 16 for hexadecimal.
    const int base = static_cast<int>(alphabet.size());
    // Writes `value` in exactly `length` digits, padded on the left with the alphabet's first
    // character; for letters, digits(27, 2) is "bb", because 27 % 26 = 1 gives 'b' and then 1
    // gives 'b' again.
    const auto digits = [&](int value, std::size_t length) {
        std::string text(length, alphabet[0]);
        // Counts i down from length - 1 to 0, filling the last digit first and dividing `value` by
        // the base after each one.
        for (std::size_t i = length; i-- > 0; value /= base)
            text[i] = alphabet[value % base];
        return text;
    };
    // Only a widening width of 2 stops short of `count`: for letters 25 * 26 = 650, so names 0 to
    // 649 run aa to yz and name 650 becomes 'z' plus "aaa"; for hexadecimal 15 * 16 = 240, so xef
    // is followed by xf000. Any other width, or widens false, keeps every name at `width`.
    const int narrow = widens && width == 2 ? (base - 1) * base : count;
    Entries names;
    for (int i = 0; i < count; ++i)
        names.push_back(prefix + (i < narrow ? digits(i, width)
                                             : alphabet.back() + digits(i - narrow, width + 1)));
    return names;
}

// Suffix alphabets for splitNames(): split -x's hexadecimal digits, and split -d's decimal ones.
constexpr std::string_view hexDigits = "0123456789abcdef";
constexpr std::string_view decimalDigits = "0123456789";

// Takes `names` by value, so the caller's list is left as it was; std::erase drops every copy of
// `name`, not just the first.
Entries without(Entries names, const std::string& name)
{
    std::erase(names, name);
    return names;
}

using Findings = std::vector<std::pair<SplitFinding::Kind, std::string>>;

// What CheckSplitSet() finds of the list `listed` of parts in the folder /w, where `names`
// stand (the listed ones among them), each part of `size` bytes where it is given; nothing
// when the list is no set.
std::optional<Findings> findingsOf(const Entries& listed, const Entries& names,
                                   std::optional<std::uint64_t> size = std::nullopt)
{
    // The listed names become paths under /w, while `names` stays bare, matching how foundSet()
    // calls FindSplitSet().
    Entries paths;
    for (const std::string& name : listed)
        paths.push_back("/w/" + name);
    // ListedSplitSet() decides whether the list is one set at all; a list that is no set gives
    // nullopt here, distinct from an empty list of findings.
    const std::optional<SplitSet> set = ListedSplitSet(paths, names);
    if (!set)
        return std::nullopt;
    std::vector<std::optional<std::uint64_t>> sizes;
    // Without a size the vector stays empty, so CheckSplitSet() has no sizes to check; with one,
    // every listed part gets the same size.
    if (size)
        sizes.assign(paths.size(), size);
    Findings findings;
    // The last two arguments are the .crc path and its total, as the later table test passes them;
    // here neither is given.
    for (const SplitFinding& f : CheckSplitSet(*set, paths, sizes, {}, {}))
        findings.emplace_back(f.kind, f.name());
    return findings;
}

// Each case gives the dropped part and the rest of its folder; the expected set lists parts in
// their number order, not in the order the folder names were given.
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
    // The dropped part is added to the folder names because it stands in its own folder too; the
    // cases list only what stands beside it.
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
    // 700 one-byte parts run past each scheme's widening: 650 two-letter names then 50 from zaaa,
    // or 90 names up to 89 then 610 from 9000.
    writeFile(dir.file("input"), pattern(700, 1));
    ::mkdir(dir.file("letters").c_str(), 0755);
    ::mkdir(dir.file("digits").c_str(), 0755);
    ::mkdir(dir.file("iso").c_str(), 0755);
    // runIn() may fail with a fatal assertion; ASSERT_NO_FATAL_FAILURE stops the test there
    // instead of looking at a folder that was never filled.
    ASSERT_NO_FATAL_FAILURE(runIn(dir.path(), "(cd letters && split -b 1 ../input) && "
                                              "(cd digits && split -d -b 1 ../input) && "
                                              "(cd iso && split -d -b 1 ../input big.iso.)"));
    const std::pair<const char*, const char*> folders[] = {
        {"letters", "xaa"}, {"digits", "x00"}, {"iso", "big.iso.00"}};
    for (const auto& [folder, first] : folders) {
        SCOPED_TRACE(folder);
        // listFolder() returns a std::set, so `made` is already in byte order.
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
        // split's names count from 0, so its 700 parts are numbered 0 to 699.
        EXPECT_EQ(set->first, 0u);
        EXPECT_EQ(set->last(), 699u);
    }
    // NAME.N widens by its digits.
    Entries names;
    // Pads with zeros to three digits, which gives v.001 to v.999, then v.1000 with no padding.
    for (int i = 1; i <= 1000; ++i)
        names.push_back("v." + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i));
    const std::optional<SplitSet> set = FindSplitSet("/w/v.001", names);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->found.size(), 1000u);
    // path() takes a part number, not an index: this set starts at 1, so number 999 is v.999 and
    // number 1000 is the widened v.1000.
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
        // Options for split, added after -b 1 in each command, so every byte becomes one part.
        const char* options;
        // Bytes of input, and so parts; e.g. 16,901 for -a 3 is 25 * 676 + 1, which makes the last
        // name zaa, the first starting with z.
        std::size_t bytes;
        // Selects digitsOnly prefixes for the row instead of anyScheme.
        bool digits; // for the prefixes of digits only
    } rows[] = {
        {"-a 2", 676, false},
        {"-a 3", 16'901, false},
        {"-a 4", 1'000, false},
        {"", 700, false},
        {"-d -a 2", 100, false},
        {"-d -a 3", 1'000, false},
        {"-d -a 4", 9'001, false},
        {"-d", 100, false},
        {"-d -a 2", 100, true},
        {"-d -a 3", 1'000, true},
        {"-d -a 4", 9'001, true},
        {"-d", 100, true},
        // Hexadecimal: x00 ... x0e; past xef to xf000; -a 2 to xff, without widening.
        {"-x", 15, false},
        {"-x", 300, false},
        {"-x -a 2", 256, false},
    };
    // Each prefix with the name of the whole.
    using Prefixes = std::vector<std::pair<const char*, const char*>>;
    // Prefixes tried with every row whose `digits` is false, each paired with the name of the
    // whole that setName() must give.
    const Prefixes anyScheme = {
        {"", "x"}, {"backup.tar.", "backup.tar"}, {"disk.img-", "disk.img"}};
    // Prefixes that end in a letter, used only with the -d rows whose `digits` is true.
    const Prefixes digitsOnly = {{"disk.img", "disk.img"}, {"part", "part"}};
    struct Made
    {
        std::string command;
        const char* name;
    };
    std::vector<Made> made;
    // The byte count rides at the end of each command as a shell comment after '#', so `made`
    // holds one string that both runs and sizes the case.
    for (const Row& row : rows)
        for (const auto& [prefix, name] : row.digits ? digitsOnly : anyScheme)
            made.push_back({"split -b 1 " + std::string(row.options) + " ../input " + prefix +
                                " && rm ../input # " + std::to_string(row.bytes),
                            name});
    // A number of parts rather than a size; split data data: the prefix ends in a letter
    // of the suffixes.
    for (const auto& [command, name] :
         {std::pair{"split -x -n 11 ../input && rm ../input # 11", "x"},
          std::pair{"split -x -n 11 ../input backup.tar. && rm ../input # 11", "backup.tar"},
          std::pair{"split -b 1 ../input data && rm ../input # 650", "data"},
          std::pair{"split -b 1 ../input data && rm ../input # 700", "data"},
          std::pair{"split -a 2 -b 1 ../input data && rm ../input # 676", "data"}})
        made.push_back({command, name});

    for (const Made& m : made) {
        SCOPED_TRACE(m.command);
        TempDir dir(TempDir::Where::memory);
        // Reads the count back from after the last '#'; stoul skips the leading space.
        const std::size_t bytes = std::stoul(m.command.substr(m.command.rfind('#') + 1));
        writeFile(dir.file("input"), pattern(bytes, 7));
        const std::string folder = dir.file("parts");
        ::mkdir(folder.c_str(), 0755);
        ASSERT_NO_FATAL_FAILURE(runIn(folder, m.command));
        const std::set<std::string> standing = listFolder(folder);
        // One part per byte, so the folder must hold exactly `bytes` names before the set is
        // looked for.
        ASSERT_EQ(standing.size(), bytes);
        // In byte order, split's names are in the order it made them.
        const Entries names(standing.begin(), standing.end());
        Entries paths;
        for (const std::string& name : names)
            paths.push_back(folder + "/" + name);

        // Found from the first name in byte order, which the comment above equates with split's
        // first part.
        const std::optional<SplitSet> set = FindSplitSet(paths.front(), names);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->foundPaths(), paths);
        EXPECT_EQ(set->naming.setName(), m.name);
        // The full list, checked against the same folder, must read as the same naming as the drop
        // found.
        const std::optional<SplitSet> listed = ListedSplitSet(paths, names);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->naming, set->naming);
        // Every part is one byte long, so a one-byte cut leaves no size, gap, order or total
        // finding.
        const std::vector<std::optional<std::uint64_t>> sizes(paths.size(), 1);
        EXPECT_TRUE(CheckSplitSet(*listed, paths, sizes, {}, {}).empty());
    }
}

TEST(SplitSets, AListIsCheckedAgainstWhatStandsBesideIt)
{
    using Kind = SplitFinding::Kind;
    struct Case
    {
        // Case label passed to SCOPED_TRACE.
        const char* what;
        // Names that stand in the folder but are not in the list; `names` joins them with the
        // listed ones.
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
        {"a part left out of the middle while it stands",
         {"x.002", "x.004"},
         {"x.001", "x.003", "x.005"},
         Findings{{Kind::unlisted, "x.002"}, {Kind::unlisted, "x.004"}}},
        {"split -x's first ten listed beside the rest",
         {"x0a", "x0b", "x0c", "x0d", "x0e"},
         splitNames("x", hexDigits, 10),
         Findings{{Kind::unlisted, "x0a"},
                  {Kind::unlisted, "x0b"},
                  {Kind::unlisted, "x0c"},
                  {Kind::unlisted, "x0d"},
                  {Kind::unlisted, "x0e"}}},
        {"a listed first part read as its drop reads it, not as a later part beside another",
         {"x01"},
         {"x9001", "x9002"},
         Findings{}},
    };
    // The folder holds the standing names and the listed ones; every part is given a size of 5
    // bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entries names = c.standing;
        names.insert(names.end(), c.listed.begin(), c.listed.end());
        EXPECT_EQ(findingsOf(c.listed, names, 5), c.findings);
    }
    // The unlisted finding's message, with the part's name in front.
    EXPECT_EQ(SplitFindingText(Kind::unlisted, "xaa"), "xaa がﾘｽﾄにありません");
}

TEST(SplitSets, HexadecimalDigitsAreReadWhereTheirLettersOutnumberTheGaps)
{
    // hex15 is x00 to x0e; hex300 runs to xef and then widens to xf000 onwards.
    const Entries hex15 = splitNames("x", hexDigits, 15), hex300 = splitNames("x", hexDigits, 300);
    // x00 to x99 in decimal with no widening, plus an x0a that no decimal set holds.
    Entries decimalBesideX0a = splitNames("x", decimalDigits, 100, 2, false);
    decimalBesideX0a.push_back("x0a");
    // v.00 to v.19, plus a v.0a that is no decimal number.
    Entries numberedBesideOne = splitNames("v.", decimalDigits, 20);
    numberedBesideOne.push_back("v.0a");
    // x00 to x0a: exactly one name, the last, holds a hexadecimal letter.
    const Entries eleven = splitNames("x", hexDigits, 11);
    struct Case
    {
        const char* what;
        std::string dropped;
        Entries standing;
        // Expected parts, in the order the drop lists them; in the decimal cases the lone lettered
        // name is left out. Read as hexadecimal, x00 to x99 would span 154 numbers with only 101
        // standing, 53 lacking.
        Entries set; // in the order the drop lists them
    } cases[] = {
        {"split -x's 15", "x00", hex15, hex15},
        {"and so without x05", "x00", without(hex15, "x05"), without(hex15, "x05")},
        {"after a prefix that ends in a dot", "backup.tar.00",
         splitNames("backup.tar.", hexDigits, 15), splitNames("backup.tar.", hexDigits, 15)},
        {"widened past xef to xf000", "x00", hex300, hex300},
        {"300 without x1a", "x00", without(hex300, "x1a"), without(hex300, "x1a")},
        {"one name with a letter and no gap", "x00", eleven, eleven},
        {"split -d's 100 beside an unrelated x0a: one such name, 53 numbers lacking", "x00",
         decimalBesideX0a, without(decimalBesideX0a, "x0a")},
        {"NAME.N beside an unrelated NAME.0a", "v.00", numberedBesideOne,
         without(numberedBesideOne, "v.0a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(foundSet(c.dropped, c.standing), c.set);
    }

    // A list of the set is checked as hexadecimal too: without x1a, and the names that
    // look decimal listed alone, x00 ... x99, which leave the others unlisted.
    using Kind = SplitFinding::Kind;
    // Listed and standing alike without x1a, so the gap is reported as missing rather than
    // unlisted.
    const Findings lost = {{Kind::missing, "x1a"}};
    EXPECT_EQ(findingsOf(without(hex300, "x1a"), without(hex300, "x1a")), lost);
    // x00 to x99, the hex300 names with no letter; every other hex300 name stands unlisted beside
    // them.
    const Entries decimalLooking = splitNames("x", decimalDigits, 100, 2, false);
    Findings unlisted;
    for (const std::string& name : hex300)
        if (std::find(decimalLooking.begin(), decimalLooking.end(), name) == decimalLooking.end())
            unlisted.emplace_back(Kind::unlisted, name);
    EXPECT_EQ(findingsOf(decimalLooking, hex300), unlisted);
}

TEST(SplitSets, TiedReadingsAreToldApartByTheChecksumFilesThatNameThem)
{
    // split's letter alphabet for splitNames().
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    // split -a 3 data data; -a 4; -d -a 3 ... file1; split -d disk0 disk0; -a 3 after a
    // dot; split -a 3 data data of 700 parts.
    const Entries data3 = splitNames("data", letters, 30, 3),
                  data4 = splitNames("data", letters, 30, 4),
                  file1 = splitNames("file1", decimalDigits, 30, 3),
                  disk0 = splitNames("disk0", decimalDigits, 20),
                  backup = splitNames("backup.tar.", letters, 30, 3),
                  data700 = splitNames("data", letters, 700, 3);
    // Each case is a set of names that several readings explain, the names checksum files are said
    // to give, and the set name that must win.
    struct Case
    {
        const char* what;
        Entries names;
        // Set names the callback answers true for; all others are answered false.
        std::set<std::string> named; // the set names a checksum file names
        std::string setName;
        // Whether FindSplitSet() called the callback at all; with no tie, or a prefix that wins
        // outright, it is not called.
        bool asked; // whether the checksum files were asked at all
    } cases[] = {
        {"-a 3, data named", data3, {"data"}, "data", true},
        {"-a 3, none named: the fewest suffix characters", data3, {}, "dataa", true},
        {"-a 3, every one named: the same", data3, {"dat", "data", "dataa"}, "dataa", true},
        {"-a 4, data named", data4, {"data"}, "data", true},
        {"-d -a 3 of file1, file1 named", file1, {"file1"}, "file1", true},
        {"-d -a 3 of file1, none named", file1, {}, "file10", true},
        {"disk0 named before the prefix that ends in a digit", disk0, {"disk0"}, "disk0", true},
        {"disk0, none named: the prefix that ends otherwise", disk0, {}, "disk", true},
        {"a prefix split is given comes first", backup, {"backup.tar.a"}, "backup.tar", false},
        {"more parts come first", data700, {"dataa"}, "data", true},
        {"no tie", splitNames("x", letters, 5), {}, "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool asked = false;
        // Called with candidate set names; returns one flag per name, in the same order, telling
        // whether a checksum file names it.
        const NamedByChecksumFiles named = [&](const std::vector<std::string>& setNames) {
            asked = true;
            std::vector<bool> flags;
            for (const std::string& name : setNames)
                flags.push_back(c.named.contains(name));
            return flags;
        };
        // Dropped as the first name under /w, with every name standing in that folder.
        const std::optional<SplitSet> set = FindSplitSet("/w/" + c.names.front(), c.names, named);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->naming.setName(), c.setName);
        // Whichever reading wins, the set must take in every name.
        EXPECT_EQ(set->found.size(), c.names.size());
        EXPECT_EQ(asked, c.asked);
        // Its list is the same set.
        const std::optional<SplitSet> listed = ListedSplitSet(set->foundPaths(), c.names, named);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->naming, set->naming);
    }
}

TEST(SplitSets, AListThatIsOneSetAndWhatItLacks)
{
    using Kind = SplitFinding::Kind;
    using Sizes = std::vector<std::optional<std::uint64_t>>;
    using Findings = std::vector<std::pair<Kind, std::string>>;
    // Decimal megabyte; part sizes below are compared in bytes.
    const std::uint64_t MB = 1000 * 1000;
    struct Case
    {
        const char* what;
        Entries entries;
        Sizes sizes;
        // The size the .crc file states for the whole, or none when there is no .crc to compare.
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
        // An empty folder listing: the check rests only on the listed paths.
        const std::optional<SplitSet> set = ListedSplitSet(c.entries, {});
        ASSERT_TRUE(set);
        Findings findings;
        // The .crc path is built from the set's own name, so for the x parts it is p/x.crc.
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
    // Each list must give no set at all; the empty list is among them.
    for (const Entries& entries : notOneSet)
        EXPECT_FALSE(ListedSplitSet(entries, {})) << testing::PrintToString(entries);

    // Each finding kind's message, with the part's or the .crc's name in it.
    EXPECT_EQ(SplitFindingText(Kind::missing, "x.003"), "x.003 がありません");
    EXPECT_EQ(SplitFindingText(Kind::misplaced, "x.003"), "x.003 の位置が違います");
    EXPECT_EQ(SplitFindingText(Kind::size, "x.003"), "x.003 のｻｲｽﾞが違います");
    EXPECT_EQ(SplitFindingText(Kind::total, "x.crc"), "合計ｻｲｽﾞが x.crc と違います");
}

TEST(SplitSets, TheNameOfTheWhole)
{
    // Each first part with the name of the whole that must come from it; a dot, underscore or
    // hyphen before the suffix is left out of the name.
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
        // One listed path and an empty folder listing are enough to read the naming.
        const std::optional<SplitSet> set = ListedSplitSet({first}, {});
        ASSERT_TRUE(set) << first;
        EXPECT_EQ(set->naming.setName(), name) << first;
    }
}

} // namespace
