// SPDX-License-Identifier: GPL-3.0-or-later
// Looking at inputs and folders, and plain reads and writes (InputFile, Stream). The
// descriptors and low-level calls under them are FileIo.cpp's.
#include "Files.h"

#include "Exceptions.h"
#include "FileIo.h"
#include "SysCalls.h"
#include "Text.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace platform {

namespace {

// Refuses what InputFile does not read: only regular files and block devices are.
void refuseUnreadableKind(const struct stat& status, const std::string& path)
{
    // EISDIR becomes code 5, as refuseAsNotAFile() does for FIFOs, sockets and character devices,
    // so each is reported as access denied.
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
    // access() checks with the real user and group IDs, so the look can fail even where the file's
    // kind passed.
    if (restarted([&] { return sys.access(path.c_str(), R_OK); }) != 0)
        raiseOSError(errno, path);
    return status;
}

FileId folderIdOf(const std::string& path)
{
    // The folder is known by device and inode, so two names for one folder give the same id.
    const struct stat status = statusOf(folderOf(path));
    return {status.st_dev, status.st_ino};
}

bool FileExists(const std::string& path)
{
    struct stat status;
    // lstat() is used, so a link counts by its own existence: a dangling link is true, a link to a
    // folder is true.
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
        // readdir() returns null both at the end and on failure; only a reset errno tells them
        // apart.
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
        // Only entries whose d_type is DT_DIR are left out as folders; "." and ".." are dropped by
        // name.
        if (entry->d_type != DT_DIR && name != "." && name != "..")
            names.emplace_back(name);
    }
}

std::optional<std::uint64_t> sizeOf(const std::string& path)
{
    struct stat status;
    // Any failure, a missing file included, or a file that is not regular gives nothing.
    if (restarted([&] { return sys.stat(path.c_str(), &status); }) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::uint64_t> sizeIfStanding(const std::string& path)
{
    struct stat status;
    if (restarted([&] { return sys.stat(path.c_str(), &status); }) != 0) {
        // Only a missing file gives nothing; any other failure raises.
        if (errno != ENOENT)
            raiseOSError(errno, path);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::string> readWholeFile(const std::string& path, std::size_t limit)
{
    struct stat status;
    if (!lookAt(path, status))
        return std::nullopt;
    InputFile file(path);
    // A block device passes InputFile's own check but is refused here.
    if (!S_ISREG(file.status().st_mode))
        refuseAsNotAFile(path);
    // Grown as it fills, to one byte past the limit, which tells a file too large.
    std::string bytes;
    std::size_t size = 0;
    while (size <= limit) {
        if (size == bytes.size())
            bytes.resize(std::min(limit + 1, std::max<std::size_t>(2 * size, 64 * 1024)));
        const std::size_t n = file.read(bytes.data() + size, bytes.size() - size);
        if (n == 0)
            break;
        size += n;
    }
    // Closing here lets a failed close raise before the bytes are returned.
    file.close();
    if (size > limit)
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

InputFile::InputFile(const std::string& path) : path_(path)
{
    // O_NONBLOCK keeps the open of a FIFO with no writer from hanging; it is cleared below once
    // the kind is known.
    fd_ = std::make_unique<Fd>(restarted(
        [&] { return sys.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0); }));
    if (!*fd_) {
        // A socket cannot be opened at all; it is refused like the other things that
        // are not files.
        const int err = errno;
        struct stat status;
        // Opening a socket fails with ENXIO; a stat of the name then tells it apart from a device
        // with no driver.
        if (err == ENXIO && restarted([&] { return sys.stat(path.c_str(), &status); }) == 0 &&
            S_ISSOCK(status.st_mode))
            refuseAsNotAFile(path);
        raiseOSError(err, path);
    }
    // The kind is checked on the opened descriptor, so it is that of the file actually opened,
    // whatever the name points to by now.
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
    // The standard descriptors are used as they are, not duplicated.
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
    // A temporary Fd closes the descriptor and gives its errno, with an interrupted close counted
    // as success.
    if (const int err = Fd(fd_).close())
        raiseOSError(err, name_);
}

} // namespace platform
