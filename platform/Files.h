// Byte files with I/O checking. Every call is checked at once and the first failure
// raises EInOutError; nothing here reports a failure any other way. The programs open,
// read, write and copy files only through these classes and never see a descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace platform {

// Whether two looks at files saw the same file, under whatever names.
bool sameFile(const struct stat& a, const struct stat& b);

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
    // retried: on Linux the descriptor is gone either way, even after EINTR.
    int close() noexcept;

private:
    int fd_ = -1;
};

// An input opened for reading only. A folder is refused like an unreadable file.
class InputFile
{
public:
    explicit InputFile(const std::string& path);

    const std::string& path() const { return path_; }
    // The file's status taken when it was opened.
    const struct stat& status() const { return status_; }

    // Reads up to `count` bytes; 0 means the end of the file. EINTR is retried.
    size_t read(void* buffer, size_t count);
    // Closes the file; a failure raises.
    void close();

private:
    friend class ReplacingFile; // copies from the descriptor in the kernel

    std::string path_;
    Fd fd_;
    struct stat status_
    {
    };
};

// Writes a file as a whole: the bytes go to a temporary file beside `path`, which
// commit() moves over `path` once everything is written. Until then an existing file
// at `path` keeps its content; a failure or destruction without commit removes the
// temporary file and leaves the folder as it was. The replacement keeps the mode and,
// where allowed, the owner of the file it replaces.
class ReplacingFile
{
public:
    // Raises when `path` is an existing file that the user may not write, a folder, or
    // when no file can be created in its folder. A symlink at `path` is followed: the
    // file it points at is replaced and the link stays.
    explicit ReplacingFile(const std::string& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const std::string& path() const { return path_; }
    // Whether a file stood at `path` when this was created, and its status.
    bool replacesExisting() const { return existing_; }
    const struct stat& existingStatus() const { return existingStatus_; }

    // Appends all `count` bytes; short writes and EINTR are handled.
    void write(const void* buffer, size_t count);

    // Told the bytes that one step of append() added; returning false stops the copy.
    using OnChunk = std::function<bool(std::uint64_t bytes)>;
    // Appends the rest of `in`, in the kernel where it can copy between the two files
    // and through a buffer where it cannot. Steps are small enough that `onChunk` is
    // called several times a second on a slow disk. Returns false when `onChunk`
    // stopped the copy.
    bool append(InputFile& in, const OnChunk& onChunk = {});

    enum class Sync {
        never,
        // Force the bytes to disk before they take the place of an existing file, so
        // that a crash cannot lose both the old and the new content.
        beforeReplacing,
    };
    // Closes the temporary file and moves it over `path`. A failure raises and leaves
    // the folder as it was.
    void commit(Sync sync = Sync::beforeReplacing);

private:
    enum class KernelCopy { finished, stopped, unsupported };

    void lookAtExisting();
    void makeTemporary();
    void matchModeAndOwner();
    KernelCopy copyInKernel(InputFile& in, const OnChunk& onChunk);
    bool copyThroughBuffer(InputFile& in, const OnChunk& onChunk);
    void discard() noexcept;

    std::string path_;
    std::string tempPath_;
    Fd fd_;
    bool existing_ = false;
    struct stat existingStatus_
    {
    };
    std::unique_ptr<char[]> buffer_; // for copies the kernel cannot make
};

} // namespace platform
