// The system calls of the file layer, reached through one table so that tests can
// make a call fail (a full disk, a read error) without a real faulty device.
#pragma once

#include <sys/types.h>

namespace platform {

struct SysCalls
{
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    ssize_t (*copyFileRange)(int in, off_t* inOffset, int out, off_t* outOffset, size_t count,
                             unsigned flags);
    int (*close)(int fd);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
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
