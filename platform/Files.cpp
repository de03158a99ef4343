#include "Files.h"

#include "Exceptions.h"
#include "SysCalls.h"
#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace platform {

namespace {

// Bytes asked of one in-kernel copy: small enough that progress and Cancel come
// several times a second on a slow disk.
constexpr size_t kernelChunk = 8 * 1024 * 1024;
// The buffer of a copy through user space, where the kernel cannot copy.
constexpr size_t bufferSize = 128 * 1024;
// A copy's length for "to the end of the input".
constexpr std::uint64_t noLimit = ~std::uint64_t(0);

// Calls `call` again for as long as a signal interrupts it before it has done anything.
// Not for close(), which must never be repeated.
template <class Call> auto restarted(const Call& call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

// Refuses what is not a file to read or write, as access denied.
[[noreturn]] void refuse(const std::string& path)
{
    raiseOSError(EACCES, path);
}

// Refuses what InputFile does not read: only regular files and block devices are.
void refuseUnreadableKind(const struct stat& status, const std::string& path)
{
    if (S_ISDIR(status.st_mode))
        raiseOSError(EISDIR, path);
    if (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode))
        refuse(path);
}

// Errors of copy_file_range that only mean "not between these two files". Both are open,
// so EBADF means an output open for appending (standard output after >>).
bool kernelCopyUnsupported(int err)
{
    return err == EXDEV || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL || err == EBADF;
}

// Errors of an O_TMPFILE open that mean the file system or kernel has no unnamed files.
bool unnamedFilesUnsupported(int err)
{
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// An unnamed file is named through its /proc link, which needs /proc mounted.
bool canNameUnnamedFiles()
{
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    return procMounted;
}

// The /proc link through which the file open as `fd` can be given a name.
std::string procLink(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// The folder that holds `path`, as a path to look at: "." for a bare name.
std::string folderOf(const std::string& path)
{
    const std::string folder(folderPart(path));
    return folder.empty() ? std::string(".") : folder;
}

// Looks at the name `path` itself, a link not followed. False when there is no such name.
bool lookAt(const std::string& path, struct stat& status)
{
    if (restarted([&] { return sys.lstat(path.c_str(), &status); }) == 0)
        return true;
    if (errno != ENOENT)
        raiseOSError(errno, path);
    return false;
}

// The file that the link at `path` leads to, every link on the way resolved. A dangling
// link or a loop raises with its errno.
std::string linkTarget(const std::string& path)
{
    char* target = ::realpath(path.c_str(), nullptr);
    if (!target)
        raiseOSError(errno, path);
    std::string resolved = target;
    std::free(target);
    return resolved;
}

// Whether replacing the regular file `file` at `path` by a rename would change what it
// is: its other names would keep the old content, or the user may not put a new file
// in its place (a folder the user may not write, or a sticky folder such as /tmp where
// only the owner of the file or of the folder may rename over it).
bool renameWouldChange(const std::string& path, const struct stat& file)
{
    if (file.st_nlink > 1)
        return true;
    const std::string folder = folderOf(path);
    if (restarted([&] { return sys.access(folder.c_str(), W_OK | X_OK); }) != 0) {
        if (errno == EACCES)
            return true;
        raiseOSError(errno, path);
    }
    const struct stat holder = statusOf(folder);
    const uid_t me = ::geteuid();
    return (holder.st_mode & S_ISVTX) && me != 0 && me != file.st_uid && me != holder.st_uid;
}

// Makes I/O on `fd`, opened without waiting, wait again as it does on any file.
void clearNonBlocking(int fd, const std::string& path)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        raiseOSError(errno, path);
}

// Reads up to `count` bytes of `fd` into `buffer`; 0 at the end.
size_t readSome(int fd, void* buffer, size_t count, const std::string& path)
{
    const ssize_t n = restarted([&] { return sys.read(fd, buffer, count); });
    if (n < 0)
        raiseOSError(errno, path);
    return static_cast<size_t>(n);
}

// Writes all `count` bytes of `buffer` to `fd`; short writes are continued.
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

off_t seek(int fd, off_t offset, int whence, const std::string& path)
{
    const off_t at = sys.lseek(fd, offset, whence);
    if (at < 0)
        raiseOSError(errno, path);
    return at;
}

// A hidden name beside `path` for its new file, ending in XXXXXX to be made unique.
std::string hiddenNameTemplate(const std::string& path)
{
    const std::string folder(folderPart(path));
    std::string name = folder + "." + path.substr(folder.size()) + ".XXXXXX";
    // A name near NAME_MAX has no room for the dot and the suffix.
    if (name.size() - folder.size() > NAME_MAX)
        name = folder + ".kit.XXXXXX";
    return name;
}

} // namespace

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

int Fd::close() noexcept
{
    if (fd_ < 0)
        return 0;
    const int fd = std::exchange(fd_, -1);
    return sys.close(fd) == 0 || errno == EINTR ? 0 : errno;
}

InputFile::InputFile(const std::string& path) : path_(path)
{
    fd_ = Fd(restarted(
        [&] { return sys.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0); }));
    if (!fd_) {
        // A socket cannot be opened at all; it is refused like the other things that
        // are not files.
        const int err = errno;
        struct stat status;
        if (err == ENXIO && restarted([&] { return sys.stat(path.c_str(), &status); }) == 0 &&
            S_ISSOCK(status.st_mode))
            refuse(path);
        raiseOSError(err, path);
    }
    if (restarted([&] { return sys.fstat(fd_.get(), &status_); }) != 0)
        raiseOSError(errno, path);
    refuseUnreadableKind(status_, path);
    clearNonBlocking(fd_.get(), path);
}

size_t InputFile::read(void* buffer, size_t count)
{
    return readSome(fd_.get(), buffer, count, path_);
}

void InputFile::close()
{
    if (const int err = fd_.close())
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

// ---- Standard streams as a join's input and output -----------------------------------

InputFile InputFile::standardInput()
{
    InputFile in;
    in.path_ = "(standard input)";
    in.fd_ = Fd(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3));
    if (!in.fd_ || restarted([&] { return sys.fstat(in.fd_.get(), &in.status_); }) != 0)
        raiseOSError(errno, in.path_);
    return in;
}

OutputTarget OutputTarget::standardOutput()
{
    OutputTarget target;
    target.path_ = "(standard output)";
    target.kind_ = Kind::stream;
    if (restarted([&] { return sys.fstat(STDOUT_FILENO, &target.status_); }) != 0)
        raiseOSError(errno, target.path_);
    return target;
}

// ---------------------------------------------------------------------------------------

std::string absolutePath(const std::string& path)
{
    if (path.starts_with('/'))
        return path;
    // Where the working folder cannot be named, the path stays as it is and is opened
    // from the working folder all the same.
    std::unique_ptr<char, void (*)(void*)> folder(::getcwd(nullptr, 0), std::free);
    return folder ? std::string(folder.get()) + "/" + path : path;
}

OutputTarget::OutputTarget(const std::string& path, Links links) : path_(path)
{
    if (!lookAt(path_, status_))
        return;
    if (S_ISLNK(status_.st_mode)) {
        if (links == Links::replace) {
            kind_ = Kind::link;
            return;
        }
        path_ = linkTarget(path_);
        status_ = statusOf(path_);
    }
    if (S_ISDIR(status_.st_mode))
        raiseOSError(EISDIR, path_);
    if (S_ISREG(status_.st_mode)) {
        // Refused although a rename could replace it: a file the user may not write is
        // not expected to change.
        if (restarted([&] { return sys.access(path_.c_str(), W_OK); }) != 0)
            raiseOSError(errno, path_);
        kind_ = Kind::regular;
        return;
    }
    const bool device =
        S_ISFIFO(status_.st_mode) || S_ISCHR(status_.st_mode) || S_ISBLK(status_.st_mode);
    if (!device || links == Links::replace)
        refuse(path_);
    kind_ = Kind::device;
}

OutputFile::OutputFile(const OutputTarget& target) : target_(target)
{
    switch (target_.kind_) {
    case OutputTarget::Kind::none:
    case OutputTarget::Kind::link:
        makeTemporary();
        if (!unnamed_) {
            // mkostemp makes the file private; give it the mode of a new file.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            if (restarted([&] { return sys.fchmod(fd_.get(), 0666 & ~mask); }) != 0) {
                const int err = errno;
                discard();
                raiseOSError(err, path());
            }
        }
        break;
    case OutputTarget::Kind::regular:
        if (!replaceRegularFile()) {
            openExisting(O_TRUNC);
            inPlace_ = true;
        }
        break;
    case OutputTarget::Kind::device:
        openExisting(0);
        inPlace_ = true;
        break;
    case OutputTarget::Kind::stream:
        // Owned, so that commit() closes it and reports what the system reports only then.
        fd_ = Fd(STDOUT_FILENO);
        inPlace_ = true;
        break;
    }
}

OutputFile::~OutputFile()
{
    discard();
}

// Makes the new file that is to replace the regular file, with its mode, owner and
// group. False, with nothing made, when a rename would change what the file is.
bool OutputFile::replaceRegularFile()
{
    const struct stat& old = target_.status_;
    if (renameWouldChange(path(), old))
        return false;
    makeTemporary();
    if (restarted([&] { return sys.fchown(fd_.get(), old.st_uid, old.st_gid); }) != 0) {
        const int err = errno;
        discard();
        if (err == EPERM)
            return false; // an owner or group the user cannot give
        raiseOSError(err, path());
    }
    if (restarted([&] { return sys.fchmod(fd_.get(), old.st_mode & 07777); }) != 0) {
        const int err = errno;
        discard();
        raiseOSError(err, path());
    }
    return true;
}

// Opens the existing file or device itself. Without waiting: a FIFO with no reader is
// refused (ENXIO) instead of hanging. Never through a link: a link put there since the
// target was looked at is refused.
void OutputFile::openExisting(int flags)
{
    fd_ = Fd(restarted([&] {
        return sys.open(path().c_str(),
                        O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | flags, 0);
    }));
    if (!fd_)
        raiseOSError(errno, path());
    clearNonBlocking(fd_.get(), path());
}

// An unnamed file in the target's folder, so that a kill leaves nothing behind and the
// final rename stays within one file system; a hidden named one where the file system
// has no unnamed files.
void OutputFile::makeTemporary()
{
    const std::string folder = folderOf(path());
    fd_ = Fd(restarted(
        [&] { return sys.open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); }));
    if (fd_ && canNameUnnamedFiles()) {
        unnamed_ = true;
        return;
    }
    if (!fd_ && !unnamedFilesUnsupported(errno))
        raiseOSError(errno, path());
    fd_.close();
    std::string temp = hiddenNameTemplate(path());
    fd_ = Fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd_)
        raiseOSError(errno, path());
    tempPath_ = temp;
}

// Gives the unnamed file a hidden name beside the target, from which a rename moves it
// over the target.
void OutputFile::nameTemporary()
{
    const std::string proc = procLink(fd_.get());
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        std::string temp = hiddenNameTemplate(path());
        for (size_t i = temp.size() - 6; i < temp.size(); ++i)
            temp[i] = letters[random() % (sizeof letters - 1)];
        if (restarted([&] { return sys.link(proc.c_str(), temp.c_str()); }) == 0) {
            tempPath_ = temp;
            return;
        }
        if (errno != EEXIST || attempt == 100)
            raiseOSError(errno, path());
    }
}

void OutputFile::discard() noexcept
{
    fd_.close();
    if (!tempPath_.empty()) {
        restarted([&] { return sys.unlink(tempPath_.c_str()); });
        tempPath_.clear();
    }
}

void OutputFile::write(const void* buffer, size_t count)
{
    writeAll(fd_.get(), buffer, count, path());
}

bool OutputFile::append(InputFile& in, const OnChunk& onChunk)
{
    // Only a file that has holes is looked at for them (coreutils does the same): an
    // ordinary file costs no extra call. A hole is never made by seeking on a device,
    // whose old bytes would stay where the input has zeros.
    const struct stat& input = in.status();
    const bool sparse =
        S_ISREG(input.st_mode) && static_cast<std::uint64_t>(input.st_blocks) * 512 <
                                      static_cast<std::uint64_t>(input.st_size);
    if (sparse && target_.kind_ != OutputTarget::Kind::device &&
        target_.kind_ != OutputTarget::Kind::stream) {
        switch (copyDataRegions(in, onChunk)) {
        case Copy::finished:
            return true;
        case Copy::stopped:
            return false;
        case Copy::unsupported:
            break;
        }
    }
    return copyBytes(in, noLimit, onChunk) == Copy::finished;
}

// Copies the data regions of `in` to the same places after the output's current end
// and only seeks over its holes. Unsupported, with nothing done, where the input's file
// system cannot tell where its data lies.
OutputFile::Copy OutputFile::copyDataRegions(InputFile& in, const OnChunk& onChunk)
{
    const int from = in.fd_.get();
    const off_t base = seek(fd_.get(), 0, SEEK_CUR, path());
    // Copied from where `in` stands: standard input may have been read from before.
    const off_t start = seek(from, 0, SEEK_CUR, in.path());
    off_t at = start; // how far `in` is done
    const auto skipTo = [&](off_t offset) {
        const off_t skipped = offset - at;
        at = offset;
        return skipped <= 0 || !onChunk || onChunk(static_cast<std::uint64_t>(skipped));
    };
    for (;;) {
        const off_t data = sys.lseek(from, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) // nothing but a hole from `at` on
                break;
            if (at == start && (errno == EINVAL || errno == EOPNOTSUPP))
                return Copy::unsupported;
            raiseOSError(errno, in.path());
        }
        const off_t hole = seek(from, data, SEEK_HOLE, in.path());
        if (!skipTo(data))
            return Copy::stopped;
        seek(from, data, SEEK_SET, in.path());
        seek(fd_.get(), base + (data - start), SEEK_SET, path());
        if (copyBytes(in, static_cast<std::uint64_t>(hole - data), onChunk) == Copy::stopped)
            return Copy::stopped;
        at = hole;
    }
    // A final hole: the output gets the input's length without writing it.
    if (!skipTo(std::max(at, seek(from, 0, SEEK_END, in.path()))))
        return Copy::stopped;
    if (restarted([&] { return sys.ftruncate(fd_.get(), base + (at - start)); }) != 0)
        raiseOSError(errno, path());
    seek(fd_.get(), base + (at - start), SEEK_SET, path());
    return Copy::finished;
}

// Copies `limit` bytes, or to the end of `in` with noLimit, from the current positions
// of both files: in the kernel while it can, then through the buffer.
OutputFile::Copy OutputFile::copyBytes(InputFile& in, std::uint64_t limit, const OnChunk& onChunk)
{
    // What the kernel should find before it reports the end: some file systems (procfs
    // among them) report it at once, or early, although read() still has data.
    const std::uint64_t expected =
        limit == noLimit ? static_cast<std::uint64_t>(in.status().st_size) : limit;
    bool inKernel = true;
    for (std::uint64_t done = 0; done < limit;) {
        size_t n;
        if (inKernel) {
            const auto want =
                static_cast<size_t>(std::min<std::uint64_t>(limit - done, kernelChunk));
            const ssize_t copied = restarted([&] {
                return sys.copyFileRange(in.fd_.get(), nullptr, fd_.get(), nullptr, want, 0);
            });
            if (copied < 0 && !kernelCopyUnsupported(errno))
                raiseOSError(errno, in.path());
            if (copied < 0 || (copied == 0 && (done == 0 || done < expected))) {
                inKernel = false; // let read() decide
                continue;
            }
            n = static_cast<size_t>(copied);
        } else {
            if (!buffer_)
                buffer_ = std::make_unique<char[]>(bufferSize);
            n = in.read(buffer_.get(),
                        static_cast<size_t>(std::min<std::uint64_t>(limit - done, bufferSize)));
            write(buffer_.get(), n);
        }
        if (n == 0)
            break;
        done += n;
        if (onChunk && !onChunk(n))
            return Copy::stopped;
    }
    return Copy::finished;
}

void OutputFile::commit(Sync sync)
{
    const auto raiseAfterDiscard = [this](int err) {
        discard();
        raiseOSError(err, path());
    };
    if (inPlace_) {
        if (const int err = fd_.close())
            raiseOSError(err, path());
        return;
    }
    if (target_.kind_ == OutputTarget::Kind::regular && sync == Sync::beforeReplacing &&
        restarted([&] { return sys.fsync(fd_.get()); }) != 0)
        raiseAfterDiscard(errno);
    const bool replacing = target_.kind_ != OutputTarget::Kind::none;
    if (unnamed_ && !replacing) {
        // A new file: its name is given at once. A file that has appeared under that
        // name since it was looked at is not overwritten.
        const std::string proc = procLink(fd_.get());
        if (restarted([&] { return sys.link(proc.c_str(), path().c_str()); }) != 0)
            raiseAfterDiscard(errno);
        if (const int err = fd_.close()) {
            restarted([&] { return sys.unlink(path().c_str()); });
            raiseOSError(err, path());
        }
        return;
    }
    if (unnamed_)
        nameTemporary();
    if (const int err = fd_.close())
        raiseAfterDiscard(err);
    if (restarted([&] { return sys.rename(tempPath_.c_str(), path().c_str()); }) != 0)
        raiseAfterDiscard(errno);
    tempPath_.clear();
}

} // namespace platform
