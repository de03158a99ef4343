// SPDX-License-Identifier: GPL-3.0-or-later
// Byte files with I/O checking. Every call is checked at once and the first failure
// raises EInOutError; nothing here or in OutputFile.h reports a failure any other way.
// The programs look at, open, read, write and copy files only through these functions
// and classes and those of OutputFile.h, and never see a descriptor. Inside the layer,
// two helpers return an errno instead, as their declarations say: Fd::close()
// (FileIo.h), since its destructor calls it and cannot raise, and giveAttributes()
// (FileAttributes.h), since an attribute the new file cannot have is no failure: the
// old file is then written in place.
//
// Where it lives: looking at paths and plain reads and writes in Files.cpp; the output
// (OutputFile.h) in OutputFile.cpp, the attributes a replaced file keeps in
// FileAttributes.cpp and the copy between two files in CopyEngine.cpp; FileIo.h (with
// FileIo.cpp) holds the low-level helpers they share.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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

// Standard streams as a join's input and output, for the command line: they are taken as
// they stand, whatever they are (a pipe, a terminal, a file, a device), never looked up
// or replaced by a name, and named "(standard input)" and "(standard output)" in
// failures.
// - InputFile::standardInput() reads standard input from where it stands; each call
//   gives an input of its own, so that standard input may be listed more than once
//   (the second sees what the first left).
// - Standard output: see OutputTarget::standardOutput() (OutputFile.h).

} // namespace platform
