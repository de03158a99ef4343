// The system calls of the file layer, reached through one table so that tests can
// make a call fail (a full disk, a read error) without a real faulty device. Only the
// file layer calls through it.
#pragma once

#include <functional>
#include <sys/types.h>

namespace platform {

struct SysCalls
{
    std::function<ssize_t(int fd, void* buffer, size_t count)> read;
    std::function<ssize_t(int fd, const void* buffer, size_t count)> write;
    std::function<ssize_t(int in, off_t* inOffset, int out, off_t* outOffset, size_t count,
                          unsigned flags)>
        copyFileRange;
    std::function<int(int fd)> close;
    std::function<int(int fd)> fsync;
    std::function<int(const char* from, const char* to)> rename;
};

// The table in use. Production code never changes it.
extern SysCalls sys;

// Puts the real calls back when a test's replacement goes out of scope.
class SysCallsOverride
{
public:
    SysCallsOverride() : saved_(sys) {}
    ~SysCallsOverride() { sys = saved_; }
    SysCallsOverride(const SysCallsOverride&) = delete;
    SysCallsOverride& operator=(const SysCallsOverride&) = delete;

private:
    SysCalls saved_;
};

} // namespace platform
