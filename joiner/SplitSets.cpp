// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplitSets.h"

#include "platform/Text.h"

#include <algorithm>
#include <unordered_set>

namespace {

using Scheme = PartNaming::Scheme;

constexpr std::string_view lowerLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view decimalDigits = "0123456789";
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

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// The folder part of a path, up to and including its last "/", and the name after it.
std::pair<std::string_view, std::string_view> splitPath(std::string_view path)
{
    const std::string_view folder = platform::folderPart(path);
    return {folder, path.substr(folder.size())};
}

// `n` in decimal, padded with zeros on the left to `width`.
std::string padded(std::uint64_t n, std::size_t width)
{
    std::string digits = std::to_string(n);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

// split(1)'s suffixes with their automatic widening: of `width` characters of
// `alphabet` while the first is not the alphabet's last; then the last is kept and the
// suffix grows by one ("yz", "zaaa"; "89", "9000").
class SplitSuffixes
{
public:
    SplitSuffixes(std::string_view alphabet, std::size_t width) : alphabet_(alphabet), width_(width)
    {
    }

    std::optional<std::string> suffix(std::uint64_t index) const
    {
        for (std::size_t level = 0;; ++level) {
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
    }

    std::optional<std::uint64_t> index(std::string_view suffix) const
    {
        if (suffix.size() < width_ || (suffix.size() - width_) % 2 != 0 ||
            suffix.size() > longestNumber)
            return std::nullopt;
        const std::size_t level = (suffix.size() - width_) / 2;
        if (suffix.substr(0, level).find_first_not_of(last()) != std::string_view::npos)
            return std::nullopt;
        const std::string_view digits = suffix.substr(level);
        if (digits.front() == last())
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
        std::uint64_t count = base() - 1;
        for (std::size_t i = 1; i < width_ + level; ++i)
            if (__builtin_mul_overflow(count, base(), &count))
                return std::nullopt;
        return count;
    }

    std::string_view alphabet_;
    std::size_t width_;
};

SplitSuffixes suffixesOf(const PartNaming& naming)
{
    return SplitSuffixes(naming.scheme() == Scheme::letters ? lowerLetters : decimalDigits,
                         naming.width());
}

// Every naming under which the file `name` in `folder` is a part, the schemes in their
// order; split(1)'s shortest suffixes first.
std::vector<PartNaming> namingsOf(std::string_view folder, std::string_view name)
{
    std::vector<PartNaming> namings;
    const std::string dir(folder);
    const std::size_t digitsFrom = name.find_last_not_of(decimalDigits) + 1;
    const std::size_t digits = name.size() - digitsFrom;
    if (digits > 0 && digitsFrom >= 2 && name[digitsFrom - 1] == '.')
        namings.emplace_back(Scheme::numbered, dir, std::string(name.substr(0, digitsFrom)),
                             digits);
    if (digits > 0 && digitsFrom >= 6 && equalIgnoringCase(name.substr(digitsFrom - 5, 5), ".part"))
        namings.emplace_back(Scheme::part, dir, std::string(name.substr(0, digitsFrom)), digits);

    // split(1)'s suffixes: a prefix, then a run of two or more of the alphabet.
    std::vector<PartNaming> split;
    const auto addSplit = [&](Scheme scheme, std::size_t runFrom) {
        for (std::size_t from = name.size() - 2; from + 1 > runFrom && from > 0; --from) {
            const std::string_view prefix = name.substr(0, from);
            // Volumes of archives and evidence files: .r00, .z01, .E01.
            if (scheme == Scheme::digits && prefix.size() >= 2 &&
                prefix[prefix.size() - 2] == '.' && isLetter(prefix.back()))
                continue;
            const std::size_t length = name.size() - from;
            for (std::size_t width = length; width >= 2; width -= 2) {
                PartNaming naming(scheme, dir, std::string(prefix), width);
                if (naming.number(name))
                    split.push_back(std::move(naming));
                if (width < 4)
                    break;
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

// A NAME.N set of two-digit parts where NAME.9000 stands and NAME.90 does not was made by
// split -d with a prefix that ends in a dot, and widens as split(1) does.
PartNaming widenedAsSplit(const PartNaming& naming,
                          const std::unordered_set<std::string_view>& names)
{
    if (naming.scheme() == Scheme::numbered && naming.width() == 2 &&
        names.contains(naming.prefix() + "9000") && !names.contains(naming.prefix() + "90"))
        return PartNaming(Scheme::digits, naming.folder(), naming.prefix(), 2);
    return naming;
}

} // namespace

PartNaming::PartNaming(Scheme scheme, std::string folder, std::string prefix, std::size_t width)
    : scheme_(scheme), folder_(std::move(folder)), prefix_(std::move(prefix)), width_(width)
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
            !equalIgnoringCase(head.substr(stem), "part"))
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
    else if (!name.empty() && (name.back() == '.' || name.back() == '_' || name.back() == '-'))
        name.remove_suffix(1);
    return std::string(name);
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

// `set` with its parts in set order, and `first` as they make it.
SplitSet ordered(SplitSet set)
{
    std::sort(set.found.begin(), set.found.end(), [](const auto& a, const auto& b) {
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    });
    set.found.erase(std::unique(set.found.begin(), set.found.end()), set.found.end());
    set.first = set.found.front().number == 0 ? 0 : 1;
    return set;
}

} // namespace

std::optional<SplitSet> FindSplitSet(std::string_view firstPart,
                                     const std::vector<std::string>& names)
{
    const auto [folder, name] = splitPath(firstPart);
    const std::unordered_set<std::string_view> present(names.begin(), names.end());
    const std::vector<PartNaming> namings = namingsOf(folder, name);
    for (const Scheme scheme : {Scheme::numbered, Scheme::part, Scheme::letters, Scheme::digits}) {
        // The first scheme under which `name` is a first part is the one.
        std::optional<SplitSet> best;
        for (const PartNaming& candidate : namings) {
            if (candidate.scheme() != scheme)
                continue;
            const std::uint64_t dropped = *candidate.number(name);
            if (dropped > (scheme == Scheme::letters ? 0u : 1u))
                continue;
            // NAME.1 beside NAME is a rotated log, not a part.
            if (scheme == Scheme::numbered && candidate.width() == 1 &&
                present.contains(candidate.setName()))
                return std::nullopt;
            SplitSet set{widenedAsSplit(candidate, present), 0, {{dropped, std::string(name)}}};
            for (const std::string& other : names)
                if (const std::optional<std::uint64_t> n = set.naming.number(other))
                    set.found.push_back({*n, other});
            set = ordered(std::move(set));
            if (!best || set.found.size() > best->found.size())
                best = std::move(set);
        }
        if (best)
            return best->found.size() > 1 ? best : std::nullopt;
    }
    return std::nullopt;
}

bool MayBeginSplitSet(std::string_view path)
{
    const std::string_view name = splitPath(path).second;
    const std::vector<PartNaming> namings = namingsOf(splitPath(path).first, name);
    return std::any_of(namings.begin(), namings.end(), [&](const PartNaming& naming) {
        return *naming.number(name) <= (naming.scheme() == Scheme::letters ? 0u : 1u);
    });
}

std::optional<SplitSet> ListedSplitSet(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return std::nullopt;
    const std::string_view folder = splitPath(paths.front()).first;
    std::vector<std::string_view> names;
    for (const std::string& path : paths) {
        const auto [itsFolder, name] = splitPath(path);
        if (itsFolder != folder)
            return std::nullopt;
        names.push_back(name);
    }
    const std::unordered_set<std::string_view> present(names.begin(), names.end());
    for (PartNaming candidate : namingsOf(folder, names.front())) {
        const bool numbered =
            candidate.scheme() == Scheme::numbered || candidate.scheme() == Scheme::part;
        if (numbered) {
            // The width of the narrowest number listed.
            std::size_t width = candidate.width();
            for (const std::string_view name : names) {
                const std::size_t digits =
                    name.size() - std::min(name.size(), candidate.prefix().size());
                if (PartNaming(candidate.scheme(), candidate.folder(), candidate.prefix(), digits)
                        .number(name))
                    width = std::min(width, digits);
            }
            candidate = widenedAsSplit(
                PartNaming(candidate.scheme(), candidate.folder(), candidate.prefix(), width),
                present);
        }
        SplitSet set{candidate, 0, {}};
        for (const std::string_view name : names) {
            const std::optional<std::uint64_t> n = candidate.number(name);
            if (!n)
                break;
            set.found.push_back({*n, std::string(name)});
        }
        if (set.found.size() != names.size())
            continue;
        set = ordered(std::move(set));
        std::uint64_t distinct = 1;
        for (std::size_t i = 1; i < set.found.size(); ++i)
            distinct += set.found[i].number != set.found[i - 1].number;
        const std::uint64_t missing = set.last() - set.first + 1 - distinct;
        const bool firstListed =
            set.found.front().number <= (candidate.scheme() == Scheme::letters ? 0u : 1u);
        if (missing <= std::max(mostMissing, distinct) && (numbered || firstListed))
            return set;
    }
    return std::nullopt;
}

std::vector<SplitFinding> CheckSplitSet(const SplitSet& set,
                                        const std::vector<std::string>& entries,
                                        const std::vector<std::optional<std::uint64_t>>& sizes,
                                        const std::string& crcPath,
                                        std::optional<std::uint64_t> crcSize)
{
    using Kind = SplitFinding::Kind;
    std::vector<SplitFinding> findings;
    // Missing: the gaps between the numbers listed, from the set's first part on.
    std::uint64_t next = set.first;
    for (const SplitSet::Part& part : set.found) {
        for (; next < part.number; ++next)
            findings.push_back({Kind::missing, set.path(next)});
        next = std::max(next, part.number + 1);
    }
    // Misplaced: not above a number listed before it; a part listed twice at its second
    // place.
    std::optional<std::uint64_t> highest;
    for (const std::string& entry : entries) {
        const std::optional<std::uint64_t> n = set.naming.number(splitPath(entry).second);
        if (highest && n && *n <= *highest)
            findings.push_back({Kind::misplaced, entry});
        if (n)
            highest = std::max(highest.value_or(0), *n);
    }
    // Sizes: byte splitters cut at a round size, S. A part before the last smaller than
    // S, where two or more have S, or a last part larger than S, was cut wrong.
    if (entries.size() >= 2 && sizes.size() == entries.size()) {
        const std::size_t lastIndex = entries.size() - 1;
        std::uint64_t cut = 0;
        std::size_t atCut = 0;
        for (std::size_t i = 0; i < lastIndex; ++i)
            cut = std::max(cut, sizes[i].value_or(0));
        for (std::size_t i = 0; i < lastIndex; ++i)
            atCut += sizes[i] == cut;
        if (cut > 0 && (cut % 512 == 0 || cut % 1000 == 0)) {
            for (std::size_t i = 0; i < lastIndex && atCut >= 2; ++i)
                if (sizes[i] && *sizes[i] < cut)
                    findings.push_back({Kind::size, entries[i]});
            if (sizes[lastIndex] && *sizes[lastIndex] > cut)
                findings.push_back({Kind::size, entries[lastIndex]});
        }
    }
    // The total the set's .crc file records.
    if (crcSize && sizes.size() == entries.size() &&
        std::all_of(sizes.begin(), sizes.end(),
                    [](const auto& size) { return size.has_value(); })) {
        std::uint64_t total = 0;
        for (const auto& size : sizes)
            total += *size;
        if (total != *crcSize)
            findings.push_back({Kind::total, crcPath});
    }
    return findings;
}

std::string SplitFindingText(SplitFinding::Kind kind, std::string_view name)
{
    const std::string text(name);
    switch (kind) {
    case SplitFinding::Kind::missing:
        return text + " がありません";
    case SplitFinding::Kind::misplaced:
        return text + " の位置が違います";
    case SplitFinding::Kind::size:
        return text + " のｻｲｽﾞが違います";
    case SplitFinding::Kind::total:
        return "合計ｻｲｽﾞが " + text + " と違います";
    }
    return text;
}
