// SPDX-License-Identifier: GPL-3.0-or-later
// Looking at paths, and plain descriptors and I/O: what every other part of the file
// layer stands on.
#include "Files.h"

#include "Exceptions.h"
#include "FileIo.h"
#include "SysCalls.h"
#include "Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace platform {

int Fd::close() noexcept
{
    if (fd_ < 0)
        return 0;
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
    if (restarted([&] { return sys.stat(path.c_str(), &status); }) != 0)
        raiseOSError(errno, path);
    return status;
}

bool lookAt(const std::string& path, struct stat& status)
{
    if (restarted([&] { return sys.lstat(path.c_str(), &status); }) == 0)
        return true;
    if (errno != ENOENT)
        raiseOSError(errno, path);
    return false;
}

std::string folderOf(const std::string& path)
{
    const std::string folder(folderPart(path));
    return folder.empty() ? std::string(".") : folder;
}

void refuseAsNotAFile(const std::string& path)
{
    raiseOSError(EACCES, path);
}

void clearNonBlocking(int fd, const std::string& path)
{
    const int flags = restarted([&] { return sys.fcntl(fd, F_GETFL, 0); });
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
        if (n == 0)
            raiseOSError(ENOSPC, path);
        p += n;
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

namespace {

// Refuses what InputFile does not read: only regular files and block devices are.
void refuseUnreadableKind(const struct stat& status, const std::string& path)
{
    if (S_ISDIR(status.st_mode))
        raiseOSError(EISDIR, path);
    if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode))
        refuseAsNotAFile(path);
}

} // namespace

struct stat lookAtInput(const std::string& path)
{
    const struct stat status = statusOf(path);
    refuseUnreadableKind(status, path);
    if (restarted([&] { return sys.access(path.c_str(), R_OK); }) != 0)
        raiseOSError(errno, path);
    return status;
}

FileId folderIdOf(const std::string& path)
{
    const struct stat status = statusOf(folderOf(path));
    return {status.st_dev, status.st_ino};
}

bool FileExists(const std::string& path)
{
    struct stat status;
    return lookAt(path, status) && !S_ISDIR(status.st_mode);
}

std::optional<std::vector<std::string>> namesInFolder(const std::string& path)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(
        restarted([&] { return sys.opendir(path.c_str()); }),
        [](DIR* dir) { return sys.closedir(dir); });
    if (!folder)
        return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = sys.readdir(folder.get());
        if (!entry) {
            if (errno == EINTR)
                continue;
            if (errno != 0)
                return std::nullopt;
            return names;
        }
        const std::string_view name = entry->d_name;
        if (entry->d_type != DT_DIR && name != "." && name != "..")
            names.emplace_back(name);
    }
}

std::optional<std::uint64_t> sizeOf(const std::string& path)
{
    struct stat status;
    if (restarted([&] { return sys.stat(path.c_str(), &status); }) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::string> readWholeFile(const std::string& path, std::size_t limit)
{
    struct stat status;
    if (!lookAt(path, status))
        return std::nullopt;
    InputFile file(path);
    if (!S_ISREG(file.status().st_mode))
        refuseAsNotAFile(path);
    std::string bytes(limit + 1, '\0');
    std::size_t size = 0;
    while (size < bytes.size()) {
        const std::size_t n = file.read(bytes.data() + size, bytes.size() - size);
        if (n == 0)
            break;
        size += n;
    }
    file.close();
    if (size > limit)
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

InputFile::InputFile(const std::string& path) : path_(path)
{
    fd_ = std::make_unique<Fd>(restarted(
        [&] { return sys.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0); }));
    if (!*fd_) {
        // A socket cannot be opened at all; it is refused like the other things that
        // are not files.
        const int err = errno;
        struct stat status;
        if (err == ENXIO && restarted([&] { return sys.stat(path.c_str(), &status); }) == 0 &&
            S_ISSOCK(status.st_mode))
            refuseAsNotAFile(path);
        raiseOSError(err, path);
    }
    if (restarted([&] { return sys.fstat(fd_->get(), &status_); }) != 0)
        raiseOSError(errno, path);
    refuseUnreadableKind(status_, path);
    clearNonBlocking(fd_->get(), path);
}

InputFile::~InputFile() = default;

InputFile InputFile::standardInput()
{
    return InputFile(StandardInput{});
}

InputFile::InputFile(StandardInput) : path_("(standard input)")
{
    fd_ =
        std::make_unique<Fd>(restarted([] { return sys.fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3); }));
    if (!*fd_ || restarted([&] { return sys.fstat(fd_->get(), &status_); }) != 0)
        raiseOSError(errno, path_);
}

size_t InputFile::read(void* buffer, size_t count)
{
    return readSome(fd_->get(), buffer, count, path_);
}

void InputFile::close()
{
    if (const int err = fd_->close())
        raiseOSError(err, path_);
}

Stream Stream::input()
{
    return Stream(STDIN_FILENO, "(standard input)");
}

Stream Stream::output()
{
    return Stream(STDOUT_FILENO, "(standard output)");
}

size_t Stream::read(void* buffer, size_t count)
{
    return readSome(fd_, buffer, count, name_);
}

void Stream::write(std::string_view bytes)
{
    writeAll(fd_, bytes.data(), bytes.size(), name_);
}

void Stream::close()
{
    if (const int err = Fd(fd_).close())
        raiseOSError(err, name_);
}

} // namespace platform
