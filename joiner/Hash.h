// SPDX-License-Identifier: GPL-3.0-or-later
// The hashes that make the digests checksum files hold: OpenSSL's for MD5 and the SHA
// family, zlib's CRC-32. The only part of the joiner that needs those libraries.
#pragma once

#include "Checksums.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A digest in the making.
class Hash
{
public:
    explicit Hash(HashKind kind);
    ~Hash();
    Hash(Hash&&) noexcept;
    Hash& operator=(Hash&&) noexcept;

    HashKind kind() const { return kind_; }
    void add(std::string_view bytes);
    // Adds `count` zero bytes: a hole of a sparse file.
    void addZeros(std::uint64_t count);
    // The digest of what was added; the hash starts again from nothing.
    std::string digest();

private:
    struct Context;

    HashKind kind_;
    std::unique_ptr<Context> context_;
};
