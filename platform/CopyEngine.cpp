// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopyEngine.h"

#include "Exceptions.h"
#include "FileIo.h"
#include "SysCalls.h"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace platform {

namespace {

// Bytes asked of one in-kernel copy: small enough that the observer hears of the copy
// several times a second on a slow disk.
constexpr std::size_t kernelChunk = 8 * 1024 * 1024;
// The buffer of a copy through user space, where the kernel cannot copy.
constexpr std::size_t bufferSize = 128 * 1024;
// How much is copied before its writeback is started: one in-kernel copy's worth.
constexpr std::uint64_t writebackStep = kernelChunk;

// Errors of copy_file_range that only mean "not between these two files". Both are open,
// so EBADF means an output open for appending (standard output after >>).
bool kernelCopyUnsupported(int err)
{
    return err == EXDEV || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL || err == EBADF;
}

// Errors of sync_file_range that only mean "not for this file".
bool writebackUnsupported(int err)
{
    return err == EINVAL || err == ESPIPE || err == ENOSYS || err == EOPNOTSUPP;
}

// Starts writing back to disk what has been copied, a step at a time, while the copy
// goes on: the flush at the end then finds little left to write. Only a head start: the
// flush still waits for every byte and reports what fails.
class Writeback
{
public:
    Writeback(const CopyEnd& out, bool on) : out_(out), on_(on)
    {
        if (on_)
            from_ = seekTo(out_.fd, 0, SEEK_CUR, out_.path);
    }

    void copied(std::uint64_t bytes)
    {
        pending_ += bytes;
        if (pending_ >= writebackStep)
            start();
    }

    // The output's position has moved to `offset`: what was pending before is started.
    void movedTo(off_t offset)
    {
        start();
        from_ = offset;
    }

private:
    void start()
    {
        if (on_ && pending_ > 0 && restarted([&] {
                                       return sys.syncFileRange(out_.fd, from_,
                                                                static_cast<off_t>(pending_),
                                                                SYNC_FILE_RANGE_WRITE);
                                   }) != 0) {
            if (!writebackUnsupported(errno))
                raiseOSError(errno, out_.path);
            on_ = false;
        }
        from_ += static_cast<off_t>(pending_);
        pending_ = 0;
    }

    const CopyEnd& out_;
    bool on_;
    off_t from_ = 0;
    std::uint64_t pending_ = 0;
};

class Copy
{
public:
    Copy(const CopyEnd& in, const struct stat& input, const CopyEnd& out,
         const CopyRequest& request)
        : in_(in), input_(input), out_(out), request_(request),
          writeback_(out, request.startWriteback)
    {
    }

    CopyResult run()
    {
        // Only a file that has holes is looked at for them (coreutils does the same): an
        // ordinary file costs no extra call.
        const bool sparse =
            S_ISREG(input_.st_mode) && static_cast<std::uint64_t>(input_.st_blocks) * 512 <
                                           static_cast<std::uint64_t>(input_.st_size);
        if (request_.seekHoles && sparse) {
            if (const auto result = copyDataRegions())
                return *result;
        }
        return copyBytes(request_.start, request_.limit);
    }

private:
    // Copies the data regions of the input to the same places after the output's
    // current end and only seeks over its holes. Nothing, with nothing done, where the
    // input's file system cannot tell where its data lies.
    std::optional<CopyResult> copyDataRegions()
    {
        const off_t base = seekTo(out_.fd, 0, SEEK_CUR, out_.path);
        const auto start = static_cast<off_t>(request_.start);
        const off_t end = request_.limit == CopyRequest::noLimit
                              ? std::numeric_limits<off_t>::max()
                              : start + static_cast<off_t>(request_.limit);
        off_t at = start; // how far the input is done
        const auto skipTo = [&](off_t offset) {
            const off_t from = std::exchange(at, offset);
            if (offset <= from)
                return true;
            const auto length = static_cast<std::uint64_t>(offset - from);
            if (request_.tap)
                request_.tap->takeZeros(length);
            return !request_.observer ||
                   request_.observer->skipped(static_cast<std::uint64_t>(from), length);
        };
        while (at < end) {
            const off_t data = restarted([&] { return sys.lseek(in_.fd, at, SEEK_DATA); });
            if (data < 0) {
                if (errno == ENXIO) // nothing but a hole from `at` on
                    break;
                if (at == start && (errno == EINVAL || errno == EOPNOTSUPP))
                    return std::nullopt;
                raiseOSError(errno, in_.path);
            }
            if (data >= end)
                break;
            const off_t hole = std::min(end, seekTo(in_.fd, data, SEEK_HOLE, in_.path));
            if (!skipTo(data))
                return CopyResult::stopped;
            seekTo(in_.fd, data, SEEK_SET, in_.path);
            writeback_.movedTo(seekTo(out_.fd, base + (data - start), SEEK_SET, out_.path));
            if (copyBytes(static_cast<std::uint64_t>(data),
                          static_cast<std::uint64_t>(hole - data)) == CopyResult::stopped)
                return CopyResult::stopped;
            at = hole;
        }
        // A final hole: the output gets the input's length without writing it.
        if (!skipTo(std::min(end, std::max(at, seekTo(in_.fd, 0, SEEK_END, in_.path)))))
            return CopyResult::stopped;
        const off_t length = base + (at - start);
        if (restarted([&] { return sys.ftruncate(out_.fd, length); }) != 0)
            raiseOSError(errno, out_.path);
        writeback_.movedTo(seekTo(out_.fd, length, SEEK_SET, out_.path));
        return CopyResult::finished;
    }

    // Copies `limit` bytes, or to the end of the input with noLimit, from the current
    // positions of both files, the input's being `offset`: in the kernel while it can,
    // then through a buffer; through the tap's buffers where there is one.
    CopyResult copyBytes(std::uint64_t offset, std::uint64_t limit)
    {
        // What the kernel should find before it reports the end: some file systems
        // (procfs among them) report it at once, or early, although read() still has
        // data.
        const auto size = static_cast<std::uint64_t>(std::max<off_t>(input_.st_size, 0));
        const std::uint64_t expected = limit != CopyRequest::noLimit ? limit
                                       : size > offset               ? size - offset
                                                                     : 0;
        bool inKernel = !request_.tap;
        for (std::uint64_t done = 0; done < limit;) {
            std::uint64_t n;
            if (inKernel) {
                const auto want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(limit - done, kernelChunk));
                const ssize_t copied = restarted(
                    [&] { return sys.copyFileRange(in_.fd, nullptr, out_.fd, nullptr, want, 0); });
                if (copied < 0 && !kernelCopyUnsupported(errno))
                    raiseOSError(errno, in_.path);
                if (copied < 0 || (copied == 0 && (done == 0 || done < expected))) {
                    inKernel = false; // let read() decide
                    continue;
                }
                n = static_cast<std::uint64_t>(copied);
            } else {
                n = copyThroughBuffer(limit - done);
            }
            if (n == 0)
                break;
            writeback_.copied(n);
            if (request_.observer && !request_.observer->copied(offset + done, n))
                return CopyResult::stopped;
            done += n;
        }
        return CopyResult::finished;
    }

    // Reads up to `limit` bytes into a buffer, the tap's where there is one, and writes
    // them; returns their count, 0 at the input's end.
    std::size_t copyThroughBuffer(std::uint64_t limit)
    {
        ByteTap* const tap = request_.tap;
        const std::span<char> buffer = tap ? tap->lend() : ownBuffer();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(limit, buffer.size()));
        const std::string_view bytes(buffer.data(),
                                     readSome(in_.fd, buffer.data(), want, in_.path));
        // The tap has the bytes before they are written, so that it can work on them
        // while they are.
        if (tap)
            tap->take(bytes);
        writeAll(out_.fd, bytes.data(), bytes.size(), out_.path);
        return bytes.size();
    }

    std::span<char> ownBuffer()
    {
        if (!buffer_)
            buffer_ = std::make_unique<char[]>(bufferSize);
        return {buffer_.get(), bufferSize};
    }

    const CopyEnd& in_;
    const struct stat& input_;
    const CopyEnd& out_;
    const CopyRequest& request_;
    Writeback writeback_;
    std::unique_ptr<char[]> buffer_;
};

} // namespace

CopyResult copyData(const CopyEnd& in, const struct stat& input, const CopyEnd& out,
                    const CopyRequest& request)
{
    if (request.start > 0)
        seekTo(in.fd, static_cast<off_t>(request.start), SEEK_SET, in.path);
    return Copy(in, input, out, request).run();
}

} // namespace platform
