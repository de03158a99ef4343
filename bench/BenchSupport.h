// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks share: their options, a scratch folder, checked file output,
// timing of a forked child, medians and ratios.
//
// A failure of the benchmark itself (a file it cannot write, a run that fails) is a
// bench::Failure; reportFailures() prints it with the program's name and ends with
// exit code 1, after the scratch folder has been removed on the way out.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <getopt.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace bench {

inline constexpr std::uint64_t MiB = 1024 * 1024;
inline constexpr int defaultRuns = 5;

inline const char* programName()
{
    return program_invocation_name; // argv[0], as getopt_long's messages name it
}

class Failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fail(const std::string& message)
{
    throw Failure(message);
}

// For a failed call on `what` (a path, or the call's name): adds errno's text.
[[noreturn]] inline void failErrno(const std::string& what)
{
    fail(what + ": " + std::strerror(errno));
}

// Runs `body`, the benchmark proper, and returns its exit code. Any exception out of
// it is reported on stderr and gives 1; locals such as the scratch folder are gone by
// then.
template <class Body> int reportFailures(Body&& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", programName(), e.what());
    }
    return 1;
}

struct Options
{
    std::string folder; // parent of the scratch folder; empty: $TMPDIR or /tmp
    std::uint64_t size = 0;
    int runs = defaultRuns;
};

// What one benchmark tells the parser about itself, for its defaults and usage text.
struct Usage
{
    const char* about;      // what the benchmark does, one or more whole lines
    const char* folderHelp; // what --folder DIR does here
    const char* sizeHelp;   // what --size N counts
    std::uint64_t defaultSize;
    std::uint64_t maxSize;
};

inline void printUsage(FILE* to, const Usage& usage)
{
    std::fprintf(to,
                 "usage: %s [--folder DIR] [--size N] [--runs N]\n"
                 "%s\n"
                 "\n"
                 "  --folder DIR  %s\n"
                 "  --size N      %s (default: %llu)\n"
                 "  --runs N      timed runs of each side (default: %d)\n"
                 "  --help        print this help and exit\n",
                 programName(), usage.about, usage.folderHelp, usage.sizeHelp,
                 static_cast<unsigned long long>(usage.defaultSize), defaultRuns);
}

[[noreturn]] inline void badUsage(const Usage& usage)
{
    printUsage(stderr, usage);
    std::exit(2);
}

// `text` as a whole number from 1 to `max`, or false.
inline bool parseCount(const char* text, std::uint64_t max, std::uint64_t& value)
{
    if (*text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed == 0 || parsed > max)
        return false;
    value = parsed;
    return true;
}

inline std::uint64_t countArgument(const char* option, const char* text, std::uint64_t max,
                                   const Usage& usage)
{
    std::uint64_t value = 0;
    if (!parseCount(text, max, value)) {
        std::fprintf(stderr, "%s: %s: '%s' is not a whole number from 1 to %llu\n", programName(),
                     option, text, static_cast<unsigned long long>(max));
        badUsage(usage);
    }
    return value;
}

// Parses --folder DIR, --size N, --runs N and --help. --help prints the usage text
// and exits 0; an unknown option, a missing or bad value or an operand prints it to
// stderr and exits 2.
inline Options parseOptions(int argc, char* argv[], const Usage& usage)
{
    static const option longOptions[] = {{"folder", required_argument, nullptr, 'f'},
                                         {"size", required_argument, nullptr, 's'},
                                         {"runs", required_argument, nullptr, 'r'},
                                         {"help", no_argument, nullptr, 'h'},
                                         {nullptr, 0, nullptr, 0}};
    Options options;
    options.size = usage.defaultSize;
    for (int c; (c = ::getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            options.folder = optarg;
            if (options.folder.empty()) {
                std::fprintf(stderr, "%s: --folder: the folder name is empty\n", programName());
                badUsage(usage);
            }
            break;
        case 's':
            options.size = countArgument("--size", optarg, usage.maxSize, usage);
            break;
        case 'r':
            options.runs = static_cast<int>(countArgument("--runs", optarg, 10000, usage));
            break;
        case 'h':
            printUsage(stdout, usage);
            std::exit(0);
        default: // getopt_long has said what is wrong
            badUsage(usage);
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "%s: unexpected argument '%s'\n", programName(), argv[optind]);
        badUsage(usage);
    }
    return options;
}

// A new folder made with mkdtemp below `parent` (empty: $TMPDIR, or /tmp when that is
// unset or empty), named `prefix` and six random characters. It is removed with
// everything in it when the object goes; a failure to remove it is only reported.
class ScratchFolder
{
public:
    ScratchFolder(std::string parent, const std::string& prefix)
    {
        if (parent.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            parent = tmp && *tmp ? tmp : "/tmp";
        }
        path_ = parent + "/" + prefix + ".XXXXXX";
        if (!::mkdtemp(path_.data()))
            failErrno(path_);
    }
    ~ScratchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (error)
            std::fprintf(stderr, "%s: cannot remove %s: %s\n", programName(), path_.c_str(),
                         error.message().c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` in the folder.
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// Fails unless the file system holding `folder` has `bytes` free for this user.
inline void requireFreeSpace(const std::string& folder, std::uint64_t bytes)
{
    struct statvfs fs;
    if (::statvfs(folder.c_str(), &fs) != 0)
        failErrno(folder);
    const std::uint64_t available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (available < bytes)
        fail(folder + " has " + std::to_string(available / MiB) + " MiB free, " +
             std::to_string((bytes + MiB - 1) / MiB) + " MiB needed");
}

inline void removeIfPresent(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        failErrno(path);
}

// A file written from the start, created or truncated, with every write and the close
// checked. Small writes are gathered into blocks of 1 MiB. Not calling close() (after
// a failure) closes the file unchecked.
class FileWriter
{
public:
    explicit FileWriter(std::string path) : path_(std::move(path))
    {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            failErrno(path_);
        buffer_.reserve(blockSize);
    }
    ~FileWriter()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void write(std::string_view bytes)
    {
        if (buffer_.size() + bytes.size() > blockSize)
            flush();
        if (bytes.size() >= blockSize)
            writeAll(bytes);
        else
            buffer_.append(bytes);
    }

    void close()
    {
        flush();
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            failErrno(path_);
    }

private:
    static constexpr size_t blockSize = MiB;

    void flush()
    {
        writeAll(buffer_);
        buffer_.clear();
    }

    void writeAll(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                failErrno(path_);
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    std::string path_;
    int fd_ = -1;
    std::string buffer_;
};

// One timed run: wall seconds from the fork to the reaping, and the child's peak
// resident set in KiB as wait4 reports it. The peak includes the image the child
// inherits from this program, even across exec.
struct Run
{
    double seconds = 0;
    long peakKiB = 0;
};

// The runs of one side: their times and their highest peak.
struct Series
{
    std::vector<double> seconds;
    long peakKiB = 0;

    void add(const Run& run)
    {
        seconds.push_back(run.seconds);
        peakKiB = std::max(peakKiB, run.peakKiB);
    }
};

inline std::string describeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + ::strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// Runs `child`, a callable returning an exit code, in a forked process and times it.
// An exception out of `child` is reported on stderr and gives exit code 1. A child
// that exits other than 0, or is killed, is a Failure naming `what`.
template <class Child> Run timed(const std::string& what, Child&& child)
{
    std::fflush(nullptr); // or the child's copy of the buffers may be written twice
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        failErrno("fork");
    if (pid == 0) {
        int code = 1;
        try {
            code = child();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s: %s\n", programName(), what.c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "%s: %s: unknown exception\n", programName(), what.c_str());
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    struct rusage usage = {};
    while (::wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            failErrno("wait4");
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(what + " failed: " + describeStatus(status));
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

// Runs the command `argv`, looked up in PATH, as timed() does. With a `stdoutPath`
// its standard output goes to that file, created or truncated. A command that cannot
// be started exits 127.
inline Run timedCommand(const std::vector<std::string>& argv, const std::string& stdoutPath = {})
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return timed(argv.at(0), [&] {
        if (!stdoutPath.empty()) {
            const int fd = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                failErrno(stdoutPath);
            if (::dup2(fd, STDOUT_FILENO) < 0)
                failErrno("dup2");
            ::close(fd);
        }
        ::execvp(args[0], args.data());
        std::fprintf(stderr, "%s: %s: %s\n", programName(), args[0], std::strerror(errno));
        return 127;
    });
}

// The middle value; for an even count, the mean of the middle two.
inline double median(std::vector<double> values)
{
    if (values.empty())
        fail("median of no values");
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double median(const Series& series)
{
    return median(series.seconds);
}

// Prints "ratio ours/peer R" for two times, always ours over the peer's, so that
// below 1 means ours took less time; `context`, if any, follows in parentheses.
inline void printRatio(std::string_view ours, std::string_view peer, double oursSeconds,
                       double peerSeconds, std::string_view context = {})
{
    // Three significant digits, so that a ratio far below 1 still reads.
    std::printf("ratio %.*s/%.*s %.3g", static_cast<int>(ours.size()), ours.data(),
                static_cast<int>(peer.size()), peer.data(), oursSeconds / peerSeconds);
    if (!context.empty())
        std::printf(" (%.*s)", static_cast<int>(context.size()), context.data());
    std::printf("\n");
}

} // namespace bench
