// SPDX-License-Identifier: GPL-3.0-or-later
// The replacement protocol: what stands at an output's name, the new file written
// aside (unnamed where the file system allows, else under a hidden name) with what it
// keeps of the file it replaces, the file written in place where a rename would change
// what it is, and the commit that puts the new file in place.
#include "OutputFile.h"

#include "CopyEngine.h"
#include "Exceptions.h"
#include "FileAttributes.h"
#include "FileIo.h"
#include "SysCalls.h"
#include "Text.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <random>
#include <unistd.h>

namespace platform {

namespace {

// The file that the link at `path` leads to, every link on the way resolved. A dangling
// link or a loop raises with its errno.
std::string linkTarget(const std::string& path)
{
    const std::unique_ptr<char, void (*)(void*)> target(
        restarted([&] { return sys.realpath(path.c_str(), nullptr); }), std::free);
    if (!target)
        raiseOSError(errno, path);
    return target.get();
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

// Errors of an O_TMPFILE open that mean the file system or kernel has no unnamed files.
bool unnamedFilesUnsupported(int err)
{
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// An unnamed file is named through its /proc link, which needs /proc mounted. Asked
// each time, so that a test can take /proc away.
bool canNameUnnamedFiles()
{
    return restarted([] { return sys.access("/proc/self/fd", X_OK); }) == 0;
}

// The /proc link through which the file open as `fd` can be given a name.
std::string procLink(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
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

// A name in a folder that is removed when its owner goes, unless it has been given
// over with release(). A failure to remove it goes unreported: a cleanup after a
// failure can only try, and that failure already says what went wrong.
class OwnedName
{
public:
    OwnedName() = default;
    explicit OwnedName(std::string path) : path_(std::move(path)) {}
    OwnedName(OwnedName&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    OwnedName& operator=(OwnedName&& other) noexcept
    {
        if (this != &other) {
            remove();
            path_ = std::exchange(other.path_, {});
        }
        return *this;
    }
    ~OwnedName() { remove(); }

    const std::string& path() const { return path_; }
    // The name stays: it now stands for what it was made for.
    void release() noexcept { path_.clear(); }

private:
    void remove() noexcept
    {
        if (!path_.empty())
            restarted([&] { return sys.unlink(path_.c_str()); });
        path_.clear();
    }

    std::string path_;
};

} // namespace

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
        refuseAsNotAFile(path_);
    kind_ = Kind::device;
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

bool OutputTarget::is(const struct stat& status) const
{
    return kind_ != Kind::none && sameFile(status_, status);
}

// The output in progress. Its members clean up after it by the language's rules: a
// failure anywhere, in the constructor too, closes the file and removes its name.
struct OutputFile::State
{
    State(const OutputTarget& target, Sync sync) : target(target), sync(sync) {}

    const std::string& path() const { return target.path(); }

    // Whether the new file is forced to disk before it takes the old one's place.
    bool flushes() const
    {
        return sync == Sync::beforeReplacing && target.kind() == OutputTarget::Kind::regular &&
               !inPlace;
    }

    // An unnamed file in the target's folder, so that a kill leaves nothing behind and
    // the final rename stays within one file system; a hidden named one where the file
    // system has no unnamed files.
    void makeTemporary()
    {
        const std::string folder = folderOf(path());
        fd = Fd(restarted(
            [&] { return sys.open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); }));
        if (fd && canNameUnnamedFiles()) {
            unnamed = true;
            return;
        }
        if (!fd && !unnamedFilesUnsupported(errno))
            raiseOSError(errno, path());
        fd = Fd();
        const std::string pattern = hiddenNameTemplate(path());
        std::string name;
        fd = Fd(restarted([&] {
            name = pattern; // a failed try may have changed the X's
            return sys.mkostemp(name.data(), O_CLOEXEC);
        }));
        if (!fd)
            raiseOSError(errno, path());
        temporary = OwnedName(name);
        // mkostemp makes the file private; give it the mode of a new file.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (restarted([&] { return sys.fchmod(fd.get(), 0666 & ~mask); }) != 0)
            raiseOSError(errno, path());
    }

    // Makes the new file that is to replace the regular file, with its owner, group,
    // mode and extended attributes, all given before any byte is written. False, with
    // nothing made, where the new file would differ from the old in any of these, or a
    // rename would change what the file is: it is then written in place.
    bool replaceRegularFile()
    {
        const struct stat& old = target.status();
        if (renameWouldChange(path(), old))
            return false;
        const std::optional<Attributes> attributes = attributesToKeep(path());
        if (!attributes)
            return false;
        makeTemporary();
        if (restarted([&] { return sys.fchown(fd.get(), old.st_uid, old.st_gid); }) != 0) {
            if (errno != EPERM)
                raiseOSError(errno, path());
            discardTemporary();
            return false;
        }
        if (restarted([&] { return sys.fchmod(fd.get(), old.st_mode & 07777); }) != 0)
            raiseOSError(errno, path());
        if (const int err = giveAttributes(fd.get(), *attributes)) {
            if (!attributeRefused(err))
                raiseOSError(err, path());
            discardTemporary();
            return false;
        }
        return true;
    }

    // Gives the replacing file its set-user-ID and set-group-ID bits again: a write by a
    // process without CAP_FSETID clears them. Where the owner may not set one (set-group-ID
    // for a group outside the user's), the system leaves it off, as chmod(1) would.
    void giveSetIdBitsAgain()
    {
        const struct stat& old = target.status();
        if (target.kind() != OutputTarget::Kind::regular || inPlace ||
            (old.st_mode & (S_ISUID | S_ISGID)) == 0)
            return;
        if (restarted([&] { return sys.fchmod(fd.get(), old.st_mode & 07777); }) != 0)
            raiseOSError(errno, path());
    }

    // Closes the new file and removes its name, if it has one.
    void discardTemporary()
    {
        fd = Fd();
        temporary = OwnedName();
        unnamed = false;
    }

    // Opens the existing file or device itself. Without waiting: a FIFO with no reader
    // is refused (ENXIO) instead of hanging. Never through a link: a link put there
    // since the target was looked at is refused.
    void openExisting(int flags)
    {
        fd = Fd(restarted([&] {
            return sys.open(path().c_str(),
                            O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | flags, 0);
        }));
        if (!fd)
            raiseOSError(errno, path());
        clearNonBlocking(fd.get(), path());
        inPlace = true;
    }

    // Gives the unnamed file a hidden name beside the target, from which a rename moves
    // it over the target.
    void nameTemporary()
    {
        const std::string proc = procLink(fd.get());
        static constexpr char letters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::random_device random;
        for (int attempt = 0;; ++attempt) {
            std::string name = hiddenNameTemplate(path());
            for (size_t i = name.size() - 6; i < name.size(); ++i)
                name[i] = letters[random() % (sizeof letters - 1)];
            if (restarted([&] { return sys.link(proc.c_str(), name.c_str()); }) == 0) {
                temporary = OwnedName(name);
                return;
            }
            if (errno != EEXIST || attempt == 100)
                raiseOSError(errno, path());
        }
    }

    const OutputTarget target;
    const Sync sync;
    Fd fd;
    bool inPlace = false; // writes the existing file or device itself
    bool unnamed = false; // an O_TMPFILE file, named only at commit
    OwnedName temporary;  // the new file's hidden name, while it has one
};

OutputFile::OutputFile(const OutputTarget& target, Sync sync)
    : state_(std::make_unique<State>(target, sync))
{
    switch (target.kind()) {
    case OutputTarget::Kind::none:
    case OutputTarget::Kind::link:
        state_->makeTemporary();
        break;
    case OutputTarget::Kind::regular:
        if (!state_->replaceRegularFile())
            state_->openExisting(O_TRUNC);
        break;
    case OutputTarget::Kind::device:
        state_->openExisting(0);
        break;
    case OutputTarget::Kind::stream:
        // Owned, so that commit() closes it and reports what the system reports only then.
        state_->fd = Fd(STDOUT_FILENO);
        state_->inPlace = true;
        break;
    }
}

OutputFile::~OutputFile() = default;

const std::string& OutputFile::path() const
{
    return state_->path();
}

void OutputFile::write(const void* buffer, size_t count)
{
    writeAll(state_->fd.get(), buffer, count, path());
}

bool OutputFile::append(InputFile& in, CopyObserver* observer, ByteTap* tap)
{
    CopyRequest request;
    // The rest of the input, from where it stands: standard input may have been read
    // from before.
    const struct stat& input = in.status();
    if (S_ISREG(input.st_mode) || S_ISBLK(input.st_mode))
        request.start =
            static_cast<std::uint64_t>(seekTo(in.descriptor().get(), 0, SEEK_CUR, in.path()));
    const OutputTarget::Kind kind = state_->target.kind();
    request.seekHoles = kind != OutputTarget::Kind::device && kind != OutputTarget::Kind::stream;
    request.startWriteback = state_->flushes();
    request.observer = observer;
    request.tap = tap;
    return copyData({in.descriptor().get(), in.path()}, in.status(), {state_->fd.get(), path()},
                    request) == CopyResult::finished;
}

void OutputFile::commit()
{
    State& s = *state_;
    if (s.inPlace) {
        if (const int err = s.fd.close())
            raiseOSError(err, path());
        return;
    }
    // After the last byte, before it is forced to disk with the file.
    s.giveSetIdBitsAgain();
    if (s.flushes() && restarted([&] { return sys.fsync(s.fd.get()); }) != 0)
        raiseOSError(errno, path());
    if (s.unnamed && s.target.kind() == OutputTarget::Kind::none) {
        // A new file: its name is given at once. A file that has appeared under that
        // name since it was looked at is not overwritten.
        const std::string proc = procLink(s.fd.get());
        if (restarted([&] { return sys.link(proc.c_str(), path().c_str()); }) != 0)
            raiseOSError(errno, path());
        // Until the close has succeeded the name is ours to take back.
        OwnedName name(path());
        if (const int err = s.fd.close())
            raiseOSError(err, path());
        name.release();
        return;
    }
    if (s.unnamed)
        s.nameTemporary();
    if (const int err = s.fd.close())
        raiseOSError(err, path());
    if (restarted([&] { return sys.rename(s.temporary.path().c_str(), path().c_str()); }) != 0)
        raiseOSError(errno, path());
    s.temporary.release();
}

} // namespace platform
