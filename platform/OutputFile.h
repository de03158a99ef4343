// SPDX-License-Identifier: GPL-3.0-or-later
// The output of the file layer: what stands at an output's name (OutputTarget) and the
// file written there so that it stays what it is (OutputFile), with the copy into it.
// Failures raise EInOutError, as in Files.h.
//
// Where it lives: the replacement protocol in OutputFile.cpp, the attributes a replaced
// file keeps in FileAttributes.cpp, the copy between two files in CopyEngine.cpp.
#pragma once

#include "CopyObserver.h"
#include "Files.h"

#include <memory>
#include <string>
#include <sys/stat.h>

namespace platform {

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
    // Standard output as an output (see "Standard output" below).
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

// Standard output as a join's output (see "Standard streams" in Files.h):
// OutputTarget::standardOutput() is written in place, as a FIFO or a device is, with
// no existence test, and is closed at commit(). is() compares it with an input as any
// output, so that a join never reads the file it writes.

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
