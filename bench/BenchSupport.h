// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks share: their options, a scratch folder, checked file output,
// timing of a forked child, medians and ratios. The templates are here; the rest is in
// BenchSupport.cpp.
//
// A failure of the benchmark itself (a file it cannot write, a run that fails) is a
// bench::Failure; reportFailures() prints it with the program's name and ends with
// exit code 1, after the scratch folder has been removed on the way out.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

inline constexpr std::uint64_t MiB = 1024 * 1024;
inline constexpr int defaultRuns = 5;

// argv[0], as getopt_long's messages name it.
const char* programName();

class Failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message);

// For a failed call on `what` (a path, or the call's name): adds errno's text.
[[noreturn]] void failErrno(const std::string& what);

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

// Parses --folder DIR, --size N, --runs N and --help. --help prints the usage text
// and exits 0; an unknown option, a missing or bad value or an operand prints it to
// stderr and exits 2.
Options parseOptions(int argc, char* argv[], const Usage& usage);

// A new folder made with mkdtemp below `parent` (empty: $TMPDIR, or /tmp when that is
// unset or empty), named `prefix` and six random characters. It is removed with
// everything in it when the object goes; a failure to remove it is only reported.
class ScratchFolder
{
public:
    ScratchFolder(std::string parent, const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` in the folder.
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// Fails unless the file system holding `folder` has `bytes` free for this user.
void requireFreeSpace(const std::string& folder, std::uint64_t bytes);

void removeIfPresent(const std::string& path);

// A file written from the start, created or truncated, with every write and the close
// checked. Small writes are gathered into blocks of 1 MiB. Not calling close() (after
// a failure) closes the file unchecked.
class FileWriter
{
public:
    explicit FileWriter(std::string path);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void write(std::string_view bytes);
    void close();

private:
    static constexpr size_t blockSize = MiB;

    void flush();
    void writeAll(std::string_view bytes);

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

    void add(const Run& run);
};

// How a child ended, as a wait status tells it.
std::string describeStatus(int status);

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
Run timedCommand(const std::vector<std::string>& argv, const std::string& stdoutPath = {});

// The middle value; for an even count, the mean of the middle two.
double median(std::vector<double> values);
double median(const Series& series);

// "nproc N, load average L1 L5 L15": the processors this program may run on, as nproc(1)
// counts them, and /proc/loadavg's first three figures, to print beside times measured
// on a machine that others may share.
std::string machineLoad();

// Prints "ratio ours/peer R" for two times, always ours over the peer's, so that
// below 1 means ours took less time; `context`, if any, follows in parentheses.
void printRatio(std::string_view ours, std::string_view peer, double oursSeconds,
                double peerSeconds, std::string_view context = {});

} // namespace bench
