// SPDX-License-Identifier: GPL-3.0-or-later
// The bodies of FileAttributes.h: the attributes listed, read, given and taken away.
#include "FileAttributes.h"

#include "Exceptions.h"
#include "FileIo.h"
#include "SysCalls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <utility>

namespace platform {

namespace {

// Reads into `bytes` what `call(buffer, size)` fills in, a list of names or a value:
// its size is asked first (a call without room), then the bytes, again while ERANGE
// says they grew in between. Returns 0 or the errno of the failure.
template <class Call> int readGrowing(const Call& call, std::string& bytes)
{
    for (;;) {
        const ssize_t size = restarted([&] { return call(nullptr, 0); });
        if (size < 0)
            return errno;
        bytes.resize(static_cast<size_t>(size));
        if (size == 0)
            return 0;
        const ssize_t n = restarted([&] { return call(bytes.data(), bytes.size()); });
        if (n >= 0) {
            bytes.resize(static_cast<size_t>(n));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

// Reads the extended attributes of the file open as `fd`. Returns 0 or the errno of the
// failure. A file system that cannot list attributes has none; one removed while they
// are read is left out.
int readAttributes(int fd, Attributes& attributes)
{
    attributes.clear();
    std::string names; // each followed by a NUL
    if (const int err = readGrowing(
            [&](char* buffer, size_t size) { return sys.flistxattr(fd, buffer, size); }, names))
        return err == ENOTSUP ? 0 : err;
    for (size_t at = 0; at < names.size();) {
        const size_t end = std::min(names.find('\0', at), names.size());
        std::string name = names.substr(at, end - at);
        at = end + 1;
        std::string value;
        if (const int err = readGrowing(
                [&](char* buffer, size_t size) {
                    return sys.fgetxattr(fd, name.c_str(), buffer, size);
                },
                value)) {
            if (err == ENODATA)
                continue;
            return err;
        }
        attributes.emplace(std::move(name), std::move(value));
    }
    return 0;
}

} // namespace

std::optional<Attributes> attributesToKeep(const std::string& path)
{
    Fd file(restarted([&] {
        return sys.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    }));
    Attributes attributes;
    int err = file ? readAttributes(file.get(), attributes) : errno;
    if (const int closeErr = file.close(); err == 0)
        err = closeErr;
    if (err == EACCES || err == EPERM)
        return std::nullopt;
    if (err != 0)
        raiseOSError(err, path);
    return attributes;
}

int giveAttributes(int fd, const Attributes& wanted)
{
    Attributes got;
    if (const int err = readAttributes(fd, got))
        return err;
    // Names, not structured bindings, go into the lambdas: clang 14 cannot capture those.
    for (const auto& attribute : got) {
        const std::string& name = attribute.first;
        if (!wanted.contains(name) &&
            restarted([&] { return sys.fremovexattr(fd, name.c_str()); }) != 0)
            return errno;
    }
    for (const auto& attribute : wanted) {
        const std::string& name = attribute.first;
        const std::string& value = attribute.second;
        // One it already has, such as a security label the folder gave, is not set
        // again: setting it may need a right that keeping it does not.
        if (const auto found = got.find(name); found != got.end() && found->second == value)
            continue;
        if (restarted([&] {
                return sys.fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);
            }) != 0)
            return errno;
    }
    return 0;
}

bool attributeRefused(int err)
{
    return err == EPERM || err == EACCES || err == ENOTSUP || err == EINVAL || err == E2BIG ||
           err == ERANGE;
}

} // namespace platform
