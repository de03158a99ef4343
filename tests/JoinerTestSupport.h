// SPDX-License-Identifier: GPL-3.0-or-later
// What the sources of the joiner's tests share beside TestSupport.h: the type of their
// lists of names and paths, digests of test bytes as checksum files give them, and
// commands such as split(1) run in a folder.
#pragma once

#include "joiner/Hash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using Entries = std::vector<std::string>;

// The digest of `bytes`, as a checksum file gives it.
inline std::string digestOf(HashKind kind, const std::string& bytes)
{
    Hash hash(kind);
    hash.add(bytes);
    return hash.digest();
}

// The digest of `bytes` in lower-case hexadecimal.
inline std::string hexDigest(HashKind kind, const std::string& bytes)
{
    return HexDigest(digestOf(kind, bytes));
}

// Runs `command` in the shell, in `folder`; a command that fails fails the test.
inline void runIn(const std::string& folder, const std::string& command)
{
    ASSERT_EQ(std::system(("cd " + folder + " && " + command).c_str()), 0) << command;
}
