// Joins four large inputs with JoinFiles and with cat(1), alternately, and prints the
// median time of each side, their ratio and each side's peak resident memory. The
// joined file is checked against cat's by SHA-256.
//
//   joiner_bench [--folder DIR] [--size MiB] [--runs N]
//
// DIR (default: a new folder below $TMPDIR or /tmp) receives the inputs of --size MiB
// each (default 256) and the outputs; everything is removed at the end. With --size
// 1100 the output passes 4 GiB.
#include "joiner/Unit1.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr int inputCount = 4;

struct Run
{
    double seconds = 0;
    long peakKiB = 0;
};

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "joiner_bench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// Fills `path` with `size` bytes of a pseudo-random stream, so that no file system
// can take a shortcut over zeros or repeats.
void makeInput(const std::string& path, std::uint64_t size, std::uint64_t seed)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        die(path);
    std::vector<std::uint64_t> block(MiB / sizeof(std::uint64_t));
    std::uint64_t x = seed * 0x9E3779B97F4A7C15u + 1;
    for (std::uint64_t left = size; left > 0;) {
        for (auto& word : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        const size_t n = static_cast<size_t>(std::min<std::uint64_t>(left, MiB));
        const char* p = reinterpret_cast<const char*>(block.data());
        for (size_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, p + done, n - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                die(path);
            done += static_cast<size_t>(w);
        }
        left -= n;
    }
    if (::close(fd) != 0)
        die(path);
}

// Runs `child` in a forked process and returns its wall time and peak resident set.
template <class Child> Run timed(Child child)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        die("fork");
    if (pid == 0)
        ::_exit(child());
    int status = 0;
    struct rusage usage
    {
    };
    while (::wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            die("wait4");
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "joiner_bench: a run failed (status %d)\n", status);
        std::exit(1);
    }
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

Run runJoin(const std::vector<std::string>& inputs, const std::string& output)
{
    return timed([&] {
        try {
            JoinFiles(inputs, output);
            return 0;
        } catch (const platform::Exception& e) {
            std::fprintf(stderr, "joiner_bench: %s\n", e.message().c_str());
            return 1;
        }
    });
}

Run runCat(const std::vector<std::string>& inputs, const std::string& output)
{
    return timed([&] {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
            return 1;
        ::close(fd);
        std::vector<char*> argv{const_cast<char*>("cat")};
        for (const std::string& input : inputs)
            argv.push_back(const_cast<char*>(input.c_str()));
        argv.push_back(nullptr);
        ::execvp("cat", argv.data());
        return 1;
    });
}

std::string sha256(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        die("popen");
    char line[256] = {};
    const bool ok = std::fgets(line, sizeof line, pipe) != nullptr;
    if (::pclose(pipe) != 0 || !ok)
        die(command);
    return std::string(line).substr(0, 64);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void usage()
{
    std::fprintf(stderr, "usage: joiner_bench [--folder DIR] [--size MiB] [--runs N]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char* argv[])
{
    std::string parent;
    std::uint64_t sizeMiB = 256;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            usage();
        if (arg == "--folder")
            parent = argv[++i];
        else if (arg == "--size")
            sizeMiB = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--runs")
            runs = std::atoi(argv[++i]);
        else
            usage();
    }
    if (sizeMiB == 0 || runs < 1)
        usage();
    if (parent.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        parent = tmp && *tmp ? tmp : "/tmp";
    }
    std::string folder = parent + "/joiner-bench.XXXXXX";
    if (!::mkdtemp(folder.data()))
        die(folder);

    // The inputs, one output of each side, and some room.
    const std::uint64_t size = sizeMiB * MiB;
    const std::uint64_t needed = 3 * inputCount * size + 256 * MiB;
    struct statvfs fs;
    if (::statvfs(folder.c_str(), &fs) != 0)
        die(folder);
    const std::uint64_t available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (available < needed) {
        std::fprintf(stderr, "joiner_bench: %s has %llu MiB free, %llu MiB needed\n",
                     folder.c_str(), static_cast<unsigned long long>(available / MiB),
                     static_cast<unsigned long long>(needed / MiB));
        ::rmdir(folder.c_str());
        return 1;
    }

    std::vector<std::string> inputs;
    for (int i = 0; i < inputCount; ++i) {
        inputs.push_back(folder + "/input" + std::to_string(i));
        makeInput(inputs.back(), size, static_cast<std::uint64_t>(i) + 1);
    }
    const std::string joined = folder + "/joined";
    const std::string catted = folder + "/catted";
    std::printf("%d inputs of %llu MiB in %s, %d runs each\n", inputCount,
                static_cast<unsigned long long>(sizeMiB), folder.c_str(), runs);

    // What a forked child of this program holds before it does anything. Both peaks
    // include it: cat's because the kernel counts the forked image's peak at exec.
    const long floorKiB = timed([] { return 0; }).peakKiB;

    auto removeOutputs = [&] {
        ::unlink(joined.c_str());
        ::unlink(catted.c_str());
        ::sync();
    };

    std::vector<double> joinTimes, catTimes;
    long joinPeak = 0, catPeak = 0;
    for (int r = 0; r < runs; ++r) {
        // Alternate who goes first. Each starts with only the inputs cached and the disk
        // idle: a run that finds the other side's output still cached runs at a speed
        // that depends on what freed that memory, not on how it copies.
        for (int side = 0; side < 2; ++side) {
            const bool join = (r + side) % 2 == 0;
            const std::string& output = join ? joined : catted;
            removeOutputs();
            const Run run = join ? runJoin(inputs, output) : runCat(inputs, output);
            (join ? joinTimes : catTimes).push_back(run.seconds);
            long& peak = join ? joinPeak : catPeak;
            peak = std::max(peak, run.peakKiB);
            std::printf("run %d %-4s %7.3f s  peak %ld KiB\n", r + 1, join ? "join" : "cat",
                        run.seconds, run.peakKiB);
            std::fflush(stdout);
        }
    }

    removeOutputs();
    runJoin(inputs, joined);
    std::string list;
    for (const std::string& input : inputs)
        list += " '" + input + "'";
    const std::string joinedHash = sha256("sha256sum '" + joined + "'");
    const std::string expectedHash = sha256("cat" + list + " | sha256sum");
    struct stat st;
    const unsigned long long joinedSize = ::stat(joined.c_str(), &st) == 0 ? st.st_size : 0;

    const double joinMedian = median(joinTimes);
    const double catMedian = median(catTimes);
    std::printf("median: join %.3f s (%.0f MiB/s), cat %.3f s (%.0f MiB/s)\n", joinMedian,
                inputCount * sizeMiB / joinMedian, catMedian, inputCount * sizeMiB / catMedian);
    std::printf("ratio join/cat: %.2f\n", joinMedian / catMedian);
    std::printf("peak RSS: join %ld KiB, cat %ld KiB (a forked child of this program starts at "
                "%ld KiB)\n",
                joinPeak, catPeak, floorKiB);
    std::printf("output %llu bytes, sha256 %s, cat's %s: %s\n", joinedSize, joinedHash.c_str(),
                expectedHash.c_str(), joinedHash == expectedHash ? "same" : "DIFFERENT");

    for (const std::string& input : inputs)
        ::unlink(input.c_str());
    ::unlink(joined.c_str());
    ::unlink(catted.c_str());
    ::rmdir(folder.c_str());
    return joinedHash == expectedHash ? 0 : 1;
}
