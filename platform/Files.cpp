#include "Files.h"

#include "Exceptions.h"
#include "SysCalls.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// close() may not be retried on EINTR on Linux: the descriptor is gone either way.
int closeChecked(int fd)
{
    return sys.close(fd) == 0 ? 0 : errno;
}

} // namespace

InputFile::InputFile(const std::string& path) : path_(path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        raiseOSError(errno, path);
    if (::fstat(fd_, &status_) != 0) {
        const int err = errno;
        sys.close(fd_);
        fd_ = -1;
        raiseOSError(err, path);
    }
    if (S_ISDIR(status_.st_mode)) {
        sys.close(fd_);
        fd_ = -1;
        raiseOSError(EISDIR, path);
    }
}

InputFile::~InputFile()
{
    // Nothing was written through an input, so a failing close loses nothing.
    if (fd_ >= 0)
        sys.close(fd_);
}

size_t InputFile::read(void* buffer, size_t count)
{
    for (;;) {
        const ssize_t n = sys.read(fd_, buffer, count);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            raiseOSError(errno, path_);
    }
}

void InputFile::close()
{
    const int fd = fd_;
    fd_ = -1;
    if (const int err = closeChecked(fd))
        raiseOSError(err, path_);
}

ReplacingFile::ReplacingFile(const std::string& path) : path_(path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file the link points at, not the link itself.
        if (char* target = ::realpath(path.c_str(), nullptr)) {
            path_ = target;
            std::free(target);
        }
    }
    if (::stat(path_.c_str(), &existingStatus_) == 0) {
        existing_ = true;
        if (S_ISDIR(existingStatus_.st_mode))
            raiseOSError(EISDIR, path_);
        if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0)
            raiseOSError(errno, path_);
    }

    const auto slash = path_.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    std::string temp = folder + "." + name + ".XXXXXX";
    if (temp.size() - folder.size() > NAME_MAX)
        temp = folder + ".kit.XXXXXX";
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0)
        raiseOSError(errno, path_);
    tempPath_ = temp;

    // mkostemp makes the file private; give it the mode the user expects.
    mode_t mode;
    if (existing_) {
        mode = existingStatus_.st_mode & 07777;
        // Only root may give a file away; anyone else keeps ownership, as a rewrite would.
        if (::fchown(fd_, existingStatus_.st_uid, existingStatus_.st_gid) != 0 && errno != EPERM) {
            const int err = errno;
            discard();
            raiseOSError(err, path_);
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0) {
        const int err = errno;
        discard();
        raiseOSError(err, path_);
    }
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

void ReplacingFile::discard() noexcept
{
    if (fd_ >= 0) {
        sys.close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

void ReplacingFile::write(const void* buffer, size_t count)
{
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
        const ssize_t n = sys.write(fd_, p, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            raiseOSError(errno, path_);
        }
        if (n == 0)
            raiseOSError(ENOSPC, path_);
        p += n;
        count -= static_cast<size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
}

void ReplacingFile::commit(Sync sync)
{
    if (sync == Sync::beforeReplacing && existing_ && sys.fsync(fd_) != 0)
        raiseOSError(errno, path_);
    const int fd = fd_;
    fd_ = -1;
    if (const int err = closeChecked(fd)) {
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
