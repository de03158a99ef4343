// SPDX-License-Identifier: GPL-3.0-or-later
#include "Hash.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <new>
#include <string>

// OpenSSL's context, or zlib's running CRC.
struct Hash::Context
{
    // Lets the unique_ptr release OpenSSL's context with EVP_MD_CTX_free when the Hash goes.
    struct Free
    {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    // Left empty for a CRC-32 hash, which keeps its running value in `crc` instead.
    std::unique_ptr<EVP_MD_CTX, Free> digest;
    uLong crc = 0;
};

namespace {

// OpenSSL's algorithm of `kind`, which it names as the kit does.
const EVP_MD* algorithmOf(HashKind kind)
{
    // Copied into a std::string because c_str() needs the terminator that a string_view may lack.
    return EVP_get_digestbyname(std::string(HashKindName(kind)).c_str());
}

// OpenSSL fails only where it cannot allocate.
void check(int result)
{
    // The OpenSSL calls used here return 1 on success.
    if (result != 1)
        throw std::bad_alloc();
}

} // namespace

Hash::Hash(HashKind kind) : kind_(kind), context_(std::make_unique<Context>())
{
    if (kind_ == HashKind::crc32) {
        // zlib gives the CRC's starting value when called with no buffer.
        context_->crc = crc32_z(0, nullptr, 0);
        return;
    }
    context_->digest.reset(EVP_MD_CTX_new());
    if (!context_->digest)
        throw std::bad_alloc();
    check(EVP_DigestInit_ex(context_->digest.get(), algorithmOf(kind_), nullptr));
}

Hash::~Hash() = default;
Hash::Hash(Hash&&) noexcept = default;
Hash& Hash::operator=(Hash&&) noexcept = default;

void Hash::add(std::string_view bytes)
{
    // The test seam runs first, so what it throws stops the hash before any bytes are added.
    if (hashStep)
        hashStep(kind_);
    if (kind_ == HashKind::crc32)
        context_->crc =
            crc32_z(context_->crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    else
        check(EVP_DigestUpdate(context_->digest.get(), bytes.data(), bytes.size()));
}

void Hash::addZeros(std::uint64_t count)
{
    static const std::string zeros(64 * 1024, '\0');
    // Zeros go in slices of at most 64 KiB: 150000 zeros are added as 65536, 65536 and 18928.
    for (; count > 0; count -= std::min<std::uint64_t>(count, zeros.size()))
        add(std::string_view(zeros).substr(0, std::min<std::uint64_t>(count, zeros.size())));
}

std::string Hash::digest()
{
    if (kind_ == HashKind::crc32) {
        const std::string digest = Crc32Digest(static_cast<std::uint32_t>(context_->crc));
        context_->crc = crc32_z(0, nullptr, 0);
        return digest;
    }
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    check(EVP_DigestFinal_ex(context_->digest.get(), bytes, &size));
    // Starts the context again, so the next add() begins a new digest.
    check(EVP_DigestInit_ex(context_->digest.get(), algorithmOf(kind_), nullptr));
    return std::string(reinterpret_cast<const char*>(bytes), size);
}
