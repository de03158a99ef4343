// Byte files with I/O checking. Every call is checked at once and the first failure
// raises EInOutError; nothing here reports a failure any other way. The programs look
// at, open, read, write and copy files only through these functions and classes and
// never see a descriptor.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace platform {

// Whether two looks at files saw the same file, under whatever names.
bool sameFile(const struct stat& a, const struct stat& b);

// The status of the file at `path`, links followed. A failure raises.
struct stat statusOf(const std::string& path);

// The status of the input at `path`, raising as opening it with InputFile would for a
// missing or unreadable file or one of a kind it refuses. For callers that look at
// every input before they change anything; InputFile still checks when it opens.
struct stat lookAtInput(const std::string& path);

// Whether a file of that name exists: any name but a folder's, a symlink included,
// wherever it points. Only "no such file" counts as absent: any other failure to look
// raises, so that an existing file is never taken for absent.
bool FileExists(const std::string& path);

// A file's identity, the same under each of its names, to tell whether two paths lead to
// one file.
struct FileId
{
    dev_t device;
    ino_t inode;

    auto operator<=>(const FileId&) const = default;
};

// The identity of the folder that holds `path` (the working folder for a bare name),
// links followed. A failure raises.
FileId folderIdOf(const std::string& path);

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

// An input opened for reading only, without waiting: a FIFO with no writer cannot hang
// the caller. Only regular files and block devices are read; a folder, FIFO, socket or
// character device is refused as access denied. Files that report size 0 yet have
// content (/proc) are regular and read whole.
class InputFile
{
public:
    explicit InputFile(const std::string& path);
    // Standard input as an input (see "Standard streams" below).
    static InputFile standardInput();

    const std::string& path() const { return path_; }
    // The file's status taken when it was opened.
    const struct stat& status() const { return status_; }

    // Reads up to `count` bytes; 0 means the end of the file. EINTR is retried.
    size_t read(void* buffer, size_t count);
    // Closes the file; a failure raises.
    void close();

private:
    friend class OutputFile; // copies from the descriptor in the kernel

    InputFile() = default;

    std::string path_;
    Fd fd_;
    struct stat status_
    {
    };
};

// Standard input or output, read and written with the checks of the file layer. What
// stands there (a pipe, a terminal, a file) is taken as it is.
class Stream
{
public:
    static Stream input();
    static Stream output();

    // Reads up to `count` bytes; 0 means the end.
    size_t read(void* buffer, size_t count);
    // Writes all of `bytes`.
    void write(std::string_view bytes);
    // Closes the stream, so that a failure the system reports only then is not missed.
    void close();

private:
    Stream(int fd, const char* name) : fd_(fd), name_(name) {}

    int fd_;
    std::string name_;
};

// `path` as a path from the root folder: a relative one is taken from the working
// folder, as the file manager names a dropped file. Nothing else in it is changed.
std::string absolutePath(const std::string& path);

// What an output does with a symlink standing at its path.
enum class Links {
    follow,  // writes the file the link points at; the link stays
    replace, // puts the new file in the link's place; never writes through a link
};

// What stands at an output's path, looked at before anything is opened, so that a
// caller can still refuse (an output that is also an input) while nothing has changed.
class OutputTarget
{
public:
    // Raises, changing nothing, for a folder, a socket, a file the user may not write, a
    // dangling link or a loop (Links::follow), anything but a regular file or a link
    // (Links::replace), or a failure to look.
    OutputTarget(const std::string& path, Links links);
    // Standard output as an output (see "Standard streams" below).
    static OutputTarget standardOutput();

    // The name written: a followed link's target.
    const std::string& path() const { return path_; }
    // Whether the output is the file whose status is `status`.
    bool is(const struct stat& status) const
    {
        return kind_ != Kind::none && sameFile(status_, status);
    }

private:
    friend class OutputFile;

    enum class Kind {
        none,    // no file yet
        regular, // a regular file
        link,    // a link, to be replaced (Links::replace)
        device,  // a FIFO or a device (Links::follow)
        stream,  // standard output, whatever it is
    };

    OutputTarget() = default;

    std::string path_;
    Kind kind_ = Kind::none;
    struct stat status_
    {
    }; // of what stands at path_, unless Kind::none
};

// Standard streams as a join's input and output, for the command line: they are taken as
// they stand, whatever they are (a pipe, a terminal, a file, a device), never looked up
// or replaced by a name, and named "(standard input)" and "(standard output)" in
// failures.
// - InputFile::standardInput() reads standard input from where it stands; each call
//   gives an input of its own, so that standard input may be listed more than once
//   (the second sees what the first left).
// - OutputTarget::standardOutput() is written in place, as a FIFO or a device is, with
//   no existence test, and is closed at commit(). is() compares it with an input as any
//   output, so that a join never reads the file it writes.

// An output written so that it stays what it is:
// - a new file, or one that takes the place of a regular file or a link, gets its name
//   only at commit(); until then a failure, a stop or a kill leaves the folder as it
//   was (the file has no name at all where the file system allows, elsewhere a hidden
//   one beside the target, removed on failure). A replaced file's mode, owner and group
//   are kept;
// - a regular file that a rename would change in what it is (it has other names, its
//   folder may not be written or renamed in by the user, its owner or group cannot be
//   given to a new file) is cut when it is opened and written in place, as cp does;
// - a FIFO or a device is written into, opened without waiting for a reader;
// - standard output is written as it stands.
// Only the last three can be left changed by a failure.
class OutputFile
{
public:
    explicit OutputFile(const OutputTarget& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return target_.path(); }

    // Appends all `count` bytes; short writes and EINTR are handled.
    void write(const void* buffer, size_t count);

    // Told the bytes that one step of append() added; returning false stops the copy.
    using OnChunk = std::function<bool(std::uint64_t bytes)>;
    // Appends the rest of `in`, in the kernel where it can copy between the two files
    // and through a buffer where it cannot. The holes of a sparse regular file stay
    // holes where the output is a regular file (a hole is only seeked over; the bytes
    // read back are the same), and count as copied. Steps are small enough that
    // `onChunk` is called several times a second on a slow disk. Returns false when
    // `onChunk` stopped the copy.
    bool append(InputFile& in, const OnChunk& onChunk = {});

    enum class Sync {
        never,
        // Force the bytes to disk before they take the place of an existing file, so
        // that a crash cannot lose both the old and the new content.
        beforeReplacing,
    };
    // Completes the output: a new file takes its name. A failure raises and leaves the
    // folder as it was, but for an output written in place.
    void commit(Sync sync = Sync::beforeReplacing);

private:
    enum class Copy { finished, stopped, unsupported };

    bool replaceRegularFile();
    void openExisting(int flags);
    void makeTemporary();
    void nameTemporary();
    Copy copyDataRegions(InputFile& in, const OnChunk& onChunk);
    Copy copyBytes(InputFile& in, std::uint64_t limit, const OnChunk& onChunk);
    void discard() noexcept;

    const OutputTarget target_;
    Fd fd_;
    bool inPlace_ = false;           // writes the existing file or device itself
    bool unnamed_ = false;           // an O_TMPFILE file, named only at commit
    std::string tempPath_;           // the hidden name of the new file, while it has one
    std::unique_ptr<char[]> buffer_; // for copies the kernel cannot make
};

} // namespace platform
