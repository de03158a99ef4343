// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplitSets.h"

#include "platform/Text.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>

namespace {

using Scheme = PartNaming::Scheme;

constexpr std::string_view lowerLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view decimalDigits = "0123456789";
constexpr std::string_view hexDigits = "0123456789abcdef";
// No part number is written with more characters than this: longer runs are no number.
constexpr std::size_t longestNumber = 18;
// A list whose numbers leave more parts missing than this, and than it lists, is no set.
constexpr std::uint64_t mostMissing = 1000;

bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool isLetter(char c)
{
    return isLower(c) || (c >= 'A' && c <= 'Z');
}

// The folder part of a path, up to and including its last "/", and the name after it.
std::pair<std::string_view, std::string_view> splitPath(std::string_view path)
{
    return {platform::folderPart(path), platform::namePart(path)};
}

// `n` in decimal, padded with zeros on the left to `width`.
std::string padded(std::uint64_t n, std::size_t width)
{
    std::string digits = std::to_string(n);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

// split(1)'s suffixes of `width` characters of `alphabet`. Where they widen, as split(1)
// widens them when given no suffix length, the first character is not the alphabet's
// last until that width is used up; then the last is kept and the suffix grows by one
// ("yz", "zaaa"; "89", "9000"). Otherwise every suffix of that width is one.
class SplitSuffixes
{
public:
    SplitSuffixes(std::string_view alphabet, std::size_t width, bool widens)
        : alphabet_(alphabet), width_(width), widens_(widens)
    {
    }

    std::optional<std::string> suffix(std::uint64_t index) const
    {
        for (std::size_t level = 0; level == 0 || widens_; ++level) {
            const std::size_t length = width_ + level;
            if (2 * level + width_ > longestNumber)
                return std::nullopt;
            const std::optional<std::uint64_t> count = countAt(level);
            if (!count || index < *count) {
                std::string text(level, last());
                std::string digits(length, alphabet_[0]);
                for (std::size_t i = length; i-- > 0; index /= base())
                    digits[i] = alphabet_[index % base()];
                return text + digits;
            }
            index -= *count;
        }
        return std::nullopt;
    }

    std::optional<std::uint64_t> index(std::string_view suffix) const
    {
        if (suffix.size() < width_ || (suffix.size() - width_) % 2 != 0 ||
            suffix.size() > longestNumber || (!widens_ && suffix.size() != width_))
            return std::nullopt;
        const std::size_t level = (suffix.size() - width_) / 2;
        if (suffix.substr(0, level).find_first_not_of(last()) != std::string_view::npos)
            return std::nullopt;
        const std::string_view digits = suffix.substr(level);
        if (widens_ && digits.front() == last())
            return std::nullopt;
        std::uint64_t index = 0;
        for (std::size_t l = 0; l < level; ++l) {
            const std::optional<std::uint64_t> count = countAt(l);
            if (!count || __builtin_add_overflow(index, *count, &index))
                return std::nullopt;
        }
        std::uint64_t value = 0;
        for (const char c : digits) {
            const std::size_t at = alphabet_.find(c);
            if (at == std::string_view::npos || __builtin_mul_overflow(value, base(), &value) ||
                __builtin_add_overflow(value, at, &value))
                return std::nullopt;
        }
        if (__builtin_add_overflow(index, value, &index))
            return std::nullopt;
        return index;
    }

private:
    std::uint64_t base() const { return alphabet_.size(); }
    char last() const { return alphabet_.back(); }

    // How many suffixes there are at `level`; nothing past what 64 bits count.
    std::optional<std::uint64_t> countAt(std::size_t level) const
    {
        std::uint64_t count = widens_ ? base() - 1 : base();
        for (std::size_t i = 1; i < width_ + level; ++i)
            if (__builtin_mul_overflow(count, base(), &count))
                return std::nullopt;
        return count;
    }

    std::string_view alphabet_;
    std::size_t width_;
    bool widens_;
};

bool isSplitScheme(Scheme scheme)
{
    return scheme == Scheme::letters || scheme == Scheme::digits || scheme == Scheme::hex;
}

std::string_view alphabetOf(Scheme scheme)
{
    switch (scheme) {
    case Scheme::letters:
        return lowerLetters;
    case Scheme::hex:
        return hexDigits;
    default:
        return decimalDigits;
    }
}

SplitSuffixes suffixesOf(const PartNaming& naming)
{
    return SplitSuffixes(alphabetOf(naming.scheme()), naming.width(), naming.widens());
}

// Whether part `n` of `naming`'s scheme can begin a set: part 0 or 1, split(1)'s letters
// only from "aa".
bool beginsASet(const PartNaming& naming, std::uint64_t n)
{
    return n <= (naming.scheme() == Scheme::letters ? 0u : 1u);
}

// Every naming under which the file `name` in `folder` is a part, the schemes in their
// order; split(1)'s shortest suffixes first. A suffix of split(1)'s is read at its full
// width, and as the widened form of two characters where its length allows.
std::vector<PartNaming> namingsOf(std::string_view folder, std::string_view name)
{
    std::vector<PartNaming> namings;
    const std::string dir(folder);
    const std::size_t digitsFrom = name.find_last_not_of(decimalDigits) + 1;
    const std::size_t digits = name.size() - digitsFrom;
    if (digits > 0 && digitsFrom >= 2 && name[digitsFrom - 1] == '.')
        namings.emplace_back(Scheme::numbered, dir, std::string(name.substr(0, digitsFrom)),
                             digits);
    if (digits > 0 && digitsFrom >= 6 &&
        platform::equalIgnoringCase(name.substr(digitsFrom - 5, 5), ".part"))
        namings.emplace_back(Scheme::part, dir, std::string(name.substr(0, digitsFrom)), digits);

    // split(1)'s suffixes: a prefix, then a run of two or more of the alphabet.
    std::vector<PartNaming> split;
    const auto addSplit = [&](Scheme scheme, std::size_t runFrom) {
        for (std::size_t from = name.size() - 2; from + 1 > runFrom && from > 0; --from) {
            const std::string_view prefix = name.substr(0, from);
            // Volumes of archives and evidence files: .r00, .z01, .E01.
            if (scheme != Scheme::letters && prefix.size() >= 2 &&
                prefix[prefix.size() - 2] == '.' && isLetter(prefix.back()))
                continue;
            const std::size_t length = name.size() - from;
            for (const auto& [width, widens] :
                 {std::pair{length, false}, std::pair{std::size_t{2}, true}}) {
                PartNaming naming(scheme, dir, std::string(prefix), width, widens);
                if ((!widens || length > 2) && naming.number(name))
                    split.push_back(std::move(naming));
            }
        }
    };
    std::size_t lettersFrom = name.size();
    while (lettersFrom > 0 && isLower(name[lettersFrom - 1]))
        --lettersFrom;
    if (name.size() - lettersFrom >= 2)
        addSplit(Scheme::letters, lettersFrom);
    if (digits >= 2)
        addSplit(Scheme::digits, digitsFrom);
    const std::size_t hexFrom = name.find_last_not_of(hexDigits) + 1;
    if (name.size() - hexFrom >= 2)
        addSplit(Scheme::hex, hexFrom);
    std::stable_sort(split.begin(), split.end(), [](const PartNaming& a, const PartNaming& b) {
        if (a.scheme() != b.scheme())
            return a.scheme() < b.scheme();
        if (a.width() != b.width())
            return a.width() < b.width();
        return a.prefix().size() < b.prefix().size();
    });
    namings.insert(namings.end(), split.begin(), split.end());
    return namings;
}

// `naming` as the names in its folder tell how it was written:
// - NAME.N of two digits where NAME.9000 stands and NAME.90 does not was made by split -d
//   with a prefix that ends in a dot, and widens as split(1) does;
// - split(1)'s two-character suffixes widen unless a name of that width that begins with
//   the alphabet's last character stands and the first widened name does not: split(1)
//   was given that suffix length.
PartNaming asWritten(const PartNaming& naming, const std::unordered_set<std::string_view>& names)
{
    const std::string& prefix = naming.prefix();
    if (naming.scheme() == Scheme::numbered && naming.width() == 2 &&
        names.contains(prefix + "9000") && !names.contains(prefix + "90"))
        return PartNaming(Scheme::digits, naming.folder(), prefix, 2, true);
    if (!isSplitScheme(naming.scheme()) || naming.width() != 2)
        return naming;
    const std::string_view alphabet = alphabetOf(naming.scheme());
    const char last = alphabet.back();
    const bool lastOfWidthTwo = std::any_of(alphabet.begin(), alphabet.end(), [&](char c) {
        return names.contains(prefix + last + c);
    });
    const bool widened = names.contains(prefix + last + std::string(3, alphabet.front()));
    return PartNaming(naming.scheme(), naming.folder(), prefix, 2, widened || !lastOfWidthTwo);
}

// Whether a split(1) reading's prefix is the kind split(1) is given: its own "x", or one
// that ends in a separator.
bool separatedPrefix(std::string_view prefix)
{
    return prefix == "x" || (!prefix.empty() && platform::isNameSeparator(prefix.back()));
}

} // namespace

PartNaming::PartNaming(Scheme scheme, std::string folder, std::string prefix, std::size_t width,
                       bool widens)
    : scheme_(scheme), folder_(std::move(folder)), prefix_(std::move(prefix)), width_(width),
      widens_(widens)
{
}

std::optional<std::string> PartNaming::name(std::uint64_t n) const
{
    if (scheme_ == Scheme::numbered || scheme_ == Scheme::part)
        return prefix_ + padded(n, width_);
    const std::optional<std::string> suffix = suffixesOf(*this).suffix(n);
    if (!suffix)
        return std::nullopt;
    return prefix_ + *suffix;
}

std::optional<std::uint64_t> PartNaming::number(std::string_view name) const
{
    if (name.size() <= prefix_.size())
        return std::nullopt;
    const std::string_view head = name.substr(0, prefix_.size());
    const std::string_view tail = name.substr(prefix_.size());
    if (scheme_ == Scheme::part) {
        // "part" in any letter case; the rest as the first part has it.
        const std::size_t stem = prefix_.size() - 4;
        if (head.substr(0, stem) != std::string_view(prefix_).substr(0, stem) ||
            !platform::equalIgnoringCase(head.substr(stem), "part"))
            return std::nullopt;
    } else if (head != prefix_) {
        return std::nullopt;
    }
    if (scheme_ == Scheme::numbered || scheme_ == Scheme::part) {
        const std::optional<std::uint64_t> n =
            tail.size() <= longestNumber ? platform::decimalValue(tail) : std::nullopt;
        if (!n || padded(*n, width_) != tail)
            return std::nullopt;
        return n;
    }
    return suffixesOf(*this).index(tail);
}

std::string PartNaming::setName() const
{
    std::string_view name = prefix_;
    if (scheme_ == Scheme::part)
        name.remove_suffix(5); // ".part"
    else if (!name.empty() && platform::isNameSeparator(name.back()))
        name.remove_suffix(1);
    return std::string(name);
}

std::optional<std::uint64_t> SplitSet::number(std::string_view name) const
{
    const std::optional<std::uint64_t> n = naming.number(name);
    return n && *n < end ? n : std::nullopt;
}

std::string SplitSet::path(std::uint64_t n) const
{
    const std::optional<std::string> name = naming.name(n);
    return name ? naming.folder() + *name : std::string();
}

std::vector<std::string> SplitSet::foundPaths() const
{
    std::vector<std::string> paths;
    for (const Part& part : found)
        paths.push_back(naming.folder() + part.name);
    return paths;
}

namespace {

// The names of a folder, looked up by name.
using NameSet = std::unordered_set<std::string_view>;

// The set of `naming`, with every part of it among `names`, in set order. Its parts end
// before one that has more than mostMissing numbers missing below it (from the part
// below it, or from the set's start) and more than there are parts below it. Nothing
// when no part is left.
std::optional<SplitSet> setOf(const PartNaming& naming, const std::vector<std::string_view>& names)
{
    SplitSet set{naming, 0, {}};
    for (const std::string_view name : names)
        if (const std::optional<std::uint64_t> n = naming.number(name))
            set.found.push_back({*n, std::string(name)});
    std::sort(set.found.begin(), set.found.end(), [](const auto& a, const auto& b) {
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    });
    set.found.erase(std::unique(set.found.begin(), set.found.end()), set.found.end());
    if (set.found.empty())
        return std::nullopt;
    set.first = set.found.front().number == 0 ? 0 : 1;
    // Numbers below this one are taken: part 0 stands, or the count begins at 1.
    std::uint64_t next = set.first;
    std::uint64_t below = 0;
    for (auto part = set.found.begin(); part != set.found.end(); ++part) {
        if (part->number < next) // the same number, written otherwise
            continue;
        const std::uint64_t missing = part->number - next;
        if (missing > mostMissing && missing > below) {
            set.end = part->number;
            set.found.erase(part, set.found.end());
            break;
        }
        next = part->number + 1;
        ++below;
    }
    if (set.found.empty())
        return std::nullopt;
    return set;
}

// The namings under which the file `name` in `folder` is a first part, as they are read
// from it: split(1)'s suffixes at their full width.
std::vector<PartNaming> firstPartNamings(std::string_view folder, std::string_view name)
{
    std::vector<PartNaming> namings = namingsOf(folder, name);
    std::erase_if(namings, [&](const PartNaming& naming) {
        return naming.widens() || !beginsASet(naming, *naming.number(name));
    });
    return namings;
}

// Whether `naming` numbers the rotated logs of a file `NAME` among `present`:
// NAME.1, NAME.2 ... beside NAME, which are no set.
bool rotatedLogs(const PartNaming& naming, const NameSet& present)
{
    return naming.scheme() == Scheme::numbered && naming.width() == 1 &&
           present.contains(naming.setName());
}

// Whether the hexadecimal reading `set` of a suffix of digits is how its parts were
// written: the names with a letter a-f in the suffix that it finds outnumber the numbers
// it lacks from its first part to its highest. A lost part then reads as a gap of the
// set, and one unrelated name such as x0a beside x00 ... x99 leaves them decimal.
bool hexHolds(const SplitSet& set)
{
    std::uint64_t lettered = 0, numbers = 0;
    std::optional<std::uint64_t> previous;
    for (const SplitSet::Part& part : set.found) {
        if (part.name.find_first_of("abcdef", set.naming.prefix().size()) != std::string::npos)
            ++lettered;
        if (part.number != previous)
            ++numbers;
        previous = part.number;
    }
    return lettered > set.last() - set.first + 1 - numbers;
}

// Whether `a` and `b` read the same run of digits at the same place of a name, one as
// decimal and the other as hexadecimal.
bool sameDigits(const PartNaming& a, const PartNaming& b)
{
    return a.prefix() == b.prefix() && a.width() == b.width();
}

// Leaves out the hexadecimal readings that do not hold, and the decimal reading of the
// digits that one which holds reads.
void settleHexReadings(std::vector<SplitSet>& readings)
{
    std::erase_if(readings, [](const SplitSet& set) {
        return set.naming.scheme() == Scheme::hex && !hexHolds(set);
    });
    std::vector<PartNaming> hex;
    for (const SplitSet& set : readings)
        if (set.naming.scheme() == Scheme::hex)
            hex.push_back(set.naming);
    std::erase_if(readings, [&](const SplitSet& set) {
        return set.naming.scheme() != Scheme::hex &&
               std::any_of(hex.begin(), hex.end(),
                           [&](const PartNaming& h) { return sameDigits(h, set.naming); });
    });
}

// The best of the readings of one first part: the one that finds the most parts; among
// as many, one whose prefix is the kind split(1) is given; then one whose set name a
// checksum file names, as `named` tells; then one whose prefix does not end in a
// character of its scheme; then the one with the fewest suffix characters.
std::optional<SplitSet> bestReading(std::vector<SplitSet> readings,
                                    const NamedByChecksumFiles& named)
{
    if (readings.empty())
        return std::nullopt;
    const auto rank = [](const SplitSet& set) {
        return std::pair(set.found.size(), separatedPrefix(set.naming.prefix()));
    };
    std::stable_sort(readings.begin(), readings.end(),
                     [&](const SplitSet& a, const SplitSet& b) { return rank(a) > rank(b); });
    readings.erase(
        std::find_if(readings.begin(), readings.end(),
                     [&](const SplitSet& set) { return rank(set) != rank(readings.front()); }),
        readings.end());
    // Only a tie reads the checksum files.
    std::vector<bool> isNamed(readings.size());
    if (readings.size() > 1 && named) {
        std::vector<std::string> setNames;
        for (const SplitSet& set : readings)
            setNames.push_back(set.naming.setName());
        isNamed = named(setNames);
        isNamed.resize(readings.size());
    }
    const auto endsInScheme = [](const PartNaming& naming) {
        const std::string& prefix = naming.prefix();
        return !prefix.empty() &&
               alphabetOf(naming.scheme()).find(prefix.back()) != std::string_view::npos;
    };
    const auto key = [&](std::size_t i) {
        const PartNaming& naming = readings[i].naming;
        return std::tuple(!isNamed[i], endsInScheme(naming), naming.width());
    };
    std::size_t best = 0;
    for (std::size_t i = 1; i < readings.size(); ++i)
        if (key(i) < key(best))
            best = i;
    return std::move(readings[best]);
}

// The set that the file `name` in `folder` begins as its first part, among `names`
// (where `present` looks them up), even when it is the only part found.
std::optional<SplitSet> readFirstPart(std::string_view folder, std::string_view name,
                                      const std::vector<std::string_view>& names,
                                      const NameSet& present, const NamedByChecksumFiles& named)
{
    std::vector<PartNaming> namings = firstPartNamings(folder, name);
    if (namings.empty())
        return std::nullopt;
    // A first part that fits NAME.N or NAME.partN is read by that scheme alone, and as
    // the hexadecimal digits split -x writes after a prefix that ends in a dot.
    const PartNaming own = namings.front();
    if (!isSplitScheme(own.scheme())) {
        if (rotatedLogs(own, present))
            return std::nullopt;
        std::erase_if(namings, [&](const PartNaming& naming) {
            return naming != own && !(naming.scheme() == Scheme::hex && sameDigits(naming, own));
        });
    }
    std::vector<SplitSet> readings;
    for (const PartNaming& naming : namings)
        if (std::optional<SplitSet> set = setOf(asWritten(naming, present), names))
            readings.push_back(std::move(*set));
    settleHexReadings(readings);
    return bestReading(std::move(readings), named);
}

// Whether every one of `names` is a part of `set`.
bool allPartsOf(const SplitSet& set, const std::vector<std::string_view>& names)
{
    return std::all_of(names.begin(), names.end(),
                       [&](std::string_view name) { return set.number(name).has_value(); });
}

} // namespace

std::optional<SplitSet> FindSplitSet(std::string_view firstPart,
                                     const std::vector<std::string>& names,
                                     const NamedByChecksumFiles& named)
{
    const auto [folder, name] = splitPath(firstPart);
    std::vector<std::string_view> all(names.begin(), names.end());
    all.push_back(name);
    const NameSet present(all.begin(), all.end());
    std::optional<SplitSet> set = readFirstPart(folder, name, all, present, named);
    if (!set || set->found.size() < 2 || !set->number(name))
        return std::nullopt;
    return set;
}

bool MayBeginSplitSet(std::string_view path)
{
    const auto [folder, name] = splitPath(path);
    return !firstPartNamings(folder, name).empty();
}

bool MayBeSplitPart(std::string_view path)
{
    const auto [folder, name] = splitPath(path);
    return !namingsOf(folder, name).empty();
}

namespace {

// The names of `paths` where they all stand in one folder, `folder`; else nothing.
std::optional<std::vector<std::string_view>> namesInOneFolder(const std::vector<std::string>& paths,
                                                              std::string_view folder)
{
    std::vector<std::string_view> names;
    for (const std::string& path : paths) {
        const auto [itsFolder, name] = splitPath(path);
        if (itsFolder != folder)
            return std::nullopt;
        names.push_back(name);
    }
    return names;
}

// What a list of names in one folder is read against: every name there, the listed ones
// included (a listed part stands, even where it is no longer there to be joined), and
// the checksum files' word on ties.
struct ListReading
{
    ListReading(std::string_view folder, std::vector<std::string_view> listed,
                const std::vector<std::string>& names, const NamedByChecksumFiles& named)
        : folder(folder), listed(std::move(listed)), all(names.begin(), names.end()), named(named)
    {
        all.insert(all.end(), this->listed.begin(), this->listed.end());
        present = NameSet(all.begin(), all.end());
    }

    std::string_view folder;
    std::vector<std::string_view> listed;
    std::vector<std::string_view> all;
    NameSet present;
    const NamedByChecksumFiles& named;

    // The set that `first`, standing there, begins, where it holds every listed name.
    std::optional<SplitSet> setFrom(std::string_view first) const
    {
        std::optional<SplitSet> set = readFirstPart(folder, first, all, present, named);
        return set && allPartsOf(*set, listed) ? set : std::nullopt;
    }
};

// The set of a first part that stands, under a reading of the first listed name, that
// holds every listed name. `stands` tells whether any such first part stands.
std::optional<SplitSet> setOfStandingFirstPart(const ListReading& list,
                                               const std::vector<PartNaming>& namings, bool& stands)
{
    std::unordered_set<std::string> tried;
    for (const PartNaming& naming : namings) {
        for (std::uint64_t n = 0; beginsASet(naming, n); ++n) {
            const std::optional<std::string> first = naming.name(n);
            if (!first || !list.present.contains(*first) || !tried.insert(*first).second)
                continue;
            stands = true;
            if (std::optional<SplitSet> set = list.setFrom(*first))
                return set;
        }
    }
    return std::nullopt;
}

// NAME.N or NAME.partN whose first part stands nowhere, read from the first listed name
// under its reading `own`, at the width of the narrowest number listed.
std::optional<SplitSet> setWithoutFirstPart(const ListReading& list, const PartNaming& own)
{
    std::size_t width = own.width();
    for (const std::string_view name : list.listed) {
        const std::size_t digits = name.size() - std::min(name.size(), own.prefix().size());
        if (PartNaming(own.scheme(), own.folder(), own.prefix(), digits).number(name))
            width = std::min(width, digits);
    }
    const PartNaming naming(own.scheme(), own.folder(), own.prefix(), width);
    if (rotatedLogs(naming, list.present))
        return std::nullopt;
    std::optional<SplitSet> set = setOf(asWritten(naming, list.present), list.all);
    return set && allPartsOf(*set, list.listed) ? set : std::nullopt;
}

} // namespace

std::optional<SplitSet> ListedSplitSet(const std::vector<std::string>& paths,
                                       const std::vector<std::string>& names,
                                       const NamedByChecksumFiles& named)
{
    if (paths.empty())
        return std::nullopt;
    const std::string_view folder = splitPath(paths.front()).first;
    std::optional<std::vector<std::string_view>> listed = namesInOneFolder(paths, folder);
    if (!listed)
        return std::nullopt;
    const ListReading list(folder, std::move(*listed), names, named);

    // A first path that is itself a first part begins the set a drop of it lists, though
    // it may be a later part under another reading whose first part stands (x9001 is
    // part 1 after the prefix x90, and part 91 after x, beside x01).
    if (std::optional<SplitSet> set = list.setFrom(list.listed.front()))
        return set;
    const std::vector<PartNaming> namings = namingsOf(folder, list.listed.front());
    bool firstPartStands = false;
    if (std::optional<SplitSet> set = setOfStandingFirstPart(list, namings, firstPartStands))
        return set;
    // split(1)'s names whose first part stands nowhere are no set: two ordinary names
    // such as "data" and "date" would be one.
    if (firstPartStands || namings.empty() || isSplitScheme(namings.front().scheme()))
        return std::nullopt;
    return setWithoutFirstPart(list, namings.front());
}

namespace {

using Findings = std::vector<SplitFinding>;
using Kind = SplitFinding::Kind;
using Sizes = std::vector<std::optional<std::uint64_t>>;

// The numbers of the parts `entries` lists, each once, in order.
std::vector<std::uint64_t> listedNumbers(const SplitSet& set,
                                         const std::vector<std::string>& entries)
{
    std::vector<std::uint64_t> numbers;
    for (const std::string& entry : entries)
        if (const std::optional<std::uint64_t> n = set.number(splitPath(entry).second))
            numbers.push_back(*n);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// The path of part `n` where it stands in the set's folder; empty where it does not.
std::string standingPath(const SplitSet& set, std::uint64_t n)
{
    const auto part = std::lower_bound(
        set.found.begin(), set.found.end(), n,
        [](const SplitSet::Part& part, std::uint64_t n) { return part.number < n; });
    return part != set.found.end() && part->number == n ? set.naming.folder() + part->name
                                                        : std::string();
}

// The number of the list's first part: 0 where part 0 is listed, else 1.
std::uint64_t firstListed(const std::vector<std::uint64_t>& numbers)
{
    return !numbers.empty() && numbers.front() == 0 ? 0 : 1;
}

// The gaps between the numbers listed, from the list's first part on: a part left out
// of the list while it stands beside it, or missing.
void findGaps(const SplitSet& set, const std::vector<std::uint64_t>& numbers, Findings& findings)
{
    std::uint64_t next = firstListed(numbers);
    for (const std::uint64_t n : numbers) {
        for (; next < n; ++next) {
            std::string path = standingPath(set, next);
            if (path.empty())
                findings.push_back({Kind::missing, set.path(next)});
            else
                findings.push_back({Kind::unlisted, std::move(path)});
        }
        next = std::max(next, n + 1);
    }
}

// The entries whose number is not above that of an entry before them: a part listed
// twice is misplaced at its second place.
void findMisplaced(const SplitSet& set, const std::vector<std::string>& entries, Findings& findings)
{
    std::optional<std::uint64_t> highest;
    for (const std::string& entry : entries) {
        const std::optional<std::uint64_t> n = set.number(splitPath(entry).second);
        if (highest && n && *n <= *highest)
            findings.push_back({Kind::misplaced, entry});
        if (n)
            highest = std::max(highest.value_or(0), *n);
    }
}

// Whether byte splitters cut parts of `size`: a round size, a multiple of 512 or 1000.
bool roundCut(std::uint64_t size)
{
    return size > 0 && (size % 512 == 0 || size % 1000 == 0);
}

// The parts cut wrong, where the largest size S among the parts before the last is a
// round cut: a part before the last smaller than S, where two or more have S, and a
// last part larger than S.
void findWrongSizes(const std::vector<std::string>& entries, const Sizes& sizes, Findings& findings)
{
    if (entries.size() < 2 || sizes.size() != entries.size())
        return;
    const std::size_t lastIndex = entries.size() - 1;
    std::uint64_t cut = 0;
    for (std::size_t i = 0; i < lastIndex; ++i)
        cut = std::max(cut, sizes[i].value_or(0));
    if (!roundCut(cut))
        return;
    if (std::count(sizes.begin(), sizes.begin() + lastIndex, cut) >= 2)
        for (std::size_t i = 0; i < lastIndex; ++i)
            if (sizes[i] && *sizes[i] < cut)
                findings.push_back({Kind::size, entries[i]});
    if (sizes[lastIndex] && *sizes[lastIndex] > cut)
        findings.push_back({Kind::size, entries[lastIndex]});
}

// A total of the parts other than the one the set's .crc file `crcPath` records.
void findWrongTotal(const std::vector<std::string>& entries, const Sizes& sizes,
                    const std::string& crcPath, std::optional<std::uint64_t> crcSize,
                    Findings& findings)
{
    if (!crcSize || sizes.size() != entries.size() ||
        !std::all_of(sizes.begin(), sizes.end(), [](const auto& size) { return size.has_value(); }))
        return;
    std::uint64_t total = 0;
    for (const auto& size : sizes)
        total += *size;
    if (total != *crcSize)
        findings.push_back({Kind::total, crcPath});
}

// The parts that stand beside the list but are not in it: part 0 where the list counts
// from 1, and those that continue the list, while each stands there.
void findUnlisted(const SplitSet& set, const std::vector<std::uint64_t>& numbers,
                  Findings& findings)
{
    const auto unlisted = [&](std::uint64_t n) {
        std::string path = standingPath(set, n);
        if (path.empty())
            return false;
        findings.push_back({Kind::unlisted, std::move(path)});
        return true;
    };
    if (firstListed(numbers) == 1)
        unlisted(0);
    for (std::uint64_t n = numbers.empty() ? set.end : numbers.back() + 1; n < set.end; ++n)
        if (!unlisted(n))
            break;
}

} // namespace

std::vector<SplitFinding> CheckSplitSet(const SplitSet& set,
                                        const std::vector<std::string>& entries,
                                        const std::vector<std::optional<std::uint64_t>>& sizes,
                                        const std::string& crcPath,
                                        std::optional<std::uint64_t> crcSize)
{
    const std::vector<std::uint64_t> numbers = listedNumbers(set, entries);
    Findings findings;
    findGaps(set, numbers, findings);
    findMisplaced(set, entries, findings);
    findWrongSizes(entries, sizes, findings);
    findWrongTotal(entries, sizes, crcPath, crcSize, findings);
    findUnlisted(set, numbers, findings);
    return findings;
}
