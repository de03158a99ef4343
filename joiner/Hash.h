// SPDX-License-Identifier: GPL-3.0-or-later
// The hashes that make the digests checksum files hold: OpenSSL's for MD5 and the SHA
// family, zlib's CRC-32. The only part of the joiner that needs those libraries.
#pragma once

#include "Checksums.h"

#include <cstdint>
#include <functional>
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

// A seam for tests, as platform::sys is the file layer's: where set, it is called with
// the hash's kind before each add() (addZeros() adds a block of zeros at a time), on the
// thread that hashes. What it throws is that hash's failure (OpenSSL fails only for want
// of memory), and it may wait, to hold a hash back. Set only while no hash is made;
// production code never sets it.
inline std::function<void(HashKind kind)> hashStep;
