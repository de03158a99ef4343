// SPDX-License-Identifier: GPL-3.0-or-later
// The bodies of FileIo.h: the file layer's descriptors and low-level calls.
#include "FileIo.h"

#include "Exceptions.h"
#include "SysCalls.h"

#include <fcntl.h>

namespace platform {

int Fd::close() noexcept
{
    // An Fd that is already closed, or never held a descriptor, reports success, so calling
    // close() and then letting the destructor run does no harm.
    if (fd_ < 0)
        return 0;
    // The member is set to -1 before the call, so a failed close is never tried again, here or in
    // the destructor.
    const int fd = std::exchange(fd_, -1);
    return sys.close(fd) == 0 || errno == EINTR ? 0 : errno;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct stat statusOf(const std::string& path)
{
    struct stat status;
    // Following links means a link is judged by the file it points to.
    if (restarted([&] { return sys.stat(path.c_str(), &status); }) != 0)
        raiseOSError(errno, path);
    return status;
}

bool lookAt(const std::string& path, struct stat& status)
{
    if (restarted([&] { return sys.lstat(path.c_str(), &status); }) == 0)
        return true;
    // Only a missing name (ENOENT) gives false.
    if (errno != ENOENT)
        raiseOSError(errno, path);
    return false;
}

void refuseAsNotAFile(const std::string& path)
{
    // raiseOSError() turns EACCES into the kit's code 5, access denied.
    raiseOSError(EACCES, path);
}

void clearNonBlocking(int fd, const std::string& path)
{
    const int flags = restarted([&] { return sys.fcntl(fd, F_GETFL, 0); });
    // When F_GETFL fails, the set is not tried and errno still holds the read's failure.
    if (flags < 0 || restarted([&] { return sys.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK); }) != 0)
        raiseOSError(errno, path);
}

size_t readSome(int fd, void* buffer, size_t count, const std::string& path)
{
    const ssize_t n = restarted([&] { return sys.read(fd, buffer, count); });
    if (n < 0)
        raiseOSError(errno, path);
    return static_cast<size_t>(n);
}

void writeAll(int fd, const void* buffer, size_t count, const std::string& path)
{
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
        const ssize_t n = restarted([&] { return sys.write(fd, p, count); });
        if (n < 0)
            raiseOSError(errno, path);
        // A write that takes nothing would loop forever; it is reported as a full disk (code 101).
        if (n == 0)
            raiseOSError(ENOSPC, path);
        p += n;
        // For count 10 and n 4, p moves on 4 bytes and the next write is asked for the other 6.
        count -= static_cast<size_t>(n);
    }
}

off_t seekTo(int fd, off_t offset, int whence, const std::string& path)
{
    const off_t at = restarted([&] { return sys.lseek(fd, offset, whence); });
    if (at < 0)
        raiseOSError(errno, path);
    return at;
}

} // namespace platform
