// The system calls of the file layer, reached through one table so that tests can
// make any of them fail (a full disk, a read error, an interrupted call) without a
// real faulty device. Only the file layer calls through it.
#pragma once

#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

struct SysCalls
{
    std::function<int(const char* path, int flags, mode_t mode)> open;
    std::function<int(int fd, struct stat* status)> fstat;
    std::function<int(const char* path, struct stat* status)> stat;
    std::function<int(const char* path, struct stat* status)> lstat;
    std::function<int(const char* path, int mode)> access; // by the effective user
    std::function<ssize_t(int fd, void* buffer, size_t count)> read;
    std::function<ssize_t(int fd, const void* buffer, size_t count)> write;
    std::function<ssize_t(int in, off_t* inOffset, int out, off_t* outOffset, size_t count,
                          unsigned flags)>
        copyFileRange;
    std::function<off_t(int fd, off_t offset, int whence)> lseek;
    std::function<int(int fd, off_t length)> ftruncate;
    std::function<int(int fd, uid_t owner, gid_t group)> fchown;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(const char* from, const char* to)> link; // follows `from`, a /proc link
    std::function<int(const char* from, const char* to)> rename;
    std::function<int(const char* path)> unlink;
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
