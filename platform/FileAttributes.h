// SPDX-License-Identifier: GPL-3.0-or-later
// The extended attributes that a replaced file keeps, for OutputFile.cpp: read from the
// old file, given to the new one before any byte is written. The file layer's own, as
// FileIo.h is; not for the programs.
//
// giveAttributes() returns the errno of its failure instead of raising, unlike the rest
// of the layer: an attribute the new file cannot have is no failure, since the old file
// is then written in place, and only its caller can tell which it is (attributeRefused()).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace platform {

// A file's extended attributes, by name: those its user can list, its POSIX ACL
// (system.posix_acl_access) among them.
using Attributes = std::map<std::string, std::string>;

// The extended attributes of the existing file at `path`, for the file that is to take
// its place; nothing when the user may not read them, which then cannot be given to a
// new file. Any other failure raises, as a failed look at the file does.
std::optional<Attributes> attributesToKeep(const std::string& path);

// Makes the extended attributes of the new file open as `fd` exactly `wanted`: what it
// got from its folder (a default ACL) and `wanted` lacks is removed. Returns 0, or the
// errno of the first that could not be given or taken away.
int giveAttributes(int fd, const Attributes& wanted);

// Whether `err`, from giving an attribute, says that the new file cannot have it (a
// right the user lacks, a name or value the file system does not take), so that the old
// file is better written in place; any other failure (a full disk, an I/O error) is
// reported, leaving the old file whole rather than cutting it for a write that may fail.
bool attributeRefused(int err);

} // namespace platform
