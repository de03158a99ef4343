// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzzers feed, and what the seed corpus replays in every test run: the
// checksum-file reader and the split-set finder, given any bytes, must neither crash nor
// break their promises. A broken promise aborts, so that the fuzzer keeps the input.
#pragma once

#include <string_view>

// The first byte picks the checksum file's format (.sfv, .crc, or a sums file of one
// hash or of none), and whether it is named after a set; the rest is the file.
void FuzzChecksumFile(std::string_view bytes);

// The first line is a dropped path; every other line a name in its folder.
void FuzzSplitSet(std::string_view bytes);
