// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzEntries.h"
#include "Require.h"

#include "joiner/Checksums.h"
#include "joiner/SplitSets.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Splits at each LF, keeping empty lines in between and any CR; a final LF adds no empty line. For
// "a\n\nb\n" the pieces are "a", "" and "b".
std::vector<std::string> lines(std::string_view bytes)
{
    std::vector<std::string> result;
    while (!bytes.empty()) {
        // Where no LF is left, find gives npos and the min turns it into the rest of the input.
        const std::size_t end = std::min(bytes.find('\n'), bytes.size());
        result.emplace_back(bytes.substr(0, end));
        // Skips the LF as well; without one, end equals size, and the min keeps the step from
        // passing the end.
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return result;
}

} // namespace

void FuzzChecksumFile(std::string_view bytes)
{
    if (bytes.empty())
        return;
    static constexpr HashKind kinds[] = {HashKind::crc32, HashKind::md5, HashKind::sha1,
                                         HashKind::sha256, HashKind::sha512};
    const auto pick = static_cast<unsigned char>(bytes.front());
    bytes.remove_prefix(1);
    // One byte holds three choices: pick % 3 the layout, pick / 3 % 6 the kind, pick / 18 % 2 the
    // naming. For pick 40: layout 1, kind 1 (md5), not named.
    const unsigned kind = pick / 3 % 6; // 5: a name that tells no kind
    const bool named = pick / 18 % 2 != 0;
    const ChecksumFormat format{static_cast<ChecksumFormat::Layout>(pick % 3),
                                kind < 5 ? std::optional(kinds[kind]) : std::nullopt,
                                named ? "x" : ""};
    // Whatever the reader accepts from any bytes must keep these three promises for each entry.
    for (const ChecksumEntry& entry : ReadChecksumFile(format, bytes)) {
        require(entry.digest.size() == DigestSize(entry.kind), "a digest of its kind's size");
        require(!entry.name.empty(), "an entry names a file");
        require(HexDigest(entry.digest).size() == 2 * entry.digest.size(), "two digits a byte");
    }
    // The same bytes are also read as a .crc record, with its result unused: only a crash or abort
    // there counts.
    ReadCrcRecord(bytes);
}

void FuzzSplitSet(std::string_view bytes)
{
    std::vector<std::string> names = lines(bytes);
    if (names.empty())
        return;
    const std::string dropped = names.front();
    names.erase(names.begin());
    // Readings that tie go to a set name that NAME.sha256 among the names names.
    const NamedByChecksumFiles named = [&](const std::vector<std::string>& setNames) {
        // One flag per set name, in the same order, true where NAME.sha256 is among the names.
        std::vector<bool> flags;
        for (const std::string& setName : setNames)
            flags.push_back(std::find(names.begin(), names.end(), setName + ".sha256") !=
                            names.end());
        return flags;
    };
    const std::optional<SplitSet> set = FindSplitSet(dropped, names, named);
    if (!set)
        return;
    require(set->found.size() >= 2, "a set has another part");
    require(set->first <= 1, "a set starts at part 0 or 1");
    // Starting at 0 lets any first number pass; >= rather than > lets two names with one number
    // sit side by side.
    std::uint64_t previous = 0;
    for (const SplitSet::Part& part : set->found) {
        require(part.number >= previous, "parts in set order");
        previous = part.number;
        require(set->naming.number(part.name) == part.number, "a part's name gives its number");
        const std::optional<std::string> name = set->naming.name(part.number);
        // Numbers and names must map to each other both ways.
        require(name && set->naming.number(*name) == part.number, "a number's name gives it back");
    }
    // The parts found, listed, are the same set, and asked about only for the gaps
    // between them.
    const std::vector<std::string> paths = set->foundPaths();
    const std::optional<SplitSet> listed = ListedSplitSet(paths, names, named);
    // The same parts under the same name; "part" may be written in another letter case.
    require(listed && listed->naming.setName() == set->naming.setName() &&
                listed->found == set->found,
            "a drop and its join find the same set");
    const std::vector<std::optional<std::uint64_t>> sizes(paths.size(), std::uint64_t{1000});
    // Misplaced only where two names give one number (.part01 and .PART01).
    bool numberTwice = false;
    // Parts are in set order, so a repeated number shows up in neighbours.
    for (std::size_t i = 1; i < set->found.size(); ++i)
        numberTwice = numberTwice || set->found[i].number == set->found[i - 1].number;
    for (const SplitFinding& finding : CheckSplitSet(*listed, paths, sizes, {}, {}))
        require(finding.kind == SplitFinding::Kind::missing ||
                    (numberTwice && finding.kind == SplitFinding::Kind::misplaced),
                "only the gaps are findings");
}
