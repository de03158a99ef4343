// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplitSetFiles.h"

#include "platform/Files.h"
#include "platform/Text.h"

#include <unordered_map>

namespace {

// The names of what stands in the folder of `path`; none where it cannot be read.
std::vector<std::string> namesBeside(std::string_view path)
{
    return platform::namesInFolder(platform::folderOf(path)).value_or(std::vector<std::string>());
}

} // namespace

SplitSetFiles LookAtSplitSet(const std::vector<std::string>& inputs)
{
    SplitSetFiles files;
    // The folder is read only for a list that can be parts.
    if (inputs.empty() || !MayBeSplitPart(inputs.front()))
        return files;
    const std::vector<std::string> names = namesBeside(inputs.front());
    files.set = ListedSplitSet(inputs, names);
    if (!files.set)
        return files;
    const SplitSet& set = *files.set;
    const std::string& folder = set.naming.folder();
    const std::string setName = set.naming.setName();

    JoinChecks& checks = files.checks;
    // The inputs by name, for the entries of sums files of thousands of lines; a part
    // may be listed more than once.
    std::unordered_multimap<std::string_view, std::size_t> inputsNamed;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        inputsNamed.emplace(platform::namePart(inputs[i]), i);
    std::string crcPath;
    std::optional<std::uint64_t> crcSize;
    for (const ChecksumFile& file : ChecksumFilesFor(setName, names)) {
        const std::string path = folder + file.name;
        std::optional<std::string> bytes;
        try {
            bytes = platform::readWholeFile(path, checksumFileLimit);
        } catch (const platform::EInOutError&) {
            // The set's own checksum file is never passed over unread; another may be
            // anyone's.
            if (file.named)
                throw;
        }
        if (!bytes)
            continue;
        const ChecksumFormat& format = file.format;
        if (format.layout == ChecksumFormat::Layout::crc) {
            crcPath = path;
            if (const std::optional<CrcRecord> record = ReadCrcRecord(*bytes))
                crcSize = record->size;
        }
        for (const ChecksumEntry& entry : ReadChecksumFile(format, *bytes)) {
            if (NamesFile(entry.name, setName))
                checks.expected.push_back({entry.kind, entry.digest, entry.name, path, path});
            for (auto [at, end] = inputsNamed.equal_range(FileNamed(entry.name)); at != end; ++at) {
                const std::size_t i = at->second;
                checks.expected.push_back(
                    {entry.kind, entry.digest, entry.name, inputs[i], path, i});
            }
        }
    }

    std::vector<std::optional<std::uint64_t>> sizes;
    for (const std::string& input : inputs)
        sizes.push_back(platform::sizeOf(input));
    files.findings = CheckSplitSet(set, inputs, sizes, crcPath, crcSize);
    if (!files.findings.empty())
        std::erase_if(checks.expected,
                      [](const ExpectedDigest& expected) { return !expected.part; });
    return files;
}

std::vector<std::string> DroppedFiles(const std::string& path)
{
    // The folder is read only for a name that can begin a set.
    if (MayBeginSplitSet(path))
        if (const std::optional<SplitSet> set = FindSplitSet(path, namesBeside(path)))
            return set->foundPaths();
    return {path};
}
