// SPDX-License-Identifier: GPL-3.0-or-later
// The numbered parts of one file cut in pieces, as split(1), archivers, file managers
// and disk imagers name them: finding a whole set from one part, telling whether a list
// is one set, and what a list of parts lacks. Everything here works on path bytes and
// numbers given to it; nothing reads a disk.
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the parts of one split file are named: the path of part n is made from the set's
// folder, a prefix and n, and n is read back from a path.
class PartNaming
{
public:
    enum class Scheme {
        numbered, // NAME.N: a dot and digits of any width, .000, .001, .0, .1 ... .999, .1000
        part,     // NAME.partN, "part" in any letter case
        letters,  // split(1)'s letters: PREFIXaa ... PREFIXyz, PREFIXzaaa ...
        digits,   // split(1)'s digits: PREFIX00 ... PREFIX89, PREFIX9000 ...
        hex,      // split(1)'s hexadecimal digits (-x): PREFIX00 ... PREFIXef, PREFIXf000 ...
    };

    // `prefix` is everything of a part's name before its number, the separator included
    // ("backup.tar.", "movie.mkv.part", "x"); `width` the digits or letters of the
    // number where the scheme does not widen it yet. split(1)'s suffixes keep their width
    // unless `widens`: then they grow as split(1) grows them when it is given no suffix
    // length ("yz", "zaaa"; "89", "9000"; "ef", "f000").
    PartNaming(Scheme scheme, std::string folder, std::string prefix, std::size_t width,
               bool widens = false);

    Scheme scheme() const { return scheme_; }
    // The folder of the parts, up to and including its last "/" (empty for none).
    const std::string& folder() const { return folder_; }
    const std::string& prefix() const { return prefix_; }
    std::size_t width() const { return width_; }
    bool widens() const { return widens_; }

    // The name of part `n`; nothing where the scheme has no name for it.
    std::optional<std::string> name(std::uint64_t n) const;
    // The number of the part named `name` (in the set's folder), or nothing when no part
    // of this set has that name.
    std::optional<std::uint64_t> number(std::string_view name) const;
    // The set's own name: the prefix without the ".", ".part", "_" or "-" that ends it.
    std::string setName() const;

    bool operator==(const PartNaming&) const = default;

private:
    Scheme scheme_;
    std::string folder_;
    std::string prefix_;
    std::size_t width_;
    bool widens_;
};

// One split set: its naming and the parts that stand in its folder. The set runs from
// part `first` to the highest part found, gaps included; numbers from `end` on are no
// parts of it (a file numbered far beyond the parts: a year, a serial number).
struct SplitSet
{
    static constexpr std::uint64_t noEnd = ~std::uint64_t(0);

    struct Part
    {
        std::uint64_t number;
        std::string name; // as it stands, letter case and all
        bool operator==(const Part&) const = default;
    };

    PartNaming naming;
    std::uint64_t first = 0; // 0 when part 0 is there, else 1
    std::vector<Part> found; // in set order, not empty
    std::uint64_t end = noEnd;

    std::uint64_t last() const { return found.back().number; }
    // The number of the part named `name` in the set's folder; nothing for a name that is
    // no part of the set.
    std::optional<std::uint64_t> number(std::string_view name) const;
    // The path of part `n` as the set names it, found or not; empty where it has none.
    std::string path(std::uint64_t n) const;
    // The paths of the parts found, in set order.
    std::vector<std::string> foundPaths() const;
};

// Which of `setNames` a checksum file in the set's folder names, each in its place: one
// named after the set that stands there, or an entry for the whole set in one of the
// checksum files a join of that set would read. Asked only where readings of a first
// part tie, with every set name tied.
using NamedByChecksumFiles =
    std::function<std::vector<bool>(const std::vector<std::string>& setNames)>;

// The set that `firstPart` begins, with every part of it among `names`, the names of
// what stands in its folder. A first part's name ends in part 0 or 1 of the first scheme
// that fits (split(1)'s letters: all "a"). A suffix of digits alone is also read as
// split(1)'s hexadecimal digits (after a dot too, where it fits NAME.N), and that reading
// takes the place of the decimal one where the names with a letter a-f in the suffix
// that it finds outnumber the numbers it lacks from its first part to its highest.
// Where a first part reads as split(1)'s suffixes under more than one prefix, the
// reading that finds the most parts is the set; among those that find as many, the one
// whose prefix is "x" or ends in ".", "_" or "-", else the one whose set name `named`
// says a checksum file names (where it says so of one and not of another), else the
// one whose prefix does not end in a character of its scheme, else the one with the
// fewest suffix characters. Two-character suffixes widen as split(1) widens them unless
// a name of that width beginning with the alphabet's last character ("z", "9", "f")
// stands and the first widened one does not: split(1) given a suffix length never
// widens. NAME.N of two digits where NAME.9000 stands and NAME.90 does not widens as
// split(1)'s digits do, as split -d writes them after a prefix that ends in a dot. A
// part with more than a thousand numbers missing below it, and more than there are
// parts below it, ends the set. Nothing when `firstPart` begins no set, when no other
// part of it is among `names`, or when it is NAME.0 or NAME.1 and NAME itself is among
// `names` (rotated logs). Volumes of archives and evidence files (.partN.rar, .rNN,
// .zNN, .ENN) begin no set.
std::optional<SplitSet> FindSplitSet(std::string_view firstPart,
                                     const std::vector<std::string>& names,
                                     const NamedByChecksumFiles& named = {});

// Whether `path` names a part 0 or 1 under some scheme, and so may begin a set: the
// question to ask before reading its folder.
bool MayBeginSplitSet(std::string_view path);

// Whether `path` names a part under some scheme, and so may be listed with its set: the
// question to ask of a list before reading its folder.
bool MayBeSplitPart(std::string_view path);

// The set of which every one of `paths` is a part, with `names` the names of what stands
// in the folder of the first path; nothing when they are not all parts of one set. The
// set is the one FindSplitSet() reads from its first part as it stands there (part 0,
// else part 1), a listed part counting as standing, so that a drop and its join find the
// same set: the first path itself where it is a first part of a set that holds them all.
// Where no first part stands, NAME.N and NAME.partN are read from the first path, and
// split(1)'s names are no set (two ordinary names such as "data" and "date" would be
// one). `named` breaks ties between readings as for FindSplitSet().
std::optional<SplitSet> ListedSplitSet(const std::vector<std::string>& paths,
                                       const std::vector<std::string>& names,
                                       const NamedByChecksumFiles& named = {});

// What a list of the parts of one set lacks, before it is joined.
struct SplitFinding
{
    enum class Kind {
        missing,   // no entry has this part, and no file of its name stands beside the list
        misplaced, // its number is not above that of an entry before it
        size,      // cut short, or a last part larger than the others
        total,     // the parts' total is not what the set's .crc file records
        unlisted,  // a part that stands beside the list but is not in it
    };
    Kind kind;
    std::string path; // the part's (a missing one's as it would be), or the .crc file's

    // The name of the file it concerns, its path's last part.
    std::string name() const { return std::string(platform::namePart(path)); }
};

// The findings of `set`, listed as `entries` (in list order) whose sizes are `sizes`
// (nothing where unknown), with the size the set's .crc file `crcPath` records, if any:
// the gaps in the list's numbers (unlisted where such a part stands in the folder,
// missing elsewhere), then misplaced entries, then sizes, then the total, then the parts
// that stand in the folder unlisted: part 0 where the list counts from 1, and those that
// continue the list without a gap.
std::vector<SplitFinding> CheckSplitSet(const SplitSet& set,
                                        const std::vector<std::string>& entries,
                                        const std::vector<std::optional<std::uint64_t>>& sizes,
                                        const std::string& crcPath,
                                        std::optional<std::uint64_t> crcSize);
