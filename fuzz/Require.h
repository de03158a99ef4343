// SPDX-License-Identifier: GPL-3.0-or-later
// How a fuzz entry tells of a broken promise.
#pragma once

#include <cstdio>
#include <cstdlib>

// Stops the run at a broken promise, naming it, so that the fuzzer keeps the input.
inline void require(bool promise, const char* what)
{
    if (!promise) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}
