// SPDX-License-Identifier: GPL-3.0-or-later
// The fuzzers' seed corpus, replayed through the entries they feed: an input that once
// broke a promise stays a test.
#include "TestSupport.h"

#include "fuzz/FuzzEntries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace testing_support;

namespace {

TEST(FuzzCorpus, EverySeedPassesThroughItsEntry)
{
    const std::pair<std::string, std::function<void(std::string_view)>> targets[] = {
        {"checksum_file", FuzzChecksumFile},
        {"split_set", FuzzSplitSet},
        {"join", FuzzJoin},
    };
    for (const auto& [target, entry] : targets) {
        const std::string folder = std::string(KIT_FUZZ_CORPUS) + "/" + target;
        const std::set<std::string> seeds = listFolder(folder);
        EXPECT_FALSE(seeds.empty()) << folder;
        for (const std::string& seed : seeds) {
            SCOPED_TRACE(target + "/" + seed);
            entry(readFile(folder + "/" + seed));
        }
    }
}

} // namespace
