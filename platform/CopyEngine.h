// SPDX-License-Identifier: GPL-3.0-or-later
// The copy between two open files, the file layer's own: in the kernel where it can
// copy between them, through a buffer where it cannot or where a tap takes the bytes,
// and over the holes of a sparse input without writing them.
// OutputFile::append() is its one caller in the layer.
#pragma once

#include "CopyObserver.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace platform {

// One end of a copy: a descriptor and the name its failures are reported on.
struct CopyEnd
{
    int fd;
    const std::string& path;
};

struct CopyRequest
{
    static constexpr std::uint64_t noLimit = ~std::uint64_t(0);

    // The input's offset where the copy starts: the input is moved there, unless it is
    // 0, where a pipe stands. The output is written from where it stands.
    std::uint64_t start = 0;
    // Bytes to copy at the most; noLimit copies to the end of the input.
    std::uint64_t limit = noLimit;
    // Whether the holes of a sparse input may be seeked over in the output: never for a
    // device, whose old bytes would stay where the input has zeros.
    bool seekHoles = false;
    // Whether the output will be flushed when complete: the writeback of each copied
    // range is then started while the next is copied.
    bool startWriteback = false;
    CopyObserver* observer = nullptr;
    ByteTap* tap = nullptr;
};

enum class CopyResult { finished, stopped };

// Copies from `in`, whose status is `input`, to `out` as `request` says. Failures raise
// EInOutError with the path of the end they concern; `stopped` when the observer said so.
CopyResult copyData(const CopyEnd& in, const struct stat& input, const CopyEnd& out,
                    const CopyRequest& request);

} // namespace platform
