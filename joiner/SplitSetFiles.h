// SPDX-License-Identifier: GPL-3.0-or-later
// A split set as the disk has it: its parts in the folder, their sizes and .crc record,
// its checksum files and their entries, read once before a join. The rules are those of
// SplitSets.h and Checksums.h, on bytes alone; here they meet the disk.
#pragma once

#include "Checksums.h"
#include "JoinDigests.h"
#include "SplitSets.h"

#include <optional>
#include <string>
#include <vector>

// What the folder of a join's inputs tells of them.
struct SplitSetFiles
{
    // The set the inputs are the parts of, if they are.
    std::optional<SplitSet> set;
    // What the list lacks as that set.
    std::vector<SplitFinding> findings;
    // The entries of the set's checksum files that apply: each part's and, unless there
    // are findings, the whole's, which a list with a gap, or a misplaced, cut or
    // unlisted part cannot match.
    JoinChecks checks;
};

// Looks at `inputs`, in list order, as the parts of one split set: reads their folder's
// names once, then the parts' sizes, the set's .crc record and its checksum files. A
// folder, or a checksum file not named after the set, that cannot be read tells nothing;
// a checksum file named after the set that stands there but cannot be read, or is no
// regular file, raises platform::EInOutError with its path, so that a join that would go
// unchecked does not begin.
SplitSetFiles LookAtSplitSet(const std::vector<std::string>& inputs);

// What a drop of `path` alone lists: every part of the split set it begins, found in its
// folder, in set order; or `path` itself.
std::vector<std::string> DroppedFiles(const std::string& path);
