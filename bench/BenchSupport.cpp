// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <getopt.h>
#include <sched.h>
#include <sys/statvfs.h>
#include <system_error>
#include <utility>

namespace bench {

// glibc fills program_invocation_name from argv[0] before main runs, so failures and usage errors
// can name the program even before any options are parsed.
const char* programName()
{
    return program_invocation_name;
}

void fail(const std::string& message)
{
    throw Failure(message);
}

void failErrno(const std::string& what)
{
    // Call this straight after the failing call, before anything else has a chance to overwrite
    // errno.
    fail(what + ": " + std::strerror(errno));
}

namespace {

void printUsage(FILE* to, const Usage& usage)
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

[[noreturn]] void badUsage(const Usage& usage)
{
    printUsage(stderr, usage);
    // Exit code 2 marks a usage error, apart from the 1 that reportFailures gives when a benchmark
    // fails.
    std::exit(2);
}

// `text` as a whole number from 1 to `max`, or false.
bool parseCount(const char* text, std::uint64_t max, std::uint64_t& value)
{
    // Checking the first character turns away empty text, leading blanks and a sign, all of which
    // strtoull would take: "-1" would wrap to a huge value and " 5" would read as 5.
    if (*text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    // errno is cleared so that an ERANGE seen below comes from this call, as for
    // "99999999999999999999".
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    // A nonzero *end turns away trailing text such as "5k", and parsed == 0 turns away "0" and
    // "00".
    if (errno != 0 || *end != '\0' || parsed == 0 || parsed > max)
        return false;
    value = parsed;
    return true;
}

std::uint64_t countArgument(const char* option, const char* text, std::uint64_t max,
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

} // namespace

Options parseOptions(int argc, char* argv[], const Usage& usage)
{
    static const option longOptions[] = {{"folder", required_argument, nullptr, 'f'},
                                         {"size", required_argument, nullptr, 's'},
                                         {"runs", required_argument, nullptr, 'r'},
                                         {"help", no_argument, nullptr, 'h'},
                                         {nullptr, 0, nullptr, 0}};
    Options options;
    options.size = usage.defaultSize;
    // With an empty short-option string only long options are accepted, though getopt_long also
    // takes an unambiguous abbreviation such as --fo.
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
            // The cap of 10000 fits in an int, so the cast loses nothing.
            options.runs = static_cast<int>(countArgument("--runs", optarg, 10000, usage));
            break;
        case 'h':
            printUsage(stdout, usage);
            std::exit(0);
        default: // getopt_long has said what is wrong
            badUsage(usage);
        }
    }
    // getopt_long moves operands to the end of argv, so a stray word anywhere on the line shows up
    // here.
    if (optind < argc) {
        std::fprintf(stderr, "%s: unexpected argument '%s'\n", programName(), argv[optind]);
        badUsage(usage);
    }
    return options;
}

ScratchFolder::ScratchFolder(std::string parent, const std::string& prefix)
{
    if (parent.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR is treated the same as an unset one.
        parent = tmp && *tmp ? tmp : "/tmp";
    }
    path_ = parent + "/" + prefix + ".XXXXXX";
    // mkdtemp overwrites the trailing XXXXXX inside path_ itself, so path_ holds the folder's real
    // name afterwards.
    if (!::mkdtemp(path_.data()))
        failErrno(path_);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code error;
    // The error_code overload is used so that the destructor never throws.
    std::filesystem::remove_all(path_, error);
    if (error)
        std::fprintf(stderr, "%s: cannot remove %s: %s\n", programName(), path_.c_str(),
                     error.message().c_str());
}

void requireFreeSpace(const std::string& folder, std::uint64_t bytes)
{
    struct statvfs fs;
    if (::statvfs(folder.c_str(), &fs) != 0)
        failErrno(folder);
    // f_bavail counts the blocks available to unprivileged users, in units of f_frsize.
    const std::uint64_t available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    // The free space is rounded down and the need is rounded up: one byte needed prints as "1 MiB
    // needed".
    if (available < bytes)
        fail(folder + " has " + std::to_string(available / MiB) + " MiB free, " +
             std::to_string((bytes + MiB - 1) / MiB) + " MiB needed");
}

void removeIfPresent(const std::string& path)
{
    // ENOENT already means the file is absent, which is the result wanted.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        failErrno(path);
}

FileWriter::FileWriter(std::string path) : path_(std::move(path))
{
    // O_CLOEXEC keeps this descriptor out of the commands that timedCommand later execs.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        failErrno(path_);
    buffer_.reserve(blockSize);
}

FileWriter::~FileWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void FileWriter::write(std::string_view bytes)
{
    // The buffer is flushed first so that bytes reach the file in order. With 1000 bytes buffered
    // and a 1 MiB write, the 1000 bytes go out first, then the 1 MiB is written directly without
    // being copied.
    if (buffer_.size() + bytes.size() > blockSize)
        flush();
    if (bytes.size() >= blockSize)
        writeAll(bytes);
    else
        buffer_.append(bytes);
}

void FileWriter::close()
{
    flush();
    const int fd = fd_;
    // fd_ is cleared before the close, so the destructor never closes this descriptor a second
    // time.
    fd_ = -1;
    if (::close(fd) != 0)
        failErrno(path_);
}

void FileWriter::flush()
{
    writeAll(buffer_);
    buffer_.clear();
}

void FileWriter::writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // write may take only part of the bytes, so the loop resumes after them. A return of 0
        // also ends in failErrno, so the loop cannot spin.
        if (n <= 0)
            failErrno(path_);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void Series::add(const Run& run)
{
    seconds.push_back(run.seconds);
    // The peak of a series is the highest peak of its runs, not their sum.
    peakKiB = std::max(peakKiB, run.peakKiB);
}

std::string describeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + ::strsignal(WTERMSIG(status));
    // Neither an exit nor a signal, such as a stopped child, so the raw number is shown.
    return "wait status " + std::to_string(status);
}

Run timedCommand(const std::vector<std::string>& argv, const std::string& stdoutPath)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // argv.at(0) throws for an empty argv in the parent, before any fork. The args pointers stay
    // valid in the child because it inherits a copy of this memory.
    return timed(argv.at(0), [&] {
        if (!stdoutPath.empty()) {
            // This runs in the child, so only the child's standard output is redirected.
            const int fd = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                failErrno(stdoutPath);
            if (::dup2(fd, STDOUT_FILENO) < 0)
                failErrno("dup2");
            ::close(fd);
        }
        ::execvp(args[0], args.data());
        // Reached only if execvp fails. timed then reports the failure with exit status 127.
        std::fprintf(stderr, "%s: %s: %s\n", programName(), args[0], std::strerror(errno));
        return 127;
    });
}

double median(std::vector<double> values)
{
    if (values.empty())
        fail("median of no values");
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // For example, {3, 1, 2} gives 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double median(const Series& series)
{
    return median(series.seconds);
}

std::string machineLoad()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // If the affinity cannot be read, the count is reported as 0.
    const int count = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    std::string one, five, fifteen;
    // If /proc/loadavg cannot be read, the strings stay empty and the load is shown as "unknown".
    std::ifstream("/proc/loadavg") >> one >> five >> fifteen;
    return "nproc " + std::to_string(count) + ", load average " +
           (one.empty() ? std::string("unknown") : one + " " + five + " " + fifteen);
}

void printRatio(std::string_view ours, std::string_view peer, double oursSeconds,
                double peerSeconds, std::string_view context)
{
    // Three significant digits, so that a ratio far below 1 still reads.
    std::printf("ratio %.*s/%.*s %.3g", static_cast<int>(ours.size()), ours.data(),
                static_cast<int>(peer.size()), peer.data(), oursSeconds / peerSeconds);
    if (!context.empty())
        std::printf(" (%.*s)", static_cast<int>(context.size()), context.data());
    std::printf("\n");
}

} // namespace bench
