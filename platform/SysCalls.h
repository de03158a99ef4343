// SPDX-License-Identifier: GPL-3.0-or-later
// The system calls of the file layer, reached through one table so that tests can
// make any of them fail (a full disk, a read error, an interrupted call, a missing
// /proc) without a real faulty device. Only the file layer calls through it.
//
// KIT_SYSTEM_CALLS is the one list of them: it makes the table's members here, the real
// calls in SysCalls.cpp and the faults of every call in SysCallFaults.h (which the tests
// sweep and the join's fuzzer picks from), so that none can be left out of one of the
// three. A call the file layer starts to use joins the list.
//
// Left outside on purpose: umask() and geteuid(), which cannot fail.
//
// restarted() calls one of them again where a signal interrupted it.
#pragma once

#include <cerrno>
#include <dirent.h>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>
#include <type_traits>

// X(member, signature, the real call). The real calls that need a wrapper are named in
// SysCalls.cpp.
#define KIT_SYSTEM_CALLS(X)                                                                        \
    X(open, int(const char* path, int flags, mode_t mode), openFile)                               \
    X(fstat, int(int fd, struct stat* status), ::fstat)                                            \
    X(stat, int(const char* path, struct stat* status), ::stat)                                    \
    X(lstat, int(const char* path, struct stat* status), ::lstat)                                  \
    /* by the effective user, as an open would be checked */                                       \
    X(access, int(const char* path, int mode), accessAsEffectiveUser)                              \
    X(realpath, char*(const char* path, char* resolved), ::realpath)                               \
    X(read, ssize_t(int fd, void* buffer, size_t count), ::read)                                   \
    X(write, ssize_t(int fd, const void* buffer, size_t count), ::write)                           \
    X(copyFileRange,                                                                               \
      ssize_t(int in, off_t* inOffset, int out, off_t* outOffset, size_t count, unsigned flags),   \
      ::copy_file_range)                                                                           \
    X(syncFileRange, int(int fd, off_t offset, off_t count, unsigned flags), ::sync_file_range)    \
    X(lseek, off_t(int fd, off_t offset, int whence), ::lseek)                                     \
    X(fcntl, int(int fd, int command, int argument), controlFile)                                  \
    X(ftruncate, int(int fd, off_t length), ::ftruncate)                                           \
    X(fchown, int(int fd, uid_t owner, gid_t group), ::fchown)                                     \
    X(fchmod, int(int fd, mode_t mode), ::fchmod)                                                  \
    X(fsync, int(int fd), ::fsync)                                                                 \
    X(flistxattr, ssize_t(int fd, char* names, size_t size), ::flistxattr)                         \
    X(fgetxattr, ssize_t(int fd, const char* name, void* value, size_t size), ::fgetxattr)         \
    X(fsetxattr, int(int fd, const char* name, const void* value, size_t size, int flags),         \
      ::fsetxattr)                                                                                 \
    X(fremovexattr, int(int fd, const char* name), ::fremovexattr)                                 \
    X(close, int(int fd), ::close)                                                                 \
    X(mkostemp, int(char* pattern, int flags), ::mkostemp)                                         \
    /* follows `from`, a /proc link */                                                             \
    X(link, int(const char* from, const char* to), linkFollowing)                                  \
    X(rename, int(const char* from, const char* to), ::rename)                                     \
    X(unlink, int(const char* path), ::unlink)                                                     \
    X(opendir, DIR*(const char* path), ::opendir)                                                  \
    /* nullptr with errno 0 at the end */                                                          \
    X(readdir, dirent*(DIR * folder), ::readdir)                                                   \
    X(closedir, int(DIR * folder), ::closedir)

namespace platform {

struct SysCalls
{
#define KIT_SYSTEM_CALL_MEMBER(member, signature, real) std::function<signature> member;
    KIT_SYSTEM_CALLS(KIT_SYSTEM_CALL_MEMBER)
#undef KIT_SYSTEM_CALL_MEMBER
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

// Calls `call` again for as long as a signal interrupts it before it has done anything:
// it returned -1, or a null pointer, with EINTR. Not for close(), which must never be
// repeated.
template <class Call> auto restarted(const Call& call)
{
    for (;;) {
        const auto result = call();
        bool failed;
        if constexpr (std::is_pointer_v<decltype(result)>)
            failed = result == nullptr;
        else
            failed = result == -1;
        if (!failed || errno != EINTR)
            return result;
    }
}

} // namespace platform
