#include "Files.h"

#include "Exceptions.h"
#include "SysCalls.h"
#include "Text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Bytes asked of one in-kernel copy: small enough that progress and Cancel come
// several times a second on a slow disk.
constexpr size_t kernelChunk = 8 * 1024 * 1024;
// The buffer of a copy through user space, where the kernel cannot copy.
constexpr size_t bufferSize = 128 * 1024;

// Errors of copy_file_range that only mean "not between these two files".
bool kernelCopyUnsupported(int err)
{
    return err == EXDEV || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL;
}

// The file a symlink at `path` points at, so that the file is replaced and not the
// link; `path` itself for anything else.
std::string resolveTarget(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* target = ::realpath(path.c_str(), nullptr)) {
            std::string resolved = target;
            std::free(target);
            return resolved;
        }
    }
    return path;
}

} // namespace

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int Fd::close() noexcept
{
    if (fd_ < 0)
        return 0;
    const int fd = std::exchange(fd_, -1);
    return sys.close(fd) == 0 ? 0 : errno;
}

InputFile::InputFile(const std::string& path)
    : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (!fd_)
        raiseOSError(errno, path);
    if (::fstat(fd_.get(), &status_) != 0)
        raiseOSError(errno, path);
    if (S_ISDIR(status_.st_mode))
        raiseOSError(EISDIR, path);
}

size_t InputFile::read(void* buffer, size_t count)
{
    for (;;) {
        const ssize_t n = sys.read(fd_.get(), buffer, count);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            raiseOSError(errno, path_);
    }
}

void InputFile::close()
{
    if (const int err = fd_.close())
        raiseOSError(err, path_);
}

ReplacingFile::ReplacingFile(const std::string& path) : path_(resolveTarget(path))
{
    lookAtExisting();
    makeTemporary();
    try {
        matchModeAndOwner();
    } catch (...) {
        discard();
        throw;
    }
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

// A folder is refused, and so is a file the user may not write, although a rename
// could replace it: the user would not expect a read-only file to change.
void ReplacingFile::lookAtExisting()
{
    if (::stat(path_.c_str(), &existingStatus_) != 0)
        return;
    existing_ = true;
    if (S_ISDIR(existingStatus_.st_mode))
        raiseOSError(EISDIR, path_);
    if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0)
        raiseOSError(errno, path_);
}

// A hidden file beside the target, so that the rename stays within one file system.
void ReplacingFile::makeTemporary()
{
    const std::string folder(folderPart(path_));
    std::string temp = folder + "." + path_.substr(folder.size()) + ".XXXXXX";
    // A name near NAME_MAX has no room for the prefix and suffix.
    if (temp.size() - folder.size() > NAME_MAX)
        temp = folder + ".kit.XXXXXX";
    fd_ = Fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd_)
        raiseOSError(errno, path_);
    tempPath_ = temp;
}

// mkostemp makes the file private; give it the mode the user expects.
void ReplacingFile::matchModeAndOwner()
{
    mode_t mode;
    if (existing_) {
        mode = existingStatus_.st_mode & 07777;
        // Only root may give a file away; anyone else keeps ownership, as a rewrite would.
        if (::fchown(fd_.get(), existingStatus_.st_uid, existingStatus_.st_gid) != 0 &&
            errno != EPERM)
            raiseOSError(errno, path_);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_.get(), mode) != 0)
        raiseOSError(errno, path_);
}

void ReplacingFile::discard() noexcept
{
    fd_.close();
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

void ReplacingFile::write(const void* buffer, size_t count)
{
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
        const ssize_t n = sys.write(fd_.get(), p, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            raiseOSError(errno, path_);
        }
        if (n == 0)
            raiseOSError(ENOSPC, path_);
        p += n;
        count -= static_cast<size_t>(n);
    }
}

bool ReplacingFile::append(InputFile& in, const OnChunk& onChunk)
{
    switch (copyInKernel(in, onChunk)) {
    case KernelCopy::finished:
        return true;
    case KernelCopy::stopped:
        return false;
    case KernelCopy::unsupported:
        break;
    }
    return copyThroughBuffer(in, onChunk);
}

ReplacingFile::KernelCopy ReplacingFile::copyInKernel(InputFile& in, const OnChunk& onChunk)
{
    const auto size = static_cast<std::uint64_t>(in.status().st_size);
    std::uint64_t done = 0;
    for (;;) {
        const ssize_t n =
            sys.copyFileRange(in.fd_.get(), nullptr, fd_.get(), nullptr, kernelChunk, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (!kernelCopyUnsupported(errno))
                raiseOSError(errno, in.path());
            return KernelCopy::unsupported;
        }
        if (n == 0) {
            // Some file systems (procfs among them) report the end at once, or early,
            // although read() still has data: let read() decide.
            return done == 0 || done < size ? KernelCopy::unsupported : KernelCopy::finished;
        }
        done += static_cast<std::uint64_t>(n);
        if (onChunk && !onChunk(static_cast<std::uint64_t>(n)))
            return KernelCopy::stopped;
    }
}

bool ReplacingFile::copyThroughBuffer(InputFile& in, const OnChunk& onChunk)
{
    if (!buffer_)
        buffer_ = std::make_unique<char[]>(bufferSize);
    for (;;) {
        const size_t n = in.read(buffer_.get(), bufferSize);
        if (n == 0)
            return true;
        write(buffer_.get(), n);
        if (onChunk && !onChunk(n))
            return false;
    }
}

void ReplacingFile::commit(Sync sync)
{
    if (sync == Sync::beforeReplacing && existing_ && sys.fsync(fd_.get()) != 0)
        raiseOSError(errno, path_);
    if (const int err = fd_.close()) {
        discard();
        raiseOSError(err, path_);
    }
    if (sys.rename(tempPath_.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        discard();
        raiseOSError(err, path_);
    }
    tempPath_.clear();
}

} // namespace platform
