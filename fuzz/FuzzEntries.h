// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzzers feed, and what the seed corpus replays in every test run: the
// checksum-file reader and the split-set finder, given any bytes, and the join, given
// any files and any one failing system call, must neither crash nor break their
// promises. A broken promise aborts, so that the fuzzer keeps the input.
#pragma once

#include <string_view>

// The first byte picks the checksum file's format (.sfv, .crc, or a sums file of one
// hash or of none), and whether it is named after a set; the rest is the file.
void FuzzChecksumFile(std::string_view bytes);

// The first line is a dropped path; every other line a name in its folder, where a name
// NAME.sha256 tells readings that tie apart as a checksum file naming the set NAME does.
void FuzzSplitSet(std::string_view bytes);

// Joins as `plave -o OUT --force --force-parts [--hash ALGO]` does, in a scratch folder
// of its own (in memory where /dev/shm exists), with one call of the file layer failing
// where the bytes say, and checks what stands in the folder afterwards. Byte by byte, 0
// past the end: what stands at OUT (nothing, a regular file, a link to one, a file with
// another hard link, a dangling link); whether the inputs are named as the parts of one
// set; its checksum file (none, right, wrong), of the whole or of each part, its layout
// and hash, the entry made wrong and the bit flipped in it; --hash (none, crc32, md5,
// sha1, sha256); the failing call (0 for none, else its place in KIT_SYSTEM_CALLS from
// 1), at which use, with which error (EIO, ENOSPC, EINTR, EAGAIN); the number of inputs,
// then for each a byte of its pattern, its runs of bytes (each a hole and a length) and
// its final hole.
void FuzzJoin(std::string_view bytes);
