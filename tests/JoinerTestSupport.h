// SPDX-License-Identifier: GPL-3.0-or-later
// What the sources of the joiner's tests share beside TestSupport.h: the type of their
// lists of names and paths, and digests of test bytes as checksum files give them.
#pragma once

#include "joiner/Hash.h"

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
