// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's own low-level helpers, shared by Files.cpp, OutputFile.cpp,
// FileAttributes.cpp and CopyEngine.cpp: descriptors, whole reads and writes, looks at
// paths. Not for the programs, which go through Files.h and OutputFile.h.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

namespace platform {

// An open file descriptor that closes itself. Where a failed close can lose data, call
// close() and check its result: a destructor cannot report.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { close(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes the descriptor, if open; returns 0 or the errno of a failed close. Never
    // retried: on Linux the descriptor is gone either way. An interrupted close is no
    // failure: the descriptor is gone and the kernel still writes what it holds.
    int close() noexcept;

private:
    int fd_ = -1;
};

// Whether two looks at files saw the same file, under whatever names.
bool sameFile(const struct stat& a, const struct stat& b);

// The status of the file at `path`, links followed. A failure raises.
struct stat statusOf(const std::string& path);

// Looks at the name `path` itself, a link not followed. False when there is no such
// name; any other failure raises.
bool lookAt(const std::string& path, struct stat& status);

// Refuses what is not a file to read or write, as access denied.
[[noreturn]] void refuseAsNotAFile(const std::string& path);

// Makes I/O on `fd`, opened without waiting, wait again as it does on any file.
void clearNonBlocking(int fd, const std::string& path);

// Reads up to `count` bytes of `fd` into `buffer`; 0 at the end.
size_t readSome(int fd, void* buffer, size_t count, const std::string& path);

// Writes all `count` bytes of `buffer` to `fd`; short writes are continued.
void writeAll(int fd, const void* buffer, size_t count, const std::string& path);

// lseek(), restarted and checked: returns the new offset.
off_t seekTo(int fd, off_t offset, int whence, const std::string& path);

} // namespace platform
