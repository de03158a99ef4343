// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplitSetFiles.h"

#include "platform/Files.h"
#include "platform/Text.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// The names of what stands in the folder of `path`; none where it cannot be read.
std::vector<std::string> namesBeside(std::string_view path)
{
    return platform::namesInFolder(platform::folderOf(path)).value_or(std::vector<std::string>());
}

// Which of `setNames` a checksum file among `names`, those of the folder `folder` (with
// its "/"), names: one named after the set that stands there, or an entry for the whole
// set in one of the other checksum files its join would read. Each file is read once,
// and one that cannot be read names nothing: this only breaks a tie.
std::vector<bool> namedByChecksumFiles(const std::string& folder,
                                       const std::vector<std::string>& names,
                                       const std::vector<std::string>& setNames)
{
    const std::unordered_set<std::string_view> present(names.begin(), names.end());
    std::vector<bool> named(setNames.size());
    // The files to read, each with the set names it is read for.
    std::map<std::string, std::pair<ChecksumFormat, std::vector<std::size_t>>> toRead;
    for (std::size_t i = 0; i < setNames.size(); ++i)
        for (ChecksumFile& file : ChecksumFilesFor(setNames[i], names)) {
            if (file.named)
                named[i] = named[i] || present.contains(file.name);
            else
                toRead.try_emplace(file.name, file.format, std::vector<std::size_t>())
                    .first->second.second.push_back(i);
        }
    for (const auto& [name, readFor] : toRead) {
        const auto& [format, asking] = readFor;
        if (std::all_of(asking.begin(), asking.end(), [&](std::size_t i) { return named[i]; }))
            continue;
        std::optional<std::string> bytes;
        try {
            bytes = platform::readWholeFile(folder + name, checksumFileLimit);
        } catch (const platform::EInOutError&) {
        }
        for (const std::size_t i : asking)
            named[i] = named[i] || (bytes && HasEntryFor(format, *bytes, setNames[i]));
    }
    return named;
}

// Tells the readings of a first part among `names`, in the folder of `path`, apart by
// the checksum files that stand there.
NamedByChecksumFiles checksumFilesBeside(std::string_view path,
                                         const std::vector<std::string>& names)
{
    return [folder = std::string(platform::folderPart(path)),
            &names](const std::vector<std::string>& setNames) {
        return namedByChecksumFiles(folder, names, setNames);
    };
}

// The bytes of the checksum file `file` at `path`; nothing where no file stands there
// or it is too large. One that stands there but cannot be read raises where it is the
// set's own, which is never passed over; another may be anyone's.
std::optional<std::string> checksumBytes(const std::string& path, const ChecksumFile& file)
{
    try {
        return platform::readWholeFile(path, checksumFileLimit);
    } catch (const platform::EInOutError&) {
        if (file.named)
            throw;
        return std::nullopt;
    }
}

// What a set's checksum files tell of a join of its parts `inputs`: the digests their
// entries expect, in the order the files are read, and the total the set's .crc records.
struct ChecksumFilesRead
{
    JoinChecks checks;
    std::string crcPath;
    std::optional<std::uint64_t> crcSize;
};

ChecksumFilesRead readChecksumFiles(const SplitSet& set, const std::vector<std::string>& names,
                                    const std::vector<std::string>& inputs)
{
    const std::string setName = set.naming.setName();
    // The inputs by name, for the entries of sums files of thousands of lines; a part
    // may be listed more than once.
    std::unordered_multimap<std::string_view, std::size_t> inputsNamed;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        inputsNamed.emplace(platform::namePart(inputs[i]), i);
    ChecksumFilesRead read;
    std::vector<ExpectedDigest>& expected = read.checks.expected;
    for (const ChecksumFile& file : ChecksumFilesFor(setName, names)) {
        const std::string path = set.naming.folder() + file.name;
        const std::optional<std::string> bytes = checksumBytes(path, file);
        if (!bytes)
            continue;
        std::vector<ChecksumEntry> entries;
        if (file.format.layout == ChecksumFormat::Layout::crc) {
            read.crcPath = path;
            if (const std::optional<CrcRecord> record = ReadCrcRecord(*bytes)) {
                read.crcSize = record->size;
                if (std::optional<ChecksumEntry> entry = CrcEntry(*record))
                    entries.push_back(std::move(*entry));
            }
        } else {
            entries = ReadChecksumFile(file.format, *bytes);
        }
        for (const ChecksumEntry& entry : entries) {
            if (NamesFile(entry.name, setName))
                expected.push_back({entry.kind, entry.digest, entry.name, path, path});
            for (auto [at, end] = inputsNamed.equal_range(FileNamed(entry.name)); at != end; ++at)
                expected.push_back(
                    {entry.kind, entry.digest, entry.name, inputs[at->second], path, at->second});
        }
    }
    return read;
}

} // namespace

SplitSetFiles LookAtSplitSet(const std::vector<std::string>& inputs)
{
    SplitSetFiles files;
    // The folder is read only for a list that can be parts.
    if (inputs.empty() || !MayBeSplitPart(inputs.front()))
        return files;
    const std::vector<std::string> names = namesBeside(inputs.front());
    files.set = ListedSplitSet(inputs, names, checksumFilesBeside(inputs.front(), names));
    if (!files.set)
        return files;
    ChecksumFilesRead read = readChecksumFiles(*files.set, names, inputs);
    std::vector<std::optional<std::uint64_t>> sizes;
    for (const std::string& input : inputs)
        sizes.push_back(platform::sizeOf(input));
    files.findings = CheckSplitSet(*files.set, inputs, sizes, read.crcPath, read.crcSize);
    files.checks = std::move(read.checks);
    // A list with a gap, or a misplaced, cut or unlisted part, cannot match the whole.
    if (!files.findings.empty())
        std::erase_if(files.checks.expected,
                      [](const ExpectedDigest& expected) { return !expected.part; });
    return files;
}

std::vector<std::string> DroppedFiles(const std::string& path)
{
    // The folder is read only for a name that can begin a set.
    if (MayBeginSplitSet(path)) {
        const std::vector<std::string> names = namesBeside(path);
        if (const std::optional<SplitSet> set =
                FindSplitSet(path, names, checksumFilesBeside(path, names)))
            return set->foundPaths();
    }
    return {path};
}
