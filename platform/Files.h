// Byte files with I/O checking. Every call is checked at once and the first failure
// raises EInOutError; nothing here reports a failure any other way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace platform {

// An input opened for reading only. A folder is refused like an unreadable file.
class InputFile
{
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // The file's status taken when it was opened.
    const struct stat& status() const { return status_; }

    // Reads up to `count` bytes; 0 means the end of the file. EINTR is retried.
    size_t read(void* buffer, size_t count);
    // Closes the file; a failure raises.
    void close();

private:
    std::string path_;
    int fd_ = -1;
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
    // when no file can be created in its folder.
    explicit ReplacingFile(const std::string& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Whether a file stood at `path` when this was created, and its status.
    bool replacesExisting() const { return existing_; }
    const struct stat& existingStatus() const { return existingStatus_; }

    // Appends all `count` bytes; short writes and EINTR are handled.
    void write(const void* buffer, size_t count);
    // Counts bytes that were put in the file through fd() by other means.
    void addWritten(std::uint64_t count) { written_ += count; }
    std::uint64_t written() const { return written_; }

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
    void discard() noexcept;

    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
    bool existing_ = false;
    struct stat existingStatus_
    {
    };
    std::uint64_t written_ = 0;
};

} // namespace platform
