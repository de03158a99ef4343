// SPDX-License-Identifier: GPL-3.0-or-later
// Byte files with I/O checking. Every call is checked at once and the first failure
// raises EInOutError; nothing here reports a failure any other way. The programs look
// at, open, read, write and copy files only through these functions and classes and
// never see a descriptor.
//
// Where it lives: looking at paths and plain reads and writes in Files.cpp, the output's
// replacement protocol in OutputFile.cpp, the copy between two files in CopyEngine.cpp;
// FileIo.h (with FileIo.cpp) holds the low-level helpers they share.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace platform {

class Fd; // an open descriptor, the file layer's own (FileIo.h)

// The status of the input at `path`, raising as opening it with InputFile would for a
// missing or unreadable file or one of a kind it refuses. For callers that look at
// every input before they change anything; InputFile still checks when it opens.
struct stat lookAtInput(const std::string& path);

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

// Whether a file of that name exists: any name but a folder's, a symlink included,
// wherever it points. Only "no such file" counts as absent: any other failure to look
// raises, so that an existing file is never taken for absent.
bool FileExists(const std::string& path);

// The names of what stands in the folder `path`, folders, "." and ".." left out, in the
// order the folder gives them; nothing when it cannot be read.
std::optional<std::vector<std::string>> namesInFolder(const std::string& path);

// The size of the regular file at `path`, links followed; nothing when it cannot be
// looked at or is no regular file.
std::optional<std::uint64_t> sizeOf(const std::string& path);

// The size of the regular file at `path`, links followed; nothing when no file of that
// name stands (a link that leads nowhere included) or it is no regular file. Any other
// failure to look (EIO, EACCES, a loop of links) raises, so that a file that stands is
// never taken for absent.
std::optional<std::uint64_t> sizeIfStanding(const std::string& path);

// The bytes of the regular file at `path`, read whole; nothing when no file of that name
// stands there or it holds more than `limit` bytes. What stands there but cannot be read
// raises as InputFile does, and so does anything but a regular file (a folder, FIFO,
// socket or device, a link that leads nowhere), at once, without waiting.
std::optional<std::string> readWholeFile(const std::string& path, std::size_t limit);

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
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    // The file's status taken when it was opened.
    const struct stat& status() const { return status_; }

    // Reads up to `count` bytes; 0 means the end of the file. EINTR is retried.
    size_t read(void* buffer, size_t count);
    // Closes the file; a failure raises.
    void close();

    // The descriptor, for the file layer's own code; the programs cannot use it.
    const Fd& descriptor() const { return *fd_; }

private:
    struct StandardInput
    {
    };
    explicit InputFile(StandardInput);

    std::string path_;
    std::unique_ptr<Fd> fd_;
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
    enum class Kind {
        none,    // no file yet
        regular, // a regular file
        link,    // a link, to be replaced (Links::replace)
        device,  // a FIFO or a device (Links::follow)
        stream,  // standard output, whatever it is
    };

    // Raises, changing nothing, for a folder, a socket, a file the user may not write, a
    // dangling link or a loop (Links::follow), anything but a regular file or a link
    // (Links::replace), or a failure to look.
    OutputTarget(const std::string& path, Links links);
    // Standard output as an output (see "Standard streams" below).
    static OutputTarget standardOutput();

    // The name written: a followed link's target.
    const std::string& path() const { return path_; }
    Kind kind() const { return kind_; }
    // The status of what stands at path(), unless kind() is none.
    const struct stat& status() const { return status_; }
    // Whether the output is the file whose status is `status`.
    bool is(const struct stat& status) const;

private:
    OutputTarget() = default;

    std::string path_;
    Kind kind_ = Kind::none;
    struct stat status_
    {
    };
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

// Told of how a copy goes, range by range in the input's order, and able to stop it.
class CopyObserver
{
public:
    virtual ~CopyObserver() = default;
    // `length` bytes of the input from `offset` on have been written. Returning false
    // stops the copy.
    virtual bool copied(std::uint64_t offset, std::uint64_t length) = 0;
    // `length` bytes from `offset` on are a hole of the input: they read as zeros and
    // were seeked over, not copied. Returning false stops the copy.
    virtual bool skipped(std::uint64_t offset, std::uint64_t length) = 0;
};

// Handed the bytes of a copy, in the input's order, before they are written: the one
// way they leave the copy. The copy reads each range into a buffer that lend() gives and
// hands it back to take() filled, so that the tap may go on with those bytes (on a
// thread of its own) while the copy writes them and reads into the next buffer. A copy
// with a tap leaves nothing to the kernel's copy, whose bytes never pass through the
// process.
class ByteTap
{
public:
    virtual ~ByteTap() = default;
    // A buffer to read the next bytes into, lent until take() hands it back (or the
    // copy fails).
    virtual std::span<char> lend() = 0;
    // The buffer lend() gave last, filled from its start with the copy's next bytes and
    // not yet written; empty at the input's end.
    virtual void take(std::string_view filled) = 0;
    // `count` zeros are the copy's next bytes: a hole of the input, seeked over in the
    // output, not read.
    virtual void takeZeros(std::uint64_t count) = 0;
};

// An output written so that it stays what it is:
// - a new file, or one that takes the place of a regular file or a link, gets its name
//   only at commit(); until then a failure, a stop or a kill leaves the folder as it
//   was (the file has no name at all where the file system allows, elsewhere a hidden
//   one beside the target, removed on failure). A replaced file's mode, owner, group
//   and extended attributes (those the user can list, its ACL among them) are kept, and
//   the new file keeps none that its folder gave it (a default ACL) and the old lacked;
// - a regular file that a rename would change in what it is (it has other names; its
//   folder may not be written or renamed in by the user; its owner, its group or one of
//   its attributes cannot be given to a new file, or the user may not read them) is cut
//   when it is opened and written in place, as cp does;
// - a FIFO or a device is written into, opened without waiting for a reader;
// - standard output is written as it stands.
// Only the last three can be left changed by a failure.
class OutputFile
{
public:
    enum class Sync {
        never,
        // Force the bytes to disk before they take the place of an existing file, so
        // that a crash cannot lose both the old and the new content. Their writeback
        // starts while the copy goes on, so that the final flush waits for little.
        beforeReplacing,
    };

    explicit OutputFile(const OutputTarget& target, Sync sync = Sync::beforeReplacing);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const;

    // Appends all `count` bytes; short writes and EINTR are handled.
    void write(const void* buffer, size_t count);

    // Appends the rest of `in`, in the kernel where it can copy between the two files
    // and through a buffer where it cannot, or where `tap` takes the bytes (see ByteTap).
    // The holes of a sparse regular file stay holes where the output is a regular file
    // (a hole is only seeked over; the bytes read back are the same). Steps are small
    // enough that `observer` hears of the copy several times a second on a slow disk.
    // Returns false when `observer` stopped it.
    bool append(InputFile& in, CopyObserver* observer = nullptr, ByteTap* tap = nullptr);

    // Completes the output: a new file takes its name. A failure raises and leaves the
    // folder as it was, but for an output written in place.
    void commit();

private:
    struct State; // the output in progress (OutputFile.cpp)
    std::unique_ptr<State> state_;
};

} // namespace platform
