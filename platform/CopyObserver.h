// SPDX-License-Identifier: GPL-3.0-or-later
// What a copy tells of itself as it goes: how far it is, to a CopyObserver, and its
// bytes, to a ByteTap. Callers hand them to OutputFile::append() (OutputFile.h); the
// copy that calls them is CopyEngine.cpp's.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Told of how a copy goes, range by range in the input's order, and able to stop it.
class CopyObserver
{
public:
    virtual ~CopyObserver() = default;
    // `length` bytes of the input from `offset` on have been written. Returning false
    // stops the copy.
    virtual bool copied(std::uint64_t offset, std::uint64_t length) = 0;
    // `length` bytes from `offset` on are a hole of the input: they read as zeros and
    // were seeked over, not copied. Returning false stops the copy.
    virtual bool skipped(std::uint64_t offset, std::uint64_t length) = 0;
};

// Handed the bytes of a copy, in the input's order, before they are written: the one
// way they leave the copy. The copy reads each range into a buffer that lend() gives and
// hands it back to take() filled, so that the tap may go on with those bytes (on a
// thread of its own) while the copy writes them and reads into the next buffer. A copy
// with a tap leaves nothing to the kernel's copy, whose bytes never pass through the
// process.
class ByteTap
{
public:
    virtual ~ByteTap() = default;
    // A buffer to read the next bytes into, lent until take() hands it back (or the
    // copy fails).
    virtual std::span<char> lend() = 0;
    // The buffer lend() gave last, filled from its start with the copy's next bytes and
    // not yet written; empty at the input's end.
    virtual void take(std::string_view filled) = 0;
    // `count` zeros are the copy's next bytes: a hole of the input, seeked over in the
    // output, not read.
    virtual void takeZeros(std::uint64_t count) = 0;
};

} // namespace platform
