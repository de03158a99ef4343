// SPDX-License-Identifier: GPL-3.0-or-later
// Failures of the kit: the exception classes that every program raises and the
// table that turns an I/O error code into the text the user sees.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Base of the kit's own failures. The message is UTF-8 text in the kit's language
// (Language.h), shown to the user as it stands; the raise address is kept for the
// last-resort report. A failure that concerns a file names it, for the command line, even
// when that name is empty; the windows show the message alone.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message);
    Exception(std::string message, std::string path);

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }
    // The failure's kind as the last-resort report names it.
    virtual const char* className() const { return "Exception"; }
    const void* address() const { return address_; }
    // The file it concerns; nothing when it concerns no file.
    const std::optional<std::string>& path() const { return path_; }

private:
    std::string message_;
    std::optional<std::string> path_;
    const void* address_;
};

// A failed file operation. `errorCode` is the kit's code (2 file not found, 3 invalid
// name, 4 too many open files, 5 access denied, 32 sharing violation, 100 read past
// end, 101 disk full, ...); the message comes from ioErrorMessage(). `path` names the
// file it failed on.
class EInOutError : public Exception
{
public:
    explicit EInOutError(int errorCode);
    EInOutError(int errorCode, std::string path);
    EInOutError(int errorCode, std::string message, std::string path);

    const char* className() const override { return "EInOutError"; }
    int errorCode() const { return errorCode_; }

private:
    int errorCode_;
};

// What the reports say of a failure: its kind, its message, where it was raised and,
// for a failure that concerns a file, the file (else nothing).
struct Failure
{
    std::string kind;
    std::string message;
    const void* address = nullptr;
    std::optional<std::string> path;
};
// Describes a caught failure: call it in a catch block with std::current_exception().
Failure describeFailure(std::exception_ptr failure);

// The user-facing text of an I/O error code.
std::string ioErrorMessage(int errorCode);

// The text shown for a memory failure.
std::string outOfMemoryMessage();

// The one place where errno becomes a failure: raises EInOutError for `err` of a call
// on `path`. Errno values that have a kit code take it (ENOENT gives 3 instead of 2
// when the folder that should hold `path` is itself missing); any other is reported
// as "I/O ｴﾗｰ (errno)", so that, say, EIO never reads as "access denied".
[[noreturn]] void raiseOSError(int err, const std::string& path);

} // namespace platform
