// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysCalls.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// ::open and ::fcntl are variadic, so they cannot be stored in a std::function of fixed signature
// directly; these wrappers give them one.
int openFile(const char* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

int accessAsEffectiveUser(const char* path, int mode)
{
    return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS);
}

int controlFile(int fd, int command, int argument)
{
    return ::fcntl(fd, command, argument);
}

// Plain link() on Linux does not dereference a symlink given as `from`, while linkat with
// AT_SYMLINK_FOLLOW does.
int linkFollowing(const char* from, const char* to)
{
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

} // namespace

// Designated initializers must follow member order, which holds because members and initializers
// both come from KIT_SYSTEM_CALLS.
SysCalls sys = {
#define KIT_SYSTEM_CALL_REAL(member, signature, real) .member = real,
    KIT_SYSTEM_CALLS(KIT_SYSTEM_CALL_REAL)
#undef KIT_SYSTEM_CALL_REAL
};

} // namespace platform
