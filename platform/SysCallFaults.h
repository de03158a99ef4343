// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of the file layer's system calls made on purpose, through the table of
// SysCalls.h: what the tests sweep and the fuzzers pick from. The programs never include
// this.
#pragma once

#include "SysCalls.h"

#include <cerrno>
#include <climits>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

// Makes the file layer's call `call` (a member of platform::sys) fail with `err` at its
// `k`-th use, counting from 1, and at the `times - 1` uses after it; every other use
// goes to the call it replaces. Returns the count of uses so far. Use it under a
// platform::SysCallsOverride.
// With `released`, a failing use still makes the real call first, as a failed close()
// or closedir() has still released its descriptor or folder on Linux.
inline constexpr int everyTime = INT_MAX;
template <class R, class... Args>
std::shared_ptr<const int> failCall(std::function<R(Args...)>& call, int err, int k = 1,
                                    int times = 1, bool released = false)
{
    auto uses = std::make_shared<int>(0);
    call = [real = call, err, k, times, released, uses](Args... args) -> R {
        const int n = ++*uses;
        if (n >= k && n - k < times) {
            if (released)
                real(args...);
            errno = err;
            if constexpr (std::is_pointer_v<R>)
                return nullptr;
            else
                return R(-1);
        }
        return real(args...);
    };
    return uses;
}

// One call of the file layer, and how to make it fail once as failCall() does.
struct Fault
{
    const char* call;
    std::function<std::shared_ptr<const int>(int err, int k)> arm;
};

// Whether the call named `call` releases what it is given even when it fails.
inline bool releasesWhenFailing(std::string_view call)
{
    return call == "close" || call == "closedir";
}

// Every call of the file layer, in the order KIT_SYSTEM_CALLS lists them.
inline std::vector<Fault> everyCall()
{
    return {
#define KIT_FAULT(member, signature, real)                                                         \
    {#member, [](int err, int k) {                                                                 \
         return failCall(sys.member, err, k, 1, releasesWhenFailing(#member));                     \
     }},
        KIT_SYSTEM_CALLS(KIT_FAULT)
#undef KIT_FAULT
    };
}

} // namespace platform
