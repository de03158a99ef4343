#include "SysCalls.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

SysCalls sys = {
    .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    .fstat = ::fstat,
    .stat = ::stat,
    .lstat = ::lstat,
    .access = [](const char* path,
                 int mode) { return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS); },
    .read = ::read,
    .write = ::write,
    .copyFileRange = ::copy_file_range,
    .lseek = ::lseek,
    .ftruncate = ::ftruncate,
    .fchown = ::fchown,
    .fchmod = ::fchmod,
    .fsync = ::fsync,
    .close = ::close,
    .link =
        [](const char* from, const char* to) {
            return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
        },
    .rename = ::rename,
    .unlink = ::unlink,
};

} // namespace platform
