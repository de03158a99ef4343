// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer's entry for the join as a whole.
#include "FuzzEntries.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzJoin({reinterpret_cast<const char*>(data), size});
    return 0;
}
