// SPDX-License-Identifier: GPL-3.0-or-later
#include "Exceptions.h"

#include "Language.h"
#include "SysCalls.h"
#include "Text.h"

#include <cerrno>
#include <cstdlib>
#include <cxxabi.h>
#include <new>
#include <sys/stat.h>
#include <typeinfo>

namespace platform {

// noinline so that the return address is the raise site in the caller, not ours.
__attribute__((noinline)) Exception::Exception(std::string message)
    : message_(std::move(message)), address_(__builtin_return_address(0))
{
}

__attribute__((noinline)) Exception::Exception(std::string message, std::string path)
    : message_(std::move(message)), path_(std::move(path)), address_(__builtin_return_address(0))
{
}

EInOutError::EInOutError(int errorCode)
    : Exception(ioErrorMessage(errorCode)), errorCode_(errorCode)
{
}

EInOutError::EInOutError(int errorCode, std::string path)
    : Exception(ioErrorMessage(errorCode), std::move(path)), errorCode_(errorCode)
{
}

EInOutError::EInOutError(int errorCode, std::string message, std::string path)
    : Exception(std::move(message), std::move(path)), errorCode_(errorCode)
{
}

namespace {

std::string demangledName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : type.name();
}

} // namespace

Failure describeFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return {e.className(), e.message(), e.address(), e.path()};
    } catch (const std::bad_alloc&) {
        return {"EOutOfMemory", outOfMemoryMessage(), nullptr, {}};
    } catch (const std::exception& e) {
        return {demangledName(typeid(e)), e.what(), nullptr, {}};
    } catch (...) {
        return {"Exception", {}, nullptr, {}};
    }
}

namespace {

std::string genericMessage(int code)
{
    return translated("platform", "I/O ｴﾗｰ (%1)").arg(code).toStdString();
}

} // namespace

std::string ioErrorMessage(int errorCode)
{
    switch (errorCode) {
    case 2:
        return translated("platform", "ﾌｧｲﾙが見つかりません").toStdString();
    case 3:
        return translated("platform", "不正なﾌｧｲﾙ名です").toStdString();
    case 4:
        return translated("platform", "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます").toStdString();
    case 5:
        return translated("platform", "ﾌｧｲﾙへのｱｸｾｽが拒否されました").toStdString();
    case 100:
        return translated("platform", "ﾌｧｲﾙの末尾以降を読み込みました").toStdString();
    case 101:
        return translated("platform", "ﾃﾞｨｽｸがいっぱいです").toStdString();
    case 106:
        return translated("platform", "入力値が数値ではありません").toStdString();
    default:
        return genericMessage(errorCode);
    }
}

std::string outOfMemoryMessage()
{
    return translated("platform", "ﾒﾓﾘが足りません").toStdString();
}

namespace {

// Whether the folder part of `path` names an existing folder. A path without a
// slash lives in the working folder, which exists. It stands here, beside its one
// user, and not with the file layer's other looks, which raise through this table.
bool folderExists(const std::string& path)
{
    const std::string folder(folderPart(path));
    if (folder.empty())
        return true;
    struct stat st;
    return restarted([&] { return sys.stat(folder.c_str(), &st); }) == 0 && S_ISDIR(st.st_mode);
}

// The kit's code for `err`, or 0 when it has none.
int kitCode(int err, const std::string& path)
{
    switch (err) {
    case ENOENT:
        return folderExists(path) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return 5;
    case ENOSPC:
    case EDQUOT:
        return 101;
    default:
        return 0;
    }
}

} // namespace

void raiseOSError(int err, const std::string& path)
{
    if (const int code = kitCode(err, path))
        throw EInOutError(code, path);
    throw EInOutError(err, genericMessage(err), path);
}

} // namespace platform
